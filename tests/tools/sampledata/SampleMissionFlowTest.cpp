// The missions one after the other, as a player goes through them: the end
// of mission one opens the save-or-continue menu, which saves the game, and
// its "Continue" starts mission two (its movie, then its level); mission
// two's way out opens as its guard wakes and ends the game on a page that
// leads to the main menu; a mission whose clock runs out has failed. The
// game runs headless with the player's keys and mouse pushed frame by
// frame; what each world holds tells which mission runs.

#include "actors/characters/Guard.h"
#include "actors/gameplay/MissionFlow.h"
#include "actors/gameplay/UISystem.h"
#include "tests/support/PlainActors.h"
#include "tests/tools/sampledata/SampleMissionTestSupport.h"
#include "tools/sampledata/SampleMission.h"
#include "tools/sampledata/SampleSaves.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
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
    EXPECT_NE(Find("Alarm"), nullptr) << "mission two did not come";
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

// Mission two at 1024 x 768, on twentieths of a second: its guard wakes
// half a minute in, on frame 600.
constexpr ScenarioWindow kWindow{1024, 768};
constexpr double kTwentieth = 1.0 / 20.0;

// The guard's body: the copy of "Guard Body" its start made (a run-time
// id), not the template in the store room.
CQVActor* GuardBody() {
    for (uint32_t id : CQVActorSystem::FindActorsByName("Guard Body", CLASS_CHARACTER)) {
        if (id >= kFirstRunTimeId) return CQVActorSystem::GetActorById(id);
    }
    return nullptr;
}

// Where the mission-failed page's "Try Again" stands.
constexpr float kTryAgainY = 290.0f;

// The player stands on the place of mission two's way out from its start:
// the way out is shut, shows nothing and ends nothing. Half a minute in the
// timer wakes the guard and opens the way out under the player's feet: the
// screen goes black and the missions' menu says the mission is completed;
// its "Continue", which Escape presses, leads to the main menu.
TEST(SampleMissionFlow, MissionTwosWayOutOpensAsItsGuardWakesAndTheGameEndsOnItsPage) {
    Scenario scenario("MissionTwoEnd", kCaptureWidth, kCaptureHeight, kWindow);
    StartAtMissionTwo(scenario, Vector3(0.0f, 0.0f, 1060.0f), kDownTheRooms);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    input.Capture(80, "shut.tga", kCaptureWidth, kCaptureHeight).SaveState(80, "shut.qva");
    input.Capture(640, "completed.tga", kCaptureWidth, kCaptureHeight).SaveState(640, "completed.qva");
    // Escape presses the page's Continue (the play-through clicks it).
    input.Press(645, "Escape");
    input.SaveState(700, "menu.qva").Quit(701);
    Play(scenario, input, kTwentieth);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(scenario.OpenWorld("shut.qva"));
    EXPECT_NE(Find("Alarm"), nullptr) << "mission two did not come";
    EXPECT_FALSE(PageShows("GameCompleted")) << "a way out reached seconds in ended the game";
    Vector3 at;
    ASSERT_TRUE(PlayerAt(&at));
    EXPECT_GT(at.z, 1040.0f) << "the player is not on the way out";
    CQVActor* exit = Find("Exit");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->m_Flags & ACTOR_COLLISION_ENABLED, 0u) << "the shut way out feels the player";
    for (const char* part : {"Exit Pad", "Exit Beacon"}) {
        CQVActor* shown = Find(part);
        ASSERT_NE(shown, nullptr) << part;
        EXPECT_EQ(shown->m_Activity & ACTIVITY_ENABLED, 0u) << part << " shows while the way out is shut";
    }

    ASSERT_TRUE(scenario.OpenWorld("completed.qva"));
    EXPECT_TRUE(PageShows("GameCompleted")) << "no page at the end of the game";
    auto* guard = Find<CQVGuard>("Guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_NE(guard->m_State, static_cast<uint32_t>(GUARD_SLEEP)) << "the guard sleeps on";
    CQVActor* pad = Find("Exit Pad");
    ASSERT_NE(pad, nullptr);
    EXPECT_NE(pad->m_Activity & ACTIVITY_ENABLED, 0u) << "the open way out does not glow";

    ASSERT_TRUE(scenario.OpenWorld("menu.qva"));
    EXPECT_EQ(Find("Alarm"), nullptr) << "mission two is still there";
    EXPECT_TRUE(PageShows("MainMenu")) << "not at the main menu";
    ResetGlobals();
    EXPECT_TRUE(scenario.MatchesReference("tests/tools/sampledata/reference/MissionTwoShut.png", kTolerance,
                                          kMaxBadFraction, "shut.tga"));
    EXPECT_TRUE(scenario.MatchesReference("tests/tools/sampledata/reference/GameCompleted.png", kTolerance,
                                          kMaxBadFraction, "completed.tga"));
}

