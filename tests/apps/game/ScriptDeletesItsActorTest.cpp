// Scripts that delete their own actor, or an ancestor of it, at once: "Unload
// File" sent to "Scenery", "Set Guard Type" 0 (a box guard keeps no
// children) and "Set Path Predefined" 0 (a circuit takes the place of the
// Path's children), run by an event that reaches the actor through a walk
// ("Start Game", "Init Preload") or through a timed message ("Action
// Start"). The actors leave the tree and the table at once; the script runs
// to its end; the deleted actor starts no further script, and an actor
// deleted before the walk reaches it runs none; the script, the loop over
// the actor's scripts, the handler and the walk read no freed memory (the
// sanitizer build stops on such a read).

#include "actors/gameplay/TimeInstance.h"
#include "actors/gameplay/Timer.h"
#include "actors/gameplay/UIWindow.h"
#include "actors/scene/Light.h"
#include "apps/game/ActorClasses.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/FrameTime.h"
#include "kernel/script/Script.h"
#include "services/render/Lights.h"
#include "tests/support/ResetGlobals.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Trigger { StartGame, InitPreload, TimedActionStart };

// The actor whose children go, the actor whose script deletes them and a
// later child of the same actor, which the walk would reach next.
struct Level {
    CQVActor* container = nullptr;
    CQVActor* owner = nullptr;
    CQVActor* later = nullptr;
};

class ScriptDeletesItsActor : public testing::Test {
public:
    static CQVActor* Make(uint32_t type, const char* name, CQVActor* parent) {
        return g_ActorSystem->CreateActor(type, name, nullptr, parent, ACTOR_ID_ANY, 1, 0);
    }
    // The owner under `parent` and the later actor under the container; the
    // owner with a child of its own, into which the walk would go on.
    static Level Under(CQVActor* container, CQVActor* parent) {
        Level level;
        level.container = container;
        level.owner = Make(CLASS_BASE, "Owner", parent);
        Make(CLASS_BASE, "Below", level.owner);
        level.later = Make(CLASS_BASE, "Later", container);
        return level;
    }

protected:
    void SetUp() override {
        ResetGlobals();
        ActorClasses_Install();
        ASSERT_EQ(RegisterActorClasses(), 1);
        Script_Init();
        scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
        // The scripts report to an actor outside every deleted subtree.
        marker = Make(CLASS_BASE, "Marker", CQVActorSystem::GetActorById(ACTOR_ID_GLOBAL));
    }
    void TearDown() override { ResetGlobals(); }

    static void AddScript(CQVActor* actor, uint32_t event, const std::string& source) {
        CQVScript script;
        script.name = "Script " + std::to_string(actor->m_Scripts.size());
        script.boundMessage = event;
        script.source = source;
        script.owner = actor;
        actor->m_Scripts.push_back(script);
    }

    static void Run(Trigger trigger, CQVActor* owner) {
        switch (trigger) {
        case Trigger::StartGame:
            CQVActorSystem::SendMessage(0, MSG_START_GAME, nullptr);
            break;
        case Trigger::InitPreload:
            // The walk a level's load sends before its resources load.
            Actor_SendRecursive(g_ActorSystem, MSG_INIT_PRELOAD, nullptr);
            break;
        case Trigger::TimedActionStart: {
            struct {
                float delay;
                uint32_t command;
            } timer{0.0f, MSG_ACTION_START};
            owner->HandleMessage(MSG_TIMERCOMMAND, Args_Of(&timer));
            g_FrameTime = 1.0f / 60.0f;
            ++g_FrameNumber;
            g_ActorSystem->UpdateClock(&g_GlobalClock);
            g_ActorSystem->RunTimedMessagePass();
            break;
        }
        }
    }

    static std::vector<std::string> ChildNames(const CQVActor* actor) {
        std::vector<std::string> names;
        for (const CQVActor* child : actor->m_Children) names.push_back(child ? child->m_Name : "(null)");
        return names;
    }

