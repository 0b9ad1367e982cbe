// The sample's menus as a player uses them: the game started headless on
// the folder `make run` plays, with the mouse and keys pushed into its input
// frame by frame; the screens a player sees are compared with reference
// captures, and what the game did (the mission it runs, the game it saved,
// the key bindings it keeps) is read from what it wrote.

#include "actors/gameplay/GameObject.h"
#include "actors/gameplay/MissionFlow.h"
#include "actors/gameplay/UIMapInput.h"
#include "actors/gameplay/UISystem.h"
#include "actors/gameplay/UIText.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "services/input/Input.h"
#include "services/storage/SaveStorage.h"
#include "tests/support/ResetGlobals.h"
#include "tests/support/Scenario.h"
#include "tests/tools/sampledata/SampleMissionTestSupport.h"
#include "tools/sampledata/SampleData.h"
#include "tools/sampledata/SampleMenu.h"
#include "tools/sampledata/SampleSaves.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

namespace {

// The size `make run` plays at: the menus' pixel scale is not 1, as it is
// on a screen of their reference size (800 x 600, where a window asked
// for at a size the game does not offer opens too).
constexpr int kWidth = 1024, kHeight = 768;
// Captures scale the screen down to this size: enough to tell one page from another.
constexpr int kShotWidth = 320, kShotHeight = 240;
constexpr double kFrameStep = 1.0 / 30.0;
constexpr int kTolerance = 8;
constexpr double kMaxBadFraction = 0.004;
// Two captures of one page differ in no more pixels than this.
constexpr int kFewPixels = 20;
// The level starts behind the Inventory's three-second fade from black.
constexpr uint32_t kFadeFrames = 100;
// A key binding takes focus only half a second after its page opened.
constexpr uint32_t kBindingWaitFrames = 20;
// The save-game menu's news stays two seconds before the work goes on.
constexpr uint32_t kDialogFrames = 70;

// Where the menus' buttons stand, in reference units.
constexpr float kMenuX = 400.0f;
constexpr float kNewGameY = 260.0f, kLoadGameY = 330.0f, kOptionsY = 400.0f;
constexpr float kPauseResumeY = 215.0f, kPauseSaveY = 275.0f, kPauseLoadY = 335.0f, kPauseOptionsY = 395.0f,
                kPauseQuitY = 455.0f;
constexpr float kMusicY = 125.0f, kFirstKeyRowY = 258.0f, kKeyFrameX = 525.0f;
constexpr float kSavesBackY = 490.0f, kOptionsBackY = 545.0f, kInfoOkY = 340.0f, kContinueY = 370.0f;
constexpr float kReloadRowY = kFirstKeyRowY + 8 * 30.0f;
constexpr uint32_t kSlot = 2;
// Below the save page's plate, beside its button.
constexpr float kOffThePlateX = 700.0f, kOffThePlateY = 560.0f;

constexpr const char* kReferences = "tests/tools/sampledata/reference/";

int Play(Scenario& scenario, const ScenarioInput& input) {
    scenario.UseInput(input);
    return scenario.Run(kFrameStep, 180000, {"-s=0"});
}

using sample_mission::Shot;

testing::AssertionResult Matches(const Scenario& scenario, const std::string& file, const char* reference) {
    CapturedImage image;
    std::string error;
    if (!scenario.LoadCapture(&image, &error, file)) return testing::AssertionFailure() << error;
    // MatchesReference compares the capture named "capture.tga".
    std::filesystem::copy_file(scenario.Folder() / file, scenario.Folder() / "capture.tga",
                               std::filesystem::copy_options::overwrite_existing);
    return scenario.MatchesReference(std::string(kReferences) + reference, kTolerance, kMaxBadFraction);
}

// Pixels of the rectangle (capture pixels) in the menus' gold: red and
// green well above blue.
int Gold(const CapturedImage& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    int count = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint32_t p = image.At(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            count += r > 180 && g > 130 && b < 120;
        }
    return count;
}

// A capture pixel of a point in reference units.
uint32_t Px(float units) { return static_cast<uint32_t>(units * kShotWidth / 800.0f); }

// The middle (capture pixels) between the first and the last row of white
// ink inside the rectangle (reference units); -1 without any.
double InkMiddle(const CapturedImage& image, float x0, float y0, float x1, float y1) {
    int first = -1, last = -1;
    for (uint32_t y = Px(y0); y < Px(y1); ++y)
        for (uint32_t x = Px(x0); x < Px(x1); ++x) {
            const uint32_t p = image.At(x, y);
            if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200) {
                if (first < 0) first = static_cast<int>(y);
                last = static_cast<int>(y);
            }
        }
    return first < 0 ? -1.0 : (first + last) / 2.0;
}

// The save-game menu's news ("Saving the game ...", "Loading the game ...",
// each with "Please wait." under it) stands in the middle of its plate:
// the ink's first and last rows inside the plate (480 x 170 units about the
// screen's centre) lie as far from its top as from its bottom.
void ExpectNewsInTheMiddleOfItsPlate(const CapturedImage& image, const char* which) {
    constexpr float kPlateTop = 215.0f, kPlateBottom = 385.0f, kBorder = 8.0f;
    EXPECT_NEAR(InkMiddle(image, 160.0f + kBorder, kPlateTop + kBorder, 640.0f - kBorder, kPlateBottom - kBorder),
                Px(300.0f), 2.0)
        << which << ": " << Scenario::WriteOutput(std::string(which) + ".png", image);
}

// Pixels of the rectangle (in reference units) in which two captures differ
// by more than the tolerance in a channel; all of them when one is missing.
int Differing(const CapturedImage& a, const CapturedImage& b, float x0, float y0, float x1, float y1) {
    if (a.pixels.empty() || a.width != b.width || a.height != b.height) return kShotWidth * kShotHeight;
    int count = 0;
    for (uint32_t y = Px(y0); y < Px(y1); ++y)
        for (uint32_t x = Px(x0); x < Px(x1); ++x)
            for (int shift : {16, 8, 0})
                if (std::abs(static_cast<int>((a.At(x, y) >> shift) & 0xFF) - static_cast<int>((b.At(x, y) >> shift) & 0xFF)) >
                    kTolerance) {
                    ++count;
                    break;
                }
    return count;
}

