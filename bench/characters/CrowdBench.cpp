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
//
// `bench_crowd --spread` runs no benchmark: it drops 300, 1,000, 2,000 and
// 5,000 plain Characters, then as many brawlers, on the spot and plays 600
// frames of each, printing at frames 0, 60, 180 and 600 how many pairs of
// the Spawn Point's copies still overlap and their mean distance from the
// spot (the body they were cloned from stands apart), with the
// first and the worst frame (the thread's CPU time, apart for the two
// passes) and the pair tests a frame took: a pile should move apart,
// whatever its size, at a frame's cost in proportion to its bodies.
// `--spread=1000,2000` chooses the sizes, `--plain` or `--brawlers` the kind;
// `--box=40` has the Spawn Point spread its copies over a square that wide,
// and `--whole` pairs each body with each however high the pile (seconds a
// frame past a thousand). Brawlers that stand apart look for one another
// with rays: past a thousand their frames take seconds.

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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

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
// plain Character) and the Spawn Point, which has cloned it count - 1 times;
// the body it cloned, which stands apart.
CQVCharacter* BuildCrowd(uint32_t count, bool brawlers, float box = 0.0f) {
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
    if (box > 0.0f) {
        Send<uint32_t>(spawner, MSG_SET_USE_SPAWN_BOX, 1);
        Send(spawner, MSG_SET_SPAWN_BOX, Vector3(box, 0.0f, box));
    }
    struct {
        CQVActor* actor;
        char name[64];
    } reference{brawler, {}};
    std::snprintf(reference.name, sizeof reference.name, "%s", CQVActorSystem::GetActorPath(brawler, nullptr));
    spawner->HandleMessage(MSG_SPAWN_ADD_ENTRY, Args_Of(&reference));
    spawner->HandleMessage(MSG_PRECALCULATE, nullptr);
    for (uint32_t i = 1; i < count; ++i) spawner->HandleMessage(MSG_SPAWN, nullptr);
    return brawler;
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

// The bodies the Spawn Point made.
void CollectBodies(CQVActor* actor, const CQVActor* cloned, std::vector<CQVCharacter*>* bodies) {
    if (actor->m_ClassType == CLASS_CHARACTER && actor != cloned) bodies->push_back(static_cast<CQVCharacter*>(actor));
    for (CQVActor* child : actor->m_Children) {
        if (child) CollectBodies(child, cloned, bodies);
    }
}

struct SpreadSample {
    uint64_t overlapping;  // pairs of body balls inside each other
    double meanDistance;   // from the spot, over the floor
};

// Every pair of balls once, sorted along x so that only pairs closer than
// two radii there are measured.
SpreadSample Measure(const std::vector<CQVCharacter*>& bodies) {
    struct Ball {
        float x, y, z, r;
    };
    std::vector<Ball> balls;
    double distance = 0.0;
    for (CQVCharacter* body : bodies) {
        const Matrix& world = body->GetWorldMatrix();
        distance += std::hypot(double(world.m[3][0] - kSpot.x), double(world.m[3][2] - kSpot.z));
        const ColObj& ball = body->m_ColObjs[0];
        Vector3 centre;
        Vec3_TransformPoint(&centre, ball.boxMin, world);
        balls.push_back(Ball{centre.x, centre.y, centre.z, ball.boxMax.x});
    }
    std::sort(balls.begin(), balls.end(), [](const Ball& a, const Ball& b) { return a.x < b.x; });
    float widest = 0.0f;
    for (const Ball& ball : balls) widest = std::max(widest, ball.r);
    uint64_t overlapping = 0;
    for (size_t i = 0; i < balls.size(); ++i) {
        for (size_t j = i + 1; j < balls.size() && balls[j].x - balls[i].x < 2.0f * widest; ++j) {
            const float dx = balls[j].x - balls[i].x, dy = balls[j].y - balls[i].y, dz = balls[j].z - balls[i].z;
            const float sum = balls[i].r + balls[j].r;
            if (dx * dx + dy * dy + dz * dz < sum * sum) ++overlapping;
        }
    }
    return SpreadSample{overlapping, bodies.empty() ? 0.0 : distance / double(bodies.size())};
}

// The thread's CPU time: a frame's own work, whatever else the machine runs.
double CpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

void RunSpread(uint32_t count, bool brawlers, float box, bool whole) {
    constexpr int kFrames = 600;
    constexpr int kShown[] = {60, 180, 600};
    const CQVCharacter* cloned = BuildCrowd(count, brawlers, box);
    if (whole) g_CollisionLimits.pileWhole = UINT32_MAX;
    std::vector<CQVCharacter*> bodies;
    CollectBodies(CQVActorSystem::GetActorById(ACTOR_ID_SCENERY), cloned, &bodies);
    std::string line;
    char text[96];
    const SpreadSample first = Measure(bodies);
    std::snprintf(text, sizeof text, "  0: %llu pairs, %.1f", static_cast<unsigned long long>(first.overlapping),
                  first.meanDistance);
    line += text;
    // The first frame also starts every body's motions and grows the
    // pass's buffers: it is shown apart.
    struct FrameCost {
        double timed = 0.0, collision = 0.0;
        uint64_t rays = 0, pairTests = 0;
        double Total() const { return timed + collision; }
    } firstFrame, worst;
    uint64_t tests = 0, mostTests = 0;
    double total = 0.0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        FrameCost cost;
        const uint64_t rays = g_RayCasts;
        ++g_FrameNumber;
        g_ActorSystem->UpdateClock(&g_GlobalClock);
        const double start = CpuMilliseconds();
        g_ActorSystem->RunTimedMessagePass();
        const double timed = CpuMilliseconds();
        g_ActorSystem->RunCollisionPass(kFrame);
        cost.timed = timed - start;
        cost.collision = CpuMilliseconds() - timed;
        cost.rays = g_RayCasts - rays;
        cost.pairTests = g_CollisionStats.pairTests;
        tests += cost.pairTests;
        mostTests = std::max(mostTests, cost.pairTests);
        total += cost.Total();
        if (frame == 1) {
            firstFrame = cost;
        } else if (cost.Total() > worst.Total()) {
            worst = cost;
        }
        if (std::find(std::begin(kShown), std::end(kShown), frame) != std::end(kShown)) {
            const SpreadSample at = Measure(bodies);
            std::snprintf(text, sizeof text, "  %d: %llu, %.1f", frame, static_cast<unsigned long long>(at.overlapping),
                          at.meanDistance);
            line += text;
        }
    }
    const auto describe = [](const FrameCost& cost) {
        char out[128];
        std::snprintf(out, sizeof out, "%.1f ms CPU (timed pass %.1f, collision %.1f; %llu pair tests, %llu rays)",
                      cost.Total(), cost.timed, cost.collision, static_cast<unsigned long long>(cost.pairTests),
                      static_cast<unsigned long long>(cost.rays));
        return std::string(out);
    };
    std::printf("%-8s %5u |%s\n    first frame %s\n    worst after %s\n"
                "    a frame %.1f ms CPU and %.0f pair tests, %llu in the most\n",
                brawlers ? "brawlers" : "plain", count, line.c_str(), describe(firstFrame).c_str(),
                describe(worst).c_str(), total / kFrames, double(tests) / kFrames,
                static_cast<unsigned long long>(mostTests));
    std::fflush(stdout);
    Actors_Reset();
}

