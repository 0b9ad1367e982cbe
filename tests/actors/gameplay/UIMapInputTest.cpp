// The key-binding element as a player uses it: clicking its frame with
// pushed mouse events makes it wait for a key, the next key pressed becomes
// the action's primary binding and its text shows the keys; the menu saved
// and loaded again after a restart puts the binding back.

#include "actors/gameplay/UIMapInput.h"
#include "actors/gameplay/UISystem.h"
#include "actors/gameplay/UIText.h"
#include "tests/actors/gameplay/UITestSupport.h"
#include "tests/support/ActorRecordFile.h"

namespace {

using namespace uitest;
namespace fs = std::filesystem;

class UIMapInputTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        if (HasFatalFailure()) return;
        BuildMenu();
    }
    // The menu of one element for "Forward", its frame at (340, 200) units.
    void BuildMenu() {
        menu = Make(CLASS_UI_SYSTEM, "Menu", nullptr);
        Send<uint32_t>(Make(CLASS_UI_SPRITE, "Cursor", menu), MSG_SET_UI_SPRITE_CURSOR, 1);
        page = Make(CLASS_UI_WINDOW, "Keys", menu);
        element = static_cast<CQVUIMapInput*>(Make(CLASS_UI_MAP_INPUT, "Forward", page));
        Send<uint32_t>(element, MSG_SET_UI_MAPINPUT_MAP, QVDI_BUTTONFORWARD);
        Send(element, MSG_SET_POSITION, Vector3(300.0f, 200.0f, 0.0f));
        Send(element, MSG_PRECALCULATE);
    }
    std::string Shown() const {
        return element->m_Text.target ? static_cast<CQVUIText*>(element->m_Text.target)->m_Text : "(no text)";
    }
    static uint32_t Primary() { return Input_GetBinding(QVDI_BUTTONFORWARD, 0); }
    static uint32_t Secondary() { return Input_GetBinding(QVDI_BUTTONFORWARD, 1); }
    // Opens the menu, puts the cursor on the frame and waits out the
    // half second in which clicks do not count.
    void OpenAndPoint() {
        Send(menu, MSG_ACTION_START);
        ASSERT_EQ(g_FocusWindow, page);
        MoveCursor(280.0f, 145.0f);
        Frames(16);
        ASSERT_EQ(element->m_Over, 1u);
    }
    void Click() {
        PushButton(true);
        Frame();
        PushButton(false);
        Frame();
    }

    CQVActor* menu = nullptr;
    CQVActor* page = nullptr;
    CQVUIMapInput* element = nullptr;
};

TEST_F(UIMapInputTest, ANewElementBuildsItsChildrenAndShowsTheActionsKeys) {
    for (const char* child : {"Frame", "Text", "Label", "On_Input_Over", "On_Input_Focus"})
        EXPECT_NE(CQVActor::FindChildByName(element, child), nullptr) << child;
    EXPECT_EQ(static_cast<CQVUIText*>(element->m_Label.target)->m_Text, "Label:");
    // 1.28 pixels a unit: the frame's 64 units from (340, 200).
    EXPECT_EQ(element->m_Rect.left, 435);
    EXPECT_EQ(element->m_Rect.top, 256);
    EXPECT_EQ(element->m_Rect.right, 517);
    EXPECT_EQ(element->m_Rect.bottom, 337);
    EXPECT_EQ(element->m_SavedPrimary, static_cast<uint32_t>(QVI_UP)) << "taken from the engine's bindings";
    EXPECT_EQ(element->m_SavedSecondary, static_cast<uint32_t>('W'));
    EXPECT_EQ(Shown(), "QVI_UP / W");

    // The key names go through the text table; one binding shows alone, none shows nothing.
    CQVTextTable::GetInstance()->SetPairs({{"QVI_UP", "Cursor Up"}});
    Input_BindKey(QVDI_BUTTONFORWARD, QVI_UP, 0);
    element->ShowBindings();
    EXPECT_EQ(Shown(), "Cursor Up");
    Input_BindKey(QVDI_BUTTONFORWARD, 0, 0);
    element->ShowBindings();
    EXPECT_EQ(Shown(), "");
}

