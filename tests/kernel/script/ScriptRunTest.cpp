#include "tests/kernel/script/ScriptTestSupport.h"

#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystemHandler.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/ScriptMessages.h"
#include "kernel/base/Work.h"
#include "kernel/base/WorkLoad.h"
#include "platform/Stack.h"
#include "platform/Time.h"
#include "platform/memory/HeapCount.h"
#include "tests/support/TestFolder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

namespace {

using ScriptRunTest = ScriptFixture;

// Keeps the block of the last message it got, as many bytes as the message's arguments take.
class CaptureActor : public RecordingActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (args && id != MSG_COMMAND_SPY)
            blocks[id].assign(args.Data(), args.Data() + MessageArgs_GetBlockSize(id, args));
        return RecordingActor::HandleMessage(id, args);
    }
    std::map<uint32_t, std::vector<uint8_t>> blocks;  // the last block of each message
};

// Runs the text it holds through "Execute Text" whenever it is started.
class TextOnStart : public RecordingActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_START && !text.empty()) {
            const std::string run = text;
            text.clear();
            RecordingActor::HandleMessage(MSG_EXECUTE_TEXT, Args_Of(run.c_str()));
        }
        return RecordingActor::HandleMessage(id, args);
    }
    std::string text;
};

CQVScript& AddScript(CQVActor* actor, const char* name, const char* source, uint32_t bound = 0) {
    CQVScript script;
    script.name = name;
    script.source = source;
    script.owner = actor;
    script.boundMessage = bound;
    actor->m_Scripts.push_back(std::move(script));
    return actor->m_Scripts.back();
}

// The marks each actor received, as "name:value" in order.
std::vector<std::string> Marks() {
    std::vector<std::string> marks;
    for (const SeenMessage& seen : g_Seen) {
        if (seen.id != MSG_MARK) continue;
        CQVActor* actor = CQVActorSystem::GetActorById(seen.actorId);
        marks.push_back((actor ? actor->m_Name : std::string("?")) + ":" + std::to_string(seen.word));
    }
    return marks;
}

using Marks_t = std::vector<std::string>;

// The text followed by the number, appended: GCC 12 takes a literal joined
// to a number's text for a copy past any object's size, and warns.
std::string Numbered(const char* text, int number, const char* after = "") {
    std::string numbered(text);
    numbered += std::to_string(number);
    numbered += after;
    return numbered;
}

TEST_F(ScriptRunTest, EveryOperandReachesItsTarget) {
    CQVActor* door = Make("Door", owner);
    CQVActor* knob = Make("Knob", door);
    CQVActor* caller = Make("Caller");
    CQVActor* pad = Make("Pad", caller);
    CQVActor* slot = Make("GA12_Gate");
    slot->HandleMessage(MSG_SET_NAME, Args_Of("GA12_Gate"));
    CQVActor* bolt = Make("Bolt", slot);
    AddScript(owner, "All",
              "this.set_selection_max_count(1);\n"
              "local.set_selection_max_count(2);\n"
              "Door.set_selection_max_count(3);\n"
              "Door/Knob.set_selection_max_count(4);\n"
              "local/Pad.set_selection_max_count(5);\n"
              "[ga]GA12.set_selection_max_count(6);\n"
              "[ga]GA12/Bolt.set_selection_max_count(7);\n"
              "/Global/Owner/Door.set_selection_max_count(8);\n");
    g_Seen.clear();
    EXPECT_EQ(owner->m_Scripts[0].Execute(caller), 1);
    EXPECT_EQ(Marks(), (Marks_t{"Owner:1", "Caller:2", "Door:3", "Knob:4", "Pad:5", "GA12_Gate:6", "Bolt:7",
                                "Door:8"}));
    (void)knob;
    (void)pad;
    (void)bolt;
}

TEST_F(ScriptRunTest, MissingTargetsTakeTheMessageAndTheScriptGoesOn) {
    AddScript(owner, "Gaps",
              "Nowhere.set_selection_max_count(1);\n"
              "[safe]Nowhere.set_selection_max_count(2);\n"
              "[ga]GA77.set_selection_max_count(3);\n"
              "local.set_selection_max_count(4);\n"
              "local/Pad.set_selection_max_count(5);\n"
              "this.set_selection_max_count(6);\n");
    g_Seen.clear();
    EXPECT_EQ(owner->m_Scripts[0].Execute(nullptr), 1);
    EXPECT_EQ(Marks(), Marks_t{"Owner:6"});
}

// A level's script that copies an actor into its own subtree: the copy is
// refused, nothing is made, and the script goes on; a copy beside itself is
// made.
TEST_F(ScriptRunTest, ACopyIntoItsOwnSubtreeIsRefusedAndTheScriptGoesOn) {
    CQVActor* room = Make("Room", owner);
    CQVActor* shelf = Make("Shelf", room);
    AddScript(owner, "Copies",
              "sys.copy_actor(this, this);\n"
              "sys.copy_actor(this, Room/Shelf);\n"
              "sys.copy_actor(Room, Room/Shelf);\n"
              "sys.copy_actor(Room/Shelf, this);\n"
              "this.set_selection_max_count(1);\n");
    g_Seen.clear();
    EXPECT_EQ(owner->m_Scripts[0].Execute(nullptr), 1);
    EXPECT_EQ(Marks(), Marks_t{"Owner:1"});
    ASSERT_EQ(owner->m_Children.size(), 2u);
    EXPECT_EQ(owner->m_Children[0], room);
    EXPECT_EQ(owner->m_Children[1]->m_Name, "Shelf");
    EXPECT_EQ(room->m_Children, std::vector<CQVActor*>{shelf});
    EXPECT_TRUE(shelf->m_Children.empty());
}

