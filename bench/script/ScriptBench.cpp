// Scripts compile on their first run, often many at a level's start, and run
// on every event they are bound to: compiling stays cheap, and running a
// compiled script stays close to sending its messages from code.

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/script/Script.h"
#include "bench/support/DeepStackMain.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTargets = 10;

// The marks the targets were sent: the statements that reached them.
uint64_t g_Marks = 0;

class Target : public CQVActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_SET_SELECTION_MAX_COUNT) ++g_Marks;
        return CQVActor::HandleMessage(id, args);
    }
};

// The marks per iteration, and an error where fewer came than asked for:
// a run that waited for a frame or was dropped did no work.
void ReportMarks(benchmark::State& state, uint64_t marks, uint64_t each) {
    const double perIteration = static_cast<double>(marks) / static_cast<double>(state.iterations());
    state.counters["statements"] = perIteration;
    if (marks != each * static_cast<uint64_t>(state.iterations())) state.SkipWithError("not every statement ran");
}

struct World {
    World() {
        RegisterBaseClass();
        Script_Init();
        for (int i = 0; i < kTargets; ++i) {
            targets.push_back(std::make_unique<Target>());
            const std::string name = "GA" + std::to_string(i + 1);
            targets.back()->HandleMessage(MSG_SET_NAME, Args_Of(name.c_str()));
        }
    }
    CQVActor owner;
    std::vector<std::unique_ptr<Target>> targets;
};

World& GetWorld() {
    static World world;
    return world;
}

// 1,000 one-statement scripts of the common shapes, compiled once each.
void BM_Compile1000Statements(benchmark::State& state) {
    World& world = GetWorld();
    const char* shapes[] = {
        "this.set_name(\"Door\");",
        "this.timercommand(2.5, start_game());",
        "[ga]GA12/Gate.set_position((1.0, -2.5, .5));",
        "Door/Knob.set_enabled(1);",
        "this.if_command(local, get_enabled, set_selection_max_count(3));",
    };
    std::vector<CQVScript> scripts(1000);
    for (size_t i = 0; i < scripts.size(); ++i) scripts[i].source = shapes[i % std::size(shapes)];
    for (auto _ : state) {
        for (CQVScript& script : scripts) benchmark::DoNotOptimize(script.Compile(&world.owner, nullptr, nullptr));
    }
}
BENCHMARK(BM_Compile1000Statements)->Unit(benchmark::kMillisecond);

// Ten statements, each to another actor held in a global slot, in a frame
// of their own as the game's events run them: the frame's bound of work
// never holds them back.
void BM_RunScript10Messages(benchmark::State& state) {
    World& world = GetWorld();
    CQVScript script;
    script.owner = &world.owner;
    for (int i = 1; i <= kTargets; ++i)
        script.source += "[ga]GA" + std::to_string(i) + ".set_selection_max_count(" + std::to_string(i) + ");\n";
    if (!script.Compile(&world.owner, nullptr, nullptr)) state.SkipWithError("compile failed");
    Script_Reset();
    const uint64_t marks = g_Marks;
    for (auto _ : state) {
        Script_BeginFrame();
        benchmark::DoNotOptimize(script.Execute(nullptr));
    }
    ReportMarks(state, g_Marks - marks, kTargets);
}
BENCHMARK(BM_RunScript10Messages)->Unit(benchmark::kNanosecond);

// The same ten messages sent from code to the same actors.
void BM_Send10MessagesDirectly(benchmark::State& state) {
    World& world = GetWorld();
    const uint64_t marks = g_Marks;
    for (auto _ : state) {
        for (int i = 0; i < kTargets; ++i) {
            uint32_t value = static_cast<uint32_t>(i + 1);
            benchmark::DoNotOptimize(
                Script_GetGAVariable(i + 1)->HandleMessage(MSG_SET_SELECTION_MAX_COUNT, Args_Of(&value)));
        }
    }
    ReportMarks(state, g_Marks - marks, kTargets);
    (void)world;
}
BENCHMARK(BM_Send10MessagesDirectly)->Unit(benchmark::kNanosecond);