TEST_F(UIMapInputTest, ClickingTheFrameCapturesTheNextKeyAndTheBindingSurvivesARestart) {
    Spy& seen = Watch({element}, {MSG_ON_UI_MAPINPUT_OVER, MSG_ON_UI_MAPINPUT_OUT, MSG_ON_UI_MAPINPUT_GET_FOCUS,
                                  MSG_ON_UI_MAPINPUT_LOSE_FOCUS});
    OpenAndPoint();
    PushButton(true);
    Frame();
    EXPECT_EQ(element->m_Focused, 0u) << "focus comes with the release, not the press";
    PushButton(false);
    Frame();
    ASSERT_EQ(element->m_Focused, 1u);
    PushKey(SDL_SCANCODE_K, true);
    Frames(4);
    PushKey(SDL_SCANCODE_K, false);
    Frame();
    EXPECT_EQ(element->m_Focused, 0u);
    EXPECT_EQ(Primary(), static_cast<uint32_t>('K'));
    EXPECT_EQ(Secondary(), static_cast<uint32_t>(QVI_UP)) << "the former primary";
    EXPECT_EQ(Shown(), "K / QVI_UP");
    EXPECT_EQ(seen.seen, (std::vector<Seen>{{"Forward", MSG_ON_UI_MAPINPUT_OVER},
                                            {"Forward", MSG_ON_UI_MAPINPUT_GET_FOCUS},
                                            {"Forward", MSG_ON_UI_MAPINPUT_LOSE_FOCUS}}));
    spy.reset();

    // The menu saved as the game leaves it, and loaded after a restart,
    // whose input starts with the default bindings.
    const fs::path file = fs::temp_directory_path() / ("qv_ui_keys_" + std::to_string(getpid()) + ".qva");
    ASSERT_EQ(g_ActorSystem->SaveActors(file.c_str(), ACTOR_ID_FIRST_FREE, ACTOR_ID_MAX, 0), 1)
        << g_ActorSystem->GetError();
    const uint32_t id = element->m_Id;
    TearDown();
    UIFixture::SetUp();
    ASSERT_EQ(Primary(), static_cast<uint32_t>(QVI_UP));
    ASSERT_EQ(g_ActorSystem->LoadActors(file.c_str(), 0), 1) << g_ActorSystem->GetError();
    fs::remove(file);
    g_ActorSystem->PrecalculateAll();
    element = dynamic_cast<CQVUIMapInput*>(CQVActorSystem::GetActorById(id));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(Primary(), static_cast<uint32_t>('K'));
    EXPECT_EQ(Secondary(), static_cast<uint32_t>(QVI_UP));
    EXPECT_EQ(Shown(), "K / QVI_UP");
}

// A key pressed and released within one frame is bound, whether the wait
// has sampled the keys before or not; the quick click that gave the focus,
// pressed before the wait began, is not.
class UIMapInputTap : public UIMapInputTest, public testing::WithParamInterface<int> {};

TEST_P(UIMapInputTap, AKeyTappedWithinAFrameIsBoundButNotTheFocusingClick) {
    OpenAndPoint();
    PushButton(true);
    PushButton(false);
    Frame();
    ASSERT_EQ(element->m_Focused, 1u);
    Frames(GetParam());
    EXPECT_EQ(element->m_Focused, 1u) << "still waiting";
    PushKey(SDL_SCANCODE_K, true);
    PushKey(SDL_SCANCODE_K, false);
    Frames(4);
    EXPECT_EQ(element->m_Focused, 0u);
    EXPECT_EQ(Primary(), static_cast<uint32_t>('K'));
    EXPECT_EQ(Secondary(), static_cast<uint32_t>(QVI_UP));
}

INSTANTIATE_TEST_SUITE_P(FramesWaited, UIMapInputTap, testing::Values(0, 4));

// The key that ends the wait, and the keys Forward (cursor up, then W)
// has after it. A key held as the wait begins counts when it is let go.
struct WaitEnd {
    const char* name;
    SDL_Scancode key;
    bool heldAsTheWaitBegins;
    uint32_t primary, secondary;
    bool waitGoesOn;  // the key's change ends no wait
};

std::ostream& operator<<(std::ostream& os, const WaitEnd& c) { return os << c.name; }

class UIMapInputWaitEnd : public UIMapInputTest, public testing::WithParamInterface<WaitEnd> {};

