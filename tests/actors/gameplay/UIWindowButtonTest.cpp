// Windows and buttons as a player uses them: the cursor moved and the left
// button pressed and released by pushed mouse events, frame by frame on a
// fixed clock; a button's events and its action children's starts and
// stops in order; focus passing between two pages, each drawn from taking
// focus until it is stopped.

#include "actors/gameplay/UIButton.h"
#include "actors/gameplay/UISystem.h"
#include "kernel/script/Script.h"
#include "services/render/Material.h"
#include "tests/actors/gameplay/UITestSupport.h"

namespace {

using namespace uitest;

constexpr uint32_t kPlainMaterial = 40;

class UIWindowButtonTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        if (HasFatalFailure()) return;
        auto* material = new CQVMaterialItem;
        material->name = "Plain";
        material->material.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
        material->stateFlagB = 1;
        material->loaded = 1;
        g_Library.SetItem(kPlainMaterial, material);

        menu = static_cast<CQVUISystem*>(Make(CLASS_UI_SYSTEM, "Menu", nullptr));
        Send<uint32_t>(Make(CLASS_UI_SPRITE, "Cursor", menu), MSG_SET_UI_SPRITE_CURSOR, 1);
    }

    // A page with a button at (x, y) whose 100 x 50 sprite gives its
    // rectangle, and the button's three action children; the page shows a
    // full-width band of its colour at y.
    CQVActor* Page(const char* name, float x, float y, ColorValue colour, CQVActor* parent = nullptr) {
        CQVActor* page = Make(CLASS_UI_WINDOW, name, parent ? parent : menu);
        CQVActor* band = Make(CLASS_UI_SPRITE, "Band", page);
        Send<int32_t>(band, MSG_SET_UI_SPRITE_MATERIAL_ID, kPlainMaterial);
        Send(band, MSG_SET_UI_SPRITE_COLOR, colour);
        Send(band, MSG_SET_UI_SPRITE_WIDTH, 800.0f);
        Send(band, MSG_SET_UI_SPRITE_HEIGHT, 20.0f);
        Send(band, MSG_SET_POSITION, Vector3(0.0f, y + 60.0f, 0.0f));
        CQVActor* button = Make(CLASS_UI_BUTTON, (std::string(name) + "Button").c_str(), page);
        Send(button, MSG_SET_POSITION, Vector3(x, y, 0.0f));
        CQVActor* image = Make(CLASS_UI_SPRITE, "Img", button);
        Send(image, MSG_SET_UI_SPRITE_WIDTH, 100.0f);
        Send(image, MSG_SET_UI_SPRITE_HEIGHT, 50.0f);
        for (const char* child : {"On_Input_Over", "On_Input_Up", "On_Input_Down"}) Make(CLASS_BASE, child, button);
        Send(button, MSG_PRECALCULATE);
        return page;
    }
    static CQVUIButton* ButtonOf(CQVActor* page) {
        return static_cast<CQVUIButton*>(CQVActor::FindDescendantByClass(page, CLASS_UI_BUTTON));
    }
    // The button, its action children and the events of both.
    Spy& WatchButton(CQVActor* page) {
        CQVActor* button = ButtonOf(page);
        std::vector<CQVActor*> watched{button};
        for (CQVActor* child : button->m_Children) watched.push_back(child);
        return Watch(watched, {MSG_ON_UI_BUTTON_OVER, MSG_ON_UI_BUTTON_OUT, MSG_ON_UI_BUTTON_DOWN, MSG_ON_UI_BUTTON_UP,
                               MSG_ACTION_START, MSG_ACTION_STOP});
    }
    // A button event as the spy sees it: the button hands it on to its
    // action child before its own handling ends.
    static std::vector<Seen> Fired(const std::string& button, uint32_t event, const char* child, uint32_t action) {
        return {{child, action}, {button, event}};
    }
    static std::vector<Seen> Joined(std::initializer_list<std::vector<Seen>> parts) {
        std::vector<Seen> all;
        for (const std::vector<Seen>& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    static double Red(uint32_t y) { return Band(y, 16); }
    static double Green(uint32_t y) { return Band(y, 8); }
    // The mean of one channel across the band at pixel row y.
    static double Band(uint32_t y, int shift) {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(CQVGraphics::GetInstance()->GetDevice()->ReadBackBuffer(&pixels));
        double sum = 0.0;
        for (uint32_t x = 0; x < kWidth; ++x) sum += (pixels[size_t{y} * kWidth + x] >> shift) & 0xFF;
        return sum / kWidth;
    }

    CQVUISystem* menu = nullptr;
};

TEST_F(UIWindowButtonTest, TheCursorPassingOverPressingAndReleasingFiresTheEventsInOrder) {
    CQVActor* page = Page("Play", 300.0f, 200.0f, ColorValue{1, 0, 0, 1});
    CQVUIButton* button = ButtonOf(page);
    // 1.28 times (300, 200) and the sprite's 100 x 50.
    EXPECT_EQ(button->m_Rect.left, 384);
    EXPECT_EQ(button->m_Rect.top, 256);
    EXPECT_EQ(button->m_Rect.right, 512);
    EXPECT_EQ(button->m_Rect.bottom, 320);
    Send(menu, MSG_ACTION_START);
    Spy& seen = WatchButton(page);
    const std::string name = button->m_Name;
    auto expect = [&](std::vector<Seen> events, const char* step) {
        EXPECT_EQ(seen.seen, events) << step;
        seen.seen.clear();
    };

    Frame();
    expect({}, "the cursor starts outside");
    MoveCursor(250.0f, 155.0f);
    Frame();
    expect(Fired(name, MSG_ON_UI_BUTTON_OVER, "On_Input_Over", MSG_ACTION_START), "over");
    Frame();
    expect({}, "still over: nothing new");
    PushButton(true);
    Frame();
    expect(Fired(name, MSG_ON_UI_BUTTON_DOWN, "On_Input_Down", MSG_ACTION_START), "press");
    PushButton(false);
    Frame();
    expect(Fired(name, MSG_ON_UI_BUTTON_UP, "On_Input_Up", MSG_ACTION_START), "release");
    // Out and back in, pressed and released within one frame.
    MoveCursor(-300.0f, 0.0f);
    Frame();
    expect(Fired(name, MSG_ON_UI_BUTTON_OUT, "On_Input_Over", MSG_ACTION_STOP), "out");
    MoveCursor(300.0f, 0.0f);
    PushButton(true);
    PushButton(false);
    Frame();
    expect(Joined({Fired(name, MSG_ON_UI_BUTTON_OVER, "On_Input_Over", MSG_ACTION_START),
                   Fired(name, MSG_ON_UI_BUTTON_DOWN, "On_Input_Down", MSG_ACTION_START),
                   Fired(name, MSG_ON_UI_BUTTON_UP, "On_Input_Up", MSG_ACTION_START)}),
           "a click within one frame");

    // The rectangle's edge is outside: the cursor exactly on the left edge leaves.
    menu->m_CursorX = 300.0f;
    Frame();
    expect(Fired(name, MSG_ON_UI_BUTTON_OUT, "On_Input_Over", MSG_ACTION_STOP), "on the edge");
}

TEST_F(UIWindowButtonTest, AStaticOrInactiveButtonIgnoresTheCursorAndKeepsItsState) {
    CQVActor* page = Page("Play", 300.0f, 200.0f, ColorValue{1, 0, 0, 1});
    CQVUIButton* button = ButtonOf(page);
    Send(menu, MSG_ACTION_START);
    Spy& seen = WatchButton(page);
    MoveCursor(250.0f, 155.0f);
    Frame();
    ASSERT_EQ(button->m_Over, 1u);
    seen.seen.clear();

    Send<uint32_t>(button, MSG_SET_UI_BUTTON_STATIC, 1);
    MoveCursor(-300.0f, 0.0f);
    PushButton(true);
    PushButton(false);
    Frame();
    EXPECT_TRUE(seen.seen.empty());
    EXPECT_EQ(button->m_Over, 1u) << "its over flag stays as it was";

    Send<uint32_t>(button, MSG_SET_UI_BUTTON_STATIC, 0);
    Send<uint32_t>(button, MSG_SET_UI_BUTTON_ACTIVE, 0);
    EXPECT_EQ(Ask<uint32_t>(button, MSG_GET_UI_BUTTON_ACTIVE), 0u);
    Frame();
    EXPECT_TRUE(seen.seen.empty());
    Send<uint32_t>(button, MSG_SET_UI_BUTTON_ACTIVE, 1);
    Frame();
    EXPECT_EQ(seen.seen, Fired(button->m_Name, MSG_ON_UI_BUTTON_OUT, "On_Input_Over", MSG_ACTION_STOP));
}

TEST_F(UIWindowButtonTest, FocusPassesBetweenTwoPagesAndAPageIsDrawnFromTakingFocusUntilItStops) {
    CQVActor* a = Page("A", 300.0f, 200.0f, ColorValue{1, 0, 0, 1});
    CQVActor* b = Page("B", 300.0f, 400.0f, ColorValue{0, 1, 0, 1});
    // A's band sits at 260 units (332 px), B's at 460 (588 px).
    const uint32_t bandA = 340, bandB = 595;
    Send(menu, MSG_UI_SYSTEM_ACTIVATE);
    Frame();
    EXPECT_LT(Red(bandA) + Green(bandB), 1.0) << "no page has focus: none is drawn";

    Send(a, MSG_ACTION_START);
    EXPECT_EQ(g_FocusWindow, a);
    EXPECT_EQ(g_PreviousWindow, nullptr);
    Frame();
    EXPECT_GT(Red(bandA), 250.0);
    EXPECT_LT(Green(bandB), 1.0);

    // The cursor over A's button; opening B leaves it.
    MoveCursor(250.0f, 155.0f);
    Frame();
    ASSERT_EQ(ButtonOf(a)->m_Over, 1u);
    Spy& seen = WatchButton(a);
    Send(b, MSG_ACTION_START);
    EXPECT_EQ(g_FocusWindow, b);
    EXPECT_EQ(g_PreviousWindow, a);
    EXPECT_EQ(seen.seen, Fired("AButton", MSG_ON_UI_BUTTON_OUT, "On_Input_Over", MSG_ACTION_STOP));
    Frame();
    EXPECT_GT(Red(bandA), 250.0) << "A stays beneath B until it is stopped";
    EXPECT_GT(Green(bandB), 250.0);

    // Stopping B gives focus back to A and remembers B; stopping A then goes to B.
    Send(b, MSG_ACTION_STOP);
    EXPECT_EQ(g_FocusWindow, a);
    EXPECT_EQ(g_PreviousWindow, b);
    EXPECT_EQ(Ask<uint32_t>(b, MSG_GET_ENABLED), 0u);
    Frame();
    EXPECT_GT(Red(bandA), 250.0);
    EXPECT_LT(Green(bandB), 1.0);
    Send(a, MSG_ACTION_STOP);
    EXPECT_EQ(g_FocusWindow, b);
    EXPECT_EQ(g_PreviousWindow, a);
    Frame();
    EXPECT_LT(Red(bandA), 1.0);
    EXPECT_LT(Green(bandB), 1.0) << "B has focus again, but its sprites stopped with it";

    // A page that goes takes itself out of both.
    ASSERT_EQ(g_ActorSystem->DeleteActor(b), 1);
    EXPECT_EQ(g_FocusWindow, nullptr);
    ASSERT_EQ(g_ActorSystem->DeleteActor(a), 1);
    EXPECT_EQ(g_PreviousWindow, nullptr);
    Frame();
}

TEST_F(UIWindowButtonTest, AButtonInANestedWindowBelongsToTheInnerWindowOnly) {
    CQVActor* outer = Page("Outer", 100.0f, 100.0f, ColorValue{1, 0, 0, 1});
    CQVActor* inner = Page("Inner", 300.0f, 300.0f, ColorValue{0, 1, 0, 1}, outer);
    // A button inside a button is collected too.
    CQVActor* nested = Make(CLASS_UI_BUTTON, "Nested", ButtonOf(outer));
    Send(outer, MSG_UI_WINDOW_SET_FOCUS);
    const std::vector<CQVActor*> outerButtons = static_cast<CQVUIWindow*>(outer)->Buttons();
    EXPECT_EQ(outerButtons, (std::vector<CQVActor*>{ButtonOf(outer), nested}));
    Send(inner, MSG_UI_WINDOW_SET_FOCUS);
    EXPECT_EQ(static_cast<CQVUIWindow*>(inner)->Buttons(), (std::vector<CQVActor*>{ButtonOf(inner)}));
    // A button that goes drops out of the list it was in.
    ASSERT_EQ(g_ActorSystem->DeleteActor(nested), 1);
    EXPECT_EQ(static_cast<CQVUIWindow*>(outer)->Buttons(), (std::vector<CQVActor*>{ButtonOf(outer)}));
}

TEST_F(UIWindowButtonTest, AButtonWithoutATextOrSpriteIsAHundredAndTwentyByFortyAroundItsPlace) {
    CQVActor* page = Make(CLASS_UI_WINDOW, "Page", menu);
    auto* button = static_cast<CQVUIButton*>(Make(CLASS_UI_BUTTON, "Bare", page));
    Send(button, MSG_SET_POSITION, Vector3(100.0f, 100.0f, 0.0f));
    Send(button, MSG_UI_BUTTON_CALCULATE_RECT);
    EXPECT_EQ(button->m_Rect.left, 68);
    EXPECT_EQ(button->m_Rect.top, 108);
    EXPECT_EQ(button->m_Rect.right, 188);
    EXPECT_EQ(button->m_Rect.bottom, 148);
}

// Escape on a page presses its button marked "Default", as a click on it
// would (Down, then Up), and no other; the press that was down when the
// menu opened (the one that opened it) presses nothing, nor does Escape
// while that button is static.
TEST_F(UIWindowButtonTest, EscapePressesThePagesDefaultButtonButNotWithThePressThatOpenedTheMenu) {
    CQVActor* page = Page("Paused", 300.0f, 200.0f, ColorValue{1, 0, 0, 1});
    CQVUIButton* resume = ButtonOf(page);
    CQVActor* other = Make(CLASS_UI_BUTTON, "Other", page);
    Send(other, MSG_SET_POSITION, Vector3(300.0f, 400.0f, 0.0f));
    Make(CLASS_BASE, "On_Input_Up", other);
    Send(other, MSG_PRECALCULATE);
    Send<uint32_t>(resume, MSG_SET_UI_BUTTON_DEFAULT_BUTTON, 1);
    std::vector<CQVActor*> watched{resume, other};
    for (CQVActor* child : resume->m_Children) watched.push_back(child);
    Spy& seen = Watch(watched, {MSG_ON_UI_BUTTON_DOWN, MSG_ON_UI_BUTTON_UP});
    const std::string name = resume->m_Name;

    // Escape goes down, and in that frame the menu opens.
    PushKey(SDL_SCANCODE_ESCAPE, true);
    Frame();
    Send(menu, MSG_ACTION_START);
    menu->Process();
    Frame();
    EXPECT_EQ(seen.seen, std::vector<Seen>{}) << "the press that opened the menu";
    PushKey(SDL_SCANCODE_ESCAPE, false);
    Frame();
    PushKey(SDL_SCANCODE_ESCAPE, true);
    Frame();
    EXPECT_EQ(seen.seen, (std::vector<Seen>{{name, MSG_ON_UI_BUTTON_DOWN}, {name, MSG_ON_UI_BUTTON_UP}}));
    seen.seen.clear();
    PushKey(SDL_SCANCODE_ESCAPE, false);
    Frame();
    EXPECT_EQ(seen.seen, std::vector<Seen>{}) << "letting go presses nothing";

    Send<uint32_t>(resume, MSG_SET_UI_BUTTON_STATIC, 1);
    PushKey(SDL_SCANCODE_ESCAPE, true);
    Frame();
    PushKey(SDL_SCANCODE_ESCAPE, false);
    Frame();
    EXPECT_EQ(seen.seen, std::vector<Seen>{}) << "a static default button";
}

// A button with no sprite or text of its own takes a box of 120 x 40 round
// its place; placed beyond the screen's reach (a level or a script may put
// it, or the world, anywhere), its edges stay at the farthest coordinate.
TEST_F(UIWindowButtonTest, AButtonFarBeyondTheScreenKeepsItsEdgesInRange) {
    CQVActor* button = Make(CLASS_UI_BUTTON, "Far", nullptr);
    const struct {
        Vector3 place;
        UIRect rect;
    } cases[] = {
        {Vector3(100.0f, 50.0f, 0.0f), UIRect{40, 30, 160, 70}},
        {Vector3(3.0e9f, 1.0e38f, 0.0f), UIRect{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}},
        {Vector3(-3.0e9f, -1.0e38f, 0.0f), UIRect{INT32_MIN, INT32_MIN, INT32_MIN + 120, INT32_MIN + 40}},
    };
    for (const auto& c : cases) {
        Send(button, MSG_SET_POSITION, c.place);
        Send(button, MSG_UI_BUTTON_CALCULATE_RECT);
        const UIRect& rect = static_cast<CQVUIButton*>(button)->m_Rect;
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.right, c.rect.right);
        EXPECT_EQ(rect.bottom, c.rect.bottom);
    }
}