    CQVActor* scenery = nullptr;
    CQVActor* marker = nullptr;
};

struct DeletionCase {
    const char* name;
    Level (*build)(CQVActor* scenery);
    // The statement that deletes, from the owner.
    const char* statement;
    uint32_t event;
    Trigger trigger;
    std::vector<std::string> childrenAfter;
};

Level SceneryLevel(CQVActor* scenery) { return ScriptDeletesItsActor::Under(scenery, scenery); }

// A path guard holding the owner and the later actor (and the node the
// path type made).
Level GuardLevel(CQVActor* scenery) {
    CQVActor* guard = ScriptDeletesItsActor::Make(CLASS_GUARD, "Guard", scenery);
    guard->SendValue<uint32_t>(MSG_SET_GUARD_TYPE, 1);
    return ScriptDeletesItsActor::Under(guard, guard);
}

// The owner two levels below the guard.
Level GuardTwoLevelsLevel(CQVActor* scenery) {
    CQVActor* guard = ScriptDeletesItsActor::Make(CLASS_GUARD, "Guard", scenery);
    guard->SendValue<uint32_t>(MSG_SET_GUARD_TYPE, 1);
    CQVActor* middle = ScriptDeletesItsActor::Make(CLASS_BASE, "Middle", guard);
    return ScriptDeletesItsActor::Under(guard, middle);
}

Level PathLevel(CQVActor* scenery) {
    CQVActor* path = ScriptDeletesItsActor::Make(CLASS_PATH, "Path", scenery);
    path->SendValue<uint32_t>(MSG_SET_PATH_PREDEFINED, 2);
    return ScriptDeletesItsActor::Under(path, path);
}

class DeletionContexts : public ScriptDeletesItsActor, public testing::WithParamInterface<DeletionCase> {};

TEST_P(DeletionContexts, TheActorsGoAtOnceAndNothingReadsThemAfter) {
    const DeletionCase& c = GetParam();
    const Level level = c.build(scenery);
    ASSERT_NE(level.owner, nullptr);
    ASSERT_NE(level.later, nullptr);
    // The rest of the script runs; the owner's next script does not, nor
    // does the later actor's, which is gone before the walk comes to it.
    AddScript(level.owner, c.event, std::string(c.statement) + "\n/Global/Marker.set_kill_delay(1.5);");
    AddScript(level.owner, c.event, "/Global/Marker.set_kill_time(2.5);");
    AddScript(level.later, c.event, "/Global/Marker.set_action_time(3.5);");
    // By id and by what the id led to: a rebuilt container's new children
    // may take the ids again.
    std::vector<std::pair<uint32_t, const CQVActor*>> deleted{{level.owner->m_Id, level.owner},
                                                              {level.later->m_Id, level.later}};
    for (const CQVActor* child : level.owner->m_Children) deleted.emplace_back(child->m_Id, child);

    Run(c.trigger, level.owner);

    for (const auto& [id, actor] : deleted) EXPECT_NE(CQVActorSystem::GetActorById(id), actor) << "actor " << id;
    EXPECT_EQ(ChildNames(level.container), c.childrenAfter);
    EXPECT_EQ(marker->m_KillDelay, 1.5f) << "the deleting script ran to its end";
    EXPECT_EQ(marker->m_KillTime, 0.0f) << "the deleted owner started its next script";
    EXPECT_EQ(marker->m_ActionTime, 0.0f) << "the deleted later actor ran its script";

    // The actor system's next step frees them; the world goes on.
    g_ActorSystem->RunPendingDeletes();
    CQVActor* next = Make(CLASS_BASE, "Next", scenery);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->m_Parent, scenery);
}