// Scripts that copy as a walk goes, into the part the walk is still to
// reach: each copy starts as its template did, and the walk reaches it. A
// copy of another actor is made once; a copy that copies itself, or two
// that copy each other, go on until the world has no room for more, the
// refusal named once, and the walk ends.
TEST_F(ScriptRunTest, CopiesThatCopyThemselvesAsTheWalkReachesThemFillTheWorldsRoom) {
    int named = 0;
    static int* s_Named = nullptr;
    s_Named = &named;
    g_ActorSystemServices.reportWorldFull = [](uint32_t) { ++*s_Named; };
    CQVActor* yard = Make("Yard");
    Make("Crate", yard);
    AddScript(Make("Maker", yard), "Once", "sys.copy_actor(parent/Crate, parent);", MSG_START_GAME);
    Actor_SendRecursive(yard, MSG_START_GAME, nullptr);
    std::vector<std::string> names;
    for (const CQVActor* child : yard->m_Children) names.push_back(child->m_Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Crate", "Maker", "Crate"}));
    EXPECT_EQ(named, 0);

    g_ActorLoadLimits.actors = static_cast<uint32_t>(CQVActor::Existing()) + 300;
    CQVActor* hall = Make("Hall");
    CQVActor* self = Make("Self", hall);
    AddScript(self, "Again", "sys.copy_actor(this, parent);\nthis.set_selection_max_count(1);", MSG_START_GAME);
    g_Seen.clear();
    Actor_SendRecursive(hall, MSG_START_GAME, nullptr);
    EXPECT_EQ(CQVActorSystem::Room(), 0u);
    EXPECT_EQ(hall->m_Children.size(), 299u) << "the actor and its copies, to the world's room";
    EXPECT_EQ(Marks().size(), hall->m_Children.size()) << "each copy's script runs to its end";
    EXPECT_EQ(named, 1);

    // Each copies the other: the copies of copies go on the same way.
    g_ActorLoadLimits.actors = static_cast<uint32_t>(CQVActor::Existing()) + 103;
    CQVActor* pair = Make("Pair");
    AddScript(Make("A", pair), "Other", "sys.copy_actor(parent/B, parent);", MSG_START_GAME);
    AddScript(Make("B", pair), "Other", "sys.copy_actor(parent/A, parent);", MSG_START_GAME);
    Actor_SendRecursive(pair, MSG_START_GAME, nullptr);
    EXPECT_EQ(pair->m_Children.size(), 102u);
    EXPECT_EQ(named, 1) << "the refusals are named once";
    g_ActorSystemServices.reportWorldFull = nullptr;
}

TEST_F(ScriptRunTest, EmptyScriptRunsAndReturnsOne) {
    CQVScript& script = AddScript(owner, "Empty", "");
    EXPECT_EQ(script.Execute(nullptr), 1);
    EXPECT_EQ(CodeOf(script).size(), 4u);
}

TEST_F(ScriptRunTest, ScriptThatDoesNotCompileRunsNothingAndCompilesAgainNextTime) {
    CQVScript& script = AddScript(owner, "Bad", "this.set_selection_max_count(1) ;");
    g_Seen.clear();
    EXPECT_EQ(script.Execute(nullptr), 0);
    EXPECT_TRUE(Marks().empty());
    EXPECT_EQ(script.code.length, 0u);
    script.source = "this.set_selection_max_count(1);";
    EXPECT_EQ(script.Execute(nullptr), 1);
    EXPECT_EQ(Marks(), Marks_t{"Owner:1"});
}

// The compile asks the owner for each block the text calls, which a spy
// on the owner sees: the count of those questions is the count of compiles.
size_t CompilesSeenBySpy() {
    size_t compiles = 0;
    for (const SeenMessage& seen : g_Seen) compiles += seen.id == MSG_COMMAND_SPY && seen.word == MSG_FIND_SCRIPT;
    return compiles;
}

// A script whose text does not compile keeps its failure until the text
// changes: asked again and again, it gives the same error at the same
// place and is not compiled again, at a cost of a unit for so many bytes
// of its text. A text changed to one of the same length compiles again.
TEST_F(ScriptRunTest, AFailedCompileIsNotRepeatedUntilTheTextChanges) {
    CQVActor* spy = Make("Spy");
    owner->m_CommandSpies.push_back(std::make_unique<ActorLink>());
    owner->m_CommandSpies.back()->SetTarget(spy);
    std::string text = "this.Other();";
    while (text.size() < 64 * 1024) text += "this.set_selection_max_count(1);\n";
    CQVScript& script = AddScript(owner, "Bad", (text + "this.set_selection_max_count(1) ;").c_str());
    CQVScript fresh = script;
    const char* freshError = nullptr;
    uint32_t freshPosition = 0;
    ASSERT_EQ(fresh.Compile(owner, &freshError, &freshPosition), 0);
    ASSERT_NE(freshError, nullptr);

    g_Seen.clear();
    EXPECT_EQ(script.Execute(nullptr), 0);
    EXPECT_EQ(CompilesSeenBySpy(), 1u);
    const uint64_t before = g_WorkDone;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(script.Execute(nullptr), 0);
    const uint64_t asks = g_WorkDone - before;
    EXPECT_EQ(CompilesSeenBySpy(), 1u) << "compiled again with its text unchanged";
    EXPECT_TRUE(Marks().empty());
    EXPECT_GE(asks, 100 * (script.source.size() / WORK_BYTES_PER_UNIT)) << "the text read at each ask is work";
    const char* error = nullptr;
    uint32_t position = 0;
    EXPECT_EQ(script.Compile(owner, &error, &position), 0);
    EXPECT_EQ(error, freshError);
    EXPECT_EQ(position, freshPosition);
    EXPECT_EQ(script.code.length, 0u);

    script.source = text + "this.set_selection_max_count(1); ";
    g_Seen.clear();
    EXPECT_EQ(script.Execute(nullptr), 1);
    EXPECT_EQ(CompilesSeenBySpy(), 1u);
    EXPECT_EQ(Marks().size(), (text.size() - 13) / 33 + 1);
}

TEST_F(ScriptRunTest, ArgumentsArePackedAsTheMessageListsThem) {
    CaptureActor direct;
    direct.m_Name = "Direct";
    direct.HandleMessage(MSG_SET_NAME, Args_Of("GA40"));
    CQVScript script;
    script.owner = owner;

    script.source = "[ga]GA40.set_position((1.5, -2, .25));";
    ASSERT_EQ(script.Execute(nullptr), 1);
    ASSERT_EQ(direct.blocks[MSG_SET_POSITION].size(), 12u);
    float v[3];
    std::memcpy(v, direct.blocks[MSG_SET_POSITION].data(), 12);
    EXPECT_EQ(v[0], 1.5f);
    EXPECT_EQ(v[1], -2.0f);
    EXPECT_EQ(v[2], 0.25f);

    script.code.Clear();
    script.source = "[ga]GA40.blendmotion(\"Run\", 7);";
    ASSERT_EQ(script.Execute(nullptr), 1);
    ASSERT_EQ(direct.blocks[MSG_BLENDMOTION].size(), 132u);
    EXPECT_STREQ(reinterpret_cast<const char*>(direct.blocks[MSG_BLENDMOTION].data()), "Run");
    uint32_t word;
    std::memcpy(&word, direct.blocks[MSG_BLENDMOTION].data() + 128, 4);
    EXPECT_EQ(word, 7u);

    // An actor pointer is the resolved actor itself; a missing one is the null actor.
    script.code.Clear();
    script.source = "[ga]GA40.if_command(this, get_enabled, set_selection_max_count(5));";
    ASSERT_EQ(script.Execute(nullptr), 1);
    EXPECT_EQ(StoredPointer<CQVActor>(direct.blocks[MSG_IF_COMMAND].data()), owner);
    EXPECT_EQ(direct.blocks[MSG_SET_SELECTION_MAX_COUNT], (std::vector<uint8_t>{5, 0, 0, 0}));
    script.code.Clear();
    script.source = "[ga]GA40.if_command(Nobody, get_enabled, set_selection_max_count(6));";
    ASSERT_EQ(script.Execute(nullptr), 1);
    EXPECT_EQ(StoredPointer<CQVActor>(direct.blocks[MSG_IF_COMMAND].data()), GetNullActor(0));
    EXPECT_EQ(direct.blocks[MSG_SET_SELECTION_MAX_COUNT], (std::vector<uint8_t>{5, 0, 0, 0}));
}

TEST_F(ScriptRunTest, TextPointerArgumentPointsIntoTheCode) {
    // The text stays where it stands in the code, which the script keeps.
    const uint8_t code[] = {SCRIPT_ARG_VALUE, 0, 0, 0, 'S', 'p', 'i', 'n', 'e', 0};
    uint32_t position = 0;
    g_ScriptArgs.Bind(g_ScriptArgs.data, SCRIPT_ARG_AREA_SIZE, 0);
    ASSERT_TRUE(PushScriptArgument(code, sizeof code, &position, VT_STRINGPTR));
    EXPECT_EQ(position, sizeof code);
    ASSERT_EQ(g_ScriptArgs.length, sizeof(const char*));
    EXPECT_EQ(StoredPointer<const char>(g_ScriptArgs.data), reinterpret_cast<const char*>(code + 4));
    // A text without its NUL is corrupt code.
    position = 0;
    EXPECT_FALSE(PushScriptArgument(code, sizeof code - 1, &position, VT_STRINGPTR));
    EXPECT_EQ(g_ScriptAbort, 1);
    Script_Reset();
}

TEST_F(ScriptRunTest, TimerCommandSchedulesTheNestedCommand) {
    CQVScript& script = AddScript(owner, "Later", "this.timercommand(2.5, start_game());");
    EXPECT_EQ(script.Execute(nullptr), 1);
    TimedMessage* record = owner->FindTimedMessage(MSG_START_GAME);
    ASSERT_NE(record, nullptr);
    g_Seen.clear();
    Fire(record);
    EXPECT_EQ(SeenBy(owner), std::vector<uint32_t>{MSG_START_GAME});
}

TEST_F(ScriptRunTest, BlocksRunByNameOnTheirTargets) {
    CQVActor* door = Make("Door", owner);
    CQVActor* caller = Make("Caller");
    AddScript(owner, "Open", "this.set_selection_max_count(1);local.set_selection_max_count(10);");
    AddScript(door, "Open", "this.set_selection_max_count(2);local.set_selection_max_count(20);");
    AddScript(door, "Open", "this.set_selection_max_count(3);");
    AddScript(caller, "Open", "this.set_selection_max_count(4);");
    AddScript(owner, "Main", "this.Open();Door.Open();local.[safe]Open();");
    g_Seen.clear();
    EXPECT_EQ(owner->m_Scripts.back().Execute(caller), 1);
    // A block runs with the calling script's owner as its local actor.
    EXPECT_EQ(Marks(), (Marks_t{"Owner:1", "Owner:10", "Door:2", "Owner:20", "Door:3", "Caller:4"}));
}

TEST_F(ScriptRunTest, CompiledBlockCallsSurviveChangesOfTheScriptList) {
    AddScript(owner, "Open", "this.set_selection_max_count(1);");
    AddScript(owner, "Main", "this.Open();");
    ASSERT_EQ(owner->m_Scripts[1].Compile(owner, nullptr, nullptr), 1);
    // The vector moves every record.
    for (int i = 0; i < 64; ++i) AddScript(owner, "Filler", "");
    g_Seen.clear();
    EXPECT_EQ(owner->m_Scripts[1].Execute(nullptr), 1);
    EXPECT_EQ(Marks(), Marks_t{"Owner:1"});
    // A block deleted since the compile is no longer called.
    owner->HandleMessage(MSG_DELETE_SCRIPT, Args_Of("Open"));
    g_Seen.clear();
    EXPECT_EQ(owner->m_Scripts[0].name, "Main");
    EXPECT_EQ(owner->m_Scripts[0].Execute(nullptr), 1);
    EXPECT_TRUE(Marks().empty());
}

// An actor that, marked 1, asks for its own script "Step" again until the
// chain is as long as it is told: a chain that ends by itself.
class Relay : public RecordingActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        const int result = RecordingActor::HandleMessage(id, args);
        if (id == MSG_MARK && Args_Get<uint32_t>(args) == 1 && ++asked < length)
            HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Step"));
        return result;
    }
    int length = 0;
    int asked = 0;
};

std::vector<uint32_t> MarkWords() {
    std::vector<uint32_t> marks;
    for (const SeenMessage& seen : g_Seen) {
        if (seen.id == MSG_MARK) marks.push_back(seen.word);
    }
    return marks;
}

// The marks of a chain of the length given, each run marking 1, asking for
// the next and then marking 2.
std::vector<uint32_t> RunRelayChain(int length) {
    Relay relay;
    relay.m_Name = "Relay";
    relay.length = length;
    AddScript(&relay, "Step", "this.set_selection_max_count(1);this.set_selection_max_count(2);");
    g_Seen.clear();
    relay.HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Step"));
    relay.m_Scripts.clear();
    return MarkWords();
}

// A chain of runs, each asking for the next and then going on to its own
// next statement, nests whole: every ask runs to its end before the
// statement that asked returns, so all the asks come before every statement
// after them, thousands deep as well as ten.
TEST_F(ScriptRunTest, AChainNestsWholeThousandsDeep) {
    for (const int length : {10, 66, 100, 1000, 10000}) {
        SCOPED_TRACE(length);
        Script_Reset();
        std::vector<uint32_t> expected(length, 1u);
        expected.resize(2 * static_cast<size_t>(length), 2u);
        EXPECT_EQ(RunRelayChain(length), expected);
        EXPECT_EQ(Script_Nesting().deepest, length);
        EXPECT_EQ(Script_Nesting().carried, 0u);
        EXPECT_EQ(g_ScriptThis, nullptr);
        EXPECT_EQ(g_ScriptArgs.length, 0u);
    }
}

// Past the nests every build's stack holds, a run asked for is carried on
// by the deepest run as soon as the statement that asked has returned: a
// chain longer than that runs whole, every run and every statement after its
// ask, and nests exactly as deep in every build.
TEST_F(ScriptRunTest, AChainPastTheNestsIsCarriedOnAsDeepInEveryBuild) {
    const int length = g_ScriptLimits.nests + 8000;
    const std::vector<uint32_t> marks = RunRelayChain(length);
    ASSERT_EQ(marks.size(), 2u * static_cast<size_t>(length));
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 1u), length);
    // The carried runs run one below the deepest nest.
    EXPECT_EQ(Script_Nesting().deepest, g_ScriptLimits.nests + 1);
    EXPECT_EQ(Script_Nesting().carried, 8000u);
    // Within the nest, the asks come first, as nesting gives.
    EXPECT_EQ(std::count(marks.begin(), marks.begin() + g_ScriptLimits.nests, 1u), g_ScriptLimits.nests);
}

// Where the stack runs short, a run asked for is carried on by the deepest
// run as soon as the statement that asked has returned: the chain still runs
// whole, every run and every statement after its ask, on the stack it has.
TEST_F(ScriptRunTest, AChainRunsWholeWhereTheStackRunsShort) {
    for (const int length : {1000, 10000}) {
        SCOPED_TRACE(length);
        Script_Reset();
        // Leaves room for a few nests below this frame.
        g_ScriptLimits.stackReserve = Platform_StackLeft() - 64 * 1024;
        const std::vector<uint32_t> marks = RunRelayChain(length);
        ASSERT_EQ(marks.size(), 2u * length);
        EXPECT_EQ(std::count(marks.begin(), marks.end(), 1u), length);
        const ScriptNesting nesting = Script_Nesting();
        EXPECT_LT(nesting.deepest, 200) << "nested only as the stack allows";
        EXPECT_GT(nesting.carried, 0u);
        // Within the nest, the asks come first, as nesting gives.
        EXPECT_EQ(std::count(marks.begin(), marks.begin() + nesting.deepest, 1u), nesting.deepest);
        EXPECT_EQ(g_ScriptThis, nullptr);
        EXPECT_EQ(g_ScriptArgs.length, 0u);
    }
}

