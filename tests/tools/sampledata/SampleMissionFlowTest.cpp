// The missions one after the other, as a player goes through them: the end
// of mission one opens the save-or-continue menu, which saves the game, and
// its "Continue" starts mission two (its movie, then its level), and mission two's way out goes
// back to the start of the game, which starts mission one again. The game
// runs headless from the sample's start scene with the player's keys and
// mouse pushed frame by frame; what each world holds tells which mission
// runs.

#include "actors/gameplay/MissionFlow.h"
#include "actors/gameplay/UISystem.h"
#include "tests/tools/sampledata/SampleMissionTestSupport.h"
#include "tools/sampledata/SampleMission.h"
#include "tools/sampledata/SampleSaves.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using namespace sample_mission;

// The player of the level of a world: its copy of the character, and where
// it stands.
bool PlayerAt(Vector3* at) {
    CQVActor* player = Find(kPlayer);
    if (player != nullptr) *at = player->m_Position;
    return player != nullptr;
}

// Where the save-or-continue menu's buttons and the save-game menu's
// "Back to the Game" stand, in the menus' reference units.
constexpr float kMenuX = 400.0f, kSaveY = 290.0f, kContinueY = 370.0f, kSavesDoneY = 490.0f;
constexpr uint32_t kSlot = 1;
// The save-game menu's news stays two seconds before the save goes on.
constexpr uint32_t kDialogFrames = 70;

// The fraction of pixels of two captures of the scenario that differ by
// more than a little in a channel.
double DifferentFraction(const Scenario& scenario, const char* first, const char* second) {
    CapturedImage a, b;
    std::string error;
    EXPECT_TRUE(scenario.LoadCapture(&a, &error, first)) << error;
    EXPECT_TRUE(scenario.LoadCapture(&b, &error, second)) << error;
    if (a.pixels.empty() || a.pixels.size() != b.pixels.size()) return 1.0;
    size_t different = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF)) > 24) {
                ++different;
                break;
            }
    return static_cast<double>(different) / static_cast<double>(a.pixels.size());
}

