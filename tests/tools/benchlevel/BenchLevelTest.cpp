// The whole-game benchmark's level: the make-up the benchmark promises, a
// written level that loads back with every actor it was planned with, and
// its characters at work in a short run of the game.

#include "tools/benchlevel/BenchLevel.h"

#include "actors/characters/AIPlayer.h"
#include "actors/characters/Guard.h"
#include "apps/game/ActorClasses.h"
#include "apps/game/GameMain.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/base/FrameTime.h"
#include "platform/graphics/GraphicsDevice.h"
#include "services/engine/Engine.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ResetGlobals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

struct MakeUp {
    uint32_t actors, meshes, lights, emitters, bodies, sounds;
};

TEST(BenchLevel, EachSizeHasItsShareOfEveryKindAndTheActorsAskedFor) {
    for (const MakeUp& c : {MakeUp{5000, 2000, 64, 20, 200, 50}, MakeUp{1000, 400, 13, 4, 40, 10},
                            MakeUp{20000, 8000, 256, 80, 800, 200}}) {
        const BenchLevelCounts plan = BenchLevel_Plan(c.actors);
        EXPECT_EQ(plan.actors, c.actors);
        EXPECT_EQ(plan.rooms, 100u);
        EXPECT_EQ(plan.meshes, c.meshes) << c.actors;
        EXPECT_EQ(plan.lights, c.lights) << c.actors;
        EXPECT_EQ(plan.emitters, c.emitters) << c.actors;
        EXPECT_EQ(plan.bodies, c.bodies) << c.actors;
        EXPECT_EQ(plan.sounds, c.sounds) << c.actors;
    }
    // Too few actors for the rooms' own: the level holds what the rooms need.
    const BenchLevelCounts small = BenchLevel_Plan(10);
    EXPECT_GT(small.actors, 10u);
    EXPECT_EQ(small.markers, 0u);
}