// Counts the marks it is sent; past a bound far above any the runner lets
// through, it takes the watched actor's scripts away, so that a runner that
// lets a chain run on fails here instead of running for ever.
class Watchdog : public RecordingActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_MARK && ++marks == 100000 && watched) watched->m_Scripts.clear();
        return RecordingActor::HandleMessage(id, args);
    }
    int marks = 0;
    CQVActor* watched = nullptr;
};

// Bounds of a pass's work and of the runs waiting; the frame's as large
// again.
ScriptLimits Limits(uint64_t work, size_t carried) {
    ScriptLimits limits;
    limits.passWork = work;
    limits.frameWork = 2 * work;
    limits.passFloor = work / 64;
    limits.carried = carried;
    return limits;
}

struct EndlessCase {
    const char* name;
    uint32_t event;  // 0: a block run by name
    const char* source;
    ScriptLimits limits;
    bool byWaitingRuns = false;  // nesting a few runs only, the waiting runs pass their limit first
};
void PrintTo(const EndlessCase& which, std::ostream* out) { *out << which.name; }

class ScriptEndlessTest : public ScriptFixture, public testing::WithParamInterface<EndlessCase> {
protected:
    void TearDown() override {
        g_ScriptReportStopped = nullptr;
        ScriptFixture::TearDown();
    }
    static inline std::vector<ScriptStop> stops;
};

// A chain that never ends, by a script calling itself or starting an action
// chain that reaches its actor again, once or twice over: it runs on until
// the first of its limits, the work of one chain or the runs waiting at
// once, and then ends whole, named once. The next run is whole, and so is
// the next chain, until it meets its limit, now a share of the first's.
TEST_P(ScriptEndlessTest, AChainThatDoesNotEndIsStoppedAtItsLimitAndNamedOnce) {
    const EndlessCase& c = GetParam();
    g_ScriptLimits = c.limits;
    // A few nests, then the runs wait for the deepest.
    if (c.byWaitingRuns) g_ScriptLimits.nests = 20;
    stops.clear();
    g_ScriptReportStopped = [](const ScriptStop& stop) { stops.push_back(stop); };
    Watchdog watchdog;
    watchdog.m_Name = "Watchdog";
    watchdog.HandleMessage(MSG_SET_NAME, Args_Of("GA41"));
    CQVActor* container = Make("Container");
    CQVActor* self = Make("Self", Make("Middle", container));
    watchdog.watched = self;
    AddScript(self, "Again", c.source, c.event);
    const auto start = [&] {
        Script_BeginFrame();
        if (c.event == 0) {
            self->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
        } else {
            self->HandleMessage(MSG_ACTION_START_PRE, nullptr);
        }
    };
    start();
    EXPECT_GT(watchdog.marks, 150) << "the chain went on";
    if (c.byWaitingRuns) {
        EXPECT_GT(Script_Nesting().carried, c.limits.carried);
    }
    EXPECT_LE(static_cast<uint64_t>(watchdog.marks), c.limits.passWork);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].kind, SCRIPT_STOP_PASS);
    if (c.byWaitingRuns) {
        EXPECT_LT(stops[0].work, c.limits.passWork);
    } else {
        EXPECT_GT(stops[0].work, c.limits.passWork);
        EXPECT_LT(stops[0].work, c.limits.passWork + 64) << "stopped at the statement that passed it";
    }
    EXPECT_EQ(g_ScriptThis, nullptr);
    EXPECT_EQ(g_ScriptArgs.length, 0u);
    g_Seen.clear();
    self->HandleMessage(MSG_EXECUTE_TEXT, Args_Of("this.set_selection_max_count(5);this.set_selection_max_count(6);"));
    EXPECT_EQ(Marks(), (Marks_t{"Self:5", "Self:6"}));

    // Where the runs wait, the nest before them is the same each time; what
    // the share holds is what follows it.
    const int nest = c.byWaitingRuns ? Script_Nesting().deepest : 0;
    const int first = watchdog.marks;
    start();
    const int second = watchdog.marks - first;
    EXPECT_LT(second - nest, (first - nest) / 8) << "the next chain is held to a share of the bounds";
    EXPECT_GT(second, 0);
    EXPECT_EQ(stops.size(), 1u) << "named once";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ScriptEndlessTest,
    testing::Values(
        EndlessCase{"ABlockCallingItself", 0, "[ga]GA41.set_selection_max_count(1);this.Again();",
                    Limits(6000, 10000)},
        EndlessCase{"ABlockCallingItselfTwice", 0, "[ga]GA41.set_selection_max_count(1);this.Again();this.Again();",
                    Limits(6000, 10000)},
        EndlessCase{"ABlockCallingItselfTwiceWithFewRunsWaiting", 0,
                    "[ga]GA41.set_selection_max_count(1);this.Again();this.Again();", Limits(200000, 200), true},
        EndlessCase{"AnActionStartStartingItselfTwice", MSG_ACTION_START,
                    "[ga]GA41.set_selection_max_count(1);this.action_start_pre();this.action_start_pre();",
                    Limits(20000, 10000)},
        EndlessCase{"AnActionStartStartingItsAncestors", MSG_ACTION_START,
                    "[ga]GA41.set_selection_max_count(1);parent/parent.action_start_pre();"
                    "parent.action_start_pre();",
                    Limits(20000, 10000)}),
    [](const testing::TestParamInfo<EndlessCase>& info) { return std::string(info.param.name); });

// Takes its time over every mark, as a statement that saves the game or
// walks a large subtree does: asleep, or busy on the CPU, and counting the
// units given. Past a thousand marks, far more than any bound lets through,
// it takes the watched actor's scripts away, so that a bound undone fails
// its test in seconds instead of running for hours.
class Slow : public RecordingActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_MARK) {
            if (++marks == 1000 && watched) watched->m_Scripts.clear();
            Work_Add(units);
            if (busy) {
                const uint64_t until = Platform_ThreadCpuMilliseconds() + milliseconds;
                while (Platform_ThreadCpuMilliseconds() < until) {
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            }
        }
        return RecordingActor::HandleMessage(id, args);
    }
    int marks = 0;
    bool busy = false;
    int milliseconds = 2;
    uint64_t units = 0;
    CQVActor* watched = nullptr;
};

// A chain that never ends whose statements each cost far more CPU than the
// work counted for them is stopped, as a last resort, by the CPU time its
// pass has taken, named once as its own kind. Time is no bound of the work:
// the world's later chains get a share of the work bounds, not of the time.
TEST_F(ScriptRunTest, AChainOfCostlyStatementsIsStoppedByItsCpuTime) {
    g_ScriptLimits.cpuMilliseconds = 200;
    static std::vector<ScriptStop> stops;
    stops.clear();
    g_ScriptReportStopped = [](const ScriptStop& stop) { stops.push_back(stop); };
    Slow slow;
    slow.busy = true;
    slow.m_Name = "Slow";
    slow.HandleMessage(MSG_SET_NAME, Args_Of("GA42"));
    slow.watched = owner;
    AddScript(owner, "Again", "[ga]GA42.set_selection_max_count(1);this.Again();");
    owner->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].kind, SCRIPT_STOP_TIME);
    EXPECT_GE(stops[0].milliseconds, 200u);
    // At 2 ms of CPU a mark, the 200 ms allow at most a hundred, and the
    // time is looked at within a thousand statements.
    EXPECT_GT(slow.marks, 10);
    EXPECT_LE(slow.marks, 1000);
    EXPECT_LT(stops[0].work, g_ScriptLimits.passWork / 32);
    g_ScriptReportStopped = nullptr;
    // An ordinary run afterwards is whole.
    g_Seen.clear();
    owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of("this.set_selection_max_count(5);this.set_selection_max_count(6);"));
    EXPECT_EQ(Marks(), (Marks_t{"Owner:5", "Owner:6"}));
}

// A stop's record, for the tests that hold several.
std::vector<ScriptStop> g_Stops;
void NoteStop(const ScriptStop& stop) { g_Stops.push_back(stop); }

class ScriptBudgetTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_Stops.clear();
        g_ScriptReportStopped = &NoteStop;
        watchdog.m_Name = "Watchdog";
        watchdog.HandleMessage(MSG_SET_NAME, Args_Of("GA41"));
    }
    void TearDown() override {
        g_ScriptReportStopped = nullptr;
        watchdog.HandleMessage(MSG_SET_NAME, Args_Of("Gone"));
        ScriptFixture::TearDown();
    }
    // Runs the actor's block "Again", which marks the watchdog and calls
    // itself: the marks it made.
    int RunEndless(CQVActor* actor) {
        const int before = watchdog.marks;
        actor->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
        return watchdog.marks - before;
    }
    // A frame bound of a pass and a half, a small floor, and actors named
    // prefix0, prefix1, ... each with the endless script bound to the message.
    std::vector<CQVActor*> SmallFrameOfEndless(const char* prefix, int count, const char* again,
                                               uint32_t message = 0) {
        g_ScriptLimits.passWork = 20000;
        g_ScriptLimits.frameWork = 30000;
        g_ScriptLimits.passFloor = 200;
        std::vector<CQVActor*> actors;
        for (int i = 0; i < count; ++i) {
            actors.push_back(Make(Numbered(prefix, i).c_str()));
            AddScript(actors.back(), "Again", again, message);
        }
        return actors;
    }
    Watchdog watchdog;
};

constexpr const char* kEndless = "[ga]GA41.set_selection_max_count(1);this.Again();";

