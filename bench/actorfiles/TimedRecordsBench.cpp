// A level of fifteen actors whose timed-message records a load reads, as a
// mission's start reads them: the check of the level change (which steps
// over them) and then the load (which makes them), for 16,250, 32,500 and
// 65,000 records an actor (975,000 in all, a file of 18.5 MB). The time and
// the work counted for each record should not grow with their number.

#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Work.h"
#include "tools/fixtures/KernelActorClasses.h"
#include "tools/fixtures/TimedRecordLevel.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr uint32_t kActors = 15;
constexpr uint32_t kFirstId = 3000;

// Each actor's record as the engine writes it, with this many one-shot
// "Action Start" records.
std::string LevelOf(uint32_t records) {
    const std::string scratch = (std::filesystem::temp_directory_path() / "qv_bench_timed_one.qva").string();
    std::string level;
    for (uint32_t word : {ACTOR_FILE_VERSION, kActors, kFirstId, kActors}) TimedRecordLevel_Append(&level, word);
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    for (uint32_t i = 0; i < kActors; ++i) {
        CQVActor* actor = g_ActorSystem->CreateActor(0, "Timed", nullptr, scenery, kFirstId + i, 1, 0);
        level += TimedRecordLevel_Actor(actor, scratch, records);
        g_ActorSystem->DeleteActor(actor);
    }
    g_ActorSystem->RunPendingDeletes();
    std::filesystem::remove(scratch);
    return level;
}

void BM_LevelOfTimedRecords(benchmark::State& state) {
    const uint32_t records = static_cast<uint32_t>(state.range(0));
    if (!g_ActorSystem) KernelActorClasses_Start();
    const std::string file = (std::filesystem::temp_directory_path() / "qv_bench_timed_level.qva").string();
    std::ofstream(file, std::ios::binary) << LevelOf(records);
    uint64_t checkUnits = 0, loadUnits = 0;
    for (auto _ : state) {
        const uint64_t start = g_WorkDone;
        if (g_ActorSystem->CheckActorFile(file.c_str()) != 1) return state.SkipWithError("the check failed");
        const uint64_t checked = g_WorkDone;
        if (g_ActorSystem->LoadActors(file.c_str(), 0) != 1) return state.SkipWithError(g_ActorSystem->GetError());
        checkUnits += checked - start;
        loadUnits += g_WorkDone - checked;
        state.PauseTiming();
        for (uint32_t id = kFirstId; id < kFirstId + kActors; ++id) g_ActorSystem->DeleteActor(CQVActorSystem::GetActorById(id));
        g_ActorSystem->RunPendingDeletes();
        state.ResumeTiming();
    }
    const double read = static_cast<double>(state.iterations()) * records * kActors;
    state.SetItemsProcessed(static_cast<int64_t>(read));
    state.counters["check_units_per_record"] = static_cast<double>(checkUnits) / read;
    state.counters["load_units_per_record"] = static_cast<double>(loadUnits) / read;
    std::filesystem::remove(file);
}
BENCHMARK(BM_LevelOfTimedRecords)->Arg(16250)->Arg(32500)->Arg(65000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
