// Death in mission one as a player meets it, on the real game at 1024 x 768:
// the brawler shot down on the way out, its dead body left where it fell,
// and the player's own death. The sample is written by the sample tool, the
// game runs headless on a fixed frame clock with a player's keys pushed frame
// by frame, and the worlds it saves tell what happened.

#include "actors/characters/AIPlayer.h"
#include "actors/characters/Character.h"
#include "actors/gameplay/UISystem.h"
#include "tests/tools/sampledata/SampleMissionTestSupport.h"
#include "tools/sampledata/SampleMission.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace sample_mission;

constexpr ScenarioWindow kWindow{1024, 768};

// The actor moved under another parent in the open scene, at a place in
// the new parent's space.
void MoveUnder(CQVActor* actor, CQVActor* parent, const Vector3& at) {
    ASSERT_NE(actor, nullptr);
    ASSERT_NE(parent, nullptr);
    if (CQVActor* old = actor->m_Parent) {
        auto& siblings = old->m_Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), actor), siblings.end());
    }
    actor->m_Parent = parent;
    actor->m_ParentId = parent->m_Id;
    parent->m_Children.push_back(actor);
    actor->HandleMessage(MSG_SET_POSITION, Args_Of(&at));
}

// Mission one with the player just inside the fourth room, x across it,
// the pistol lying at its feet: the brawler comes at it from between the
// door and the way out.
void WriteFourthRoom(Scenario& scenario, float x) {
    WriteSample(scenario, Vector3(x, 0.0f, 2080.0f), kDownTheRooms);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_NE(scenario.OpenScene(kSampleMissionOneFile), nullptr);
    MoveUnder(Scenario::FindActor("Pistol"), Scenario::FindActor("Room 4"), Vector3(x, 30.0f, 2100.0f));
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(scenario.SaveScene(kSampleMissionOneFile));
}

CQVAIPlayer* AiOf(CQVActor* body) {
    return body ? dynamic_cast<CQVAIPlayer*>(CQVActor::FindChildByName(body, "AI")) : nullptr;
}

const ColObj* VolumeOf(const CQVActor* body, const char* name) {
    for (const ColObj& volume : body->m_ColObjs) {
        if (volume.name == name) return &volume;
    }
    return nullptr;
}

// The player picks up the pistol at its feet, fires three times about
// 0.8 s apart as the brawler comes, and then runs, turned a little by the
// key given, from `steerFrom` to `steerTo`.
ScenarioInput ShootAndRun(const char* steer, uint32_t steerFrom, uint32_t steerTo) {
    ScenarioInput input;
    for (uint32_t shot = 0; shot < 3; ++shot) input.Press(40 + 24 * shot, "E");
    input.SaveState(110, "shot.qva");
    RunAhead(input, 112, 190).Hold(steer, steerFrom, steerTo);
    input.SaveState(130, "running.qva");
    input.Capture(220, "out.tga", kCaptureWidth, kCaptureHeight).SaveState(220, "out.qva").Quit(221);
    return input;
}

// The brawler lies dead where three shots brought it down: its body is
// the obstacle a dead body is, but nothing of it reaches beyond it.
void ExpectBrawlerDead(Scenario& scenario) {
    ASSERT_TRUE(scenario.OpenWorld("shot.qva"));
    auto* brawler = Find<CQVCharacter>("Brawler");
    ASSERT_NE(brawler, nullptr);
    EXPECT_FLOAT_EQ(brawler->m_Health, 0.0f) << "three shots did not bring the brawler down";
    ASSERT_NE(AiOf(brawler), nullptr);
    EXPECT_EQ(AiOf(brawler)->m_State, AI_STATE_DEAD);
    const ColObj* body = VolumeOf(brawler, "Character Col");
    const ColObj* sight = VolumeOf(brawler, "Vision");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(sight, nullptr);
    EXPECT_EQ(body->flags & (COLOBJ_ACTIVE | COLOBJ_BLOCKS), COLOBJ_ACTIVE | COLOBJ_BLOCKS) << "the dead body does not block";
    EXPECT_EQ(sight->flags & COLOBJ_ACTIVE, 0u) << "the dead brawler's sight is still a volume";
}

