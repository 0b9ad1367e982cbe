// What the kernel's loops over data a level sets cost against the work they
// count: a path among tens of thousands of siblings (named alike, each its
// own, or chosen to fall on one run of a hash without a key), an event
// reaching an actor of a million scripts, a large script that fails to
// compile, a start passed down a deep chain, a target of a quarter of a
// million links, a frame's deletions among as many siblings, the Spawn
// Point chain that copies and deletes, and a Light Sensor's rays among
// thousands of movers. Each reports the units of work it counted, its CPU
// time and the nanoseconds a unit; an endless chain of each shape reports
// the CPU time until the bound of its pass stopped it.

#include "actors/gameplay/SpawnPoint.h"
#include "apps/game/ActorClasses.h"
#include "bench/support/DeepStackMain.h"
#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorScript.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/Collision.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/base/Work.h"
#include "kernel/script/Script.h"
#include "services/engine/Engine.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The game's classes, the actor system and the interpreter, fresh.
void StartWorld() {
    Actors_Reset();
    ActorClasses_Install();
    RegisterActorClasses();
    Script_Init();
    Script_Reset();
}

CQVActor* Make(const char* name, CQVActor* parent, uint32_t type = CLASS_BASE) {
    return g_ActorSystem->CreateActor(type, name, nullptr, parent, ACTOR_ID_ANY, 1, 0);
}

CQVActor* Scenery() { return CQVActorSystem::GetActorById(ACTOR_ID_SCENERY); }

CQVScript& AddScript(CQVActor* actor, const char* name, std::string source, uint32_t bound = 0) {
    CQVScript script;
    script.name = name;
    script.source = std::move(source);
    script.owner = actor;
    script.boundMessage = bound;
    actor->m_Scripts.push_back(std::move(script));
    return actor->m_Scripts.back();
}

// What a measured stretch did: its units, its CPU time.
struct Measured {
    uint64_t units = 0;
    double seconds = 0.0;
};

template <typename Body>
Measured Measure(Body body) {
    const uint64_t before = g_WorkDone;
    const double start = CpuSeconds();
    body();
    return {g_WorkDone - before, CpuSeconds() - start};
}

// A script's run in a frame of its own, as the game's events run them; an
// error where it waited for the next frame instead (it did none of its work).
template <typename Body>
Measured MeasureRun(benchmark::State& state, Body body) {
    Script_BeginFrame();
    const Measured measured = Measure(body);
    if (Script_WaitingPasses() != 0) state.SkipWithError("a run waited for the next frame");
    return measured;
}

void Report(benchmark::State& state, const char* name, const Measured& measured) {
    state.counters[std::string(name) + "_units"] = static_cast<double>(measured.units);
    state.counters[std::string(name) + "_ms"] = measured.seconds * 1e3;
    state.counters[std::string(name) + "_ns_per_unit"] =
        measured.units ? measured.seconds * 1e9 / static_cast<double>(measured.units) : 0.0;
}

// How the last pass was stopped.
ScriptStop g_LastStop{};
bool g_Stopped = false;