// Escape gives up the wait and binds nothing, and the page's button marked
// "Default", which Escape presses otherwise, is not pressed with it. The
// key that is first already stays first with the second beside it (the
// new key comes first and the former first second, and a key is not bound
// twice); the second becomes the first. Each ends the wait, and Escape
// then presses the page's button. Escape held since before the menu
// opened is not bound when it is let go during the wait, nor does that
// end it (the UI System sees no press): the next Escape does; another key
// let go so is bound.
TEST_P(UIMapInputWaitEnd, TheWaitEndsWithTheBindingsAPlayerExpects) {
    const WaitEnd& c = GetParam();
    CQVActor* back = Make(CLASS_UI_BUTTON, "Back", page);
    Send(back, MSG_SET_POSITION, Vector3(300.0f, 500.0f, 0.0f));
    Make(CLASS_BASE, "On_Input_Up", back);
    Send(back, MSG_PRECALCULATE);
    Send<uint32_t>(back, MSG_SET_UI_BUTTON_DEFAULT_BUTTON, 1);
    Spy& seen = Watch({back}, {MSG_ON_UI_BUTTON_UP});
    if (c.heldAsTheWaitBegins) {
        PushKey(c.key, true);
        Frame();
    }
    OpenAndPoint();
    Click();
    ASSERT_EQ(element->m_Focused, 1u);
    if (!c.heldAsTheWaitBegins) {
        PushKey(c.key, true);
        Frames(4);
    }
    // Past the tenth of a second after which the element looks at the keys.
    PushKey(c.key, false);
    Frames(4);
    EXPECT_EQ(element->m_Focused, c.waitGoesOn ? 1u : 0u) << "the wait goes on, or ended";
    EXPECT_EQ(Primary(), c.primary);
    EXPECT_EQ(Secondary(), c.secondary);
    EXPECT_EQ(seen.seen, std::vector<Seen>{}) << "the key that ended the wait pressed the page's button";
    if (c.waitGoesOn) {
        PushKey(SDL_SCANCODE_ESCAPE, true);
        Frame();
        PushKey(SDL_SCANCODE_ESCAPE, false);
        Frame();
        EXPECT_EQ(element->m_Focused, 0u);
        EXPECT_EQ(Primary(), c.primary);
        EXPECT_EQ(seen.seen, std::vector<Seen>{});
    }

    PushKey(SDL_SCANCODE_ESCAPE, true);
    Frame();
    PushKey(SDL_SCANCODE_ESCAPE, false);
    Frame();
    EXPECT_EQ(seen.seen, (std::vector<Seen>{{"Back", MSG_ON_UI_BUTTON_UP}}));
}

INSTANTIATE_TEST_SUITE_P(Keys, UIMapInputWaitEnd,
                         testing::Values(WaitEnd{"Escape", SDL_SCANCODE_ESCAPE, false, QVI_UP, 'W', false},
                                         WaitEnd{"EscapeLetGo", SDL_SCANCODE_ESCAPE, true, QVI_UP, 'W', true},
                                         WaitEnd{"AKeyLetGo", SDL_SCANCODE_K, true, 'K', QVI_UP, false},
                                         WaitEnd{"TheFirstKey", SDL_SCANCODE_UP, false, QVI_UP, 'W', false},
                                         WaitEnd{"TheSecondKey", SDL_SCANCODE_W, false, 'W', QVI_UP, false}),
                         [](const testing::TestParamInfo<WaitEnd>& info) { return std::string(info.param.name); });

