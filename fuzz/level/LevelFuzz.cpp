// A level and its scripts built from any bytes (LevelInput.h), saved as a
// level file, loaded as the game loads its start scene, told "Start Game"
// and played for a few frames of the game's own frame step on a fixed
// clock, in a game folder of its own with a library of every kind of
// resource, on a small windowed device of the headless driver: the actor
// system, the scripts, the timed messages, collisions, the draw pass and
// the resources they load, with the game's own bounds. Whatever a level
// does, the run ends by its own work, within the time and the memory the
// fuzzer is given; past them the count missed something. Each input begins
// from a fresh world and the same random numbers, so a run is the same
// however often it is repeated.
//
// The time is the game thread's CPU time, which a busy machine does not
// stretch as it stretches the fuzzer's -timeout (left as the guard against
// a hang): an input whose game thread takes more than
// QV_LEVEL_FUZZ_CPU_SECONDS (40 unless set) stops as a crash, and so does
// one whose game thread took more than its counted work can take
// (QV_LEVEL_FUZZ_NS_PER_UNIT nanoseconds a unit, 4,000 unless set, past a
// fixed allowance for the worlds' making and ending): work the count does
// not see, however far below the bounds it stayed. 0 turns either off; the
// corpus driver of the tests, whose runs may not depend on the machine's
// speed, makes neither.
//
// QV_LEVEL_FUZZ_PRINT=1 writes each level's actors, scripts and records on
// standard error, with the work, the CPU time and the script stops of each
// step of its run, for a reproducer to be read.

#include "apps/game/ActorClasses.h"
#include "apps/game/ActorSystemServices.h"
#include "apps/game/FrameLoop.h"
#include "fuzz/files/FuzzCheck.h"
#include "fuzz/files/FuzzDevice.h"
#include "fuzz/level/LevelFolder.h"
#include "fuzz/level/LevelInput.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ActorSystemHandler.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Random.h"
#include "kernel/base/Work.h"
#include "kernel/fileactors/StartContent.h"
#include "kernel/script/Script.h"
#include "services/engine/Engine.h"
#include "services/library/Library.h"
#include "platform/Time.h"
#include "tests/support/ResetGlobals.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path g_Folder;
bool g_Print = false;

constexpr const char* kLevelFile = "Level.qva";
constexpr const char* kGlobalsFile = "Globals.qva";
constexpr uint32_t kFirstLevelId = 3000, kLevelIdEnd = 7000;
// The frames a level plays after its start: long enough for timed records
// and per-frame steps to come round several times, few enough that every
// world a level may start (one a frame) meets its whole bounds in time.
constexpr int kFrames = 4;
constexpr double kFrameStep = 0.05;
double FixedStep() { return kFrameStep; }

// The checks of CPU time: what a unit of counted work may take at most in
// this instrumented build, many times what any kind of counted work takes,
// and what making and ending the worlds of one input takes beside it; and
// what one input may take in all, past the dearest level the bounds let
// through (a chain that does not end in each of the five worlds its frames
// may start, some twenty seconds here).
uint64_t g_NsPerUnit = 0;
uint64_t g_MostCpuMs = 0;
#ifndef QV_LEVEL_FUZZ_TEST_BOUNDS
constexpr uint64_t kDefaultNsPerUnit = 4000;
constexpr uint64_t kDefaultCpuSeconds = 40;
#endif
constexpr uint64_t kAllowanceMs = 3000;

// The game thread's CPU clock, read by the watch while an input runs: the
// CPU time at its start, or -1 between inputs.
clockid_t g_GameClock;
std::atomic<int64_t> g_InputCpuStart{-1};

int64_t GameCpuMs() {
    timespec now{};
    clock_gettime(g_GameClock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

#ifndef QV_LEVEL_FUZZ_TEST_BOUNDS
[[noreturn]] void WatchGameThread() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int64_t start = g_InputCpuStart.load();
        if (start < 0 || GameCpuMs() - start <= static_cast<int64_t>(g_MostCpuMs)) continue;
        std::fprintf(stderr, "level fuzz: the game thread took more than %llu s of CPU over one input\n",
                     static_cast<unsigned long long>(g_MostCpuMs / 1000));
        std::abort();
    }
}
#endif

// The stops the scripts met in this input, and each step's figures.
std::vector<ScriptStop> g_Stops;
void NoteStop(const ScriptStop& stop) { g_Stops.push_back(stop); }

struct Step {
    const char* what;
    uint64_t work0 = g_WorkDone;
    uint64_t cpu0 = Platform_ThreadCpuMilliseconds();
    size_t stops0 = g_Stops.size();
    ~Step() {
        if (!g_Print) return;
        std::fprintf(stderr, "level fuzz: %s: %llu units, %llu ms of CPU", what,
                     static_cast<unsigned long long>(g_WorkDone - work0),
                     static_cast<unsigned long long>(Platform_ThreadCpuMilliseconds() - cpu0));
        for (size_t i = stops0; i < g_Stops.size(); ++i) {
            const ScriptStop& stop = g_Stops[i];
            std::fprintf(stderr, "; stopped (%s) after %llu units, %llu statements, %llu ms",
                         stop.kind == SCRIPT_STOP_PASS ? "work" : stop.kind == SCRIPT_STOP_TIME ? "CPU time" : "waiting",
                         static_cast<unsigned long long>(stop.work), static_cast<unsigned long long>(stop.statements),
                         static_cast<unsigned long long>(stop.milliseconds));
        }
        std::fputc('\n', stderr);
    }
};