// Opens a world the game saved and hands the actor system to check.
void InWorld(Scenario& scenario, const char* file, const std::function<void()>& check) {
    ASSERT_TRUE(scenario.OpenWorld(file)) << file;
    check();
    ResetGlobals();
}

CQVActor* Named(const char* name) { return CQVActorSystem::FindActorByName(name, ACTOR_ID_ANY); }

std::string TextOf(CQVActor* actor) {
    auto* text = dynamic_cast<CQVUIText*>(actor);
    return text ? text->m_Text : std::string("(no text)");
}

// The level's own actors (below "Scenery") by name, with their classes.
std::map<std::string, uint32_t> LevelActors() {
    std::map<std::string, uint32_t> actors;
    std::function<void(const CQVActor*)> walk = [&](const CQVActor* actor) {
        for (const CQVActor* child : actor->m_Children) {
            if (child == nullptr) continue;
            actors[child->m_Name] = child->m_ClassType;
            walk(child);
        }
    };
    walk(CQVActorSystem::GetActorById(ACTOR_ID_SCENERY));
    return actors;
}

// The menu shows when the game starts; a click on New Game leaves it and
// starts mission one: its level, loaded behind the loading screen, with the
// missions' globals and its player, once the fade from black is over. The
// pause menu's last button leads back to the main menu, and New Game there
// loads mission one again as it was the first time: the waving flag on the
// right of the first room keeps its red cloth with the yellow band.
TEST(SampleMenu, TheMainMenuStartsANewGameAndThePauseMenuLeadsBackToIt) {
    Scenario scenario("MenuNewGame", kWidth, kHeight, {kWidth, kHeight});
    sample_mission::WriteMenuSample(scenario);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    input.MoveCursorTo(3, kMenuX, kNewGameY);
    input.Capture(4, "menu.tga", kShotWidth, kShotHeight);
    input.Click(5);
    input.Capture(8 + kFadeFrames, "mission.tga", kShotWidth, kShotHeight);
    input.SaveState(8 + kFadeFrames, "mission.qva");
    input.Press(9 + kFadeFrames, "Escape");
    input.ResetCursor();
    input.ClickAt(12 + kFadeFrames, kMenuX, kPauseQuitY);
    input.Capture(20 + kFadeFrames, "again.tga", kShotWidth, kShotHeight);
    input.ResetCursor();
    input.ClickAt(22 + kFadeFrames, kMenuX, kNewGameY);
    input.Capture(27 + 2 * kFadeFrames, "missionAgain.tga", kShotWidth, kShotHeight);
    input.Quit(28 + 2 * kFadeFrames);
    ASSERT_EQ(Play(scenario, input), 0) << scenario.ErrorOutput();

    const CapturedImage menu = Shot(scenario, "menu.tga");
    ASSERT_FALSE(menu.pixels.empty());
    EXPECT_GT(Gold(menu, Px(200), Px(100), Px(600), Px(160)), 200) << "the title";
    // The button under the cursor glows in gold round its plate; the others do not.
    EXPECT_GT(Gold(menu, Px(230), Px(230), Px(570), Px(290)), 150) << "New Game under the cursor";
    EXPECT_LT(Gold(menu, Px(230), Px(300), Px(570), Px(360)), 10) << "Load Game";
    EXPECT_TRUE(Matches(scenario, "menu.tga", "MainMenu.png"));

    const CapturedImage mission = Shot(scenario, "mission.tga");
    // The title's gold counts hundreds; the lamp-lit mortar of the room's far wall a few dozen at most.
    EXPECT_LT(Gold(mission, Px(200), Px(100), Px(600), Px(160)), 60) << "the menu is gone";
    EXPECT_TRUE(Matches(scenario, "mission.tga", "NewGameMission.png"));
    InWorld(scenario, "mission.qva", [] {
        EXPECT_NE(Named("GA1_Player"), nullptr) << "mission one started with its player";
        EXPECT_NE(Named("PlayerCharacter"), nullptr) << "mission one's level";
        CQVActor* gameMenu = Named("Menu");
        ASSERT_NE(gameMenu, nullptr) << "the missions' globals with their menu";
        EXPECT_EQ(gameMenu->m_Parent, CQVActorSystem::GetActorById(ACTOR_ID_GLOBAL));
        EXPECT_EQ(Named("MainMenu"), nullptr) << "the start scene is gone";
    });
    const CapturedImage again = Shot(scenario, "again.tga");
    EXPECT_GT(Gold(again, Px(200), Px(100), Px(600), Px(160)), 200)
        << "the main menu's title again: " << Scenario::WriteOutput("again.png", again);

    // The flag stands at the right edge of the view, in the top third.
    for (const char* shot : {"mission.tga", "missionAgain.tga"}) {
        const CapturedImage view = Shot(scenario, shot);
        const sample_mission::FlagCloth cloth = sample_mission::FlagClothIn(view, 280, 30, 320, 90);
        EXPECT_GT(cloth.red, 300) << shot << ": the flag's cloth: " << cloth << "; "
                                  << Scenario::WriteOutput(std::string(shot) + ".png", view);
        EXPECT_GT(cloth.yellow, 80) << shot << ": the flag's band: " << cloth;
    }
}

