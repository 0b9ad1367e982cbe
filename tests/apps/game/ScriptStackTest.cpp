// The stack the script runner keeps below a nested run holds what one
// statement does over the deepest tree the world allows, in the build that
// runs: measured for the classes whose handlers take the most stack, and
// tried where a chain of runs has nested down to the reserve.

#include "apps/game/ActorClasses.h"
#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/ScriptMessages.h"
#include "kernel/script/Script.h"
#include "platform/Stack.h"
#include "tests/support/ResetGlobals.h"
#include "tests/support/StackMeter.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

namespace {

// Statements that walk the whole subtree of their target, or the world:
// GA43 holds the deep tree's top, GA44 the place it stands in, GA45 the
// actor system (empty slots take the message and do nothing).
const char* const kDeepStatements[] = {
    "[ga]GA43.action_start_pre();",         "[ga]GA43.action_stop_pre();",
    "sys.copy_actor([ga]GA43, [ga]GA44);",  "[ga]GA45.save_game(\"deep.sav\");",
    "[ga]GA43.precalculate_recursive();",   "[ga]GA43.load_resources_recursive();",
    "[ga]GA43.kill_pre();",                 "[ga]GA43.unload_resources_recursive();",
};

// The classes whose handlers take the most stack a level, in an
// address-sanitized and in an optimised build; with them, measured, the
// plain actor and a game object.
const uint32_t kDeepestClasses[] = {CLASS_CAMERA, CLASS_AI_PLAYER_2};
const uint32_t kDeepClasses[] = {CLASS_BASE, CLASS_CAMERA, CLASS_AI_PLAYER_2, CLASS_GAME_OBJECT};

struct DeepCase {
    uint32_t type;
    const char* statement;
};

template <size_t N>
std::vector<DeepCase> DeepCases(const uint32_t (&types)[N]) {
    std::vector<DeepCase> cases;
    for (uint32_t type : types) {
        for (const char* statement : kDeepStatements) cases.push_back({type, statement});
    }
    return cases;
}

// A fresh world of every class, with a tree of one class as deep as the
// world allows under "Scenery", and the slots armed or not.
class DeepWorld {
public:
    explicit DeepWorld(uint32_t type, const std::filesystem::path& folder) {
        ResetGlobals();
        ActorClasses_Install();
        EXPECT_EQ(RegisterActorClasses(), 1);
        Script_Init();
        g_ActorSystem->m_BaseDirectory = folder.string();
        CQVActor* scenery = g_ActorSystem->GetActorById(ACTOR_ID_SCENERY);
        owner = g_ActorSystem->CreateActor(CLASS_BASE, "Owner", nullptr, scenery, ACTOR_ID_ANY, 1, 0);
        top = g_ActorSystem->CreateActor(type, "Top", nullptr, scenery, ACTOR_ID_ANY, 1, 0);
        for (CQVActor* link = top; link != nullptr; ++depth)
            link = g_ActorSystem->CreateActor(type, "L", nullptr, link, ACTOR_ID_ANY, 1, 0);
    }
    ~DeepWorld() {
        Arm(false);
        ResetGlobals();
    }
    DeepWorld(const DeepWorld&) = delete;
    DeepWorld& operator=(const DeepWorld&) = delete;

    void Arm(bool on) {
        g_GAVariables[43] = on ? top : nullptr;
        g_GAVariables[44] = on ? g_ActorSystem->GetActorById(ACTOR_ID_SCENERY) : nullptr;
        g_GAVariables[45] = on ? g_ActorSystem : nullptr;
    }

