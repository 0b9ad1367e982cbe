// The whole sample game as a newcomer's `make run` plays it, in one run of
// the game: New Game in the main menu, mission one from its start (the
// pistol on the way, past the guard in the second room, the key out of the
// chest, the locked door, past the brawler onto the way out), "Mission
// Completed", a save through the save-or-continue menu, mission two after
// its movie and down its rooms onto its way out, which opens as its guard
// wakes and ends the game on a page that leads to the main menu.
// Keys and mouse are pushed frame by frame; the screen is captured and the
// world saved at each milestone.

#include "actors/characters/Guard.h"
#include "actors/gameplay/Door.h"
#include "actors/gameplay/GameObject.h"
#include "actors/gameplay/MissionFlow.h"
#include "actors/gameplay/UISystem.h"
#include "tests/tools/sampledata/SampleMissionTestSupport.h"
#include "tools/sampledata/SampleMission.h"
#include "tools/sampledata/SampleSaves.h"

namespace {

using namespace sample_mission;

// Where the menus' buttons stand, in the menus' reference units.
constexpr float kMenuX = 400.0f, kNewGameY = 260.0f;
constexpr float kSaveY = 290.0f, kContinueY = 370.0f, kSavesDoneY = 490.0f;
constexpr uint32_t kSlot = 1;
// The save-game menu's news stays two seconds before the save goes on.
constexpr uint32_t kDialogFrames = 70;
// New Game's movie, loading and fade from black are over.
constexpr uint32_t kMissionOne = 110;

constexpr const char* kReferences = "tests/tools/sampledata/reference/";

TEST(SamplePlayThrough, NewGameThroughBothMissionsBackToTheMainMenu) {
    Scenario scenario("PlayThrough", kCaptureWidth, kCaptureHeight);
    WriteMenuSample(scenario);

    ScenarioInput input;
    input.ClickAt(3, kMenuX, kNewGameY);
    // Straight down the rooms, over the pistol and past the guard, to a
    // stop beside the chest in the third room: Return takes the key.
    RunAhead(input, kMissionOne, 282).Press(288, "Return");
    input.Capture(330, "chest.tga", kCaptureWidth, kCaptureHeight).SaveState(330, "chest.qva");
    // On to the locked door: Return unlocks it with the key in hand.
    RunAhead(input, 335, 360).Press(365, "Return");
    input.Capture(410, "door.tga", kCaptureWidth, kCaptureHeight).SaveState(410, "door.qva");
    // Through the doorway and past the brawler onto the way out.
    RunAhead(input, 412, 480);
    input.Capture(500, "completed.tga", kCaptureWidth, kCaptureHeight).SaveState(500, "completed.qva");
    // The save-or-continue menu's cursor starts afresh.
    input.ResetCursor();
    float slotX = 0.0f, slotY = 0.0f;
    SampleSaves_SlotCentre(kSlot, &slotX, &slotY);
    input.ClickAt(505, kMenuX, kSaveY).ClickAt(509, slotX, slotY);
    uint32_t at = 513 + kDialogFrames;
    input.ClickAt(at, kMenuX, kSavesDoneY).ClickAt(at + 6, kMenuX, kContinueY);
    // Mission two after its movie: through its first room at a run, then
    // walking, so as not to wake the guard asleep in the second, onto the
    // place of the way out; half a minute in the timer wakes the guard and
    // opens the way out under the player's feet, and the page that ends
    // the game shows. Its "Continue" leads to the main menu.
    at += 126;
    input.Capture(at, "two.tga", kCaptureWidth, kCaptureHeight).SaveState(at, "two.qva");
    RunAhead(input, at + 2, at + 62).Hold("W", at + 62, at + 350);
    input.SaveState(at + 360, "out.qva");
    at += 940;
    input.Capture(at, "end.tga", kCaptureWidth, kCaptureHeight).SaveState(at, "end.qva");
    input.ResetCursor();
    input.ClickAt(at + 5, kMenuX, kContinueY);
    at += 60;
    input.Capture(at, "again.tga", kCaptureWidth, kCaptureHeight).SaveState(at, "again.qva").Quit(at + 1);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    // Beside the chest, the key in the left hand; the guard left behind.
    ASSERT_TRUE(scenario.OpenWorld("chest.qva"));
    CQVActor* player = Find(kPlayer);
    ASSERT_NE(player, nullptr);
    EXPECT_GT(player->m_Position.z, 1700.0f) << "the player did not get past the guard to the chest";
    EXPECT_NEAR(player->m_Position.x, 0.0f, 30.0f) << "the run down the rooms went astray";
    auto* key = Find<CQVGameObject>("Key");
    ASSERT_NE(key, nullptr);
    ASSERT_NE(key->m_Parent, nullptr);
    EXPECT_EQ(key->m_Parent->m_Name, "LeftHand") << "the key is not in the player's hand";
    auto* pistol = Find("Pistol");
    ASSERT_NE(pistol, nullptr);
    ASSERT_NE(pistol->m_Parent, nullptr);
    EXPECT_EQ(pistol->m_Parent->m_Name, "RightHand") << "the pistol was not picked up on the way";

    ASSERT_TRUE(scenario.OpenWorld("door.qva"));
    auto* door = Find<CQVDoor>("Door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->m_Locked, 0u) << "the key did not unlock the door";
    EXPECT_EQ(door->m_State, DOOR_OPEN);

    ASSERT_TRUE(scenario.OpenWorld("completed.qva"));
    auto* menu = Find<CQVUISystem>("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_UIActive, 1u) << "no save-or-continue menu at the end of mission one";
    player = Find(kPlayer);
    ASSERT_NE(player, nullptr);
    EXPECT_GT(player->m_Position.z, 2550.0f) << "mission one ended before the way out";

    const std::vector<uint32_t> words = scenario.SavedGameWords();
    ASSERT_EQ(words.size(), SAVE_BLOCK_WORDS) << "nothing saved";
    EXPECT_EQ(words[0], 2u) << "the save is not of the mission that comes next";
    EXPECT_EQ(words[1 + kSlot], 2u);

    ASSERT_TRUE(scenario.OpenWorld("two.qva"));
    EXPECT_EQ(Find("Brawler"), nullptr) << "mission one is still there";
    EXPECT_NE(Find("Alarm"), nullptr) << "mission two did not come";
    ASSERT_TRUE(scenario.OpenWorld("out.qva"));
    player = Find(kPlayer);
    ASSERT_NE(player, nullptr);
    EXPECT_GT(player->m_Position.z, 1040.0f) << "the player did not reach mission two's way out";
    menu = Find<CQVUISystem>("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_UIActive, 0u) << "the way out ended the game before the guard woke";
    auto* guard = Find<CQVGuard>("Guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_SLEEP)) << "the walk past the guard woke it";
    ASSERT_TRUE(scenario.OpenWorld("end.qva"));
    EXPECT_TRUE(PageShows("GameCompleted")) << "no page at the end of the game";
    ASSERT_TRUE(scenario.OpenWorld("again.qva"));
    EXPECT_EQ(Find("Alarm"), nullptr) << "mission two is still there";
    EXPECT_NE(Find("MainMenu"), nullptr) << "not back at the main menu";
    ResetGlobals();

    for (const char* shot : {"chest", "door", "completed", "two", "end", "again"}) {
        const std::string reference = std::string(kReferences) + "PlayThrough_" + shot + ".png";
        EXPECT_TRUE(scenario.MatchesReference(reference, kTolerance, kMaxBadFraction, std::string(shot) + ".tga"));
    }
}

}  // namespace