const DeletionCase kDeletionCases[] = {
    {"SceneryUnloadedOnStartGame", SceneryLevel, "parent.unload_file();", MSG_START_GAME, Trigger::StartGame, {}},
    {"SceneryUnloadedOnInitPreload", SceneryLevel, "parent.unload_file();", MSG_INIT_PRELOAD, Trigger::InitPreload,
     {}},
    {"SceneryUnloadedOnATimedActionStart", SceneryLevel, "parent.unload_file();", MSG_ACTION_START,
     Trigger::TimedActionStart, {}},
    {"SceneryUnloadedByPathOnStartGame", SceneryLevel, "/Scenery.unload_file();", MSG_START_GAME, Trigger::StartGame,
     {}},
    {"GuardMadeABoxOnStartGame", GuardLevel, "parent.set_guard_type(0);", MSG_START_GAME, Trigger::StartGame, {}},
    {"GuardTwoLevelsUpMadeABoxOnStartGame", GuardTwoLevelsLevel, "parent/parent.set_guard_type(0);", MSG_START_GAME,
     Trigger::StartGame, {}},
    {"GuardMadeABoxOnATimedActionStart", GuardLevel, "parent.set_guard_type(0);", MSG_ACTION_START,
     Trigger::TimedActionStart, {}},
    {"PathMadeACircuitOnStartGame", PathLevel, "parent.set_path_predefined(0);", MSG_START_GAME, Trigger::StartGame,
     {"Node", "Moving Object"}},
    {"PathMadeACircuitOnInitPreload", PathLevel, "parent.set_path_predefined(0);", MSG_INIT_PRELOAD,
     Trigger::InitPreload, {"Node", "Moving Object"}},
};

INSTANTIATE_TEST_SUITE_P(Contexts, DeletionContexts, testing::ValuesIn(kDeletionCases),
                         [](const testing::TestParamInfo<DeletionCase>& info) { return info.param.name; });

// A Timer's key that unloads the level the Timer lies in: the key runs to
// its end, and the deleted Timer runs none of the keys that come after it
// on the same stretch of its time line.
TEST_F(ScriptDeletesItsActor, ATimersKeyUnloadingItsLevelEndsItsRunOfKeys) {
    auto* timer = static_cast<CQVTimer*>(Make(CLASS_TIMER, "Timer", scenery));
    ASSERT_NE(timer, nullptr);
    for (const char* source :
         {"parent.unload_file();\n/Global/Marker.set_kill_delay(1.5);", "/Global/Marker.set_kill_time(2.5);"}) {
        TimerKey& key = timer->m_Keys.emplace_back();
        key.script.name = "Key";
        key.script.boundMessage = MSG_TIMER_CALLBACK;
        key.script.source = source;
        key.script.owner = timer;
        key.time = 0.5f;
    }
    const uint32_t id = timer->m_Id;
    const float span[2] = {0.0f, 1.0f};
    timer->HandleMessage(MSG_TIMER_EXECUTE_FROM_TO, Args_Of(span));

    EXPECT_NE(CQVActorSystem::GetActorById(id), timer);
    EXPECT_EQ(marker->m_KillDelay, 1.5f) << "the deleting key ran to its end";
    EXPECT_EQ(marker->m_KillTime, 0.0f) << "the deleted Timer ran its next key";
    g_ActorSystem->RunPendingDeletes();
}

// What a player perceives of an actor that a script deletes ends as it
// leaves the world, before the actor system's next step frees it: the
// current camera, the focus and the window it goes back to, a light, a
// global Time Instance and the actor on its clock. The rest of the script
// still reaches the deleted actor through "this", and it takes none of them
// up again; its memory is freed at the next step, which changes nothing
// more.
struct PerceivedCase {
    const char* name;
    uint32_t type;
    // Gives the actor what a player perceives of it.
    void (*prepare)(CQVActor* actor, CQVActor* marker);
    // After "Unload File", in the same script.
    const char* takeUp;
    // What shows that the actor no longer holds it.
    bool (*gone)(const CQVActor* actor, const CQVActor* marker);
};

void PrintTo(const PerceivedCase& c, std::ostream* os) { *os << c.name; }