// The game names these once a world on standard error; here they would
// only bury the fuzzer's own lines.
void QuietWorldFull(uint32_t) {}
void QuietTimersFull(uint32_t, bool) {}
void QuietTooDeep(uint32_t) {}
void QuietRefusal(const char*, const char*) {}

// A world as the game starts one: every class, the interpreter, the
// library of the folder read without its items loaded, the services, the
// frame clock and the random numbers.
bool StartWorld() {
    ActorClasses_Install();
    Script_Init();
    g_ScriptReportStopped = &NoteStop;
    if (RegisterActorClasses() != 1) return false;
    g_ActorSystem->m_BaseDirectory = g_Folder.string();
    CQVEngine* engine = CQVEngine::GetInstance();
    engine->SetBaseFolder(g_Folder.string());
    CQVLibrary::Get().SetRefusalReport(&QuietRefusal);
    if (!engine->SerializeLibrary(SERIALIZE_READ)) return false;
    ActorSystemServices_Install();
    g_ActorSystemServices.reportWorldFull = &QuietWorldFull;
    g_ActorSystemServices.reportTimersFull = &QuietTimersFull;
    g_ActorSystemServices.reportTooDeep = &QuietTooDeep;
    FrameClock_SetSource(&FixedStep);
    Random_Seed(1);
#ifdef QV_LEVEL_FUZZ_TEST_BOUNDS
    // Under CTest the corpus driver has no timeout of its own and runs in
    // the slowest build: a chain that does not end meets the same stop at
    // bounds set for the test.
    g_ScriptLimits.passWork = uint64_t{1} << 18;
    g_ScriptLimits.frameWork = uint64_t{1} << 19;
    g_ScriptLimits.passFloor = uint64_t{1} << 12;
    g_ScriptLimits.carried = size_t{1} << 12;
#endif
    return true;
}

// How many copies of an actor and of a record a level holds: the input's,
// or under CTest at most 300 and 100, as its bounds are the test's.
#ifdef QV_LEVEL_FUZZ_TEST_BOUNDS
constexpr uint32_t kMostCopies = 300, kMostRecordCopies = 100;
#else
constexpr uint32_t kMostCopies = kLevelMostActors, kMostRecordCopies = kLevelMostRecords;
#endif

// The actor made under the id, unless something it ran deleted it again.
CQVActor* Standing(CQVActor* actor, uint32_t id) {
    return actor != nullptr && CQVActorSystem::GetTableSlot(id) == actor ? actor : nullptr;
}

// The plan's actors under "Scenery", as an editor makes them: each copy
// made, its sheet's rows set, its scripts given; the records on the first.
// Saved as the level file.
bool BuildLevel(const LevelPlan& plan) {
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    if (scenery == nullptr) return false;
    uint32_t nextId = kFirstLevelId;
    std::vector<uint32_t> lastIds(plan.actors.size(), 0);
    for (size_t i = 0; i < plan.actors.size(); ++i) {
        const PlannedActor& planned = plan.actors[i];
        // Under the last copy of the actor it names; "Scenery" when that
        // made none or is gone again.
        const uint32_t parentId = planned.parent >= 0 ? lastIds[planned.parent] : 0;
        CQVActor* parent = parentId != 0 ? Standing(CQVActorSystem::GetTableSlot(parentId), parentId) : nullptr;
        if (parent == nullptr) parent = scenery;
        CQVActor* first = nullptr;
        uint32_t firstId = 0;
        for (uint32_t copy = 0; copy < std::min(planned.copies, kMostCopies) && nextId < kLevelIdEnd; ++copy) {
            const uint32_t id = nextId++;
            CQVActor* actor =
                g_ActorSystem->CreateActor(planned.classType, planned.name.c_str(), nullptr, parent, id, 1, 0);
            for (const std::string& setting : planned.settings) {
                if (Standing(actor, id) == nullptr) break;
                actor->HandleMessage(MSG_EXECUTE_TEXT, Args_Of(setting.c_str()));
            }
            actor = Standing(actor, id);
            if (actor == nullptr) break;
            for (const PlannedScript& script : planned.scripts) {
                CQVScript record;
                record.name = script.name;
                record.boundMessage = script.event;
                record.source = script.source;
                record.owner = actor;
                actor->m_Scripts.push_back(std::move(record));
            }
            if (first == nullptr) {
                first = actor;
                firstId = id;
            }
            lastIds[i] = id;
            if (planned.chain) parent = actor;
        }
        for (const PlannedRecord& record : planned.records) {
            std::vector<uint8_t> block = record.block;
            if (!MessageArgs_AcceptsData(record.message, block.data(), block.size(), ArgSource::Raw)) continue;
            const MessageArgs args = block.empty() ? MessageArgs(nullptr) : MessageArgs(block.data(), block.size());
            const uint32_t count = std::min(record.count, kMostRecordCopies);
            for (uint32_t n = 0; n < count && Standing(first, firstId) != nullptr; ++n) {
                first->ScheduleMessage(record.message, args, TIMED_SAVED_FLAG | uint32_t{record.mode} << 8,
                                       record.delay, record.duration, record.period);
            }
        }
    }
    g_ActorSystem->RunPendingDeletes();
    const std::string file = (g_Folder / "Data" / kLevelFile).string();
    return g_ActorSystem->SaveActors(file.c_str(), kFirstLevelId, kLevelIdEnd, 0) == 1;
}