// Runs the actor's block "Again", which asks for itself again, until its
// pass's bound stops it, with the shipped bounds in a world of its own.
Measured RunEndless(benchmark::State& state, CQVActor* actor) {
    ++g_WorldGeneration;
    g_ScriptLimits = ScriptLimits{};
    g_Stopped = false;
    g_ScriptReportStopped = [](const ScriptStop& stop) {
        g_LastStop = stop;
        g_Stopped = true;
    };
    Script_BeginFrame();
    const Measured chain = Measure([&] { actor->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again")); });
    g_ScriptReportStopped = nullptr;
    if (!g_Stopped || g_LastStop.kind != SCRIPT_STOP_PASS) state.SkipWithError("the chain was not stopped by its work");
    Report(state, "chain", chain);
    state.counters["chain_statements"] = static_cast<double>(g_LastStop.statements);
    return chain;
}

// The string hash of the standard library (GNU's): a multiply-and-shift
// hash with a fixed seed, eight bytes a step, each step undone by the
// multiplier's inverse.
constexpr uint64_t kMul = (uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
constexpr uint64_t InverseOf(uint64_t odd) {
    uint64_t x = odd;
    for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
    return x;
}
constexpr uint64_t kMulInverse = InverseOf(kMul);
constexpr uint64_t kSeed = 0xc70f6907;
uint64_t ShiftMix(uint64_t v) { return v ^ (v >> 47); }

// Names a level's author computes in a moment against that hash, which
// has no key: each shares the low 17 bits of "Z"'s hash, the run of slots
// Z takes among 50,000 siblings filed by it. Eight letters of a count,
// then eight bytes worked back from the hash wanted (none of them zero).
std::vector<std::string> NamesOnTheRunOfZ(size_t count) {
    constexpr uint64_t kLow17 = (uint64_t{1} << 17) - 1;
    const uint64_t aim = std::hash<std::string_view>{}("Z") & kLow17;
    std::vector<std::string> names;
    for (uint64_t i = 0; names.size() < count; ++i) {
        char name[16];
        uint64_t n = i;
        for (int k = 0; k < 8; ++k, n /= 26) name[k] = static_cast<char>('a' + n % 26);
        uint64_t first;
        std::memcpy(&first, name, 8);
        const uint64_t afterFirst = (kSeed ^ (16 * kMul) ^ (ShiftMix(first * kMul) * kMul)) * kMul;
        const uint64_t wanted = (i * 0x9E3779B97F4A7C15ull) << 17 | aim;
        const uint64_t afterSecond = ShiftMix(ShiftMix(wanted) * kMulInverse);
        const uint64_t second = ShiftMix((afterFirst ^ (afterSecond * kMulInverse)) * kMulInverse) * kMulInverse;
        std::memcpy(name + 8, &second, 8);
        if (std::memchr(name + 8, 0, 8) != nullptr) continue;
        std::string text(name, 16);
        // Another standard library hashes otherwise: its names are plain.
        if ((std::hash<std::string_view>{}(text) & kLow17) != aim) return {};
        names.push_back(std::move(text));
    }
    return names;
}

// A parent of 50,000 children, the last named Z, under /Scenery/Importer:
// named alike ("Child"), or each its own (plain, or chosen as above).
enum SiblingNames { NAMES_ALIKE, NAMES_PLAIN, NAMES_CHOSEN };

CQVActor* ManySiblings(bool withZ, benchmark::State& state, const char* first = nullptr) {
    const auto names = static_cast<SiblingNames>(state.range(0));
    state.SetLabel(names == NAMES_ALIKE ? "alike" : names == NAMES_PLAIN ? "plain" : "chosen");
    const std::vector<std::string> chosen =
        names == NAMES_CHOSEN ? NamesOnTheRunOfZ(50000) : std::vector<std::string>{};
    if (names == NAMES_CHOSEN && chosen.empty()) state.SkipWithError("this standard library hashes names otherwise");
    CQVActor* parent = Make("P", Make("Importer", Scenery()));
    if (first != nullptr) Make(first, parent);
    for (int i = 0; i < 50000; ++i) {
        const std::string name = names == NAMES_ALIKE   ? std::string("Child")
                                 : names == NAMES_PLAIN ? "Child" + std::to_string(i)
                                                        : chosen[static_cast<size_t>(i)];
        Make(name.c_str(), parent);
    }
    if (withZ) Make("Z", parent);
    return parent;
}

void SiblingNameArgs(benchmark::internal::Benchmark* bench) {
    bench->ArgName("names")->Arg(NAMES_ALIKE)->Arg(NAMES_PLAIN)->Arg(NAMES_CHOSEN);
}

// The index's slots walked by a stretch, and the work it counted for them.
void ReportProbes(benchmark::State& state, const char* name, uint64_t before) {
    state.counters[std::string(name) + "_probes"] = static_cast<double>(ChildNameIndex::Probes() - before);
}

// One statement whose path goes down to Z and back up 100,000 times.
void BM_PathThroughManySiblings(benchmark::State& state) {
    StartWorld();
    ManySiblings(true, state);
    std::string text = "/Scenery/Importer/P/";
    for (int i = 0; i < 100000; ++i) text += "Z/parent/";
    text += "Z.action_stop();";
    CQVActor* runner = Make("Runner", Scenery());
    for (auto _ : state) {
        // The first makes the index of P's children; the second finds it made.
        Report(state, "first",
               MeasureRun(state, [&] { runner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of(text.c_str())); }));
        const uint64_t probes = ChildNameIndex::Probes();
        Report(state, "again",
               MeasureRun(state, [&] { runner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of(text.c_str())); }));
        ReportProbes(state, "again", probes);
        // The path alone, as the script's operand resolves it.
        const std::string path = text.substr(0, text.find(".action_stop"));
        Report(state, "path", Measure([&] { CQVActorSystem::FindActorByPath(path.c_str(), runner); }));
        CQVScript script;
        script.source = text;
        Report(state, "compile", Measure([&] { script.Compile(runner, nullptr, nullptr); }));
    }
}
BENCHMARK(BM_PathThroughManySiblings)->Apply(SiblingNameArgs)->Iterations(1)->Unit(benchmark::kMillisecond);

// An endless chain sending to a child its parent of 50,000 does not hold.
void BM_EndlessSendToMissingChild(benchmark::State& state) {
    StartWorld();
    ManySiblings(false, state);
    CQVActor* runner = Make("Runner", Scenery());
    AddScript(runner, "Again", "/Scenery/Importer/P/Z.set_selection_max_count(1);this.Again();");
    for (auto _ : state) {
        const uint64_t probes = ChildNameIndex::Probes();
        RunEndless(state, runner);
        ReportProbes(state, "chain", probes);
    }
}
BENCHMARK(BM_EndlessSendToMissingChild)->Apply(SiblingNameArgs)->Iterations(1)->Unit(benchmark::kMillisecond);

// An endless chain that renames the first of 50,000 siblings away and back,
// so that each look-up finds the index to be made anew.
void BM_EndlessRenameAmongManySiblings(benchmark::State& state) {
    StartWorld();
    ManySiblings(false, state, "First");
    CQVActor* runner = Make("Runner", Scenery());
    AddScript(runner, "Again",
              "/Scenery/Importer/P/First.set_name(\"Second\");/Scenery/Importer/P/Second.set_name(\"First\");"
              "this.Again();");
    for (auto _ : state) {
        const uint64_t indexed = ChildNameIndex::ChildrenIndexed();
        const uint64_t probes = ChildNameIndex::Probes();
        RunEndless(state, runner);
        state.counters["children_indexed"] = static_cast<double>(ChildNameIndex::ChildrenIndexed() - indexed);
        ReportProbes(state, "chain", probes);
    }
}
BENCHMARK(BM_EndlessRenameAmongManySiblings)->Apply(SiblingNameArgs)->Iterations(1)->Unit(benchmark::kMillisecond);

// An actor of 1,000,000 scripts bound to another event: one event, and an
// endless chain sending it.
void BM_EventToManyScripts(benchmark::State& state) {
    StartWorld();
    CQVActor* many = Make("Many", Scenery());
    many->m_Scripts.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) AddScript(many, "Other", "this.set_selection_max_count(1);", MSG_ACTION_START);
    CQVActor* runner = Make("Runner", Scenery());
    AddScript(runner, "Again", "/Scenery/Many.start_game();this.Again();");
    for (auto _ : state) {
        Report(state, "event", MeasureRun(state, [&] { many->HandleMessage(MSG_START_GAME, nullptr); }));
        RunEndless(state, runner);
    }
}
BENCHMARK(BM_EventToManyScripts)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 2 MB "Action Start" script whose last statement does not compile: its
// first compile, then an endless chain asking the actor again.
std::string FailingText(size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "this.set_selection_max_count(1);\n";
    return text + "this.set_selection_max_count(1) ;";
}