class PerceivedWhileHeld : public ScriptDeletesItsActor, public testing::WithParamInterface<PerceivedCase> {};

TEST_P(PerceivedWhileHeld, EndsAsTheScriptDeletesTheActor) {
    const PerceivedCase& c = GetParam();
    const size_t lights = g_LightState.lights.size();
    CQVActor* actor = Make(c.type, "Perceived", scenery);
    ASSERT_NE(actor, nullptr);
    c.prepare(actor, marker);
    ASSERT_FALSE(c.gone(actor, marker)) << "the actor holds nothing to lose";
    AddScript(actor, MSG_START_GAME, std::string("parent.unload_file();\n") + c.takeUp);

    Run(Trigger::StartGame, actor);
    ASSERT_TRUE(actor->IsRetired());
    EXPECT_TRUE(c.gone(actor, marker)) << "still held after the script, before the next step";
    EXPECT_EQ(g_LightState.lights.size(), lights);
    g_ActorSystem->RunPendingDeletes();
    EXPECT_EQ(CQVActorSystem::RetiredCount(), 0u);
    EXPECT_EQ(g_CurrentCamera, nullptr);
    EXPECT_EQ(g_FocusWindow, nullptr);
    EXPECT_EQ(g_PreviousWindow, nullptr);
    EXPECT_EQ(g_GlobalClock.owner, g_ActorSystem);
    EXPECT_EQ(marker->m_Clock, &g_GlobalClock);
    EXPECT_EQ(g_LightState.lights.size(), lights);
}

const PerceivedCase kPerceivedCases[] = {
    {"CurrentCamera", CLASS_CAMERA,
     [](CQVActor* camera, CQVActor*) { camera->SendValue<uint32_t>(MSG_SET_CAMERA_ACTIVE, 1); },
     "this.set_camera_active(0);\nthis.set_camera_active(1);",
     [](const CQVActor* camera, const CQVActor*) { return g_CurrentCamera != camera; }},
    {"FocusedWindow", CLASS_UI_WINDOW,
     [](CQVActor* window, CQVActor*) {
         // The page before it, which focus would go back to, lies in the level too.
         CQVActor* before = ScriptDeletesItsActor::Make(CLASS_UI_WINDOW, "Before", window->m_Parent);
         static_cast<CQVUIWindow*>(before)->TakeFocus();
         static_cast<CQVUIWindow*>(window)->TakeFocus();
     },
     "this.ui_window_set_focus();",
     [](const CQVActor*, const CQVActor*) { return g_FocusWindow == nullptr && g_PreviousWindow == nullptr; }},
    {"Light", CLASS_LIGHT,
     [](CQVActor* light, CQVActor*) {
         light->HandleMessage(MSG_PRECALCULATE, nullptr);
         light->SendValue<uint32_t>(MSG_SET_LIGHT_ACTIVE, 1);
     },
     "this.precalculate();\nthis.set_light_active(1);",
     [](const CQVActor* light, const CQVActor*) {
         return static_cast<const CQVLight*>(light)->m_RendererLight == nullptr;
     }},
    {"GlobalTimeInstance", CLASS_TIME_INSTANCE,
     [](CQVActor* instance, CQVActor* marker) {
         static_cast<CQVTimeInstance*>(instance)->Connect(marker);
         instance->SendValue<uint32_t>(MSG_SET_TIMEINSTANCE_GLOBAL, 1);
     },
     "this.set_timeinstance_global(1);\nthis.timeinstance_connect_actor(/Global/Marker);",
     [](const CQVActor*, const CQVActor* marker) {
         return g_GlobalClock.owner == g_ActorSystem && marker->m_Clock == &g_GlobalClock;
     }},
};

INSTANTIATE_TEST_SUITE_P(Effects, PerceivedWhileHeld, testing::ValuesIn(kPerceivedCases),
                         [](const testing::TestParamInfo<PerceivedCase>& info) { return info.param.name; });

}  // namespace