// The player waits at mission two's start in its first room, out of the
// guard's senses, with the mission clock set to run out after 38 seconds
// (it counts fifteen minutes in the game). Half a minute in the guard wakes
// and walks its path across the second room, before the columns, toward
// its far node. When the clock reaches 0:00 the mission has failed: the
// missions' menu shows the page a death opens, and "Try Again" starts the
// mission afresh, its clock from the top and its guard asleep again.
TEST(SampleMissionFlow, MissionTwosGuardWalksItsPathAndTheClockRunningOutFailsTheMission) {
    Scenario scenario("MissionTwoClock", kCaptureWidth, kCaptureHeight, kWindow);
    StartAtMissionTwo(scenario, Vector3(kSampleMissionStartX, 0.0f, kSampleMissionStartZ), kDownTheRooms);
    if (HasFatalFailure()) return;
    constexpr float kClock = 38.0f;
    ShortenMissionClock(scenario, kSampleMissionTwoFile, kClock);
    if (HasFatalFailure()) return;

    ScenarioInput input;
    const uint32_t walks[] = {620, 660, 700};
    for (uint32_t frame : walks) input.SaveState(frame, "walk" + std::to_string(frame) + ".qva");
    input.SaveState(740, "running.qva");
    input.Capture(790, "failed.tga", kCaptureWidth, kCaptureHeight).SaveState(790, "failed.qva");
    input.ClickAt(795, kMenuX, kTryAgainY);
    input.SaveState(830, "again.qva").Quit(831);
    Play(scenario, input, kTwentieth);
    if (HasFatalFailure()) return;

    float lastX = 1000.0f;
    for (uint32_t frame : walks) {
        ASSERT_TRUE(scenario.OpenWorld("walk" + std::to_string(frame) + ".qva"));
        auto* guard = Find<CQVGuard>("Guard");
        CQVActor* body = GuardBody();
        ASSERT_NE(guard, nullptr);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_PATROL)) << "at frame " << frame;
        // Its path runs along z = 850 from x = 300 to x = -250.
        EXPECT_NEAR(body->m_Position.z, 850.0f, 40.0f) << "off its path at frame " << frame;
        EXPECT_LT(body->m_Position.x, lastX - 40.0f) << "the guard walks on the spot at frame " << frame;
        lastX = body->m_Position.x;
    }

    ASSERT_TRUE(scenario.OpenWorld("running.qva"));
    EXPECT_FALSE(PageShows("MissionFailed")) << "the mission failed before its clock ran out";
    ASSERT_TRUE(scenario.OpenWorld("failed.qva"));
    EXPECT_TRUE(PageShows("MissionFailed")) << "the clock ran out and nothing happened";
    EXPECT_LT(MissionClockLeft(), 0.5f);

    ASSERT_TRUE(scenario.OpenWorld("again.qva"));
    EXPECT_FALSE(PageShows("MissionFailed")) << "the page stays after \"Try Again\"";
    EXPECT_NE(Find("Alarm"), nullptr) << "mission two did not start again";
    EXPECT_GT(MissionClockLeft(), kClock - 3.0f) << "the mission clock did not start again";
    auto* guard = Find<CQVGuard>("Guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_SLEEP)) << "the guard is not asleep again";
    Vector3 at;
    ASSERT_TRUE(PlayerAt(&at));
    EXPECT_NEAR(at.z, kSampleMissionStartZ, 30.0f) << "the player is not at the mission's start";
    ResetGlobals();
    // The same page as a death's.
    EXPECT_TRUE(scenario.MatchesReference("tests/tools/sampledata/reference/DeathMissionFailed.png", kTolerance,
                                          kMaxBadFraction, "failed.tga"));
}