// The start of the game on the level, and its frames.
void PlayLevel() {
    bool menuFound = false;
    std::string failed;
    {
        Step step{"load and start"};
        if (!FileActors_LoadStartContent(kGlobalsFile, kLevelFile, &menuFound, &failed)) return;
        CQVActorSystem::SendMessage(0, MSG_START_GAME, nullptr);
    }
    for (int frame = 0; frame < kFrames; ++frame) {
        {
            Step step{"frame"};
            FrameStep(g_ActorSystem);
        }
        // Each statement's run gives back the interpreter's state it took.
        Check(g_ScriptThis == nullptr && g_ScriptLocal == nullptr && g_ScriptArgs.length == 0);
    }
}

void RemoveFolder() {
    std::error_code ignored;
    if (!g_Folder.empty()) fs::remove_all(g_Folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* print = std::getenv("QV_LEVEL_FUZZ_PRINT");
    g_Print = print != nullptr && *print != 0 && *print != '0';
#ifndef QV_LEVEL_FUZZ_TEST_BOUNDS
    const char* ns = std::getenv("QV_LEVEL_FUZZ_NS_PER_UNIT");
    g_NsPerUnit = ns != nullptr ? std::strtoull(ns, nullptr, 10) : kDefaultNsPerUnit;
    const char* seconds = std::getenv("QV_LEVEL_FUZZ_CPU_SECONDS");
    g_MostCpuMs = (seconds != nullptr ? std::strtoull(seconds, nullptr, 10) : kDefaultCpuSeconds) * 1000;
    if (g_MostCpuMs != 0) {
        Check(pthread_getcpuclockid(pthread_self(), &g_GameClock) == 0);
        std::thread(&WatchGameThread).detach();
    }
#endif
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary != nullptr && *temporary != 0 ? temporary : "/tmp") +
                          "/qv_level_fuzz_XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr);
    g_Folder = pattern;
    std::atexit(&RemoveFolder);
    std::string error;
    if (!LevelFolder_Write(g_Folder, &error)) {
        std::fprintf(stderr, "level fuzz: the game folder cannot be written: %s\n", error.c_str());
        std::abort();
    }
    Fuzz_StartDevice();
    Check(StartWorld());
    LevelInput_ReadVocabulary();
    if (g_Print) {
        const LevelVocabulary& v = LevelInput_Vocabulary();
        std::fprintf(stderr,
                     "level fuzz: %zu classes, %zu events, %zu script commands (%zu of the shapes), %zu that records "
                     "carry packed\n",
                     v.classes.size(), v.events.size(), v.commands.size(), v.shapeCommands.size(),
                     v.packedCommands.size());
    }
    ResetGlobals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const LevelPlan plan = LevelInput_Decode(data, size);
    if (g_Print) std::fprintf(stderr, "%s", LevelInput_Describe(plan).c_str());
    g_Stops.clear();
    const uint64_t work0 = g_WorkDone;
    const uint64_t cpu0 = Platform_ThreadCpuMilliseconds();
    if (g_MostCpuMs != 0) g_InputCpuStart.store(GameCpuMs());
    ResetGlobals();
    Check(StartWorld());
    bool built = false;
    {
        Step step{"build and save"};
        built = BuildLevel(plan);
    }
    ResetGlobals();
    if (built) {
        Check(StartWorld());
        PlayLevel();
        ResetGlobals();
    }
    LevelFolder_Clean(g_Folder);
    g_InputCpuStart.store(-1);
    const uint64_t work = g_WorkDone - work0;
    const uint64_t cpu = Platform_ThreadCpuMilliseconds() - cpu0;
    if (g_NsPerUnit != 0 && cpu > kAllowanceMs + work * g_NsPerUnit / 1000000) {
        std::fprintf(stderr, "level fuzz: %llu ms of CPU for %llu units of work counted: work the count missed\n",
                     static_cast<unsigned long long>(cpu), static_cast<unsigned long long>(work));
        std::abort();
    }
    return 0;
}
