// Spawn Points asked again from their own spawn's scripts: a chain of
// copies as long as the Count allows runs whole, nested on the game's stack,
// at the cost of its copies. Reports the time per chain of 10,000 copies,
// their removal left out, the stack one nested spawn takes and the deepest
// nest.

#include "actors/gameplay/SpawnPoint.h"
#include "apps/game/ActorClasses.h"
#include "kernel/actors/ActorScript.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/base/Work.h"
#include "kernel/script/Script.h"
#include "bench/support/DeepStackMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr uint32_t kCopies = 10000;

CQVActor* Make(uint32_t type, const char* name, CQVActor* parent) {
    return g_ActorSystem->CreateActor(type, name, nullptr, parent, ACTOR_ID_ANY, 1, 0);
}

void BM_SpawnChainOf10000(benchmark::State& state) {
    ActorClasses_Install();
    RegisterActorClasses();
    Script_Init();
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    CQVActor* crate = Make(CLASS_BASE, "Crate", scenery);
    auto* point = static_cast<CQVSpawnPoint*>(Make(CLASS_SPAWN_POINT, "Spawner", scenery));
    SpawnEntry& entry = point->m_Entries.emplace_back();
    entry.name = "/Scenery/Crate";
    point->m_MaxCount = kCopies;
    entry.maxCount = kCopies;
    CQVScript ask;
    ask.name = "Again";
    ask.boundMessage = MSG_ON_SPAWN_ACTOR;
    ask.owner = point;
    ask.source = "this.spawn();";
    point->m_Scripts.push_back(ask);
    Script_Reset();
    const size_t top = Platform_StackLeft();
    uint64_t work = 0;
    for (auto _ : state) {
        Script_BeginFrame();
        point->m_SpawnCounter = 0;
        entry.spawnedCount = 0;
        const uint64_t before = g_WorkDone;
        point->HandleMessage(MSG_SPAWN, nullptr);
        work = g_WorkDone - before;
        state.PauseTiming();
        const bool whole = point->m_SpawnCounter == kCopies;
        const std::vector<CQVActor*> copies = point->m_Children;
        for (CQVActor* copy : copies) g_ActorSystem->DeleteActor(copy);
        g_ActorSystem->RunPendingDeletes();
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError("the chain was cut short");
            break;
        }
    }
    const ScriptNesting nesting = Script_Nesting();
    // The chain's work, for its share of a pass's bound.
    state.counters["work"] = static_cast<double>(work);
    state.counters["deepest"] = nesting.deepest;
    state.counters["carried"] = static_cast<double>(nesting.carried);
    if (nesting.deepest > 1)
        state.counters["stack_per_run"] = static_cast<double>(top - nesting.leastStackLeft) / (nesting.deepest - 1);
    (void)crate;
    delete g_ActorSystem;
}
BENCHMARK(BM_SpawnChainOf10000)->Unit(benchmark::kMillisecond);

// A point whose list holds 100,000 entries (all of one template), asked for
// a thousand spawns: each draw goes through the whole list. Reports the
// nanoseconds a unit of the spawns' counted work.
void BM_SpawnFromALongList(benchmark::State& state) {
    ActorClasses_Install();
    RegisterActorClasses();
    Script_Init();
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    Make(CLASS_BASE, "Crate", scenery);
    auto* point = static_cast<CQVSpawnPoint*>(Make(CLASS_SPAWN_POINT, "Spawner", scenery));
    SpawnEntry entry;
    entry.name = "/Scenery/Crate";
    entry.maxCount = 1u << 30;
    entry.weight = 1;
    point->m_Entries.assign(100000, entry);
    point->m_MaxCount = 1u << 30;
    uint64_t work = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const uint64_t before = g_WorkDone;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i) point->HandleMessage(MSG_SPAWN, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        work += g_WorkDone - before;
        state.PauseTiming();
        const std::vector<CQVActor*> copies = point->m_Children;
        for (CQVActor* copy : copies) g_ActorSystem->DeleteActor(copy);
        g_ActorSystem->RunPendingDeletes();
        state.ResumeTiming();
    }
    state.counters["units"] = benchmark::Counter(static_cast<double>(work), benchmark::Counter::kAvgIterations);
    state.counters["ns_per_unit"] = work ? seconds * 1e9 / static_cast<double>(work) : 0.0;
    delete g_ActorSystem;
}
BENCHMARK(BM_SpawnFromALongList)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksOnDeepStack(argc, argv); }