// The game started on mission one (no menu anywhere) with its level
// damaged, or grown toward the world's room of 250,000 actors by plain
// actors appended (the mission's globals hold 301 actors, its level 108).
// A level cut short, one that fits the world alone but not beside the
// globals, and one whose files fit but whose start (the player's figure)
// does not: no one could be told in a menu, so the game ends as a failed
// start does, with the exit status 1 and one line naming the file, rather
// than running on in a black or broken world. A level grown but leaving
// room for its start plays: the player's figure stands in it.
struct MissionLevelCase {
    const char* name;
    uint32_t appended;  // plain actors appended to the level; 0: the level cut short
    const char* line;   // the one line the game ends with; null: it plays
};

void PrintTo(const MissionLevelCase& c, std::ostream* os) { *os << c.name; }

const MissionLevelCase kMissionLevels[] = {
    {"cut_short", 0, "cannot load the actor file \"%s\": Error - Loading Actors"},
    {"past_the_room_beside_its_globals", 249700,
     "cannot load the actor file \"%s\": Error - Loading Actors: more actors than the world may hold (250000)"},
    {"no_room_for_its_start", 249582,
     "no room for the mission's start \"%s\": the world holds the most actors it may (250000)"},
    {"room_for_its_start", 249000, nullptr},
};

class SampleMissionLevel : public testing::TestWithParam<MissionLevelCase> {};

TEST_P(SampleMissionLevel, AMissionThatCannotStartWholeEndsTheGameInFailure) {
    const MissionLevelCase& c = GetParam();
    Scenario scenario(std::string("MissionLevel_") + c.name, kCaptureWidth, kCaptureHeight);
    std::string error;
    ASSERT_TRUE(SampleData_Write(scenario.Folder(), SampleOptions{}, &error)) << error;
    ResetGlobals();
    const std::filesystem::path level = scenario.DataFolder() / kSampleMissionOneFile;
    if (c.appended == 0) {
        std::filesystem::resize_file(level, std::filesystem::file_size(level) / 2);
    } else {
        ASSERT_TRUE(PlainActors_Append(level, c.appended));
    }
    if (c.line == nullptr) {
        ScenarioInput input;
        input.SaveState(20, "playing.qva").Quit(21);
        Play(scenario, input);
        if (HasFatalFailure()) return;
        EXPECT_EQ(scenario.ErrorOutput().find("game: "), std::string::npos) << scenario.ErrorOutput();
        ASSERT_TRUE(scenario.OpenWorld("playing.qva"));
        EXPECT_NE(Find(kPlayer), nullptr) << "no player's figure";
        EXPECT_NE(Find("Brawler"), nullptr) << "mission one is not there";
        ResetGlobals();
        return;
    }
    EXPECT_EQ(scenario.Run(kFrameStep, 240000, {"-s=0"}), 1) << scenario.ErrorOutput();
    const std::string& said = scenario.ErrorOutput();
    char line[256];
    std::snprintf(line, sizeof line, c.line, (std::string(".\\data\\") + kSampleMissionOneFile).c_str());
    const std::string whole = std::string("game: mission start failed: ") + line + "\n";
    EXPECT_NE(said.find(whole), std::string::npos) << said;
    EXPECT_EQ(said.find("game: ", said.find(whole) + 1), std::string::npos) << "more than one line: " << said;
}

INSTANTIATE_TEST_SUITE_P(Levels, SampleMissionLevel, testing::ValuesIn(kMissionLevels),
                         [](const testing::TestParamInfo<MissionLevelCase>& info) { return std::string(info.param.name); });

}  // namespace
