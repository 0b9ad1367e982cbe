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

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksOnDeepStack(argc, argv); }