// The bound counts work, not time: the same chain stops at the same
// statement in each world, whether its statements take a microsecond or
// milliseconds of the clock. The last resort counts the CPU the game takes,
// which a wait (or a busy machine) does not spend: a chain that waits far
// longer than that bound is still stopped by its work.
TEST_F(ScriptBudgetTest, AnEndlessChainStopsAtTheSameStatementHoweverLongItsStatementsTake) {
    g_ScriptLimits.passWork = 2400;
    g_ScriptLimits.cpuMilliseconds = 50;
    Slow slow;
    slow.m_Name = "Slow";
    slow.HandleMessage(MSG_SET_NAME, Args_Of("GA42"));
    AddScript(owner, "Again", kEndless);
    CQVActor* sleeper = Make("Sleeper");
    slow.watched = sleeper;
    AddScript(sleeper, "Again", "[ga]GA42.set_selection_max_count(1);this.Again();");
    std::chrono::steady_clock::duration sleeperTook{};
    for (CQVActor* actor : {owner, sleeper, owner}) {
        // Each in a world of its own, where it is the first stop.
        ++g_WorldGeneration;
        const auto began = std::chrono::steady_clock::now();
        actor->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
        if (actor == sleeper) sleeperTook = std::chrono::steady_clock::now() - began;
    }
    ASSERT_EQ(g_Stops.size(), 3u);
    EXPECT_GT(slow.marks, 100);
    for (const ScriptStop& stop : g_Stops) {
        EXPECT_EQ(stop.kind, SCRIPT_STOP_PASS);
        EXPECT_EQ(stop.work, g_Stops[0].work);
        EXPECT_EQ(stop.statements, g_Stops[0].statements);
    }
    EXPECT_GT(sleeperTook, std::chrono::milliseconds(200)) << "the sleeper's chain took its time and still ran as far";
    slow.HandleMessage(MSG_SET_NAME, Args_Of("Gone"));
}

// The last resort reads the CPU time the game thread took, which a wait
// does not spend: a chain whose statements each sleep, and count a look at
// the time's worth of work (its pass reads the time after every one), goes
// on far past the last resort's bound of the clock and is stopped by its
// work. Once a pass of the world was stopped, later passes get a share of
// the work bounds but the whole of the time: one that then takes several
// times the time's share of CPU runs whole.
TEST_F(ScriptBudgetTest, TheLastResortCountsTheCpuTimeWhollyEvenAfterAStop) {
    constexpr int kMarks = 12;
    g_ScriptLimits.cpuMilliseconds = 100;
    g_ScriptLimits.passWork = uint64_t{kMarks} << 16;
    Slow slow;
    slow.m_Name = "Slow";
    slow.HandleMessage(MSG_SET_NAME, Args_Of("GA42"));
    slow.milliseconds = 20;
    slow.units = uint64_t{1} << 16;
    CQVActor* sleeper = Make("Sleeper");
    slow.watched = sleeper;
    AddScript(sleeper, "Again", "[ga]GA42.set_selection_max_count(1);this.Again();");
    sleeper->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
    ASSERT_EQ(g_Stops.size(), 1u);
    EXPECT_EQ(g_Stops[0].kind, SCRIPT_STOP_PASS) << "stopped after " << slow.marks << " marks";
    EXPECT_EQ(slow.marks, kMarks);

    g_ScriptLimits.passWork = ScriptLimits{}.passWork;
    slow.busy = true;
    slow.milliseconds = 4;
    g_Seen.clear();
    Script_BeginFrame();
    std::string busy;
    for (int i = 0; i < 5; ++i) busy += "[ga]GA42.set_selection_max_count(1);";
    owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of((busy + "this.set_selection_max_count(9);").c_str()));
    EXPECT_EQ(slow.marks, kMarks + 5);
    const Marks_t marks = Marks();
    EXPECT_EQ(std::count(marks.begin(), marks.end(), "Owner:9"), 1) << "the pass was cut short";
    EXPECT_EQ(g_Stops.size(), 1u) << "a later pass was held to a share of the time";
    slow.HandleMessage(MSG_SET_NAME, Args_Of("Gone"));
}

// Once a chain was stopped, later ones are held to a share of the bounds,
// and their stops are not named again; a new world (a load, a new game, a
// mission's start) has the whole bounds again and names its own first stop.
TEST_F(ScriptBudgetTest, TheShareAfterAStopLastsOnlyWhileItsWorldStands) {
    g_ScriptLimits.passWork = 40000;
    AddScript(owner, "Again", kEndless);
    const int first = RunEndless(owner);
    ASSERT_EQ(g_Stops.size(), 1u);
    const int held = RunEndless(owner);
    EXPECT_GT(held, 0);
    EXPECT_LT(held, first / 16) << "held to a share";
    EXPECT_EQ(g_Stops.size(), 1u) << "named once";
    ++g_WorldGeneration;
    EXPECT_EQ(RunEndless(owner), first) << "the whole bounds again";
    ASSERT_EQ(g_Stops.size(), 2u) << "the new world's first stop is named";
    EXPECT_EQ(g_Stops[1].work, g_Stops[0].work);
}

// Chains that never end, asked for one after another in one frame (a
// hundred actors' events each setting one off): the first runs to its
// bound, one more begins in the frame's allowance, and the rest wait for the
// frames after, in their order, with a key's two statements behind them
// and another key's pressed as the next frame begins behind those.
// No frame does more than its bound, the pass that spent it and one pass of
// the allowance; every chain and the key's script run in their turn, and
// none but the first is named.
TEST_F(ScriptBudgetTest, PassesAskedForOnceTheFrameIsSpentWaitTheirTurn) {
    constexpr int kChains = 100;
    const std::vector<CQVActor*> actors = SmallFrameOfEndless(
        "C", kChains, "this.set_selection_max_count(1);[ga]GA41.set_selection_max_count(1);this.Again();");
    g_Seen.clear();
    Script_BeginFrame();
    uint64_t before = g_WorkDone;
    for (CQVActor* actor : actors) actor->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
    owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of("this.set_selection_max_count(5);this.set_selection_max_count(6);"));
    // The first pass, one more in the allowance, and the compile of each
    // script asked for (which a pass that waits still holds).
    const uint64_t share = g_ScriptLimits.passWork / g_ScriptLimits.laterShare;
    EXPECT_LT(g_WorkDone - before, g_ScriptLimits.passWork + share + 256 + kChains * 16);
    EXPECT_EQ(Script_WaitingPasses(), static_cast<size_t>(kChains - 2 + 1));
    ASSERT_EQ(g_Stops.size(), 1u);
    EXPECT_EQ(g_Stops[0].kind, SCRIPT_STOP_PASS);

    // The frames after: each bounded, until nothing waits.
    int frames = 0;
    uint64_t mostWork = 0;
    while (Script_WaitingPasses() > 0 && frames < 1000) {
        ++frames;
        Script_BeginFrame();
        before = g_WorkDone;
        // A key pressed at the start of a frame while passes wait goes
        // behind them.
        if (frames == 1) owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of("this.set_selection_max_count(7);"));
        Script_RunWaitingPasses();
        mostWork = std::max(mostWork, g_WorkDone - before);
    }
    RecordProperty("frames", std::to_string(frames));
    EXPECT_EQ(Script_WaitingPasses(), 0u);
    EXPECT_GT(frames, 10) << "the waiting chains took the frames after, a few a frame";
    const uint64_t frameShare = g_ScriptLimits.frameWork / g_ScriptLimits.laterShare;
    EXPECT_LE(mostWork, frameShare + 2 * share + 100);
    EXPECT_EQ(g_Stops.size(), 1u) << "named once";

    // Each chain began in its turn, and the key's script after them, whole.
    std::vector<std::string> firsts;
    for (const std::string& mark : Marks()) {
        if (mark.rfind("?", 0) != 0 && std::find(firsts.begin(), firsts.end(), mark) == firsts.end())
            firsts.push_back(mark);
    }
    Marks_t expected;
    for (int i = 0; i < kChains; ++i) expected.push_back(Numbered("C", i, ":1"));
    expected.insert(expected.end(), {"Owner:5", "Owner:6", "Owner:7"});
    EXPECT_EQ(firsts, expected);
}

// Past the most passes that may wait for the next frame, a pass asked for
// is dropped and the first drop named once; those that wait run in their
// order, and with room again a pass asked for waits as before.
TEST_F(ScriptBudgetTest, PassesPastTheMostThatMayWaitAreDroppedAndNamedOnce) {
    constexpr int kAsked = 12;
    const std::vector<CQVActor*> actors = SmallFrameOfEndless("W", kAsked, "this.set_selection_max_count(1);");
    AddScript(owner, "Again", kEndless);
    g_ScriptLimits.frameWork = g_ScriptLimits.passWork;
    g_ScriptLimits.passFloor = 1;
    g_ScriptLimits.waiting = 8;
    g_Seen.clear();
    Script_BeginFrame();
    // An endless chain spends the frame, a pass begins in its allowance, the
    // next eight wait and the last three are dropped.
    RunEndless(owner);
    for (CQVActor* actor : actors) actor->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
    EXPECT_EQ(Script_WaitingPasses(), 8u);
    ASSERT_EQ(g_Stops.size(), 2u);
    EXPECT_EQ(g_Stops[0].kind, SCRIPT_STOP_PASS);
    EXPECT_EQ(g_Stops[1].kind, SCRIPT_STOP_WAITING);
    actors.back()->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
    EXPECT_EQ(g_Stops.size(), 2u) << "named once";

    Script_BeginFrame();
    Script_RunWaitingPasses();
    EXPECT_EQ(Script_WaitingPasses(), 0u);
    Marks_t ran;
    for (const std::string& mark : Marks()) {
        if (mark.rfind("W", 0) == 0) ran.push_back(mark);
    }
    Marks_t expected;
    for (int i = 0; i < 9; ++i) expected.push_back(Numbered("W", i, ":1"));
    EXPECT_EQ(ran, expected);

    // Room again: a pass asked for in a spent frame waits, and runs.
    g_Seen.clear();
    Script_BeginFrame();
    RunEndless(owner);
    actors[0]->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
    actors[1]->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
    EXPECT_EQ(Script_WaitingPasses(), 1u);
    Script_BeginFrame();
    Script_RunWaitingPasses();
    const Marks_t after = Marks();
    EXPECT_EQ(std::count(after.begin(), after.end(), "W1:1"), 1);
    EXPECT_EQ(g_Stops.size(), 2u);
}

// A pass waiting for the next frame whose actor has gone since is dropped,
// though another actor now holds that actor's id; the pass waiting beside
// it, whose actor stays, runs.
TEST_F(ScriptBudgetTest, AWaitingPassWhoseActorWentIsNotRunOnTheActorNowAtItsId) {
    const std::vector<CQVActor*> actors = SmallFrameOfEndless("W", 3, "this.set_selection_max_count(1);");
    AddScript(owner, "Again", kEndless);
    g_ScriptLimits.frameWork = g_ScriptLimits.passWork;
    g_ScriptLimits.passFloor = 1;
    Script_BeginFrame();
    // The chain spends the frame, the first pass begins in its allowance
    // and the other two wait.
    RunEndless(owner);
    for (CQVActor* actor : actors) actor->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
    ASSERT_EQ(Script_WaitingPasses(), 2u);
    const uint32_t id = actors[1]->m_Id;
    CQVActor* parent = actors[1]->m_Parent;
    ASSERT_EQ(system->DeleteActor(actors[1]), 1);
    system->RunPendingDeletes();
    CQVActor* heir = Make("Heir", parent, id);
    ASSERT_NE(heir, nullptr);
    ASSERT_EQ(heir->m_Id, id);
    g_Seen.clear();
    Script_BeginFrame();
    Script_RunWaitingPasses();
    EXPECT_EQ(Marks(), Marks_t{"W2:1"});
}