// The player comes into the fourth room near the exit and runs onto it:
// mission one is completed, the screen goes black and the save-or-continue
// menu opens over the paused game. "Save Game" saves into a slot the
// mission that comes next, "Back to the Game" returns to the menu, and
// "Continue" closes it: mission two comes up after its movie, the player at
// its start and the clock full again.
TEST(SampleMissionFlow, CompletingMissionOneSavesMissionTwoAndContinuesIntoIt) {
    Scenario scenario("MissionOneToTwo", kCaptureWidth, kCaptureHeight);
    WriteSample(scenario, Vector3(0.0f, 0.0f, 2550.0f), kDownTheRooms);
    if (HasFatalFailure()) return;
    float slotX = 0.0f, slotY = 0.0f;
    SampleSaves_SlotCentre(kSlot, &slotX, &slotY);
    ScenarioInput input;
    RunAhead(input, 20, 40);
    input.Capture(60, "menu.tga", kCaptureWidth, kCaptureHeight).SaveState(60, "completed.qva");
    input.ClickAt(62, kMenuX, kSaveY);
    input.ClickAt(66, slotX, slotY);
    uint32_t at = 70 + kDialogFrames;
    input.ClickAt(at, kMenuX, kSavesDoneY);
    input.Capture(at + 3, "back.tga", kCaptureWidth, kCaptureHeight).SaveState(at + 3, "back.qva");
    // Mission two shows as long after "Continue" as without the save.
    at += 5;
    input.ClickAt(at, kMenuX, kContinueY);
    at += 120;
    input.Capture(at, "two.tga", kCaptureWidth, kCaptureHeight).SaveState(at, "two.qva").Quit(at + 1);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(scenario.OpenWorld("completed.qva"));
    auto* menu = Find<CQVUISystem>("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_UIActive, 1u) << "no save-or-continue menu at the end of mission one";
    EXPECT_NE(Find("Brawler"), nullptr) << "mission one is gone before the menu was left";
    ASSERT_TRUE(scenario.OpenWorld("back.qva"));
    menu = Find<CQVUISystem>("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_UIActive, 1u) << "the save-game menu left the menus";
    // Back on the page it was opened from: the same picture as at first but
    // for the cursor.
    EXPECT_LT(DifferentFraction(scenario, "menu.tga", "back.tga"), 0.02) << "not back on the save-or-continue page";

    const std::vector<uint32_t> words = scenario.SavedGameWords();
    ASSERT_EQ(words.size(), SAVE_BLOCK_WORDS) << "nothing saved";
    EXPECT_EQ(words[0], 2u) << "the save is not of the mission that comes next";
    for (uint32_t slot = 1; slot <= kSampleSaveSlots; ++slot)
        EXPECT_EQ(words[1 + slot], slot == kSlot ? 2u : 0u) << slot;

    ASSERT_TRUE(scenario.OpenWorld("two.qva"));
    EXPECT_EQ(Find("Brawler"), nullptr) << "mission one is still there";
    EXPECT_NE(Find("Finale"), nullptr) << "mission two did not come";
    menu = Find<CQVUISystem>("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_UIActive, 0u) << "the menu stays open in mission two";
    Vector3 where;
    ASSERT_TRUE(PlayerAt(&where));
    EXPECT_NEAR(where.z, -200.0f, 30.0f) << "the player is not at mission two's start";
    ResetGlobals();
    EXPECT_TRUE(scenario.MatchesReference("tests/tools/sampledata/reference/MissionCompletedMenu.png", kTolerance,
                                          kMaxBadFraction, "menu.tga"));
    EXPECT_TRUE(scenario.MatchesReference("tests/tools/sampledata/reference/MissionTwoStart.png", kTolerance,
                                          kMaxBadFraction, "two.tga"));
}

// Mission two started at once (from a start scene of the test's own; the
// game's start scene stays as it is), the player a little way from its way
// out: stepping onto it blacks out the screen and goes back to the start of
// the game, which starts mission one.
TEST(SampleMissionFlow, MissionTwosWayOutGoesBackToTheStartAndMissionOne) {
    Scenario scenario("MissionTwoOut", kCaptureWidth, kCaptureHeight);
    std::string error;
    ASSERT_TRUE(SampleData_Write(scenario.Folder(), SampleOptions{}, &error)) << error;
    ResetGlobals();
    MovePlayerStart(scenario, kSampleMissionTwoFile, Vector3(0.0f, 0.0f, 850.0f), kDownTheRooms);
    if (HasFatalFailure()) return;
    ASSERT_NE(scenario.OpenScene(kSampleStartFile), nullptr);
    CQVActor* start = Scenario::FindActor("Sample Start");
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(start->m_Scripts.size(), 1u);
    start->m_Scripts[0].source = std::string("sys.new_game(\"Data\\") + kSampleMissionGlobalsFile + "\", \"Data\\" +
                                 kSampleMissionTwoFile + "\");";
    ASSERT_TRUE(scenario.SaveScene("Jump.qva"));
    std::ofstream(scenario.Folder() / "init.txt", std::ios::binary) << ".\r\nJump.qva\r\nGlobals.qva\r\nJump\r\n";

    ScenarioInput input;
    RunAhead(input, 20, 50);
    input.SaveState(55, "out.qva");
    input.SaveState(170, "again.qva").Quit(171);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(scenario.OpenWorld("out.qva"));
    EXPECT_NE(Find("Finale"), nullptr);
    ASSERT_TRUE(scenario.OpenWorld("again.qva"));
    EXPECT_EQ(Find("Finale"), nullptr) << "mission two is still there";
    EXPECT_NE(Find("Brawler"), nullptr) << "mission one did not start again";
    Vector3 at;
    ASSERT_TRUE(PlayerAt(&at));
    EXPECT_NEAR(at.z, kSampleMissionStartZ, 30.0f) << "the player is not at mission one's start";
    ResetGlobals();
}

// The game started on mission one (no menu anywhere) with its level cut
// short: no one could be told in a menu, so the game ends as a failed start
// does, with the exit status 1 and one line naming the file, rather than
// running on in a black world.
TEST(SampleMissionFlow, AMissionThatCannotLoadWithoutAMenuEndsTheGameInFailure) {
    Scenario scenario("MissionCannotLoad", kCaptureWidth, kCaptureHeight);
    std::string error;
    ASSERT_TRUE(SampleData_Write(scenario.Folder(), SampleOptions{}, &error)) << error;
    ResetGlobals();
    const std::filesystem::path level = scenario.DataFolder() / kSampleMissionOneFile;
    std::filesystem::resize_file(level, std::filesystem::file_size(level) / 2);
    EXPECT_EQ(scenario.Run(kFrameStep, 60000, {"-s=0"}), 1) << scenario.ErrorOutput();
    const std::string& said = scenario.ErrorOutput();
    const std::string line = std::string("game: mission start failed: cannot load the actor file \".\\data\\") +
                             kSampleMissionOneFile + "\": Error - Loading Actors\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find("game: ", said.find(line) + 1), std::string::npos) << "more than one line: " << said;
}

}  // namespace