// A menu of the level whose button's Down or Up script unloads the level,
// the menu and the button with it ("New Game"), pressed with the mouse or,
// for the page's button marked "Default", with Escape: the level is gone at
// once, the button's, the page's and the menu's own handling and the frame
// step read nothing freed, the game is no longer paused and goes on.
struct UnloadingPress {
    const char* name;
    uint32_t event;  // the button's event the script is bound to
    bool escape;     // pressed with Escape, else clicked
};

class UnloadingButtons : public UIWindowButtonTest, public testing::WithParamInterface<UnloadingPress> {};

TEST_P(UnloadingButtons, UnloadTheLevelTheirMenuIsPartOf) {
    const UnloadingPress& press = GetParam();
    // Scripts run in this test only; the others of the binary run none.
    struct ScriptsOn {
        ScriptsOn() { Script_Init(); }
        ~ScriptsOn() { g_ScriptExecute = nullptr; }
    } scriptsOn;
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    auto* levelMenu = static_cast<CQVUISystem*>(Make(CLASS_UI_SYSTEM, "Level Menu", scenery));
    Send<uint32_t>(Make(CLASS_UI_SPRITE, "Cursor", levelMenu), MSG_SET_UI_SPRITE_CURSOR, 1);
    CQVActor* page = Page("NewGame", 300.0f, 200.0f, ColorValue{1, 0, 0, 1}, levelMenu);
    CQVUIButton* button = ButtonOf(page);
    Send<uint32_t>(button, MSG_SET_UI_BUTTON_DEFAULT_BUTTON, 1);
    CQVScript script;
    script.name = "New Game";
    script.boundMessage = press.event;
    script.source = "/Scenery.unload_file();";
    script.owner = button;
    button->m_Scripts.push_back(script);
    const uint32_t buttonId = button->m_Id, menuId = levelMenu->m_Id;

    Send(levelMenu, MSG_ACTION_START);
    ASSERT_EQ(g_ActorSystem->m_PauseActor, levelMenu);
    Frame();
    if (press.escape) {
        PushKey(SDL_SCANCODE_ESCAPE, true);
        Frame();
        PushKey(SDL_SCANCODE_ESCAPE, false);
        Frame();
    } else {
        MoveCursor(250.0f, 155.0f);
        Frame();
        PushButton(true);
        Frame();
        PushButton(false);
        Frame();
    }
    EXPECT_TRUE(scenery->m_Children.empty());
    EXPECT_EQ(CQVActorSystem::GetActorById(buttonId), nullptr);
    EXPECT_EQ(CQVActorSystem::GetActorById(menuId), nullptr);
    EXPECT_EQ(g_ActorSystem->m_PauseActor, nullptr);
    EXPECT_EQ(g_ActorSystem->m_PauseWord, 0u);
    Frames(3);
    CQVActor* next = Make(CLASS_BASE, "Next", scenery);
    ASSERT_NE(next, nullptr);
    Frame();
    EXPECT_EQ(scenery->m_Children, std::vector<CQVActor*>{next});
}

const UnloadingPress kUnloadingPresses[] = {
    {"DownClicked", MSG_ON_UI_BUTTON_DOWN, false},
    {"UpClicked", MSG_ON_UI_BUTTON_UP, false},
    {"DownByEscape", MSG_ON_UI_BUTTON_DOWN, true},
    {"UpByEscape", MSG_ON_UI_BUTTON_UP, true},
};

INSTANTIATE_TEST_SUITE_P(Presses, UnloadingButtons, testing::ValuesIn(kUnloadingPresses),
                         [](const testing::TestParamInfo<UnloadingPress>& info) { return info.param.name; });

}  // namespace
