// A crowd at one spot, as a level's Spawn Point makes it: one body cloned
// N - 1 times onto the Spawn Point's place, then frames of the game without
// its draw pass: the timed messages (every controller's and body's step)
// and the collision pass (the bodies pressed together, each inside most of
// the others). The body is a brawler (a Character with the figure as its
// skin, a vision and a hearing volume, and an AI Player that fights its own
// kind: every body in every other's sensors, the events delivered to the
// controllers, which look for whom to fight), or a plain Character (its
// body's ball alone). Their growth with N shows what a crowd packed together
// costs: from 200 to 5,000 bodies the frame should grow with the crowd, not
// with its square. One core.
//
// Counters: frames a second; the last frame's pair tests, the pairs the
// pass's grids looked at, resolution iterations and delivered messages, and
// the rays cast in a frame.

#include "actors/characters/AIPlayer.h"
#include "actors/characters/Character.h"
#include "actors/characters/CharactersState.h"
#include "actors/gameplay/SpawnPoint.h"
#include "bench/support/FigureWorld.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/Collision.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/FrameTime.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kRoom = 4000.0f;
constexpr int kSettleFrames = 30;
constexpr uint32_t kGuardGroup = 0x1, kBrawlerGroup = 0x2;
const Vector3 kSpot(0.0f, 23.0f, 0.0f);
const Vector3 kTemplateAt(1500.0f, 23.0f, 1500.0f);

template <typename T>
void Send(CQVActor* actor, uint32_t id, T value) {
    actor->HandleMessage(id, Args_Of(&value));
}

ColObj Sensor(const char* name, float half, CQVActor* owner) {
    ColObj volume;
    volume.name = name;
    volume.flags = COLOBJ_ACTIVE | COLOBJ_RECEIVES;
    volume.boxMin = Vector3(-half, -150.0f, -half);
    volume.boxMax = Vector3(half, 150.0f, half);
    volume.owner = owner;
    volume.UpdateDerivedGroups(owner->m_ClassType);
    return volume;
}

void StartOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    FigureWorld_Start(kFrame);
}

// A fresh actor system with the room, its floor, the body (a brawler or a
// plain Character) and the Spawn Point, which has cloned it count - 1 times.
void BuildCrowd(uint32_t count, bool brawlers) {
    StartOnce();
    Actors_Reset();
    Characters_Reset();
    if (!RegisterActorClasses()) std::exit(1);
    g_FrameNumber = 0;
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    FigureWorld_AddFloorRoom("Crowd Room", kRoom);

    auto* brawler = static_cast<CQVCharacter*>(
        g_ActorSystem->CreateActor(CLASS_CHARACTER, "Crowd Brawler", nullptr, scenery, ACTOR_ID_ANY, 1, 0));
    CQVActor* skin = brawler->Skin();
    CQVMeshItem* mesh = static_cast<CQVMeshItem*>(g_Library.At(kFigureWorldMesh));
    skin->HandleMessage(MSG_SET_MESH, Args_Of(&mesh));
    skin->HandleMessage(MSG_SET_AUTOASSIGN_NAME, Args_Of("Fig"));
    skin->HandleMessage(MSG_AUTOASSIGN_MOTIONS, nullptr);
    if (brawlers) {
        brawler->m_ColObjs.push_back(Sensor("Vision", 500.0f, brawler));
        brawler->m_ColObjs.push_back(Sensor("Hearing", 300.0f, brawler));
        CQVActor* ai = g_ActorSystem->CreateActor(CLASS_AI_PLAYER, "AI Player", nullptr, brawler, ACTOR_ID_ANY, 1, 0);
        Send<uint32_t>(ai, MSG_SET_AI_PLAYER_START_FOLLOW_TYPE, AI_FOLLOW_ON_HEARING_AND_VISION);
        Send<uint32_t>(ai, MSG_SET_AI_PLAYER_FOLLOW_GROUP_5B3, kGuardGroup);
        Send<uint32_t>(ai, MSG_SET_AI_PLAYER_FIGHT_GROUP_5BC, kBrawlerGroup);
    }
    Send<uint32_t>(brawler, MSG_SET_MASTER, 1);
    Send(brawler, MSG_SET_HEALTH, 99.0f);
    Send(brawler, MSG_SET_CHARACTERGROUP, kBrawlerGroup);
    Send(brawler, MSG_SET_POSITION, kTemplateAt);
    Actor_SendRecursive(brawler, MSG_PRECALCULATE, MessageArgs());

    auto* spawner = static_cast<CQVSpawnPoint*>(
        g_ActorSystem->CreateActor(CLASS_SPAWN_POINT, "Crowd Spawn", nullptr, scenery, ACTOR_ID_ANY, 1, 0));
    Send(spawner, MSG_SET_POSITION, kSpot);
    Send<uint32_t>(spawner, MSG_SET_SPAWNPOINT_TYPE, SPAWN_POINT_SPAWN);
    struct {
        CQVActor* actor;
        char name[64];
    } reference{brawler, {}};
    std::snprintf(reference.name, sizeof reference.name, "%s", CQVActorSystem::GetActorPath(brawler, nullptr));
    spawner->HandleMessage(MSG_SPAWN_ADD_ENTRY, Args_Of(&reference));
    spawner->HandleMessage(MSG_PRECALCULATE, nullptr);
    for (uint32_t i = 1; i < count; ++i) spawner->HandleMessage(MSG_SPAWN, nullptr);
}

void Frame() {
    ++g_FrameNumber;
    g_ActorSystem->UpdateClock(&g_GlobalClock);
    g_ActorSystem->RunTimedMessagePass();
    g_ActorSystem->RunCollisionPass(kFrame);
}

// The frames measured, apart from the settling ones (a profiler can be
// told to count this function alone).
[[gnu::noinline]] void MeasuredFrame() { Frame(); }

void RunCrowd(benchmark::State& state, bool brawlers) {
    BuildCrowd(static_cast<uint32_t>(state.range(0)), brawlers);
    for (int i = 0; i < kSettleFrames; ++i) Frame();
    const uint64_t rays = g_RayCasts;
    for (auto _ : state) MeasuredFrame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rays"] = benchmark::Counter(static_cast<double>(g_RayCasts - rays), benchmark::Counter::kAvgIterations);
    state.counters["pairs"] = g_CollisionStats.pairTests;
    state.counters["looked"] = static_cast<double>(g_CollisionStats.gridSteps);
    state.counters["iterations"] = g_CollisionStats.iterations;
    state.counters["delivered"] = g_CollisionStats.delivered;
    state.SetComplexityN(state.range(0));
    Actors_Reset();
}

void BM_BrawlersAtOneSpot(benchmark::State& state) { RunCrowd(state, true); }
BENCHMARK(BM_BrawlersAtOneSpot)->Arg(50)->Arg(100)->Arg(200)->Arg(300)->Arg(2000)->Arg(5000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Characters with their body's ball alone: every body blocks and tells every
// other it overlaps.
void BM_CharactersAtOneSpot(benchmark::State& state) { RunCrowd(state, false); }
BENCHMARK(BM_CharactersAtOneSpot)->Arg(200)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