// Escape presses the button a player reaches for on each page of the
// missions' menu. In a mission it opens the pause menu and, pressed again,
// closes it as Resume does, and the game goes on. On the save-game page,
// opened from the pause menu to save (its button "Continue") or to load
// ("Back"), it leads back to the pause menu as that button does. On the
// page a failed mission opens (here its clock run out, shortened to a few
// seconds) it presses "Try Again": the mission starts afresh.
TEST(SampleMenu, EscapePressesThePagesButtonAPlayerExpects) {
    Scenario scenario("MenuEscape", kWidth, kHeight, {kWidth, kHeight});
    sample_mission::WriteMenuSample(scenario);
    if (HasFatalFailure()) return;
    constexpr float kClock = 8.0f;
    sample_mission::ShortenMissionClock(scenario, kSampleMissionOneFile, kClock);
    if (HasFatalFailure()) return;

    ScenarioInput input;
    input.ClickAt(3, kMenuX, kNewGameY);
    const uint32_t at = 8 + kFadeFrames;
    input.Press(at, "Escape");
    input.Capture(at + 4, "paused.tga", kShotWidth, kShotHeight).SaveState(at + 4, "paused.qva");
    input.Press(at + 6, "Escape");
    input.Capture(at + 10, "resumed.tga", kShotWidth, kShotHeight).SaveState(at + 10, "resumed.qva");
    input.Press(at + 14, "Escape");
    input.SaveState(at + 18, "again.qva");
    input.ResetCursor();  // the pause menu's cursor starts where every menu's does
    input.ClickAt(at + 19, kMenuX, kPauseSaveY);
    input.SaveState(at + 23, "saving.qva");
    input.Press(at + 24, "Escape");
    input.SaveState(at + 28, "saveLeft.qva");
    input.ClickAt(at + 29, kMenuX, kPauseLoadY);
    input.SaveState(at + 33, "loading.qva");
    input.Press(at + 34, "Escape");
    input.SaveState(at + 38, "loadLeft.qva");
    input.Press(at + 39, "Escape");
    input.SaveState(at + 43, "playing.qva");
    // The clock runs out some seconds of the mission later.
    const uint32_t failed = at + 43 + static_cast<uint32_t>(kClock * 30.0f);
    input.SaveState(failed, "failed.qva");
    input.Press(failed + 2, "Escape");
    input.SaveState(failed + 30, "tryAgain.qva").Quit(failed + 31);
    ASSERT_EQ(Play(scenario, input), 0) << scenario.ErrorOutput();

    // Whether the menu is on, and which of its pages runs: the pause menu,
    // and the save page (-1: not looked at, as no page has stopped it yet)
    // with the button it shows.
    const struct {
        const char* world;
        bool menu, pause;
        int saves;
        const char* button;
    } steps[] = {
        {"paused.qva", true, true, -1, nullptr},    {"resumed.qva", false, false, -1, nullptr},
        {"again.qva", true, true, -1, nullptr},     {"saving.qva", true, false, 1, "Continue"},
        {"saveLeft.qva", true, true, 0, nullptr},   {"loading.qva", true, false, 1, "Back"},
        {"loadLeft.qva", true, true, 0, nullptr},   {"playing.qva", false, false, 0, nullptr},
        {"failed.qva", true, false, 0, nullptr},
    };
    for (const auto& step : steps) {
        InWorld(scenario, step.world, [&] {
            auto* menu = dynamic_cast<CQVUISystem*>(Named("Menu"));
            ASSERT_NE(menu, nullptr) << step.world;
            EXPECT_EQ(menu->m_UIActive, step.menu ? 1u : 0u) << step.world;
            ASSERT_NE(Named("PauseMenu"), nullptr);
            EXPECT_EQ((Named("PauseMenu")->m_Activity & ACTIVITY_ENABLED) != 0, step.pause) << step.world;
            CQVActor* saves = CQVActor::FindDescendantByName(CQVActor::FindChildByName(menu, "SaveGame"), "SavedGameSlots");
            ASSERT_NE(saves, nullptr);
            if (step.saves >= 0) {
                EXPECT_EQ((saves->m_Activity & ACTIVITY_ENABLED) != 0, step.saves == 1) << step.world;
            }
            if (step.button != nullptr) {
                CQVActor* button = CQVActor::FindDescendantByName(saves, step.button);
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->m_Activity & ACTIVITY_ENABLED) << step.world << ": " << step.button;
            }
        });
    }
    InWorld(scenario, "failed.qva", [] {
        EXPECT_LT(sample_mission::MissionClockLeft(), 0.5f) << "the mission's clock has not run out";
    });
    EXPECT_GT(Gold(Shot(scenario, "paused.tga"), Px(200), Px(100), Px(600), Px(160)), 120) << "the pause menu's title";
    EXPECT_LT(Gold(Shot(scenario, "resumed.tga"), Px(200), Px(100), Px(600), Px(160)), 60) << "the game goes on";
    InWorld(scenario, "tryAgain.qva", [] {
        auto* menu = dynamic_cast<CQVUISystem*>(Named("Menu"));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->m_UIActive, 0u) << "the menu stays after Escape on the failed mission's page";
        EXPECT_NE(Named("GA1_Player"), nullptr) << "mission one did not start again";
        EXPECT_GT(sample_mission::MissionClockLeft(), kClock - 3.0f) << "the mission clock did not start again";
    });
}

// A player of a third-person game clicks to shoot: the game started from
// its menu fires the pistol in hand with the left mouse button as with E
// (the start scene binds both to the action key), and the options show it.
TEST(SampleMenu, TheLeftMouseButtonFiresThePistolInHand) {
    Scenario scenario("MenuMouseFire", kWidth, kHeight, {kWidth, kHeight});
    sample_mission::WriteMenuSample(scenario);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    input.ClickAt(3, kMenuX, kNewGameY);
    // The pistol lies a little ahead of the start: run over it.
    const uint32_t at = 8 + kFadeFrames;
    input.Hold("Left Shift", at, at + 12).Hold("W", at, at + 12);
    input.SaveState(at + 40, "armed.qva");
    input.Click(at + 45).Click(at + 60);
    input.SaveState(at + 85, "fired.qva").Quit(at + 86);
    ASSERT_EQ(Play(scenario, input), 0) << scenario.ErrorOutput();

    const struct {
        const char* world;
        uint32_t bullets;
    } steps[] = {{"armed.qva", 6}, {"fired.qva", 4}};
    for (const auto& step : steps) {
        InWorld(scenario, step.world, [&] {
            CQVActor* pistol = Named("Pistol");
            ASSERT_NE(pistol, nullptr);
            ASSERT_NE(pistol->m_Parent, nullptr);
            EXPECT_EQ(pistol->m_Parent->m_Name, "RightHand") << step.world;
            auto* clip = dynamic_cast<CQVGameObject*>(CQVActor::FindChildByName(pistol, "Ammo"));
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->m_WeaponFlags, step.bullets) << step.world << ": bullets in the clip";
        });
    }
    ASSERT_NE(scenario.OpenScene(kSampleMenuStartFile), nullptr);
    auto* fire = dynamic_cast<CQVUIMapInput*>(Scenario::FindActor("FIRE"));
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->m_SavedPrimary, static_cast<uint32_t>('E'));
    EXPECT_EQ(fire->m_SavedSecondary, static_cast<uint32_t>(QVI_MOUSEL));
    ResetGlobals();
}