class BenchLevelFile : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("qv_benchlevel_test_" + std::to_string(::getpid()));
        fs::remove_all(folder);
    }
    void TearDown() override {
        ResetGlobals();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

TEST_F(BenchLevelFile, LoadsBackWithEveryPlannedActor) {
    // Past the ids 3000 to 7999 (the start scene's usual range) into the run-time range.
    BenchLevelCounts made;
    std::string error;
    BenchLevelOrder order;
    order.actors = 6000;
    order.frames = 60;
    ASSERT_TRUE(BenchLevel_Write(folder, order, &made, &error)) << error;
    const BenchLevelCounts plan = BenchLevel_Plan(6000);
    EXPECT_EQ(made.actors, plan.actors);
    EXPECT_EQ(made.meshes, plan.meshes);
    EXPECT_EQ(made.markers, plan.markers);
    for (const char* file : {"init.txt", "DARarezev.edo", "Data/Start.qva", "Data/Globals.qva", "Data/shell15.qvm"})
        EXPECT_TRUE(fs::exists(folder / file)) << file;

    ResetGlobals();
    ASSERT_EQ(CQVEngine::Create(), 1);
    ActorClasses_Install();
    ASSERT_EQ(RegisterActorClasses(), 1);
    const std::string start = (folder / "Data" / "Start.qva").string();
    ASSERT_EQ(g_ActorSystem->LoadActors(start.c_str(), 0), 1) << g_ActorSystem->GetError();
    std::map<uint32_t, uint32_t> byClass;
    uint32_t loaded = 0;
    for (uint32_t id = 3000; id < 3000 + made.actors; ++id) {
        const CQVActor* actor = CQVActorSystem::GetActorById(id);
        if (actor == nullptr) continue;
        ++loaded;
        ++byClass[actor->m_ClassType];
    }
    EXPECT_EQ(loaded, made.actors);
    EXPECT_EQ(byClass[CLASS_OBJECT], made.meshes);
    EXPECT_EQ(byClass[CLASS_LIGHT], made.lights);
    EXPECT_EQ(byClass[CLASS_PARTICLE], made.emitters);
    EXPECT_EQ(byClass[CLASS_SIMULATION], made.bodies);
    EXPECT_EQ(byClass[CLASS_SOUND], made.sounds);
    EXPECT_EQ(byClass[CLASS_DRAW_GROUP], made.rooms + 1);  // and the world cell
    EXPECT_EQ(byClass[CLASS_CAMERA], 1u);
}

// The characters' share of a level: a third of them under each kind of
// controller, and their actors taken from the markers, so the level keeps
// the number of actors asked for.
TEST(BenchLevel, CharactersComeInThreeKindsOutOfTheMarkers) {
    const struct {
        uint32_t characters, guards, aiPlayers, aiPlayers2;
    } cases[] = {{20, 7, 7, 6}, {50, 17, 17, 16}, {200, 67, 67, 66}};
    const BenchLevelCounts plain = BenchLevel_Plan(5000);
    for (const auto& c : cases) {
        const BenchLevelCounts plan = BenchLevel_Plan(5000, c.characters);
        EXPECT_EQ(plan.actors, 5000u);
        EXPECT_EQ(plan.characters, c.characters);
        EXPECT_EQ(plan.guards, c.guards);
        EXPECT_EQ(plan.aiPlayers, c.aiPlayers);
        EXPECT_EQ(plan.aiPlayers2, c.aiPlayers2);
        EXPECT_EQ(plan.meshes, plain.meshes);
        EXPECT_EQ(plan.markers + plan.characterActors, plain.markers) << c.characters;
    }
}

// A crowd's start scene holds only its brawler and the Spawn Point (with
// the guards' template and the floors); its clones come as the level runs.
TEST(BenchLevel, ACrowdIsOneBrawlerClonedAsTheLevelRuns) {
    const BenchLevelCounts plain = BenchLevel_Plan(5000);
    const BenchLevelCounts plan = BenchLevel_Plan(5000, 0, 200);
    EXPECT_EQ(plan.actors, 5000u);
    EXPECT_EQ(plan.characters, 200u);
    EXPECT_EQ(plan.aiPlayers, 200u);
    EXPECT_EQ(plan.guards + plan.aiPlayers2, 0u);
    EXPECT_LT(plan.characterActors, 200u);
    EXPECT_EQ(plan.markers + plan.characterActors, plain.markers);
}

// Every actor of a scene file by id: its class, place and (for the AI
// Players and guards) its state.
struct SavedActor {
    uint32_t classType = 0;
    Vector3 position{0.0f, 0.0f, 0.0f};
    int32_t state = 0;
};

std::map<uint32_t, SavedActor> ReadScene(const fs::path& file) {
    ResetGlobals();
    std::map<uint32_t, SavedActor> actors;
    if (CQVEngine::Create() != 1) return actors;
    ActorClasses_Install();
    if (RegisterActorClasses() != 1) return actors;
    if (g_ActorSystem->LoadActors(file.string().c_str(), 0) != 1) return actors;
    for (uint32_t id = 3000; id < 7000; ++id) {
        CQVActor* actor = CQVActorSystem::GetActorById(id);
        if (actor == nullptr) continue;
        SavedActor& saved = actors[id];
        saved.classType = actor->m_ClassType;
        saved.position = actor->m_Position;
        if (auto* ai = dynamic_cast<CQVAIPlayer*>(actor)) saved.state = ai->m_State;
        if (auto* guard = dynamic_cast<CQVGuard*>(actor)) saved.state = static_cast<int32_t>(guard->m_State);
    }
    return actors;
}

// The level starts as the game's start scene, whose objects load with it:
// their draws, with the shadow pass's and the text's, are prepared before
// the first frame, so no frame of the ride through the rooms sets up a
// program or a draw state that nothing prepared.
TEST_F(BenchLevelFile, NoFrameDrawsWhatNothingPrepared) {
    BenchLevelOrder order;
    order.actors = 1000;
    order.characters = 6;
    order.frames = 40;
    BenchLevelCounts made;
    std::string error;
    ASSERT_TRUE(BenchLevel_Write(folder, order, &made, &error)) << error;
    ResetGlobals();

    const uint32_t programs = Device_ProgramsBuiltInDrawsInProcess();
    const uint32_t states = Device_DrawStatesBuiltInDrawsInProcess();
    const fs::path oldDir = fs::current_path();
    fs::current_path(folder);
    setenv("QV_FRAME_STEP", "0.0166666667", 1);
    const int result = WinMain(nullptr, nullptr, "-win=1 -w=800 -h=600 -s=0", 1);
    unsetenv("QV_FRAME_STEP");
    fs::current_path(oldDir);
    ASSERT_EQ(result, 0);
    ASSERT_FALSE(App_StartupFailed());
    EXPECT_GE(g_FrameNumber, order.frames);
    EXPECT_EQ(Device_ProgramsBuiltInDrawsInProcess() - programs, 0u);
    EXPECT_EQ(Device_DrawStatesBuiltInDrawsInProcess() - states, 0u);
}

// The game runs a small level with characters for three seconds and saves
// its scene as it ends: the bodies have walked and none fell through the
// floor, the AI Players follow the guards they saw or fight the AI Player
// 2s, and the guards sent hunting hunt while the others patrol.
TEST_F(BenchLevelFile, TheCharactersWalkFollowHuntAndFightInAShortRunOfTheGame) {
    BenchLevelOrder order;
    order.actors = 1000;
    order.characters = 20;
    order.frames = 180;
    order.endFile = "End.qva";
    BenchLevelCounts made;
    std::string error;
    ASSERT_TRUE(BenchLevel_Write(folder, order, &made, &error)) << error;
    EXPECT_EQ(made.characters, 20u);
    ResetGlobals();

    std::vector<std::string> env{"QV_FRAME_STEP=0.0166666667", "SDL_VIDEODRIVER=offscreen"};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "QV_FRAME_STEP=", 14) != 0 && std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0)
            env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = StartProgram("game", {"-win=1", "-w=800", "-h=600", "-s=0"}, folder, folder / "stderr.txt", envp.data());
    ASSERT_GT(pid, 0);
    const int status = WaitChildExit(pid, 300000);
    if (status == -1) {
        ::kill(pid, SIGKILL);
        WaitChildExit(pid, 10000);
    }
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(fs::exists(folder / "Data" / "End.qva"));

    const std::map<uint32_t, SavedActor> before = ReadScene(folder / "Data" / "Start.qva");
    const std::map<uint32_t, SavedActor> after = ReadScene(folder / "Data" / "End.qva");
    std::map<uint32_t, uint32_t> byClass;
    uint32_t hunting = 0, patrolling = 0, following = 0, fighting = 0, bodies = 0, walked = 0;
    for (const auto& [id, start] : before) {
        ++byClass[start.classType];
        const auto end = after.find(id);
        ASSERT_NE(end, after.end()) << id;
        switch (start.classType) {
        case CLASS_AI_PLAYER:
            EXPECT_TRUE(end->second.state == AI_STATE_FOLLOW || end->second.state == AI_STATE_FIGHT) << id;
            following += end->second.state == AI_STATE_FOLLOW;
            fighting += end->second.state == AI_STATE_FIGHT;
            break;
        case CLASS_GUARD:
            EXPECT_NE(end->second.state, static_cast<int32_t>(GUARD_DEAD)) << id;
            hunting += end->second.state == static_cast<int32_t>(GUARD_HUNT);
            patrolling += end->second.state == static_cast<int32_t>(GUARD_PATROL);
            break;
        case CLASS_CHARACTER:
            // The guards' template stands still outside the rooms.
            if (start.position.x > 0.0f) {
                ++bodies;
                walked += Vec3_Length(end->second.position - start.position) > 50.0f;
            }
            EXPECT_GT(end->second.position.y, 0.0f) << id << " fell through the floor";
            break;
        default:
            break;
        }
    }
    EXPECT_EQ(byClass[CLASS_CHARACTER], made.aiPlayers + made.aiPlayers2 + 1);
    EXPECT_EQ(byClass[CLASS_AI_PLAYER], made.aiPlayers);
    EXPECT_EQ(byClass[CLASS_AI_PLAYER_2], made.aiPlayers2);
    EXPECT_EQ(byClass[CLASS_GUARD], made.guards);
    EXPECT_EQ(byClass[CLASS_PATH_NODE], 3 * made.guards);
    // A follower that has come up to its leader stands beside it.
    EXPECT_GE(4 * walked, 3 * bodies) << walked << " of " << bodies << " bodies walked";
    EXPECT_GT(following, 0u);
    EXPECT_GT(fighting, 0u);
    EXPECT_GT(hunting, 0u);
    EXPECT_GT(patrolling, 0u);
}

}  // namespace