// A key bound here stays on the other actions it drives: the page's
// "SharedKeys" text says which keys its rows share and what each does, the
// key just bound first, and nothing once no key is shared.
TEST_F(UIMapInputTest, ThePageSaysWhichKeysItsRowsShare) {
    CQVActor* note = Make(CLASS_UI_TEXT, CQVUIMapInput::SHARED_KEYS_TEXT, page);
    auto* reload = static_cast<CQVUIMapInput*>(Make(CLASS_UI_MAP_INPUT, "Reload", page));
    Send<uint32_t>(reload, MSG_SET_UI_MAPINPUT_MAP, QVDI_BUTTOND);
    Send(reload, MSG_SET_POSITION, Vector3(300.0f, 300.0f, 0.0f));
    Send(reload, MSG_PRECALCULATE);
    for (auto [row, label] : {std::pair{element, "Forward"}, std::pair{reload, "Reload"}})
        UI_SendText(row->m_Label.target, MSG_SET_UI_TEXT_TEXT, label);
    const auto said = [note] { return static_cast<CQVUIText*>(note)->m_Text; };
    EXPECT_EQ(said(), "");
    // Bound as a player binds it: a click on Reload's frame, then the key.
    const auto bind = [&](SDL_Scancode key) {
        Frames(16);
        Click();
        ASSERT_EQ(reload->m_Focused, 1u);
        PushKey(key, true);
        Frames(4);
        PushKey(key, false);
        Frame();
    };
    OpenAndPoint();
    MoveCursor(0.0f, 100.0f);
    Frame();
    bind(SDL_SCANCODE_W);
    EXPECT_EQ(said(), "W does Forward + Reload at once.");
    bind(SDL_SCANCODE_UP);
    EXPECT_EQ(said(), "QVI_UP does Forward + Reload at once. Shared too: W.");
    // The page set up again (a restart) tells the same, in the page's order, once it shows.
    UI_SendText(note, MSG_SET_UI_TEXT_TEXT, "");
    Send(element, MSG_PRECALCULATE);
    Frame();
    EXPECT_EQ(said(), "QVI_UP does Forward + Reload at once. Shared too: W.");
    bind(SDL_SCANCODE_K);
    bind(SDL_SCANCODE_R);
    EXPECT_EQ(said(), "") << "Reload's keys are K and R";
}

TEST_F(UIMapInputTest, InAxisModeNothingIsBoundAndAPressOutsideEndsTheWait) {
    Send<uint32_t>(element, MSG_SET_UI_MAPINPUT_IS_AXIS, 1);
    OpenAndPoint();
    Click();
    ASSERT_EQ(element->m_Focused, 1u);
    PushKey(SDL_SCANCODE_K, true);
    Frames(4);
    PushKey(SDL_SCANCODE_K, false);
    Frames(2);
    EXPECT_EQ(element->m_Focused, 1u);
    EXPECT_EQ(Primary(), static_cast<uint32_t>(QVI_UP));
    // Out of the frame: a press there ends the wait.
    MoveCursor(-200.0f, 0.0f);
    Frame();
    EXPECT_EQ(element->m_Over, 0u);
    PushButton(true);
    Frame();
    EXPECT_EQ(element->m_Focused, 0u);
    PushButton(false);
    Frame();

    // A second click within half a second of the last focus change does nothing.
    MoveCursor(200.0f, 0.0f);
    Frame();
    Click();
    EXPECT_EQ(element->m_Focused, 0u);
}

TEST_F(UIMapInputTest, AnActionOutsideTheTableIsNeverBound) {
    Send<uint32_t>(element, MSG_SET_UI_MAPINPUT_MAP, 40);
    EXPECT_EQ(Ask<uint32_t>(element, MSG_GET_UI_MAPINPUT_MAP), static_cast<uint32_t>(QVDI_BUTTONFORWARD));
    Send<uint32_t>(element, MSG_SET_UI_MAPINPUT_MAP, 0);
    EXPECT_EQ(Ask<uint32_t>(element, MSG_GET_UI_MAPINPUT_MAP), static_cast<uint32_t>(QVDI_BUTTONFORWARD));

    // A file whose element names action 100 with saved codes: 100 is no
    // action of row 0 but the index of one in row 1, which stays untouched.
    element->m_Action = 100;
    element->m_SavedPrimary = 'Z';
    const uint32_t id = element->m_Id;
    ActorRecordFile file;
    ASSERT_TRUE(file.WriteAndForget(element, 70));
    const uint32_t before[2] = {Input_GetBinding(100, 0), Input_GetBinding(100, 1)};
    ASSERT_EQ(file.Load(), 1);
    element = dynamic_cast<CQVUIMapInput*>(CQVActorSystem::GetActorById(id));
    ASSERT_NE(element, nullptr);
    Send(element, MSG_PRECALCULATE);
    EXPECT_EQ(Input_GetBinding(100, 0), before[0]);
    EXPECT_EQ(Input_GetBinding(100, 1), before[1]);
    EXPECT_EQ(element->BindingLabel(), "");
}

}  // namespace