// The options page steps the music volume, and binds a key to Forward in
// place of the start-up ones: the page shows it at once, leaving the page
// keeps it in the start scene, and the next start binds it again. While
// the row waits for a key again, Escape gives up the wait and binds
// nothing; the key that is first already keeps both keys. W, still
// Forward's second key, bound to Reload stays on Forward too: the page
// says under its rows that W does both, and says it again after the next
// start. Then Escape leaves the page as its Back does. The main menu the
// page returns to, whose scene was written meanwhile, still starts a new
// game.
TEST(SampleMenu, OptionsStepAVolumeAndBindAKeyThatTheNextStartKeeps) {
    Scenario scenario("MenuOptions", kWidth, kHeight, {kWidth, kHeight});
    sample_mission::WriteMenuSample(scenario);
    if (HasFatalFailure()) return;
    ScenarioInput first;
    first.ClickAt(3, kMenuX, kOptionsY);
    const uint32_t open = 6 + kBindingWaitFrames;
    first.ClickAt(open, kMenuX, kMusicY);
    first.ClickAt(open + 4, kKeyFrameX, kFirstKeyRowY);
    first.Capture(open + 8, "waiting.tga", kShotWidth, kShotHeight);
    first.Press(open + 10, "T");
    first.Capture(open + 14, "bound.tga", kShotWidth, kShotHeight);
    first.SaveState(open + 14, "options.qva");
    // Focus comes half a second after the last key ended the wait.
    first.ClickAt(open + 30, kKeyFrameX, kFirstKeyRowY);
    first.Press(open + 36, "Escape");
    first.SaveState(open + 40, "escaped.qva");
    first.ClickAt(open + 58, kKeyFrameX, kFirstKeyRowY);
    first.Press(open + 64, "T");
    first.SaveState(open + 68, "same.qva");
    first.ClickAt(open + 86, kKeyFrameX, kReloadRowY);
    first.Press(open + 94, "W");
    first.Capture(open + 98, "shared.tga", kShotWidth, kShotHeight);
    first.SaveState(open + 98, "shared.qva");
    first.Press(open + 100, "Escape");
    const uint32_t back = open + 160;
    first.ClickAt(back, kMenuX, kNewGameY);
    first.SaveState(back + 5 + kFadeFrames, "mission.qva");
    first.Quit(back + 6 + kFadeFrames);
    ASSERT_EQ(Play(scenario, first), 0) << scenario.ErrorOutput();

    // Waiting for a key, the row's frame turns orange.
    const CapturedImage waiting = Shot(scenario, "waiting.tga");
    ASSERT_FALSE(waiting.pixels.empty());
    const uint32_t row = Px(kFirstKeyRowY);
    EXPECT_GT(waiting.ChannelMean(16, Px(430), row - 2, Px(630), row + 2),
              waiting.ChannelMean(0, Px(430), row - 2, Px(630), row + 2) + 60.0)
        << "the Forward row does not wait for a key";
    Scenario::WriteOutput("bound.png", Shot(scenario, "bound.tga"));
    InWorld(scenario, "options.qva", [] {
        EXPECT_EQ(TextOf(CQVActor::FindDescendantByName(Named("MusicVolume"), "Text")), "Music volume: 1")
            << "a click steps the music from 5 round to 1";
        EXPECT_EQ(TextOf(CQVActor::FindDescendantByName(Named("FORWARD"), "Text")), "T / W")
            << "T is Forward's key, the former one its second";
    });
    for (const char* world : {"escaped.qva", "same.qva"}) {
        InWorld(scenario, world, [&] {
            auto* forward = dynamic_cast<CQVUIMapInput*>(Named("FORWARD"));
            ASSERT_NE(forward, nullptr);
            EXPECT_EQ(forward->m_Focused, 0u) << world << ": the row still waits for a key";
            EXPECT_EQ(TextOf(CQVActor::FindDescendantByName(forward, "Text")), "T / W") << world;
            EXPECT_TRUE(Named("Options")->m_Activity & ACTIVITY_ENABLED) << world << ": the page was left";
        });
    }
    static constexpr const char* kShared = "W does Forward + Reload at once.";
    Scenario::WriteOutput("shared.png", Shot(scenario, "shared.tga"));
    InWorld(scenario, "shared.qva", [&] {
        EXPECT_EQ(TextOf(CQVActor::FindDescendantByName(Named("RELOAD"), "Text")), "W / R");
        EXPECT_EQ(TextOf(CQVActor::FindDescendantByName(Named("FORWARD"), "Text")), "T / W") << "W stays on Forward";
        EXPECT_EQ(TextOf(Named(CQVUIMapInput::SHARED_KEYS_TEXT)), kShared);
    });
    InWorld(scenario, "mission.qva", [] {
        EXPECT_NE(Named("GA1_Player"), nullptr) << "New Game after the options started mission one";
        EXPECT_EQ(Named("MainMenu"), nullptr) << "the start scene is gone";
    });
    // The start scene the next start reads holds the binding.
    ASSERT_NE(scenario.OpenScene(kSampleMenuStartFile), nullptr);
    auto* forward = dynamic_cast<CQVUIMapInput*>(Scenario::FindActor("FORWARD"));
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(forward->m_SavedPrimary, static_cast<uint32_t>('T'));
    EXPECT_EQ(forward->m_SavedSecondary, static_cast<uint32_t>('W'));
    ResetGlobals();

    ScenarioInput second;
    second.ClickAt(3, kMenuX, kOptionsY);
    second.Capture(8, "again.tga", kShotWidth, kShotHeight);
    second.SaveState(8, "again.qva");
    second.Quit(9);
    ASSERT_EQ(Play(scenario, second), 0) << scenario.ErrorOutput();
    InWorld(scenario, "again.qva", [] {
        EXPECT_EQ(TextOf(CQVActor::FindDescendantByName(Named("FORWARD"), "Text")), "T / W")
            << "the next start binds T again";
        EXPECT_EQ(TextOf(CQVActor::FindDescendantByName(Named("BACKWARD"), "Text")), "S / Down")
            << "the other actions keep the start-up keys";
        EXPECT_EQ(TextOf(Named(CQVUIMapInput::SHARED_KEYS_TEXT)), kShared) << "the next start says it again";
    });
    EXPECT_TRUE(Matches(scenario, "again.tga", "OptionsAfterRestart.png"));
}