// The probe's options: 1 when it ran, 2 on an option it cannot read, 0
// when the benchmarks should run instead.
int SpreadMain(int argc, char** argv) {
    std::vector<uint32_t> counts;
    bool spread = false, plain = true, brawlers = true, whole = false;
    float box = 0.0f;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--spread", 8) == 0) {
            spread = true;
            if (argv[i][8] == '=') {
                for (const char* p = argv[i] + 9; *p;) {
                    char* end = nullptr;
                    const unsigned long value = std::strtoul(p, &end, 10);
                    if (end == p || value < 2 || value > 100000) return std::fprintf(stderr, "bad --spread\n"), 2;
                    counts.push_back(static_cast<uint32_t>(value));
                    p = *end == ',' ? end + 1 : end;
                }
            }
        } else if (std::strncmp(argv[i], "--box=", 6) == 0) {
            box = std::strtof(argv[i] + 6, nullptr);
        } else if (std::strcmp(argv[i], "--whole") == 0) {
            whole = true;
        } else if (std::strcmp(argv[i], "--plain") == 0) {
            brawlers = false;
        } else if (std::strcmp(argv[i], "--brawlers") == 0) {
            plain = false;
        }
    }
    if (!spread) return 0;
    if (counts.empty()) counts = {300, 1000, 2000, 5000};
    std::printf("bodies on one spot over 600 frames: frame: overlapping pairs, mean distance from the spot\n");
    for (bool kind : {false, true}) {
        if (kind ? !brawlers : !plain) continue;
        for (uint32_t count : counts) RunSpread(count, kind, box, whole);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int probed = SpreadMain(argc, argv)) return probed == 1 ? 0 : probed;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
