// Mission one as a player plays it: the sample tool's own code writes the
// sample, the game runs headless from its start scene (the mission movie,
// then the level) on a fixed frame clock, with a player's keys and mouse
// pushed into its input frame by frame; the screen is captured and the
// world saved at the moments that matter, and both are looked at: the
// picture against its reference, the saved actors for what a player cannot
// see (where the key is, whether the door is locked, the guard's state, the
// bullets left).
//
// Each case moves the player's start close to what it is about, so that a
// run lasts a few seconds of game time.

#include "actors/characters/AIPlayer.h"
#include "actors/characters/Character.h"
#include "actors/characters/Guard.h"
#include "actors/gameplay/Door.h"
#include "actors/gameplay/GameObject.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/MessageIds.h"
#include "tests/support/ResetGlobals.h"
#include "tests/support/Scenario.h"
#include "tools/sampledata/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr double kFrameStep = 1.0 / 30.0;
// llvmpipe draws the same frame the same way on every run; filtering and
// blending may round a step or two.
constexpr int kTolerance = 6;
constexpr double kMaxBadFraction = 0.003;
constexpr float kPi = 3.1415927f;
// Facing +z, down the rooms.
constexpr float kDownTheRooms = kPi;
// The player's copy of its character that "Start Game" makes.
constexpr const char* kPlayer = "GA1_Player";

// The sample in the scenario's folder, the player's start in mission one
// moved to the place (on the floor) and turned to the heading.
void WriteSample(Scenario& scenario, const Vector3& start, float heading) {
    std::string error;
    ASSERT_TRUE(SampleData_Write(scenario.Folder(), SampleOptions{}, &error)) << error;
    ResetGlobals();
    ASSERT_NE(scenario.OpenScene(kSampleMissionOneFile), nullptr);
    CQVActor* marker = Scenario::FindActor("PlayerStart");
    ASSERT_NE(marker, nullptr);
    const Vector3 at = start + Vector3(0.0f, 23.0f, 0.0f);
    marker->HandleMessage(MSG_SET_POSITION, Args_Of(&at));
    // The marker's +z looks where the body's face does: half a turn from its heading.
    const float turn = heading + kPi;
    const Quaternion q{0.0f, std::sin(turn / 2), 0.0f, std::cos(turn / 2)};
    marker->HandleMessage(MSG_SET_QUATERNION, Args_Of(&q));
    ASSERT_TRUE(scenario.SaveScene(kSampleMissionOneFile));
}

// W with the run key held, from one frame to another.
ScenarioInput& RunAhead(ScenarioInput& input, uint32_t from, uint32_t to) {
    return input.Hold("Left Shift", from, to).Hold("W", from, to);
}

void Play(Scenario& scenario, const ScenarioInput& input) {
    scenario.UseInput(input);
    ASSERT_EQ(scenario.Run(kFrameStep, 240000, {"-s=0"}), 0) << scenario.ErrorOutput();
}

template <typename T = CQVActor>
T* Find(const char* name) {
    return dynamic_cast<T*>(CQVActorSystem::FindActorByName(name, ACTOR_ID_ANY));
}

// The player runs up beside the chest in the third room, opens it with
// Return and takes the key, which goes into its left hand; run on to the
// locked door into the fourth room, Return again unlocks it with the key and
// it swings open.
TEST(SampleMission, ThePlayerTakesTheKeyFromTheChestAndOpensTheLockedDoor) {
    Scenario scenario("KeyAndDoor", kWidth, kHeight);
    WriteSample(scenario, Vector3(-30.0f, 0.0f, 1600.0f), kDownTheRooms);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    RunAhead(input, 20, 39).Press(45, "Return");
    input.SaveState(98, "chest.qva");
    RunAhead(input, 70, 100).Press(105, "Return");
    input.Capture(150, "door.tga", kWidth, kHeight).SaveState(150, "door.qva").Quit(151);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(scenario.OpenWorld("chest.qva"));
    auto* key = Find<CQVGameObject>("Key");
    ASSERT_NE(key, nullptr) << "the key is gone";
    ASSERT_NE(key->m_Parent, nullptr);
    EXPECT_EQ(key->m_Parent->m_Name, "LeftHand") << "the key is not in the player's hand";
    EXPECT_EQ(key->m_State, ITEM_IN_HAND);
    auto* door = Find<CQVDoor>("Door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->m_Locked, 1u) << "the door opened before the player came to it";

    ASSERT_TRUE(scenario.OpenWorld("door.qva"));
    door = Find<CQVDoor>("Door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->m_Locked, 0u) << "the key did not unlock the door";
    EXPECT_EQ(door->m_State, DOOR_OPEN) << "the door is not open";
    ResetGlobals();
    EXPECT_TRUE(scenario.MatchesReference("tests/tools/sampledata/reference/MissionKeyAndDoor.png", kTolerance,
                                          kMaxBadFraction, "door.tga"));
}

}  // namespace