// A game saved through the pause menu into a slot is found in that slot
// after the game has ended and started again, and loading it from the main
// menu plays the same mission again: its level with the same items, the
// player back where the mission starts (a save keeps the mission, not the
// moment).
TEST(SampleMenu, AMissionSavedThroughThePauseMenuIsLoadedAfterARestart) {
    Scenario scenario("MenuSaveLoad", kWidth, kHeight, {kWidth, kHeight});
    sample_mission::WriteMenuSample(scenario);
    if (HasFatalFailure()) return;
    float slotX = 0.0f, slotY = 0.0f;
    SampleSaves_SlotCentre(kSlot, &slotX, &slotY);

    ScenarioInput first;
    first.ClickAt(3, kMenuX, kNewGameY);
    uint32_t at = 8 + kFadeFrames;
    first.SaveState(at, "before.qva");
    first.Press(at, "Escape");
    first.ResetCursor();  // the pause menu's cursor starts where every menu's does
    first.Capture(at + 3, "paused.tga", kShotWidth, kShotHeight);
    // The options page as it shows before any other page was open.
    first.ClickAt(at + 4, kMenuX, kPauseOptionsY);
    first.Capture(at + 8, "options.tga", kShotWidth, kShotHeight);
    first.ClickAt(at + 9, kMenuX, kOptionsBackY);
    first.ClickAt(at + 13, kMenuX, kPauseSaveY);
    first.ClickAt(at + 17, slotX, slotY);
    // The cursor off the news's plate while it shows.
    first.MoveCursorTo(at + 21, kOffThePlateX, kOffThePlateY);
    first.Capture(at + 40, "saving.tga", kShotWidth, kShotHeight);
    at += 21 + kDialogFrames;
    first.Capture(at, "saved.tga", kShotWidth, kShotHeight);
    first.SaveState(at, "saved.qva");
    // The used slot asks before it is saved over: Escape answers No.
    first.ClickAt(at + 1, slotX, slotY);
    first.SaveState(at + 5, "asked.qva");
    first.Press(at + 6, "Escape");
    first.SaveState(at + 10, "kept.qva");
    at += 10;
    // Back to the pause menu, then the options and back to it again, with Escape.
    first.ClickAt(at + 1, kMenuX, kSavesBackY);
    first.ClickAt(at + 5, kMenuX, kPauseOptionsY);
    first.Capture(at + 9, "optionsAfterSave.tga", kShotWidth, kShotHeight);
    first.Press(at + 10, "Escape");
    first.Capture(at + 14, "pausedAfterSave.tga", kShotWidth, kShotHeight);
    first.ClickAt(at + 15, kMenuX, kPauseResumeY);
    first.Capture(at + 20, "resumed.tga", kShotWidth, kShotHeight);
    first.Quit(at + 21);
    ASSERT_EQ(Play(scenario, first), 0) << scenario.ErrorOutput();

    EXPECT_TRUE(Matches(scenario, "paused.tga", "PauseMenu.png"));
    EXPECT_TRUE(Matches(scenario, "saving.tga", "SavingBox.png"));
    ExpectNewsInTheMiddleOfItsPlate(Shot(scenario, "saving.tga"), "saving");
    EXPECT_TRUE(Matches(scenario, "saved.tga", "SavedSlot.png"));
    // The save page's button leads back to the pause menu, as the options
    // page's Back does, and says what that one says.
    InWorld(scenario, "saved.qva", [] {
        CQVActor* menu = Named("Menu");
        ASSERT_NE(menu, nullptr);
        CQVActor* saves = CQVActor::FindChildByName(menu, "SaveGame");
        CQVActor* options = CQVActor::FindChildByName(menu, "Options");
        ASSERT_NE(saves, nullptr);
        ASSERT_NE(options, nullptr);
        CQVActor* shown = CQVActor::FindDescendantByName(saves, "Continue");
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->m_Activity & ACTIVITY_ENABLED) << "saving shows Continue";
        EXPECT_EQ(TextOf(CQVActor::FindDescendantByName(shown, "Text")),
                  TextOf(CQVActor::FindDescendantByName(CQVActor::FindChildByName(options, "Back"), "Text")));
    });
    for (const char* world : {"asked.qva", "kept.qva"}) {
        const bool asked = std::string(world) == "asked.qva";
        InWorld(scenario, world, [&] {
            CQVActor* saves = CQVActor::FindChildByName(Named("Menu"), "SaveGame");
            ASSERT_NE(saves, nullptr);
            CQVActor* question = CQVActor::FindDescendantByName(saves, "YesNoDialog");
            CQVActor* news = CQVActor::FindDescendantByName(saves, "InfoDialog");
            CQVActor* slots = CQVActor::FindDescendantByName(saves, "SavedGameSlots");
            ASSERT_TRUE(question && news && slots);
            EXPECT_EQ((question->m_Activity & ACTIVITY_ENABLED) != 0, asked) << world;
            if (asked) {
                EXPECT_EQ(TextOf(CQVActor::FindDescendantByName(question, "Text")), "OVERWRITE_SAVED_GAME");
            }
            EXPECT_FALSE(news->m_Activity & ACTIVITY_ENABLED) << world << ": No saves nothing";
            EXPECT_TRUE(slots->m_Activity & ACTIVITY_ENABLED) << world << ": the save page stays";
        });
    }
    // Each page shows only its own: the save page's button is gone from the
    // options and from the pause menu (where it stood over the last button).
    const CapturedImage optionsAfter = Shot(scenario, "optionsAfterSave.tga");
    EXPECT_LE(Differing(Shot(scenario, "options.tga"), optionsAfter, 0, 0, 800, 600), kFewPixels)
        << "the options page after the save page: " << Scenario::WriteOutput("optionsAfterSave.png", optionsAfter);
    const CapturedImage pausedAfter = Shot(scenario, "pausedAfterSave.tga");
    EXPECT_LE(Differing(Shot(scenario, "paused.tga"), pausedAfter, 0, 420, 800, 520), kFewPixels)
        << "the pause menu's last button after the save page: " << Scenario::WriteOutput("pausedAfterSave.png", pausedAfter);
    EXPECT_LT(Gold(Shot(scenario, "resumed.tga"), Px(200), Px(100), Px(600), Px(160)), 60) << "the game goes on";
    // The one save file: the mission of the last save, the slots in use and
    // each slot's mission.
    const std::vector<uint32_t> words = scenario.SavedGameWords();
    ASSERT_EQ(words.size(), SAVE_BLOCK_WORDS);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], kSampleSaveSlots);
    for (uint32_t slot = 1; slot <= kSampleSaveSlots; ++slot) EXPECT_EQ(words[1 + slot], slot == kSlot ? 1u : 0u) << slot;

    ScenarioInput second;
    second.ClickAt(3, kMenuX, kLoadGameY);
    second.Capture(7, "list.tga", kShotWidth, kShotHeight);
    second.ClickAt(8, slotX, slotY);
    second.MoveCursorTo(12, kOffThePlateX, kOffThePlateY);
    second.Capture(30, "loading.tga", kShotWidth, kShotHeight);
    at = 12 + kDialogFrames + kFadeFrames;
    second.SaveState(at, "after.qva");
    second.Capture(at, "loaded.tga", kShotWidth, kShotHeight);
    second.Quit(at + 1);
    ASSERT_EQ(Play(scenario, second), 0) << scenario.ErrorOutput();

    // The main menu's load page shows the saved mission in its slot.
    EXPECT_TRUE(Matches(scenario, "list.tga", "LoadList.png"));
    EXPECT_TRUE(Matches(scenario, "loading.tga", "LoadingBox.png"));
    ExpectNewsInTheMiddleOfItsPlate(Shot(scenario, "loading.tga"), "loading");
    Vector3 before, after;
    std::map<std::string, uint32_t> itemsBefore, itemsAfter;
    InWorld(scenario, "before.qva", [&] {
        ASSERT_NE(Named("GA1_Player"), nullptr);
        before = Named("GA1_Player")->m_Position;
        itemsBefore = LevelActors();
    });
    InWorld(scenario, "after.qva", [&] {
        ASSERT_NE(Named("GA1_Player"), nullptr) << "no mission runs after the load";
        after = Named("GA1_Player")->m_Position;
        itemsAfter = LevelActors();
        EXPECT_EQ(Named("MainMenu"), nullptr) << "the menu's scene is gone";
    });
    EXPECT_EQ(itemsAfter, itemsBefore) << "the loaded mission is another level";
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.z, before.z);
    EXPECT_LT(Gold(Shot(scenario, "loaded.tga"), Px(200), Px(100), Px(600), Px(160)), 60) << "the mission shows";
}