    CQVActor* owner = nullptr;  // of the scripts that measure
    CQVActor* top = nullptr;
    int depth = 0;  // levels of the tree, its top included
};

class DeepStatement : public testing::TestWithParam<DeepCase> {
protected:
    void SetUp() override {
        folder = TestFolder_Path("qv_deep_");
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

std::string CaseName(const testing::TestParamInfo<DeepCase>& info) {
    std::string name = "Class" + std::to_string(info.param.type) + "_";
    for (const char* c = info.param.statement; *c != '\0' && *c != '('; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    }
    return name;
}

// One statement over a tree as deep as the world allows takes well under
// the reserve kept below every nested run.
TEST_P(DeepStatement, TakesLessStackThanTheReserve) {
    const DeepCase& c = GetParam();
    DeepWorld world(c.type, folder);
    ASSERT_GE(world.depth, static_cast<int>(g_ActorLoadLimits.depth) - 2);
    world.Arm(true);
    CQVScript script;
    script.name = "Deep";
    script.source = c.statement;
    script.owner = world.owner;
    const size_t used = StackMeter_Measure([&] { EXPECT_EQ(script.Execute(nullptr), 1); }, SCRIPT_STACK_RESERVE * 2);
    RecordProperty("stack_bytes", std::to_string(used));
    EXPECT_GT(used, 0u);
    EXPECT_LT(used, SCRIPT_STACK_RESERVE / 3 * 2) << "the reserve keeps a third to spare";
}

// Asks for its own "Step" again from its first statement until a run is
// carried on instead of nested, which happens only where the stack left
// is down to the reserve; that run arms the slots, so the deep statement
// runs there, and its last statement disarms them again.
class DeepRelay : public CQVActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_SET_SELECTION_MAX_COUNT && args && Args_Get<uint32_t>(args) == 1) {
            if (!carried) {
                const uint64_t before = Script_Nesting().carried;
                ++nested;
                HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Step"));
                if (Script_Nesting().carried > before && !carried) {
                    carried = true;
                    world->Arm(true);
                }
            } else {
                leftThere = Platform_StackLeft();
            }
        } else if (id == MSG_SET_SELECTION_MAX_COUNT && args && Args_Get<uint32_t>(args) == 2 && carried) {
            if (world->top != nullptr && g_GAVariables[43] == world->top) ++deepRuns;
            world->Arm(false);
        }
        return CQVActor::HandleMessage(id, args);
    }
    DeepWorld* world = nullptr;
    bool carried = false;
    int nested = 0;
    int deepRuns = 0;
    size_t leftThere = 0;
};

struct RelayRun {
    DeepRelay* relay;
};

class DeepStatementAtTheReserve : public DeepStatement {};

// A chain carried on at the reserve, on threads whose stacks leave a little
// more than it and a few nests, then runs the statement over the deepest
// tree there: the stack holds it.
TEST_P(DeepStatementAtTheReserve, RunsWhereAChainIsCarriedOn) {
    const DeepCase& c = GetParam();
    for (const size_t extra : {size_t{96} << 10, size_t{640} << 10, size_t{3} << 20}) {
        SCOPED_TRACE(extra);
        DeepWorld world(c.type, folder);
        auto* relay = new DeepRelay;
        relay->world = &world;
        CQVScript step;
        step.name = "Step";
        step.source = std::string("this.set_selection_max_count(1);") + c.statement + "this.set_selection_max_count(2);";
        step.owner = relay;
        relay->m_Scripts.push_back(step);
        RelayRun run{relay};
        const int done = Platform_RunWithStack(
            SCRIPT_STACK_RESERVE + extra,
            [](void* context) {
                auto* r = static_cast<RelayRun*>(context);
                Script_Reset();
                r->relay->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Step"));
                return 1;
            },
            &run);
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(relay->carried) << "the chain reached the reserve";
        EXPECT_GT(relay->nested, 1);
        EXPECT_EQ(relay->deepRuns, 1) << "the deep statement ran once, at the reserve";
        EXPECT_LT(relay->leftThere, SCRIPT_STACK_RESERVE + (size_t{64} << 10));
        relay->m_Scripts.clear();
        delete relay;
    }
}

INSTANTIATE_TEST_SUITE_P(Statements, DeepStatement, testing::ValuesIn(DeepCases(kDeepClasses)), CaseName);
INSTANTIATE_TEST_SUITE_P(Statements, DeepStatementAtTheReserve, testing::ValuesIn(DeepCases(kDeepestClasses)),
                         CaseName);

}  // namespace