// Three shots bring the brawler down as it comes; the player then runs past
// its body onto the green glow. The mission is completed and the player
// lives: the dead brawler neither hurts it nor throws it out of the room
// (its sight, a box across most of the room, stood round it as a wall).
TEST(SampleDeath, ThePlayerShootsTheBrawlerDownAndWalksOntoTheWayOut) {
    Scenario scenario("DeathShootAndLeave", kCaptureWidth, kCaptureHeight, kWindow);
    WriteFourthRoom(scenario, -60.0f);
    if (HasFatalFailure()) return;
    Play(scenario, ShootAndRun("D", 140, 143));
    if (HasFatalFailure()) return;
    ExpectBrawlerDead(scenario);

    ASSERT_TRUE(scenario.OpenWorld("running.qva"));
    auto* player = Find<CQVCharacter>(kPlayer);
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->m_Health, 99.0f) << "the player was hurt on its way past the dead brawler";
    EXPECT_LT(player->m_Position.y, 100.0f) << "the player was thrown off the floor";

    ASSERT_TRUE(scenario.OpenWorld("out.qva"));
    player = Find<CQVCharacter>(kPlayer);
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->m_Health, 99.0f) << "the player died on the way out";
    EXPECT_GT(player->m_Position.z, 2600.0f) << "the player did not reach the way out";
    auto* menu = Find<CQVUISystem>("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_UIActive, 1u) << "\"Mission Completed\" did not come";
    ResetGlobals();
}

// The brawler falls right before the player. A dead body blocks as a body
// does, so the player runs into it, turns a little and goes round it, on
// down the room: it is not held where the brawler fell, nor thrown aside.
TEST(SampleDeath, TheBrawlersDeadBodyBlocksButDoesNotHoldThePlayer) {
    Scenario scenario("DeathBodyInTheWay", kCaptureWidth, kCaptureHeight, kWindow);
    WriteFourthRoom(scenario, 0.0f);
    if (HasFatalFailure()) return;
    Play(scenario, ShootAndRun("D", 112, 114));
    if (HasFatalFailure()) return;
    ExpectBrawlerDead(scenario);
    auto* brawler = Find<CQVCharacter>("Brawler");
    ASSERT_NE(brawler, nullptr);
    const Vector3 fell = brawler->m_Position;

    ASSERT_TRUE(scenario.OpenWorld("out.qva"));
    auto* player = Find<CQVCharacter>(kPlayer);
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->m_Health, 99.0f);
    EXPECT_GT(player->m_Position.z, fell.z + 300.0f) << "the dead brawler held the player";
    EXPECT_LT(std::fabs(player->m_Position.x), 300.0f) << "the player was thrown against the wall";
    ResetGlobals();
}

// Mission one with the player standing before the brawler, nine points
// of health left: the brawler's first blow, a kick, kills it about two
// and a half seconds in.
// The game starts in mission one, or at the main menu when asked.
void WriteDyingPlayer(Scenario& scenario, SampleStart start = SAMPLE_START_MISSION) {
    SampleOptions options;
    options.start = start;
    std::string error;
    ASSERT_TRUE(WriteSampleFolder(scenario.Folder(), options, &error)) << error;
    ResetGlobals();
    MovePlayerStart(scenario, kSampleMissionOneFile, Vector3(-120.0f, 0.0f, 2280.0f), kDownTheRooms);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_NE(scenario.OpenScene(kSampleMissionOneFile), nullptr);
    CQVActor* body = Scenario::FindActor("PlayerCharacter");
    ASSERT_NE(body, nullptr);
    const float health = 9.0f;
    body->HandleMessage(MSG_SET_HEALTH, Args_Of(&health));
    ASSERT_TRUE(scenario.SaveScene(kSampleMissionOneFile));
}

// Where the mission-failed page's buttons stand, in the menu's reference units.
constexpr float kMenuX = 400.0f, kTryAgainY = 290.0f, kQuitY = 370.0f;