// A save whose mission cannot load, one naming a mission the game has no
// level for and one whose level file is damaged, is refused in the main
// menu's load page: the page says the game could not be loaded and stays,
// and the menu's scene goes on.
TEST(SampleMenu, ASaveWhoseMissionCannotLoadIsRefusedInTheMenu) {
    Scenario scenario("MenuLoadRefused", kWidth, kHeight, {kWidth, kHeight});
    sample_mission::WriteMenuSample(scenario);
    if (HasFatalFailure()) return;
    const std::filesystem::path level = scenario.DataFolder() / kSampleMissionOneFile;
    std::filesystem::resize_file(level, std::filesystem::file_size(level) / 2);
    {
        std::vector<uint32_t> file(2 + SAVE_BLOCK_WORDS, 0);
        file[0] = SAVE_FILE_FORMAT;
        file[1] = SAVE_BLOCK_SIZE;
        file[2 + 1] = kSampleSaveSlots;
        file[2 + 2] = 99;  // slot 1
        file[2 + 3] = 1;   // slot 2: mission one, whose level is cut short
        std::ofstream out(scenario.Folder() / "SaveGames" / "SaveGame", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size() * 4));
    }
    float slotX[2], slotY[2];
    for (uint32_t slot : {1u, 2u}) SampleSaves_SlotCentre(slot, &slotX[slot - 1], &slotY[slot - 1]);

    ScenarioInput input;
    input.ClickAt(3, kMenuX, kLoadGameY);
    input.ClickAt(8, slotX[0], slotY[0]);
    uint32_t at = 12 + kDialogFrames;
    input.Capture(at, "refused.tga", kShotWidth, kShotHeight);
    input.SaveState(at, "missing.qva");
    input.ClickAt(at + 1, kMenuX, kInfoOkY);
    input.ClickAt(at + 5, slotX[1], slotY[1]);
    at += 9 + kDialogFrames;
    input.SaveState(at, "damaged.qva");
    input.Quit(at + 1);
    ASSERT_EQ(Play(scenario, input), 0) << scenario.ErrorOutput();

    EXPECT_TRUE(Matches(scenario, "refused.tga", "LoadRefused.png"));
    // The dialog names the file that failed under its first line, as the
    // player finds it in the game's folder; so does the log's line.
    const struct {
        const char* world;
        const char* says;
        const char* logged;
    } refusals[] = {
        {"missing.qva", "The game could not be loaded.\nIts mission file is missing:\nData/Mission_99_Release.qva",
         "game: the game could not be loaded: its mission file \"./Data/Mission_99_Release.qva\": missing\n"},
        {"damaged.qva", "The game could not be loaded.\nIts mission file cannot be loaded:\nData/Mission_01_Release.qva",
         "game: the game could not be loaded: cannot load its mission file \"./Data/Mission_01_Release.qva\": Error - "
         "Loading Actors\n"},
    };
    for (const auto& refusal : refusals) {
        const char* world = refusal.world;
        EXPECT_NE(scenario.ErrorOutput().find(refusal.logged), std::string::npos) << scenario.ErrorOutput();
        InWorld(scenario, world, [&] {
            CQVActor* dialog = Named("InfoOkDialog");
            ASSERT_NE(dialog, nullptr) << world;
            EXPECT_TRUE(dialog->m_Activity & ACTIVITY_ENABLED) << world;
            EXPECT_EQ(TextOf(CQVActor::FindDescendantByName(dialog, "Text")), refusal.says) << world;
            EXPECT_TRUE(Named("SavedGameSlots")->m_Activity & ACTIVITY_ENABLED) << world << ": the load page stays";
            EXPECT_FALSE(Named("InfoDialog")->m_Activity & ACTIVITY_ENABLED) << world;
            EXPECT_NE(Named("MainMenu"), nullptr) << world << ": the menu's scene goes on";
            EXPECT_EQ(Named("GA1_Player"), nullptr) << world << ": no mission runs";
        });
    }
}