// Once the frame's work is spent, the passes begun in its allowance run
// whole, whatever they do (a script that nests a run, one of many
// statements): the frame's bound never cuts a pass. What comes after the
// allowance is spent waits, and runs whole in the next frame.
TEST_F(ScriptBudgetTest, APassBegunInASpentFrameRunsWhole) {
    g_ScriptLimits.passWork = 20000;
    g_ScriptLimits.frameWork = 20000;
    AddScript(owner, "Again", kEndless);
    CQVActor* inner = Make("Inner");
    AddScript(inner, "Nested", "this.set_selection_max_count(2);this.set_selection_max_count(3);");
    std::string many;
    for (int i = 0; i < 20; ++i) many += "this.set_selection_max_count(" + std::to_string(10 + i) + ");";
    many += "/Global/Inner.Nested();this.set_selection_max_count(99);";
    CQVActor* key = Make("Key");
    AddScript(key, "Press", many.c_str());
    Marks_t whole;
    for (int i = 0; i < 20; ++i) whole.push_back(Numbered("Key:", 10 + i));
    whole.insert(whole.end(), {"Inner:2", "Inner:3", "Key:99"});

    // An allowance of a press and a half (of a press compiled already).
    Script_BeginFrame();
    key->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Press"));
    uint64_t before = g_WorkDone;
    g_Seen.clear();
    key->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Press"));
    ASSERT_EQ(Marks(), whole);
    const uint64_t pressWork = g_WorkDone - before;
    g_ScriptLimits.passFloor = pressWork + pressWork / 2;

    Script_BeginFrame();
    RunEndless(owner);
    ASSERT_TRUE(Script_FrameSpent());
    for (int press = 0; press < 3; ++press) {
        g_Seen.clear();
        key->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Press"));
        if (press < 2) {
            EXPECT_EQ(Marks(), whole) << "press " << press << " began in the allowance and ran whole";
        } else {
            EXPECT_TRUE(Marks().empty()) << "the allowance was spent: the third waits";
        }
    }
    EXPECT_EQ(Script_WaitingPasses(), 1u);
    g_Seen.clear();
    Script_BeginFrame();
    Script_RunWaitingPasses();
    EXPECT_EQ(Marks(), whole);
    EXPECT_EQ(g_Stops.size(), 1u);
}

// What a run and a statement cost on their own: a block that marks another
// actor and calls itself is a run (8 units) of two statements (2 each) and
// one message (1); one that marks twice adds a statement and a message.
// Each chain's stop is one exact statement, so that neither cost can
// change unseen.
TEST_F(ScriptBudgetTest, ARunAndAStatementEachCostTheirOwnWork) {
    g_ScriptLimits.passWork = 100000;
    struct Chain {
        const char* source;
        uint64_t statements;
    } chains[] = {
        // 13 units a run of two statements.
        {"[ga]GA41.set_selection_max_count(1);this.Again();", 15385},
        // 16 units a run of three.
        {"[ga]GA41.set_selection_max_count(1);[ga]GA41.set_selection_max_count(1);this.Again();", 18751},
    };
    for (const Chain& chain : chains) {
        ++g_WorldGeneration;
        g_Stops.clear();
        CQVActor* actor = Make("Chain");
        AddScript(actor, "Again", chain.source);
        watchdog.watched = actor;
        RunEndless(actor);
        ASSERT_EQ(g_Stops.size(), 1u) << chain.source;
        EXPECT_EQ(g_Stops[0].statements, chain.statements) << chain.source;
        EXPECT_GT(g_Stops[0].work, g_ScriptLimits.passWork);
        EXPECT_LE(g_Stops[0].work, g_ScriptLimits.passWork + 16);
    }
}

// A row of a load's work.
constexpr uint64_t kLoadRow = 4096;

// Makes a resource each time it is marked, as a decoder does: taking at
// least so much CPU, then counting its price a row at a time and ending
// early when the load is to stop.
class Loader : public RecordingActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_MARK) {
            const WorkLoad load;
            ++loads;
            const uint64_t until = Platform_ThreadCpuMilliseconds() + busyMilliseconds;
            while (Platform_ThreadCpuMilliseconds() < until) Work_Add(64);
            for (uint64_t left = units; left > 0 && !Work_LoadStops();) {
                const uint64_t row = std::min(left, kLoadRow);
                Work_Add(row);
                left -= row;
            }
        }
        return RecordingActor::HandleMessage(id, args);
    }
    uint64_t units = 0;
    uint64_t busyMilliseconds = 0;
    int loads = 0;
};

// The largest picture, made in the dearest format, counts about a hundred
// million units: past the whole work bound of a pass.
constexpr uint64_t kLargestLoad = uint64_t{4} << 25;

class ScriptLoadTest : public ScriptBudgetTest {
protected:
    void SetUp() override {
        ScriptBudgetTest::SetUp();
        loader.m_Name = "Loader";
        loader.HandleMessage(MSG_SET_NAME, Args_Of("GA42"));
    }
    void TearDown() override {
        loader.HandleMessage(MSG_SET_NAME, Args_Of("Gone"));
        ScriptBudgetTest::TearDown();
    }
    Loader loader;
};

// With the shipped bounds, a finite script whose one statement loads the
// largest picture runs whole and unnamed, in a fresh world and in one held
// to its share after an endless chain's stop.
TEST_F(ScriptLoadTest, AFiniteScriptIsNotCutByItsLoadInAFreshWorldOrAHeldOne) {
    loader.units = kLargestLoad;
    ASSERT_GT(loader.units, g_ScriptLimits.passWork);
    const char* finite = "this.set_selection_max_count(1);[ga]GA42.set_selection_max_count(1);"
                         "this.set_selection_max_count(2);";
    g_Seen.clear();
    owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of(finite));
    EXPECT_EQ(Marks(), (Marks_t{"Owner:1", "?:1", "Owner:2"})) << "the loader's mark between the owner's";
    EXPECT_EQ(loader.loads, 1);
    EXPECT_TRUE(g_Stops.empty());

    // An endless chain stopped (on a small bound, soon) holds the world to
    // a share of the shipped bounds.
    CQVActor* chain = Make("Chain");
    AddScript(chain, "Again", kEndless);
    watchdog.watched = chain;
    g_ScriptLimits.passWork = 20000;
    RunEndless(chain);
    g_ScriptLimits = ScriptLimits{};
    ASSERT_EQ(g_Stops.size(), 1u);
    g_Seen.clear();
    owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of(finite));
    EXPECT_EQ(Marks(), (Marks_t{"Owner:1", "?:1", "Owner:2"})) << "held to its share, the script still runs whole";
    EXPECT_EQ(loader.loads, 2);
    EXPECT_EQ(g_Stops.size(), 1u);
}

// A chain that loads again and again is stopped by its work, during the
// load that takes it past the bound: the dearest load it made is kept
// apart, every other counts. The largest pictures stop it inside its
// second load, lesser ones inside the first past the bound; in a held
// world, inside its second.
TEST_F(ScriptLoadTest, AnEndlessChainOfLoadsIsStoppedByItsWork) {
    const struct {
        uint64_t units;
        int loads;      // begun, in a fresh world
        int heldLoads;  // begun, after a stop in the same world
    } cases[] = {
        {kLargestLoad, 2, 2},
        {10000000, 5, 2},
    };
    AddScript(owner, "Again", "[ga]GA42.set_selection_max_count(1);this.Again();");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        ++g_WorldGeneration;
        g_Stops.clear();
        loader.units = c.units;
        for (const int expected : {c.loads, c.heldLoads}) {
            loader.loads = 0;
            owner->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
            EXPECT_EQ(loader.loads, expected);
        }
        ASSERT_EQ(g_Stops.size(), 1u) << "named once";
        EXPECT_EQ(g_Stops[0].kind, SCRIPT_STOP_PASS);
        // The bound, past the dearest load, and a row of the load that passed it.
        EXPECT_GT(g_Stops[0].work, g_ScriptLimits.passWork + c.units);
        EXPECT_LT(g_Stops[0].work, g_ScriptLimits.passWork + c.units + kLoadRow + 256);
    }
}

// Never asked to quit: its looks only let a pass start its clock.
bool NoQuit() { return false; }

// A stop names the CPU time its pass took from its start: a first
// statement that takes long counts, however few statements came before
// the pass first looked at its bounds.
TEST_F(ScriptLoadTest, AStopGivesThePassTimeFromItsStart) {
    Work_SetQuitCheck(&NoQuit);
    loader.units = kLargestLoad;
    loader.busyMilliseconds = 60;
    AddScript(owner, "Again", "[ga]GA42.set_selection_max_count(1);this.Again();");
    owner->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
    Work_SetQuitCheck(nullptr);
    ASSERT_EQ(g_Stops.size(), 1u);
    EXPECT_EQ(loader.loads, 2);
    EXPECT_GE(g_Stops[0].milliseconds, 2 * loader.busyMilliseconds - 2) << "the first load's time is the pass's too";
}

// Frames as the game runs them: the timed messages' pass, whose first turn
// runs what waited for the frame.
class ScriptFrameTest : public ScriptBudgetTest {
protected:
    // One frame of dt seconds; the work it did.
    uint64_t Frame(float dt = 0.05f) {
        const uint64_t before = g_WorkDone;
        Script_BeginFrame();
        g_FrameTime = dt;
        ++g_FrameNumber;
        system->UpdateClock(&g_GlobalClock);
        system->RunTimedMessagePass();
        return g_WorkDone - before;
    }
    static constexpr uint32_t kOnce = uint32_t{TIMED_MODE_ONCE} << 8;
    static constexpr uint32_t kEveryFrame = uint32_t{TIMED_MODE_EVERY_FRAME} << 8;
};