// The compile of a large script of ordinary statements, for the cost of a
// byte of text.
void BM_CompileLargeScript(benchmark::State& state) {
    StartWorld();
    CQVActor* owner = Make("Owner", Scenery());
    std::string text;
    while (text.size() < (2u << 20)) text += "this.set_selection_max_count(1);parent/Shelf.set_name(\"Door\");\n";
    double seconds = 0.0;
    uint64_t units = 0;
    for (auto _ : state) {
        CQVScript script;
        script.source = text;
        const Measured compile = Measure([&] { script.Compile(owner, nullptr, nullptr); });
        seconds += compile.seconds;
        units += compile.units;
    }
    const double runs = static_cast<double>(state.iterations());
    Report(state, "compile", Measured{static_cast<uint64_t>(static_cast<double>(units) / runs), seconds / runs});
    state.counters["compile_ns_per_byte"] = seconds * 1e9 / runs / static_cast<double>(text.size());
}
BENCHMARK(BM_CompileLargeScript)->Iterations(10)->Unit(benchmark::kMillisecond);

// The compiles of a full world's start: a quarter of a million scripts of
// a few statements each.
void BM_CompileManySmallScripts(benchmark::State& state) {
    StartWorld();
    CQVActor* owner = Make("Owner", Scenery());
    const std::string text =
        "this.set_name(\"Started\");this.set_selection_max_count(1);parent.set_selection_max_count(2);";
    std::vector<CQVScript> scripts(250000);
    for (CQVScript& script : scripts) script.source = text;
    for (auto _ : state) {
        const Measured compile = Measure([&] {
            for (CQVScript& script : scripts) script.Compile(owner, nullptr, nullptr);
        });
        Report(state, "compiles", compile);
        const double bytes = static_cast<double>(text.size() * scripts.size());
        state.counters["compile_ns_per_byte"] = compile.seconds * 1e9 / bytes;
        // The same compiles again into one record, its memory reused.
        CQVScript& again = scripts.front();
        const Measured reused = Measure([&] {
            for (size_t i = 0; i < scripts.size(); ++i) again.Compile(owner, nullptr, nullptr);
        });
        state.counters["reused_ns_per_byte"] = reused.seconds * 1e9 / bytes;
    }
}
BENCHMARK(BM_CompileManySmallScripts)->Iterations(1)->Unit(benchmark::kMillisecond);