// A file where the save folder should be: a save from the pause menu says
// why under "The game could not be saved.", over the page that asks where
// the games are kept, none of whose texts stand where the news opens; OK
// (Escape) leaves the page, which says where the games go, and Escape
// there leads back to the pause menu as its Back does. The log's line
// names the folder.
TEST(SampleMenu, ASaveThatCannotBeWrittenSaysWhyAndItsPageLeadsBack) {
    Scenario scenario("MenuSaveRefused", kWidth, kHeight, {kWidth, kHeight});
    sample_mission::WriteMenuSample(scenario);
    if (HasFatalFailure()) return;
    std::filesystem::remove_all(scenario.Folder() / "SaveGames");
    std::ofstream(scenario.Folder() / "SaveGames") << "a file, not a folder";
    float slotX = 0.0f, slotY = 0.0f;
    SampleSaves_SlotCentre(kSlot, &slotX, &slotY);

    ScenarioInput input;
    input.ClickAt(3, kMenuX, kNewGameY);
    uint32_t at = 8 + kFadeFrames;
    input.Press(at, "Escape");
    input.ResetCursor();
    input.ClickAt(at + 3, kMenuX, kPauseSaveY);
    input.ClickAt(at + 7, slotX, slotY);
    input.MoveCursorTo(at + 11, kOffThePlateX, kOffThePlateY);
    // The save runs a tenth of a second after its news shows.
    at += 20;
    input.Capture(at, "refused.tga", kShotWidth, kShotHeight).SaveState(at, "refused.qva");
    input.Press(at + 1, "Escape");
    input.Capture(at + 5, "page.tga", kShotWidth, kShotHeight).SaveState(at + 5, "page.qva");
    input.Press(at + 6, "Escape");
    input.SaveState(at + 10, "back.qva").Quit(at + 11);
    ASSERT_EQ(Play(scenario, input), 0) << scenario.ErrorOutput();

    EXPECT_TRUE(Matches(scenario, "refused.tga", "SaveRefused.png"));
    EXPECT_TRUE(Matches(scenario, "page.tga", "SaveFolderPage.png"));
    // No white ink of the page where the news's plate stands.
    const CapturedImage page = Shot(scenario, "page.tga");
    EXPECT_EQ(InkMiddle(page, 170.0f, 220.0f, 630.0f, 380.0f), -1.0)
        << "the page's texts under the news: " << Scenario::WriteOutput("page.png", page);
    EXPECT_NE(scenario.ErrorOutput().find("game: the game could not be saved: the save folder \"./SaveGames\": not a "
                                          "folder\n"),
              std::string::npos)
        << scenario.ErrorOutput();
    const struct {
        const char* world;
        bool news, page, pause;
    } steps[] = {{"refused.qva", true, true, false}, {"page.qva", false, true, false}, {"back.qva", false, false, true}};
    for (const auto& step : steps) {
        InWorld(scenario, step.world, [&] {
            CQVActor* saves = CQVActor::FindChildByName(Named("Menu"), "SaveGame");
            ASSERT_NE(saves, nullptr);
            CQVActor* news = CQVActor::FindDescendantByName(saves, "InfoOkDialog");
            CQVActor* device = CQVActor::FindDescendantByName(saves, "Device");
            ASSERT_TRUE(news && device && Named("PauseMenu"));
            EXPECT_EQ((news->m_Activity & ACTIVITY_ENABLED) != 0, step.news) << step.world;
            EXPECT_EQ((device->m_Activity & ACTIVITY_ENABLED) != 0, step.page) << step.world;
            EXPECT_EQ((Named("PauseMenu")->m_Activity & ACTIVITY_ENABLED) != 0, step.pause) << step.world;
            if (step.news) {
                EXPECT_EQ(TextOf(CQVActor::FindDescendantByName(news, "Text")),
                          "The game could not be saved.\nSaveGames in the game's folder\nis not a folder: put one there.");
                EXPECT_TRUE(CQVActor::FindDescendantByName(device, "Back")->m_Activity & ACTIVITY_ENABLED)
                    << "the page has no way back while saving";
            }
        });
    }
}

// Leaving the options writes the start scene while its menu runs, and
// "Quit to the Main Menu" reads that scene again behind the loading screen:
// its menu shows as the first one did, alone, with no HUD of the mission
// left over it (the gauge would stand in the bottom left corner). So it does
// when the game starts again on the written scene and a mission is left for
// it.
TEST(SampleMenu, TheMainMenuShowsAfterAQuitToTheStartSceneTheOptionsWrote) {
    Scenario scenario("MenuQuitAfterOptions", kWidth, kHeight, {kWidth, kHeight});
    sample_mission::WriteMenuSample(scenario);
    if (HasFatalFailure()) return;
    const auto quitToMenu = [](ScenarioInput& input, uint32_t at, const char* shot) {
        input.ClickAt(at, kMenuX, kNewGameY);
        at += 5 + kFadeFrames;
        input.Press(at, "Escape");
        input.ResetCursor();
        input.ClickAt(at + 3, kMenuX, kPauseQuitY);
        // Long after the Inventory's fade from black would be over.
        input.Capture(at + 10 + kFadeFrames, shot, kShotWidth, kShotHeight);
        return at + 11 + kFadeFrames;
    };
    ScenarioInput first;
    first.Capture(2, "menu.tga", kShotWidth, kShotHeight);
    first.ClickAt(3, kMenuX, kOptionsY);
    first.ClickAt(7, kMenuX, kSampleMenuKeysBackY);
    first.Quit(quitToMenu(first, 10, "quit.tga"));
    ASSERT_EQ(Play(scenario, first), 0) << scenario.ErrorOutput();
    ScenarioInput second;
    second.Quit(quitToMenu(second, 3, "restartQuit.tga"));
    ASSERT_EQ(Play(scenario, second), 0) << scenario.ErrorOutput();

    const CapturedImage menu = Shot(scenario, "menu.tga");
    ASSERT_FALSE(menu.pixels.empty());
    for (const char* shot : {"quit.tga", "restartQuit.tga"}) {
        const CapturedImage again = Shot(scenario, shot);
        EXPECT_GT(Gold(again, Px(200), Px(100), Px(600), Px(160)), 200)
            << shot << ": the main menu's title: " << Scenario::WriteOutput(std::string(shot) + ".png", again);
        EXPECT_LE(Differing(menu, again, 0, 420, 200, 600), kFewPixels) << shot << ": the HUD's gauge";
        EXPECT_LE(Differing(menu, again, 200, 200, 600, 500), kFewPixels) << shot << ": the buttons";
    }
}