// Four timed scripts due in one frame, each a large pass that ends by
// itself, three eighths of the bound: three run in the frame, the fourth
// waits for the next, and every one runs whole and unnamed; the world is
// held to no share after them.
TEST_F(ScriptFrameTest, FinitePassesDueInOneFrameRunWholeAndUnnamed) {
    CQVActor* tree = Make("Tree");
    for (int i = 0; i < 400; ++i) Make("Leaf", tree);
    std::vector<CQVActor*> passes;
    for (int i = 0; i < 4; ++i) {
        passes.push_back(Make(Numbered("F", i).c_str()));
        AddScript(passes.back(), "Walk",
                  "/Global/Tree.action_start_pre();/Global/Tree.action_stop_pre();/Global/Tree.action_start_pre();"
                  "/Global/Tree.action_stop_pre();this.set_selection_max_count(1);",
                  MSG_ACTION_START);
    }
    Script_BeginFrame();
    uint64_t before = g_WorkDone;
    passes[0]->HandleMessage(MSG_ACTION_START, nullptr);
    const uint64_t pass = g_WorkDone - before;
    g_ScriptLimits.passWork = g_ScriptLimits.frameWork = pass * 8 / 3;
    g_ScriptLimits.passFloor = pass / 64;
    ++g_WorldGeneration;

    g_Seen.clear();
    for (CQVActor* actor : passes) system->ScheduleMessage(actor, MSG_ACTION_START, nullptr, kOnce, 0.0f, 0.0f, 0.0f, nullptr, 1);
    Frame();
    EXPECT_EQ(Marks(), (Marks_t{"F0:1", "F1:1", "F2:1"}));
    g_Seen.clear();
    Frame();
    EXPECT_EQ(Marks(), Marks_t{"F3:1"});
    EXPECT_TRUE(g_Stops.empty()) << "no pass that ended was named";
    // The world has its whole bounds: a pass of twice the four's work runs.
    g_Seen.clear();
    Script_BeginFrame();
    passes[0]->HandleMessage(MSG_EXECUTE_TEXT, Args_Of("/Global/F1.Walk();/Global/F2.Walk();this.set_selection_max_count(2);"));
    EXPECT_EQ(Marks(), (Marks_t{"F1:1", "F2:1", "F0:2"}));
    EXPECT_TRUE(g_Stops.empty());
}

// Per-frame steps that each set off an endless chain (a step of fifty
// actors, every frame): every frame stays within its bound, the pass that
// spent it and a statement, and the steps take their turns, each firing
// again and again, however few a frame has room for.
TEST_F(ScriptFrameTest, PerFrameStepsOfEndlessChainsTakeTheirTurnsInBoundedFrames) {
    constexpr int kSteps = 50;
    const std::vector<CQVActor*> actors = SmallFrameOfEndless(
        "S", kSteps, "this.set_selection_max_count(1);[ga]GA41.set_selection_max_count(1);this.action_start();",
        MSG_ACTION_START);
    for (CQVActor* actor : actors) {
        system->ScheduleMessage(actor, MSG_ACTION_START, nullptr, kEveryFrame, 0.0f, 0.0f, 0.0f, nullptr, 1);
    }
    g_Seen.clear();
    const uint64_t first = Frame();
    EXPECT_LT(first, g_ScriptLimits.frameWork + g_ScriptLimits.passWork);
    const uint64_t frameShare = g_ScriptLimits.frameWork / g_ScriptLimits.laterShare;
    const uint64_t passShare = g_ScriptLimits.passWork / g_ScriptLimits.laterShare;
    uint64_t most = 0;
    for (int frame = 0; frame < 200; ++frame) most = std::max(most, Frame());
    RecordProperty("most_frame_work", std::to_string(most));
    EXPECT_LE(most, frameShare + passShare + 64);
    std::map<std::string, int> began;
    for (const std::string& mark : Marks()) {
        if (mark.rfind("S", 0) == 0) ++began[mark];
    }
    ASSERT_EQ(began.size(), static_cast<size_t>(kSteps)) << "every step fired";
    for (const auto& [step, marks] : began) EXPECT_GE(marks, 100) << step << " fired in its turns";
    EXPECT_EQ(g_Stops.size(), 1u);
}

// Due records that run no script spend the frame's work as scripts do:
// each passing an action down a chain of actors, or deleting its actor
// again (whose name grows each time). A frame stops at its bound, past it
// by one firing at most, and the rest fire in the next frames in their
// order; under the shipped bound they all fire in the first frame.
TEST_F(ScriptFrameTest, FiringsThatRunNoScriptAreHeldToTheFramesWork) {
    constexpr int kChains = 40;
    constexpr int kDepth = 8;
    constexpr int kDeletions = 120;
    const struct {
        const char* name;
        bool deletions;
        uint64_t frameWork;  // 0: the shipped bound
    } cases[] = {{"actions down chains", false, 500},
                 {"actions down chains, shipped bound", false, 0},
                 {"deletions", true, 3000},
                 {"deletions, shipped bound", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++g_WorldGeneration;
        g_ScriptLimits = ScriptLimits{};
        if (c.frameWork) g_ScriptLimits.frameWork = c.frameWork;
        // Which firing each seen message is: a chain's leaf, or the deleted
        // actor's name two longer.
        std::vector<CQVActor*> leaves;
        CQVActor* deleted = nullptr;
        uint64_t firingMost = 0;
        if (c.deletions) {
            deleted = Make("D");
            for (int k = 0; k < kDeletions; ++k) {
                system->ScheduleMessage(deleted, MSG_DELETE, nullptr, uint32_t{TIMED_MODE_NEXT_FRAME} << 8, 0.0f, 0.0f,
                                        0.0f, nullptr, 1);
            }
            firingMost = 3 * kDeletions + 64;
        } else {
            for (int k = 0; k <= kChains; ++k) {
                CQVActor* top = Make(Numbered("T", k).c_str());
                CQVActor* below = top;
                for (int d = 0; d < kDepth; ++d) below = Make(Numbered("L", k).c_str(), below);
                leaves.push_back(below);
                if (k == kChains) {
                    // A spare chain, fired by hand: what one firing costs.
                    const uint64_t before = g_WorkDone;
                    top->HandleMessage(MSG_ACTION_START_PRE, nullptr);
                    firingMost = g_WorkDone - before + 64;
                    break;
                }
                system->ScheduleMessage(top, MSG_ACTION_START_PRE, nullptr, kOnce, 0.0f, 0.0f, 0.0f, nullptr, 1);
            }
        }
        // The chains whose leaves the action reached, in order; for the
        // deletions, one for each "__" the name took.
        const auto fired = [&] {
            std::vector<int> order;
            if (c.deletions) return std::vector<int>((deleted->m_Name.size() - 1) / 2, 0);
            for (const SeenMessage& seen : g_Seen) {
                for (int k = 0; k < kChains; ++k) {
                    if (seen.id == MSG_ACTION_START && seen.actorId == leaves[static_cast<size_t>(k)]->m_Id) {
                        order.push_back(k);
                    }
                }
            }
            return order;
        };
        g_Seen.clear();
        const uint64_t bound = g_ScriptLimits.frameWork;
        const size_t all = c.deletions ? kDeletions : kChains;
        std::vector<size_t> firedByFrame;
        size_t total = 0;
        for (int frame = 0; frame < 400 && total < all; ++frame) {
            EXPECT_LE(Frame(), bound + firingMost) << "frame " << frame;
            firedByFrame.push_back(fired().size() - total);
            total = fired().size();
        }
        EXPECT_EQ(total, all);
        if (!c.deletions) {
            std::vector<int> inOrder(kChains);
            for (int k = 0; k < kChains; ++k) inOrder[static_cast<size_t>(k)] = k;
            EXPECT_EQ(fired(), inOrder);
        }
        if (c.frameWork) {
            EXPECT_GT(firedByFrame.size(), 3u) << "spread over frames";
        } else {
            EXPECT_EQ(firedByFrame, std::vector<size_t>{all});
        }
        EXPECT_TRUE(g_Stops.empty());
        system->RunPendingDeletes();
    }
}

// A walk of the tree that runs the scripts of the actors it reaches holds
// them together as one pass: each run alone is far under the bound, the
// walk over all of them passes it and is stopped there.
TEST_F(ScriptBudgetTest, AWalkHoldsTheRunsItSetsOffAsOnePass) {
    g_ScriptLimits.passWork = 1000;
    CQVActor* walked = Make("Walked");
    constexpr int kChildren = 200;
    std::vector<CQVActor*> children;
    for (int i = 0; i < kChildren; ++i) {
        children.push_back(Make("Child", walked));
        AddScript(children.back(), "OnStart",
                  "this.set_selection_max_count(1);this.set_selection_max_count(2);"
                  "this.set_selection_max_count(3);this.set_selection_max_count(4);",
                  MSG_START_GAME);
    }
    g_Seen.clear();
    for (CQVActor* child : children) child->HandleMessage(MSG_START_GAME, nullptr);
    EXPECT_EQ(MarkWords().size(), 4u * kChildren) << "each run alone is whole";
    EXPECT_TRUE(g_Stops.empty());

    g_Seen.clear();
    Actor_SendRecursiveToChildren(walked, MSG_START_GAME, nullptr);
    const size_t marks = MarkWords().size();
    EXPECT_GT(marks, 40u);
    EXPECT_LT(marks, 4u * kChildren) << "the walk's runs together passed the bound";
    ASSERT_EQ(g_Stops.size(), 1u);
    EXPECT_LE(g_Stops[0].work, g_ScriptLimits.passWork + 64);
}

// The shipped bounds let a full world start whole: a quarter of a million
// actors, each running a few statements as the start's walk reaches it,
// then one script that sends every actor of the world a message three
// times over and saves it.
TEST_F(ScriptBudgetTest, AFullWorldStartsWholeWithTheShippedBounds) {
    const std::filesystem::path folder = TestFolder_Path("qv_full_world_");
    std::filesystem::create_directories(folder);
    system->m_BaseDirectory = folder.string();
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    std::vector<CQVActor*> actors;
    for (CQVActor* area = nullptr; CQVActorSystem::Room() > 10;) {
        if (actors.size() % 1000 == 0) area = system->CreateActor(CLASS_BASE, "Area", nullptr, scenery, ACTOR_ID_ANY, 1, 0);
        CQVActor* actor = system->CreateActor(CLASS_BASE, "Actor", nullptr, area, ACTOR_ID_ANY, 1, 0);
        AddScript(actor, "OnStart",
                  "this.set_name(\"Started\");this.set_selection_max_count(1);parent.set_selection_max_count(2);",
                  MSG_START_GAME);
        actors.push_back(actor);
    }
    EXPECT_GT(actors.size(), 245000u);
    Script_BeginFrame();
    uint64_t before = g_WorkDone;
    Actor_SendRecursiveToChildren(system, MSG_START_GAME, nullptr);
    const uint64_t start = g_WorkDone - before;
    EXPECT_TRUE(g_Stops.empty());
    EXPECT_EQ(std::count_if(actors.begin(), actors.end(), [](CQVActor* a) { return a->m_Name == "Started"; }),
              static_cast<std::ptrdiff_t>(actors.size()));

    Script_BeginFrame();
    g_Seen.clear();
    before = g_WorkDone;
    owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of("/Scenery.action_start_pre();/Scenery.action_stop_pre();"
                                                   "/Scenery.action_start_pre();sys.save_game(\"full.sav\");"
                                                   "this.set_selection_max_count(7);"));
    const uint64_t walks = g_WorkDone - before;
    EXPECT_TRUE(g_Stops.empty());
    EXPECT_EQ(Marks(), Marks_t{"Owner:7"});
    EXPECT_GT(std::filesystem::file_size(folder / "full.sav"), actors.size() * 32);
    // What share of the bounds the largest ordinary passes take, and the
    // world's memory.
    RecordProperty("start_work", std::to_string(start));
    RecordProperty("walks_and_save_work", std::to_string(walks));
    RecordProperty("held_bytes", std::to_string(Heap_Held()));
    EXPECT_LT(start, g_ScriptLimits.passWork / 4);
    EXPECT_LT(walks, g_ScriptLimits.passWork / 4);
    EXPECT_LT(Heap_Held(), g_ActorLoadLimits.memory / 4);
    std::filesystem::remove_all(folder);
}

