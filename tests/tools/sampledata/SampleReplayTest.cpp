// A player's input recorded and played back: the game runs the sample
// level headless with keys and mouse pushed through its input frame by
// frame, records what it takes, and the recording played in a second run
// moves the player exactly as the first run did.

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "services/engine/Engine.h"
#include "services/library/LibraryItem.h"
#include "tests/support/ResetGlobals.h"
#include "tests/support/Scenario.h"
#include "tools/sampledata/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kFrameStep = 1.0 / 30.0;
// The master Player's character: the copy of the level's "PlayerCharacter"
// that "Start Game" makes.
constexpr const char* kPlayerBody = "GA1_Player";

// The sample's player body is unseen and has no skin, and a Character
// walks by its skin's motions: this one gets the sample figure as its skin.
void GiveThePlayerAFigure(Scenario& scenario) {
    ASSERT_NE(scenario.OpenScene("Level.qva"), nullptr);
    CQVActor* body = Scenario::FindActor("PlayerCharacter");
    ASSERT_NE(body, nullptr);
    CQVActor* skin = g_ActorSystem->CreateActor(CLASS_SKINOBJECT, "Skin", nullptr, body, scenario.NextId(), 1, 0);
    ASSERT_NE(skin, nullptr);
    auto* mesh = static_cast<CQVMeshItem*>(CQVEngine::GetInstance()->FindItem("Fig Figure", LIBRARY_MESH));
    ASSERT_NE(mesh, nullptr);
    skin->HandleMessage(MSG_SET_MESH, Args_Of(&mesh));
    const Vector3 feet(0.0f, -23.0f, 0.0f);
    skin->HandleMessage(MSG_SET_POSITION, Args_Of(&feet));
    skin->HandleMessage(MSG_SET_AUTOASSIGN_NAME, Args_Of("Fig"));
    ASSERT_EQ(skin->HandleMessage(MSG_AUTOASSIGN_MOTIONS, nullptr), 1);
    ASSERT_TRUE(scenario.SaveScene("Level.qva"));
}

// Where the world saved by the run holds the player's body.
bool PlayerPosition(Scenario& scenario, const char* world, Vector3* position) {
    const bool opened = scenario.OpenWorld(world);
    CQVActor* body = opened ? CQVActorSystem::FindActorByName(kPlayerBody, ACTOR_ID_ANY) : nullptr;
    if (body != nullptr) *position = body->m_Position;
    ResetGlobals();
    return body != nullptr;
}

TEST(SampleReplay, ARecordedPlayDrivesThePlayerTheSameWayWhenReplayed) {
    Scenario scenario("Replay");
    SampleOptions options;
    options.start = SAMPLE_START_TOUR;
    options.fixedCamera = true;
    options.shot = SampleShot_LightMap();
    std::string error;
    ASSERT_TRUE(SampleData_Write(scenario.Folder(), options, &error)) << error;
    ResetGlobals();
    GiveThePlayerAFigure(scenario);
    if (HasFatalFailure()) return;

    // Forward for two seconds, a turn to the right, forward again, a jump; the
    // world is saved once the walk is over.
    ScenarioInput first;
    first.Hold("W", 20, 80).Mouse(82, 150, 0).Mouse(83, 150, 0).Hold("W", 85, 130).Press(132, "Space");
    first.SaveState(150, "first.qva").Quit(151);
    scenario.UseInput(first);
    scenario.RecordInput("recorded.txt");
    ASSERT_EQ(scenario.Run(kFrameStep, 120000, {"-s=0"}), 0) << scenario.ErrorOutput();

    // The recording holds what was pushed, at the same frames.
    const std::string recorded = scenario.ReadText("recorded.txt");
    EXPECT_NE(recorded.find("\n20 key down W\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\n82 mouse 150 0\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\n133 key up Space\n"), std::string::npos) << recorded;
    EXPECT_EQ(recorded.find("save"), std::string::npos) << "only input is recorded";

    // The second run plays the recording alone.
    scenario.UseInput(recorded + "150 save second.qva\n151 quit\n");
    scenario.RecordInput("");
    ASSERT_EQ(scenario.Run(kFrameStep, 120000, {"-s=0"}), 0) << scenario.ErrorOutput();

    Vector3 firstAt, secondAt;
    ASSERT_TRUE(PlayerPosition(scenario, "first.qva", &firstAt));
    ASSERT_TRUE(PlayerPosition(scenario, "second.qva", &secondAt));
    ASSERT_NE(scenario.OpenScene("Level.qva"), nullptr);
    CQVActor* placed = Scenario::FindActor("PlayerCharacter");
    ASSERT_NE(placed, nullptr);
    const Vector3 start = placed->m_Position;
    ResetGlobals();
    EXPECT_GT(Vec3_Length(firstAt - start), 100.0f) << "the player did not walk";
    EXPECT_GT(std::fabs(firstAt.x - start.x), 20.0f) << "the player did not turn";
    EXPECT_EQ(firstAt.x, secondAt.x);
    EXPECT_EQ(firstAt.y, secondAt.y);
    EXPECT_EQ(firstAt.z, secondAt.z);
}

}  // namespace