// One small script compiled again and again into one record: the compile's
// own cost, its memory reused.
void BM_CompileSmallScriptAgain(benchmark::State& state) {
    StartWorld();
    CQVActor* owner = Make("Owner", Scenery());
    CQVScript script;
    script.source = "this.set_name(\"Started\");this.set_selection_max_count(1);parent.set_selection_max_count(2);";
    for (auto _ : state) script.Compile(owner, nullptr, nullptr);
    state.counters["ns_per_byte"] = benchmark::Counter(static_cast<double>(script.source.size()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompileSmallScriptAgain);

void BM_AskOfFailingCompile(benchmark::State& state) {
    StartWorld();
    CQVActor* big = Make("Big", Scenery());
    CQVScript& script = AddScript(big, "Start", FailingText(2 << 20), MSG_ACTION_START);
    CQVActor* runner = Make("Runner", Scenery());
    AddScript(runner, "Again", "/Scenery/Big.action_start_pre();this.Again();");
    for (auto _ : state) {
        const Measured first = MeasureRun(state, [&] { big->HandleMessage(MSG_ACTION_START_PRE, nullptr); });
        Report(state, "compile", first);
        state.counters["compile_ns_per_byte"] = first.seconds * 1e9 / static_cast<double>(script.source.size());
        Report(state, "ask_again", MeasureRun(state, [&] { big->HandleMessage(MSG_ACTION_START_PRE, nullptr); }));
        RunEndless(state, runner);
    }
}
BENCHMARK(BM_AskOfFailingCompile)->Iterations(1)->Unit(benchmark::kMillisecond);

// A chain of actors as deep as the world allows, each stopped: one start of
// the top passes "Set Operational" down it; then an endless chain of such
// starts.
void BM_SetOperationalDownADeepChain(benchmark::State& state) {
    StartWorld();
    CQVActor* top = Make("Deep", Scenery());
    CQVActor* last = top;
    while (CQVActorSystem::LevelOf(last) < g_ActorLoadLimits.depth) last = Make("Level", last);
    state.counters["depth"] = CQVActorSystem::LevelOf(last);
    CQVActor* runner = Make("Runner", Scenery());
    AddScript(runner, "Again", "/Scenery/Deep.set_operational(1);this.Again();");
    uint32_t off = 0;
    uint32_t on = 1;
    for (auto _ : state) {
        top->HandleMessage(MSG_SET_OPERATIONAL, Args_Of(&off));
        Report(state, "start", Measure([&] { top->HandleMessage(MSG_SET_OPERATIONAL, Args_Of(&on)); }));
        RunEndless(state, runner);
    }
}
BENCHMARK(BM_SetOperationalDownADeepChain)->Iterations(1)->Unit(benchmark::kMillisecond);

// Cameras whose first target is the same actor.
std::vector<CQVActor*> CamerasOn(CQVActor* target, int count) {
    CQVActor* rig = Make("Rig", Scenery());
    std::vector<CQVActor*> cameras;
    cameras.reserve(count);
    for (int i = 0; i < count; ++i) {
        CQVActor* camera = Make("Camera", rig, CLASS_CAMERA);
        camera->HandleMessage(MSG_SET_CAMERATARGET1_4C6, MessageArgs(target, sizeof(CQVActor)));
        cameras.push_back(camera);
    }
    return cameras;
}

// 240,000 Cameras whose target is deleted: the frame that deletes it.
void BM_DeleteTargetOfManyCameras(benchmark::State& state) {
    StartWorld();
    CQVActor* target = Make("Target", Scenery());
    CamerasOn(target, 240000);
    state.counters["back_links"] = static_cast<double>(target->m_BackLinks.size());
    for (auto _ : state) {
        target->HandleMessage(MSG_DELETE, nullptr);
        Report(state, "frame", Measure([&] { g_ActorSystem->RunPendingDeletes(); }));
    }
}
BENCHMARK(BM_DeleteTargetOfManyCameras)->Iterations(1)->Unit(benchmark::kMillisecond);

// A world of 240,000 actors searched a hundred times for a name none holds
// (as an AI Player hurt or sent to find an actor by its name searches it).
void BM_FindByNameInAFullWorld(benchmark::State& state) {
    StartWorld();
    CQVActor* yard = Make("Yard", Scenery());
    for (int i = 0; i < 240000; ++i) Make("Crowd", yard);
    for (auto _ : state) {
        Report(state, "search", Measure([&] {
                   for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(CQVActorSystem::FindActorByName("Nobody", ACTOR_ID_ANY));
               }));
    }
}
BENCHMARK(BM_FindByNameInAFullWorld)->Iterations(1)->Unit(benchmark::kMillisecond);

template <typename T>
void Send(CQVActor* actor, uint32_t id, T value) {
    actor->HandleMessage(id, Args_Of(&value));
}

// A Light Sensor lit by 8 lights in a room of 2,000 balls moving well away
// from every ray it casts (each ray still goes through each of them): one
// ray, one ask, and an endless chain of asks.
void BM_LightSensorAmongMovers(benchmark::State& state) {
    StartWorld();
    if (CQVEngine::GetInstance() == nullptr) CQVEngine::Create();
    auto* room = static_cast<CQVDrawGroupBase*>(
        g_ActorSystem->CreateActor(CLASS_DRAW_GROUP, "Room", nullptr, Scenery(), ACTOR_ID_ANY, 0, 0));
    room->m_BoxMin = Vector3(-1000.0f, -1000.0f, -1000.0f);
    room->m_BoxMax = Vector3(1000.0f, 1000.0f, 1000.0f);
    for (int i = 0; i < 8; ++i) {
        CQVActor* light = Make("Lamp", Scenery(), CLASS_LIGHT);
        Send(light, MSG_SET_POSITION, Vector3(100.0f, 10.0f * static_cast<float>(i), 0.0f));
        Send(light, MSG_SET_RADIUS, 500.0f);
        light->HandleMessage(MSG_PRECALCULATE, nullptr);
    }
    for (int i = 0; i < 2000; ++i) {
        CQVActor* ball = Make("Ball", Scenery());
        ball->m_Flags = (ball->m_Flags & ~ACTOR_STATIC) | ACTOR_COLLISION_ENABLED;
        const Vector3 at(-500.0f + static_cast<float>(i % 40), 400.0f, -500.0f + static_cast<float>(i / 40));
        Send(ball, MSG_SET_POSITION, at);
        ColObj sphere;
        sphere.type = COLOBJ_SPHERE;
        sphere.boxMax = Vector3(1.0f, 0.0f, 0.0f);
        sphere.flags = COLOBJ_ACTIVE | COLOBJ_SOLID;
        sphere.owner = ball;
        ball->m_ColObjs.push_back(sphere);
        ball->m_DrawGroupId = room->m_DrawGroupId;
        g_ActorSystem->AddToDrawGroup(ball, 0);
        g_ActorSystem->UpdateColObjVolumes(ball);
    }
    CQVActor* sensor = Make("Sensor", Scenery(), CLASS_LIGHT_SENSOR);
    CQVActor* runner = Make("Runner", Scenery());
    AddScript(runner, "Again", "/Scenery/Sensor.get_color((0, 0, 0, 0));this.Again();");
    for (auto _ : state) {
        const uint64_t visited = g_RayObjectsVisited;
        Report(state, "rays", Measure([&] {
                   for (int i = 0; i < 1000; ++i) {
                       benchmark::DoNotOptimize(g_ActorSystem->RayCast(RayFilter{1, 1, 0}, Vector3(0.0f, 0.0f, 0.0f),
                                                                       Vector3(100.0f, 0.0f, 0.0f), nullptr, nullptr));
                   }
               }));
        state.counters["ray_objects"] = static_cast<double>(g_RayObjectsVisited - visited) / 1000.0;
        float color[4] = {};
        Report(state, "ask", Measure([&] { sensor->HandleMessage(MSG_GET_COLOR, Args_Of(color)); }));
        state.counters["ask_red"] = color[0];
        RunEndless(state, runner);
    }
}
BENCHMARK(BM_LightSensorAmongMovers)->Iterations(1)->Unit(benchmark::kMillisecond);

// 100,000 Cameras on one target, re-targeted one by one, first bound first.
void BM_RetargetManyLinks(benchmark::State& state) {
    StartWorld();
    CQVActor* first = Make("First", Scenery());
    CQVActor* second = Make("Second", Scenery());
    const std::vector<CQVActor*> cameras = CamerasOn(first, 100000);
    for (auto _ : state) {
        Report(state, "retarget", Measure([&] {
                   for (CQVActor* camera : cameras) {
                       camera->HandleMessage(MSG_SET_CAMERATARGET1_4C6, MessageArgs(second, sizeof(CQVActor)));
                   }
               }));
    }
}
BENCHMARK(BM_RetargetManyLinks)->Iterations(1)->Unit(benchmark::kMillisecond);

// Siblings that stay, each followed by one queued for deletion (50,000 of
// each, and as many as fill the world): the frame that deletes them.
void BM_DeleteQueuedAmongSiblings(benchmark::State& state) {
    StartWorld();
    const int64_t each = state.range(0);
    CQVActor* parent = Make("Yard", Scenery());
    for (int64_t i = 0; i < each; ++i) {
        Make("Stay", parent);
        Make("Go", parent)->HandleMessage(MSG_DELETE, nullptr);
    }
    for (auto _ : state) {
        const uint64_t steps = g_ChildListSteps;
        Report(state, "frame", Measure([&] { g_ActorSystem->RunPendingDeletes(); }));
        state.counters["list_steps"] = static_cast<double>(g_ChildListSteps - steps);
    }
    if (parent->m_Children.size() != static_cast<size_t>(each)) state.SkipWithError("the siblings that stay were not kept");
}
BENCHMARK(BM_DeleteQueuedAmongSiblings)->Arg(50000)->Arg(124000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A Spawn Point chain of Count 20,000 whose every spawn deletes its copy and
// asks for the next: the chain, then the frame that deletes the copies. The
// template holds scripts and children, as a level's templates do.
void BM_SpawnChainCopyAndDelete(benchmark::State& state) {
    StartWorld();
    constexpr uint32_t kCount = 20000;
    CQVActor* crate = Make("Crate", Scenery());
    for (int i = 0; i < 4; ++i) Make("Part", crate);
    for (int i = 0; i < 4; ++i) {
        AddScript(crate, "Step", "this.set_selection_max_count(1);this.set_kill_delay(1.0);", MSG_ACTION_START);
    }
    auto* point = static_cast<CQVSpawnPoint*>(Make("Spawner", Scenery(), CLASS_SPAWN_POINT));
    SpawnEntry& entry = point->m_Entries.emplace_back();
    entry.name = "/Scenery/Crate";
    point->m_MaxCount = kCount;
    entry.maxCount = kCount;
    AddScript(point, "Again", "local.delete();this.spawn();", MSG_ON_SPAWN_ACTOR);
    for (auto _ : state) {
        Script_BeginFrame();
        const Measured chain = Measure([&] { point->HandleMessage(MSG_SPAWN, nullptr); });
        Report(state, "chain", chain);
        state.counters["spawned"] = point->m_SpawnCounter;
        Report(state, "deletions", Measure([&] { g_ActorSystem->RunPendingDeletes(); }));
    }
}
BENCHMARK(BM_SpawnChainCopyAndDelete)->Iterations(1)->Unit(benchmark::kMillisecond);

// Copies of an actor holding 200 children and 200 scripts of 1 KB each,
// of one holding a 2 MB script, and of one holding 100,000 short scripts.
void BM_CopyActorWithScriptsAndChildren(benchmark::State& state) {
    StartWorld();
    CQVActor* yard = Make("Yard", Scenery());
    const auto make = [](const char* name, int children, int scripts, size_t bytes) {
        CQVActor* source = Make(name, Scenery());
        std::string text;
        while (text.size() < bytes) text += "this.set_selection_max_count(1);";
        for (int i = 0; i < children; ++i) Make("Child", source);
        source->m_Scripts.reserve(static_cast<size_t>(scripts));
        for (int i = 0; i < scripts; ++i) AddScript(source, "Step", text, MSG_ACTION_START);
        return source;
    };
    CQVActor* mixed = make("Mixed", 200, 200, 1024);
    CQVActor* large = make("Large", 0, 1, 2u << 20);
    CQVActor* many = make("Many", 0, 100000, 16);
    for (auto _ : state) {
        Report(state, "mixed", Measure([&] { g_ActorSystem->CloneActor(mixed, yard, 1); }));
        Report(state, "large", Measure([&] { g_ActorSystem->CloneActor(large, yard, 1); }));
        Report(state, "many", Measure([&] { g_ActorSystem->CloneActor(many, yard, 1); }));
    }
}
BENCHMARK(BM_CopyActorWithScriptsAndChildren)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksOnDeepStack(argc, argv); }