// The shapes of data a level sets whose every step costs in proportion to
// it: a child looked for among tens of thousands of siblings, a path going
// down to one and back thousands of times, one renamed among them and
// looked for again (the index of their names made anew each time), an
// event reaching an actor of hundreds of thousands of scripts bound to
// another, an actor asked again whose large script fails to compile at its
// end, a start passed down a chain as deep as the world allows.
struct CostlyShape {
    const char* name;
    void (*build)(CQVActorSystem* system, CQVActor* stage);
    std::string (*statement)();
};
void PrintTo(const CostlyShape& shape, std::ostream* out) { *out << shape.name; }

CQVActor* MakeBase(CQVActorSystem* system, const char* name, CQVActor* parent) {
    return system->CreateActor(CLASS_BASE, name, nullptr, parent, ACTOR_ID_ANY, 1, 0);
}

void ManySiblings(CQVActorSystem* system, CQVActor* stage, bool withZ) {
    CQVActor* parent = MakeBase(system, "P", stage);
    MakeBase(system, "First", parent);
    for (int i = 0; i < 20000; ++i) MakeBase(system, "Child", parent);
    if (withZ) MakeBase(system, "Z", parent);
}

const CostlyShape kCostlyShapes[] = {
    {"AMissingChildAmongManySiblings", [](CQVActorSystem* system, CQVActor* stage) { ManySiblings(system, stage, false); },
     [] { return std::string("/Global/Stage/P/Z.set_selection_max_count(1);"); }},
    {"APathDownAndUpAmongManySiblings", [](CQVActorSystem* system, CQVActor* stage) { ManySiblings(system, stage, true); },
     [] {
         std::string path = "/Global/Stage/P/";
         for (int i = 0; i < 2000; ++i) path += "Z/parent/";
         return path + "Z.set_selection_max_count(1);";
     }},
    {"AChildRenamedAmongManySiblings", [](CQVActorSystem* system, CQVActor* stage) { ManySiblings(system, stage, false); },
     [] {
         return std::string("/Global/Stage/P/First.set_name(\"Second\");/Global/Stage/P/Second.set_name(\"First\");");
     }},
    {"AnEventToAnActorOfManyScripts",
     [](CQVActorSystem* system, CQVActor* stage) {
         CQVActor* many = MakeBase(system, "Many", stage);
         many->m_Scripts.resize(200000);
         for (CQVScript& script : many->m_Scripts) {
             script.owner = many;
             script.boundMessage = MSG_ACTION_START;
         }
     },
     [] { return std::string("/Global/Stage/Many.start_game();"); }},
    {"AnAskOfALargeScriptThatFailsToCompile",
     [](CQVActorSystem* system, CQVActor* stage) {
         CQVActor* big = MakeBase(system, "Big", stage);
         std::string text;
         while (text.size() < 256 * 1024) text += "this.set_selection_max_count(1);\n";
         AddScript(big, "Start", (text + "this.set_selection_max_count(1) ;").c_str(), MSG_ACTION_START);
     },
     [] { return std::string("/Global/Stage/Big.action_start_pre();"); }},
    {"AStartDownADeepChain",
     [](CQVActorSystem* system, CQVActor* stage) {
         CQVActor* last = MakeBase(system, "Deep", stage);
         while (CQVActorSystem::LevelOf(last) < g_ActorLoadLimits.depth) last = MakeBase(system, "Level", last);
     },
     [] { return std::string("/Global/Stage/Deep.set_operational(1);"); }},
};

class ScriptCostlyShapeTest : public ScriptFixture, public testing::WithParamInterface<CostlyShape> {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_Stops.clear();
        g_ScriptReportStopped = &NoteStop;
    }
    void TearDown() override {
        g_ScriptReportStopped = nullptr;
        ScriptFixture::TearDown();
    }
};

// Once through, the shape's statement runs whole and stops nothing; asked
// again without end, the chain is stopped by its pass's work with the
// shipped bounds, at the statement that passed it.
TEST_P(ScriptCostlyShapeTest, AnEndlessChainOfItIsStoppedByItsWork) {
    const CostlyShape& shape = GetParam();
    shape.build(system, Make("Stage"));
    const std::string statement = shape.statement();
    g_Seen.clear();
    Script_BeginFrame();
    owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of((statement + "this.set_selection_max_count(9);").c_str()));
    EXPECT_EQ(Marks(), Marks_t{"Owner:9"});
    EXPECT_TRUE(g_Stops.empty());

    AddScript(owner, "Again", (statement + "this.Again();").c_str());
    Script_BeginFrame();
    owner->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
    ASSERT_EQ(g_Stops.size(), 1u);
    EXPECT_EQ(g_Stops[0].kind, SCRIPT_STOP_PASS);
    EXPECT_GT(g_Stops[0].work, g_ScriptLimits.passWork);
    RecordProperty("statements", std::to_string(g_Stops[0].statements));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScriptCostlyShapeTest, testing::ValuesIn(kCostlyShapes),
                         [](const testing::TestParamInfo<CostlyShape>& info) { return std::string(info.param.name); });

// A stage holding "Spied", spied on by as many plain actors as an actor
// may hold, and "Bin", where the copies of it go.
struct SpiedStage {
    CQVActor* spied = nullptr;
    CQVActor* bin = nullptr;
    std::vector<CQVActor*> spies;
};

SpiedStage MakeSpiedStage(CQVActorSystem* system, CQVActor* stage) {
    SpiedStage made;
    made.spied = MakeBase(system, "Spied", stage);
    made.bin = MakeBase(system, "Bin", stage);
    CQVActor* spies = MakeBase(system, "Spies", stage);
    for (uint32_t i = 0; i < ACTOR_COMMAND_SPIES_MOST; ++i) {
        made.spies.push_back(MakeBase(system, "Spy", spies));
        made.spied->HandleMessage(MSG_ADD_COMMANDSPY, Args_Of(&made.spies.back()->m_Id));
    }
    return made;
}

constexpr const char* kCopySpied = "sys.copy_actor(/Global/Stage/Spied, /Global/Stage/Bin);";

// A copy makes a link to each spy of its source still there, and counts
// it; links to spies gone since are gone over as list places and not
// copied. A chain that copies the actor of dead links and asks itself
// again, without end, makes copies of a kilobyte or two each, not a link
// for each spy gone, and is stopped by its work (a pass's set here at a
// thirty-second of the shipped one, where a tenth of the world's room
// holds its copies).
TEST_F(ScriptBudgetTest, CopiesOfAnActorOfManyDeadSpyLinksAreStoppedByWorkWithMemoryBounded) {
    const SpiedStage stage = MakeSpiedStage(system, Make("Stage"));
    ASSERT_EQ(stage.spied->m_CommandSpies.size(), ACTOR_COMMAND_SPIES_MOST);
    const auto copy = [&] {
        const uint64_t before = g_WorkDone;
        owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of(kCopySpied));
        return g_WorkDone - before;
    };
    const uint64_t withSpies = copy();
    ASSERT_EQ(stage.bin->ChildCount(), 1u);
    EXPECT_EQ(stage.bin->m_Children.back()->m_CommandSpies.size(), ACTOR_COMMAND_SPIES_MOST);
    EXPECT_GE(withSpies, ACTOR_COMMAND_SPIES_MOST * WORK_LINK_MADE);
    for (CQVActor* spy : stage.spies) ASSERT_EQ(system->DeleteActor(spy), 1);
    const uint64_t withDeadLinks = copy();
    ASSERT_EQ(stage.bin->ChildCount(), 2u);
    EXPECT_TRUE(stage.bin->m_Children.back()->m_CommandSpies.empty());
    EXPECT_LT(withDeadLinks, withSpies / 8);
    EXPECT_GE(withDeadLinks, ACTOR_COMMAND_SPIES_MOST / WORK_LIST_ENTRIES_PER_UNIT);
    EXPECT_EQ(stage.spied->m_CommandSpies.size(), ACTOR_COMMAND_SPIES_MOST) << "a copy sends its source nothing";

    g_ScriptLimits.passWork = ScriptLimits{}.passWork / 32;
    AddScript(owner, "Again", (std::string(kCopySpied) + "this.Again();").c_str());
    const uint64_t held = Heap_Held();
    Script_BeginFrame();
    owner->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
    ASSERT_EQ(g_Stops.size(), 1u);
    EXPECT_EQ(g_Stops[0].kind, SCRIPT_STOP_PASS);
    const size_t copies = stage.bin->ChildCount() - 2;
    EXPECT_GT(copies, 5000u);
    EXPECT_LT(copies, g_ActorLoadLimits.actors / 10);
    const uint64_t kept = Heap_Held() - std::min(Heap_Held(), held);
    EXPECT_LT(kept / copies, 4u * 1024) << kept << " bytes for " << copies << " copies";
    RecordProperty("bytes_per_copy", std::to_string(kept / copies));
}