// The player stands before the brawler with nine points of health left:
// the brawler's first blow, a kick, kills it. The fall shows for two
// seconds, then the game stops under the missions' menu on the page that
// says the mission failed; "Try Again" starts mission one afresh, after
// its movie: the player back at its start with all its health, the
// brawler alive again, the clock from the top, and the waving flag (hung
// in this room, high above the way out, where the player looks) with its
// red cloth and yellow band as at the first start.
TEST(SampleDeath, ThePlayersDeathSaysTheMissionFailedAndTryAgainStartsItAfresh) {
    Scenario scenario("DeathTryAgain", kCaptureWidth, kCaptureHeight, kWindow);
    WriteDyingPlayer(scenario);
    if (HasFatalFailure()) return;
    ASSERT_NE(scenario.OpenScene(kSampleMissionOneFile), nullptr);
    MoveUnder(Scenario::FindActor("Flag"), Scenario::FindActor("Room 4"), Vector3(60.0f, 170.0f, 2650.0f));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(scenario.SaveScene(kSampleMissionOneFile));

    ScenarioInput input;
    input.Capture(60, "flag.tga", kCaptureWidth, kCaptureHeight);
    input.SaveState(75, "dead.qva");
    input.Capture(150, "failed.tga", kCaptureWidth, kCaptureHeight).SaveState(150, "failed.qva");
    input.ClickAt(155, kMenuX, kTryAgainY);
    input.SaveState(180, "again.qva");
    input.Capture(200, "flagAgain.tga", kCaptureWidth, kCaptureHeight).Quit(201);
    Play(scenario, input);
    if (HasFatalFailure()) return;
    // The flag in the top right quarter of the view, right of the columns' gap.
    for (const char* shot : {"flag.tga", "flagAgain.tga"}) {
        const CapturedImage view = Shot(scenario, shot);
        const FlagCloth cloth = FlagClothIn(view, 215, 20, 300, 75);
        EXPECT_GT(cloth.red, 300) << shot << ": the flag's cloth: " << cloth << "; "
                                  << Scenario::WriteOutput(std::string(shot) + ".png", view);
        EXPECT_GT(cloth.yellow, 80) << shot << ": the flag's band: " << cloth;
    }

    ASSERT_TRUE(scenario.OpenWorld("dead.qva"));
    auto* player = Find<CQVCharacter>(kPlayer);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_Health, 0.0f) << "the brawler did not kill the player";
    auto* menu = Find<CQVUISystem>("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_UIActive, 0u) << "the menu came before the fall showed";

    ASSERT_TRUE(scenario.OpenWorld("failed.qva"));
    EXPECT_TRUE(PageShows("MissionFailed")) << "no mission-failed page after the player's death";
    const float leftAtDeath = MissionClockLeft();

    ASSERT_TRUE(scenario.OpenWorld("again.qva"));
    menu = Find<CQVUISystem>("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_UIActive, 0u) << "the menu stays after \"Try Again\"";
    player = Find<CQVCharacter>(kPlayer);
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->m_Health, 9.0f) << "the mission did not start again";
    EXPECT_NEAR(player->m_Position.z, 2280.0f, 40.0f) << "the player is not back at the mission's start";
    auto* brawler = Find<CQVCharacter>("Brawler");
    ASSERT_NE(brawler, nullptr);
    EXPECT_FLOAT_EQ(brawler->m_Health, 99.0f);
    EXPECT_GT(MissionClockLeft(), leftAtDeath) << "the mission clock did not start again";
    ResetGlobals();
    EXPECT_TRUE(scenario.MatchesReference("tests/tools/sampledata/reference/DeathMissionFailed.png", kTolerance,
                                          kMaxBadFraction, "failed.tga"));
}

// Mission one chosen in the main menu, the same death: from the same page,
// "Quit to the Main Menu" leaves the mission for the main menu.
TEST(SampleDeath, TheMissionFailedPageQuitsToTheMainMenu) {
    Scenario scenario("DeathQuit", kCaptureWidth, kCaptureHeight, kWindow);
    WriteDyingPlayer(scenario, SAMPLE_START_MENU);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    // New Game; its movie, loading and fade from black are over by frame 110.
    input.ClickAt(3, kMenuX, 260.0f);
    input.ResetCursor();
    input.SaveState(265, "failed.qva");
    input.ClickAt(265, kMenuX, kQuitY);
    input.SaveState(320, "quit.qva").Quit(321);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(scenario.OpenWorld("failed.qva"));
    EXPECT_TRUE(PageShows("MissionFailed")) << "the mission-failed page does not show";
    ASSERT_TRUE(scenario.OpenWorld("quit.qva"));
    EXPECT_EQ(Find("Brawler"), nullptr) << "mission one is still there";
    EXPECT_NE(Find("MainMenu"), nullptr) << "not at the main menu";
    ResetGlobals();
}

}  // namespace