// A mission chosen in a menu whose level cannot load is refused there:
// the menu's own dialog says that the game could not be loaded, over the
// world that was there, and OK (or Escape) leads back to the page it was
// chosen on.
// New Game with mission one's level cut short; Continue after mission one
// into a mission two without a level.
struct RefusedStart {
    const char* name;
    const char* level;  // the refused mission's level
    bool removed;       // else cut in half
    // The player's moves up to the choice; the frame by which the menu has answered.
    uint32_t (*choose)(Scenario&, ScenarioInput&);
    const char* reference;
    const char* page;   // where OK leads
    const char* stays;  // an actor of the world that stays
    bool escape;        // OK pressed with Escape, else clicked
    const char* says;   // the dialog's line under "The game could not be loaded."
};

std::ostream& operator<<(std::ostream& os, const RefusedStart& c) { return os << c.name; }

uint32_t ChooseNewGame(Scenario&, ScenarioInput& input) {
    input.ClickAt(3, kMenuX, kNewGameY);
    return 8;
}

// Mission one from New Game, its player started near the way out, runs
// onto it; "Continue" in the save-or-continue menu.
uint32_t ChooseContinue(Scenario& scenario, ScenarioInput& input) {
    sample_mission::MovePlayerStart(scenario, kSampleMissionOneFile, Vector3(0.0f, 0.0f, 2550.0f),
                                    sample_mission::kDownTheRooms);
    input.ClickAt(3, kMenuX, kNewGameY);
    sample_mission::RunAhead(input, 25, 45);
    input.ResetCursor();  // the missions' menu has a cursor of its own
    input.ClickAt(67, kMenuX, kContinueY);
    // The menu's leaving fade of half a second, then the start.
    return 92;
}

class SampleMenuRefusal : public testing::TestWithParam<RefusedStart> {};

TEST_P(SampleMenuRefusal, AMissionThatCannotLoadIsRefusedInTheMenuItWasChosenIn) {
    const RefusedStart& c = GetParam();
    Scenario scenario(std::string("MenuRefused") + c.name, kWidth, kHeight, {kWidth, kHeight});
    sample_mission::WriteMenuSample(scenario);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    const uint32_t at = c.choose(scenario, input);
    if (HasFatalFailure()) return;
    const std::filesystem::path level = scenario.DataFolder() / c.level;
    if (c.removed)
        std::filesystem::remove(level);
    else
        std::filesystem::resize_file(level, std::filesystem::file_size(level) / 2);
    input.Capture(at, "refused.tga", kShotWidth, kShotHeight);
    input.SaveState(at, "refused.qva");
    if (c.escape)
        input.Press(at + 1, "Escape");
    else
        input.ClickAt(at + 1, kMenuX, kInfoOkY);
    input.SaveState(at + 5, "back.qva");
    input.Quit(at + 6);
    ASSERT_EQ(Play(scenario, input), 0) << scenario.ErrorOutput();

    EXPECT_TRUE(Matches(scenario, "refused.tga", c.reference));
    InWorld(scenario, "refused.qva", [&] {
        auto* menu = dynamic_cast<CQVUISystem*>(Named("Menu"));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->m_UIActive, 1u) << "the menu runs again";
        CQVActor* dialog = CQVActor::FindChildByName(menu, "InfoOkDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->m_Activity & ACTIVITY_ENABLED);
        EXPECT_EQ(TextOf(CQVActor::FindDescendantByName(dialog, "Text")),
                  std::string("The game could not be loaded.\n") + c.says + "\nData/" + c.level);
        EXPECT_NE(Named(c.stays), nullptr) << "the world that was there goes on";
    });
    EXPECT_NE(scenario.ErrorOutput().find(std::string("game: the game could not be loaded: ")), std::string::npos)
        << scenario.ErrorOutput();
    EXPECT_NE(scenario.ErrorOutput().find(std::string("\"./Data/") + c.level + "\""), std::string::npos)
        << scenario.ErrorOutput();
    InWorld(scenario, "back.qva", [&] {
        CQVActor* dialog = CQVActor::FindChildByName(Named("Menu"), "InfoOkDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->m_Activity & ACTIVITY_ENABLED);
        ASSERT_NE(Named(c.page), nullptr);
        EXPECT_TRUE(Named(c.page)->m_Activity & ACTIVITY_ENABLED) << "OK leads back to the page";
    });
}

INSTANTIATE_TEST_SUITE_P(
    Routes, SampleMenuRefusal,
    testing::Values(
        RefusedStart{"NewGame", kSampleMissionOneFile, false, &ChooseNewGame, "NewGameRefused.png", "MainMenu", "MainMenu",
                     true, "Its mission file cannot be loaded:"},
        RefusedStart{"Continue", kSampleMissionTwoFile, true, &ChooseContinue, "ContinueRefused.png", "SaveContinueMenu",
                     "Brawler", false, "Its mission file is missing:"}),
    [](const testing::TestParamInfo<RefusedStart>& info) { return std::string(info.param.name); });

}  // namespace