// Once the program holds more heap than a world may keep (set here some
// megabytes above what it holds), a pass of copies of an actor spied on by
// a thousand actors, which grows the heap by a link for each spy a copy,
// is stopped, named once as its own kind; a copy asked for then is
// refused, named once, and a pass that adds nothing runs whole. With room
// again, copies are made as before.
TEST_F(ScriptBudgetTest, APassThatGrowsTheHeapPastTheWorldsMemoryIsStoppedAndTheWorldGoesOn) {
    const SpiedStage stage = MakeSpiedStage(system, Make("Stage"));
    static int named = 0;
    named = 0;
    g_ActorSystemServices.reportMemoryFull = [](uint64_t most) {
        ++named;
        EXPECT_EQ(most, g_ActorLoadLimits.memory);
    };
    constexpr uint64_t kRoom = uint64_t{16} << 20;
    const uint64_t held = Heap_Held();
    g_ActorLoadLimits.memory = held + kRoom;
    AddScript(owner, "Again", (std::string(kCopySpied) + "this.Again();").c_str());
    Script_BeginFrame();
    owner->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
    ASSERT_EQ(g_Stops.size(), 1u);
    EXPECT_EQ(g_Stops[0].kind, SCRIPT_STOP_MEMORY);
    EXPECT_GT(g_Stops[0].heldBytes, g_ActorLoadLimits.memory);
    const size_t copies = stage.bin->ChildCount();
    // The heap is counted by what each copy asks for, so the chain stops at
    // the same statement in every build.
    EXPECT_EQ(copies, 128u);
    EXPECT_EQ(g_Stops[0].statements, 2 * copies);
    // A copy of a thousand links is some hundred kilobytes: the pass ends
    // within a few of them past the bound.
    EXPECT_LT(Heap_Held(), g_ActorLoadLimits.memory + (kRoom / 4));

    for (int i = 0; i < 2; ++i) owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of(kCopySpied));
    EXPECT_EQ(stage.bin->ChildCount(), copies) << "a copy past the bound is refused";
    EXPECT_EQ(CQVActorSystem::MemoryRefusals(), 2u);
    EXPECT_EQ(named, 1);
    g_Seen.clear();
    owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of("this.set_selection_max_count(5);this.set_selection_max_count(6);"));
    EXPECT_EQ(Marks(), (Marks_t{"Owner:5", "Owner:6"}));
    EXPECT_EQ(g_Stops.size(), 1u);

    g_ActorLoadLimits.memory = ActorLoadLimits{}.memory;
    owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of(kCopySpied));
    EXPECT_EQ(stage.bin->ChildCount(), copies + 1);
    g_ActorSystemServices.reportMemoryFull = nullptr;
}

// What levels do with action chains and nested runs: a start reaches every
// child that does not block it, each actor's "Action Start" scripts run once
// for it, a script starts other actors' chains whose scripts run inside it
// and it goes on after them; blocks that call others twice run each call.
TEST_F(ScriptRunTest, ActionChainsRunTheScriptsOnTheirWayAndNestedRunsGoOn) {
    CQVActor* door = Make("Door");
    CQVActor* lamp = Make("Lamp");
    AddScript(Make("Hinge", door), "On", "this.set_selection_max_count(10);", MSG_ACTION_START);
    AddScript(Make("Knob", door), "On", "this.set_selection_max_count(20);", MSG_ACTION_START);
    AddScript(door, "On",
              "this.set_selection_max_count(1);parent/Lamp.action_start_pre();parent/Lamp.action_start_pre();"
              "this.set_selection_max_count(2);",
              MSG_ACTION_START);
    AddScript(lamp, "On", "this.set_selection_max_count(3);parent/Bell.action_start_pre();", MSG_ACTION_START);
    AddScript(Make("Bell"), "On", "this.set_selection_max_count(4);", MSG_ACTION_START);
    g_Seen.clear();
    door->HandleMessage(MSG_ACTION_START_PRE, nullptr);
    EXPECT_EQ(Marks(), (Marks_t{"Hinge:10", "Knob:20", "Door:1", "Lamp:3", "Bell:4", "Lamp:3", "Bell:4", "Door:2"}));

    AddScript(owner, "Leaf", "this.set_selection_max_count(7);");
    AddScript(owner, "Inner", "this.Leaf();this.Leaf();this.set_selection_max_count(8);");
    AddScript(owner, "Outer", "this.Inner();this.Inner();this.set_selection_max_count(9);");
    g_Seen.clear();
    owner->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Outer"));
    EXPECT_EQ(Marks(), (Marks_t{"Owner:7", "Owner:7", "Owner:8", "Owner:7", "Owner:7", "Owner:8", "Owner:9"}));
}

TEST_F(ScriptRunTest, AScriptThatDeletesItselfFinishesItsRun) {
    AddScript(owner, "Once", "this.delete_script(\"Once\");this.set_selection_max_count(5);");
    g_Seen.clear();
    owner->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Once"));
    EXPECT_TRUE(owner->m_Scripts.empty());
    EXPECT_EQ(Marks(), Marks_t{"Owner:5"});
}

TEST_F(ScriptRunTest, NestedRunsKeepTheirOwnStateAndArguments) {
    CQVActor* other = Make("Other");
    AddScript(other, "Inner", "this.set_selection_max_count(2);local.set_selection_max_count(3);");
    AddScript(owner, "Outer",
              "this.set_selection_max_count(1);parent/Other.Inner();this.set_selection_max_count(4);"
              "local.set_selection_max_count(5);");
    CQVActor* caller = Make("Caller");
    g_Seen.clear();
    EXPECT_EQ(owner->m_Scripts[0].Execute(caller), 1);
    EXPECT_EQ(Marks(), (Marks_t{"Owner:1", "Other:2", "Owner:3", "Owner:4", "Caller:5"}));
    EXPECT_EQ(g_ScriptThis, nullptr);
    EXPECT_EQ(g_ScriptLocal, nullptr);
}

TEST_F(ScriptRunTest, EventScriptsFireWhenTheirEventIsHandled) {
    AddScript(owner, "OnStart", "this.set_selection_max_count(9);", MSG_START_GAME);
    AddScript(owner, "OnOther", "this.set_selection_max_count(8);", MSG_START_GAME + 1);
    // Bound to a message that is no event: never run by it.
    AddScript(owner, "OnMark", "this.set_selection_max_count(7);", MSG_MARK);
    g_Seen.clear();
    owner->HandleMessage(MSG_START_GAME, nullptr);
    EXPECT_EQ(Marks(), Marks_t{"Owner:9"});
    g_Seen.clear();
    uint32_t one = 1;
    owner->HandleMessage(MSG_MARK, Args_Of(&one));
    EXPECT_EQ(Marks(), Marks_t{"Owner:1"});
}

TEST_F(ScriptRunTest, ExecuteTextRunsOnceAndLeavesNoScript) {
    AddScript(owner, "Keep", "");
    g_Seen.clear();
    owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of("this.set_selection_max_count(3);"));
    EXPECT_EQ(Marks(), Marks_t{"Owner:3"});
    ASSERT_EQ(owner->m_Scripts.size(), 1u);
    EXPECT_EQ(owner->m_Scripts[0].name, "Keep");
    owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of("this.set_selection_max_count(3) ;"));
    ASSERT_EQ(owner->m_Scripts.size(), 1u);
    EXPECT_EQ(owner->m_Scripts[0].name, "Keep");
}

TEST_F(ScriptRunTest, ExecuteTextInsideARunningTemporaryScriptLeavesItRunning) {
    TextOnStart runner;
    runner.m_Name = "Runner";
    runner.text = "this.set_selection_max_count(2);";
    runner.HandleMessage(MSG_SET_NAME, Args_Of("GA50"));
    // The outer text starts the runner, whose handler runs a second text on
    // the same actor; the second removes every temporary script, the outer
    // one included, while the outer one still has statements to run.
    runner.HandleMessage(MSG_EXECUTE_TEXT,
                         Args_Of("this.set_selection_max_count(1);this.start();this.set_selection_max_count(3);"));
    std::vector<uint32_t> marks;
    for (const SeenMessage& seen : g_Seen) {
        if (seen.id == MSG_MARK) marks.push_back(seen.word);
    }
    EXPECT_EQ(marks, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_TRUE(runner.m_Scripts.empty());
}

TEST_F(ScriptRunTest, CorruptCodeStopsTheRun) {
    auto run = [this](std::vector<uint8_t> bytes) {
        CQVScript script;
        script.owner = owner;
        script.code.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return script.Execute(nullptr);
    };
    auto word = [](uint32_t w) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &w, 4);
        return b;
    };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const std::vector<uint8_t> self{SCRIPT_OPERAND_PLAIN, OPERAND_THIS};
    EXPECT_EQ(run(join({{22, 42}, word(MSG_START_GAME), word(SCRIPT_END)})), 0);   // unknown operand kind
    EXPECT_EQ(run(join({self, word(5), word(SCRIPT_END)})), 0);                    // word below 32
    EXPECT_EQ(run(join({self, word(0x7FFFFFFF), word(SCRIPT_END)})), 0);           // no such command
    EXPECT_EQ(run(join({self, word(MSG_MARK), word(99), word(1), word(SCRIPT_END)})), 0);  // unknown tag
    EXPECT_EQ(run(join({self, word(MSG_MARK), word(SCRIPT_ARG_VALUE)})), 0);       // ends inside an argument
    EXPECT_EQ(run(join({self, word(MSG_START_GAME)})), 0);                         // no end word
    EXPECT_EQ(run(join({{22, OPERAND_PATH, 'D'}})), 0);                            // path without its NUL
    EXPECT_EQ(run(join({{22, OPERAND_GA}, word(5000), word(MSG_START_GAME), word(SCRIPT_END)})), 1);
    EXPECT_EQ(run(join({{22, OPERAND_ACTOR_ID}, word(owner->m_Id), word(MSG_MARK), word(SCRIPT_ARG_VALUE), word(6),
                        word(SCRIPT_END)})),
              1);
    EXPECT_EQ(Marks(), Marks_t{"Owner:6"});
}

TEST_F(ScriptRunTest, ArgumentsBeyondTheStaticAreaStopTheStatement) {
    CQVScript& script = AddScript(owner, "Big", "this.blendmotion(\"Run\", 1);this.set_selection_max_count(1);");
    g_ScriptArgs.Bind(g_ScriptArgs.data, SCRIPT_ARG_AREA_SIZE, SCRIPT_ARG_AREA_SIZE - 100);
    g_Seen.clear();
    EXPECT_EQ(script.Execute(nullptr), 0);
    EXPECT_TRUE(Marks().empty());
    EXPECT_EQ(g_ScriptArgs.length, SCRIPT_ARG_AREA_SIZE - 100);
    g_ScriptArgs.Bind(g_ScriptArgs.data, SCRIPT_ARG_AREA_SIZE, 0);
    EXPECT_EQ(script.Execute(nullptr), 1);
    EXPECT_EQ(Marks(), Marks_t{"Owner:1"});
}

}  // namespace