// An actor that, marked 1, asks for its own script "Step" again until the
// chain has run as many times as it is told.
class Relay : public CQVActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_SET_SELECTION_MAX_COUNT && Args_Get<uint32_t>(args) == 1 && ++asked < length)
            HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Step"));
        return CQVActor::HandleMessage(id, args);
    }
    int length = 0;
    int asked = 0;
};

// A chain of 10,000 runs, each asking for the next and then running one more
// statement, nested whole on the game's stack. The figure is per chain; the
// counters give the stack one nested run takes and the deepest nest.
void BM_ChainOf10000Runs(benchmark::State& state) {
    GetWorld();
    Relay relay;
    relay.length = 10000;
    CQVScript step;
    step.name = "Step";
    step.owner = &relay;
    step.source = "this.set_selection_max_count(1);this.set_selection_max_count(2);";
    relay.m_Scripts.push_back(step);
    Script_Reset();
    const size_t top = Platform_StackLeft();
    for (auto _ : state) {
        Script_BeginFrame();
        relay.asked = 0;
        relay.HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Step"));
    }
    if (relay.asked != relay.length) state.SkipWithError("the chain was cut short");
    const ScriptNesting nesting = Script_Nesting();
    state.counters["deepest"] = nesting.deepest;
    state.counters["carried"] = static_cast<double>(nesting.carried);
    if (nesting.deepest > 1)
        state.counters["stack_per_run"] = static_cast<double>(top - nesting.leastStackLeft) / (nesting.deepest - 1);
    relay.m_Scripts.clear();
}
BENCHMARK(BM_ChainOf10000Runs)->Unit(benchmark::kMillisecond);

// Chains that never end, of the shapes a level's scripts take: how long
// each runs before it is stopped at the bounds of a pass, each time in a
// world of its own, where it has the whole bounds. The counters give its
// work, its statements, the CPU time the pass counted and the nanoseconds a
// unit of work took, which the bounds assume to be some tens.
struct EndlessShape {
    const char* name;
    uint32_t event;  // 0: the block "Again" run by name
    const char* source;
};
const EndlessShape kEndlessShapes[] = {
    {"block_calling_itself", 0, "this.Again();"},
    {"block_marking_and_calling_itself", 0, "[ga]GA1.set_selection_max_count(1);this.Again();"},
    {"block_calling_itself_twice", 0, "[ga]GA1.set_selection_max_count(1);this.Again();this.Again();"},
    {"action_start_starting_itself", MSG_ACTION_START, "this.action_start_pre();"},
    {"action_start_starting_itself_twice", MSG_ACTION_START, "this.action_start_pre();this.action_start_pre();"},
};

ScriptStop g_LastStop{};
void BM_EndlessChainStopped(benchmark::State& state) {
    World& world = GetWorld();
    const EndlessShape& shape = kEndlessShapes[state.range(0)];
    state.SetLabel(shape.name);
    CQVActor looping;
    CQVScript again;
    again.name = "Again";
    again.owner = &looping;
    again.boundMessage = shape.event;
    again.source = shape.source;
    looping.m_Scripts.push_back(again);
    g_ScriptReportStopped = [](const ScriptStop& stop) { g_LastStop = stop; };
    for (auto _ : state) {
        ++g_WorldGeneration;
        Script_BeginFrame();
        g_LastStop = ScriptStop{};
        if (shape.event == 0) {
            looping.HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
        } else {
            looping.HandleMessage(MSG_ACTION_START_PRE, nullptr);
        }
    }
    g_ScriptReportStopped = nullptr;
    if (g_LastStop.work == 0) state.SkipWithError("the chain was not stopped");
    state.counters["work"] = static_cast<double>(g_LastStop.work);
    state.counters["statements"] = static_cast<double>(g_LastStop.statements);
    state.counters["cpu_ms"] = static_cast<double>(g_LastStop.milliseconds);
    state.counters["ns_per_unit"] = 1e6 * static_cast<double>(g_LastStop.milliseconds) / static_cast<double>(g_LastStop.work);
    looping.m_Scripts.clear();
    (void)world;
}
BENCHMARK(BM_EndlessChainStopped)->DenseRange(0, std::size(kEndlessShapes) - 1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksOnDeepStack(argc, argv); }
