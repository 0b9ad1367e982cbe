// The actor system's costs: a message through a class chain against a plain
// virtual call, creating and deleting many actors, a recursive send over a
// level, a copy refused for want of room, a path lookup, and the size of a
// base actor.

#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Two classes above the base, each with a message of its own (two events
// the base leaves alone); the benchmark's message is handled by the base
// case at the end of the chain.
constexpr uint32_t LEVEL1_MESSAGE = MSG_ON_AI_PLAYER_STOP_DEAD;
constexpr uint32_t LEVEL2_MESSAGE = MSG_ON_AI_PLAYER_NOT_DRAWN_TIMER;

class Level1 : public CQVActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == LEVEL1_MESSAGE) return 2;
        return CQVActor::HandleMessage(id, args);
    }
};

class Level2 : public Level1 {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == LEVEL2_MESSAGE) return 3;
        return Level1::HandleMessage(id, args);
    }
};

// The plain virtual call: the same signature through the same interface, a
// body that stores its argument as "Set Kill Delay" does. Called through
// CQVMessageTarget, whose classes the compiler cannot all see, so the call
// stays an indirect call and is not inlined away.
class PlainTarget : public CQVMessageTarget {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override;
    float stored = 0.0f;
};

int PlainTarget::HandleMessage(uint32_t id, MessageArgs args) {
    stored = Args_Get<float>(args);
    return static_cast<int>(id != 0);
}

// The system actors "Global", "Scenery" and "Clipboard" need a FileIO class.
class FileIOStandIn : public CQVActor {
public:
    FileIOStandIn() { m_ClassType = CLASS_FILEIO; }
};

CQVActor* CreateFileIO() { return new FileIOStandIn; }
void RegisterNothing() {}

const ActorClassInfo BENCH_CLASSES[] = {{CLASS_FILEIO, &CreateFileIO, &RegisterNothing}};

void StartSystem() {
    delete g_ActorSystem;
    ActorClasses_SetTable(BENCH_CLASSES, 1, nullptr);
    RegisterActorClasses();
}

// A message through Level2 and Level1 to the base case ("Set Kill Delay"),
// and one plain virtual call, timed in the same loop.
void BM_DispatchThroughTwoLevels(benchmark::State& state) {
    RegisterBaseClass();
    Level2 actor;
    PlainTarget plain;
    CQVActor* target = &actor;
    CQVMessageTarget* plainTarget = &plain;
    float value = 1.5f;
    constexpr int CALLS = 1000;
    double dispatchSeconds = 0.0;
    double virtualSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < CALLS; ++i) {
            benchmark::DoNotOptimize(target);
            benchmark::DoNotOptimize(target->HandleMessage(MSG_SET_KILL_DELAY, Args_Of(&value)));
        }
        const auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < CALLS; ++i) {
            benchmark::DoNotOptimize(plainTarget);
            benchmark::DoNotOptimize(plainTarget->HandleMessage(MSG_SET_KILL_DELAY, Args_Of(&value)));
        }
        const auto end = std::chrono::steady_clock::now();
        dispatchSeconds += std::chrono::duration<double>(middle - start).count();
        virtualSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double calls = static_cast<double>(state.iterations()) * CALLS;
    state.counters["dispatch_ns"] = dispatchSeconds * 1e9 / calls;
    state.counters["virtual_ns"] = virtualSeconds * 1e9 / calls;
    state.counters["ratio"] = virtualSeconds > 0.0 ? dispatchSeconds / virtualSeconds : 0.0;
    state.counters["actor_bytes"] = sizeof(CQVActor);
}
BENCHMARK(BM_DispatchThroughTwoLevels);

// 10,000 base actors under one parent, created and then deleted newest first.
void BM_CreateAndDelete10000(benchmark::State& state) {
    StartSystem();
    CQVActorSystem* system = g_ActorSystem;
    CQVActor* parent = system->CreateActor(CLASS_BASE, "parent", nullptr, CQVActorSystem::GetActorById(1),
                                           ACTOR_ID_ANY, 1, 0);
    std::vector<CQVActor*> actors(10000);
    double createSeconds = 0.0;
    double deleteSeconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (CQVActor*& actor : actors) actor = system->CreateActor(CLASS_BASE, "a", nullptr, parent, ACTOR_ID_ANY, 1, 0);
        auto middle = std::chrono::steady_clock::now();
        for (size_t i = actors.size(); i-- > 0;) system->DeleteActor(actors[i]);
        auto end = std::chrono::steady_clock::now();
        createSeconds += std::chrono::duration<double>(middle - start).count();
        deleteSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["create_ms"] = createSeconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["delete_ms"] = deleteSeconds * 1000.0 / static_cast<double>(state.iterations());
    delete g_ActorSystem;
}
BENCHMARK(BM_CreateAndDelete10000)->Unit(benchmark::kMillisecond);

// A parent of 20,000 children, each queued for deletion, destroyed before
// the queue runs (a level unloaded in the frame its actors asked to go).
void BM_DeleteParentOfQueued20000(benchmark::State& state) {
    StartSystem();
    CQVActorSystem* system = g_ActorSystem;
    CQVActor* root = CQVActorSystem::GetActorById(1);
    for (auto _ : state) {
        state.PauseTiming();
        CQVActor* parent = system->CreateActor(CLASS_BASE, "parent", nullptr, root, ACTOR_ID_ANY, 1, 0);
        for (int i = 0; i < 20000; ++i) {
            system->QueueDelete(system->CreateActor(CLASS_BASE, "a", nullptr, parent, ACTOR_ID_ANY, 1, 0));
        }
        state.ResumeTiming();
        system->DeleteActor(parent);
        system->RunPendingDeletes();
    }
    delete g_ActorSystem;
}
BENCHMARK(BM_DeleteParentOfQueued20000)->Unit(benchmark::kMillisecond);

// 20,000 moving actors listed in one draw group; each iteration takes one
// out of the group and puts it back, moving through the list so that the
// actors left are spread over it: the cost of "RemoveFromDrawGroup" against
// the size of the lists it leaves.
void BM_LeaveAndEnterGroupOf20000(benchmark::State& state) {
    StartSystem();
    CQVActorSystem* system = g_ActorSystem;
    auto* group = new CQVDrawGroupBase;
    group->m_Flags |= ACTOR_DRAWGROUP_INHERITED;
    CQVActor* parent = system->CreateActor(CLASS_BASE, "parent", nullptr, CQVActorSystem::GetActorById(1),
                                           ACTOR_ID_ANY, 1, 0);
    std::vector<CQVActor*> actors(20000);
    for (CQVActor*& actor : actors) {
        actor = system->CreateActor(CLASS_BASE, "a", nullptr, parent, ACTOR_ID_ANY, 1, 0);
        actor->m_Flags &= ~ACTOR_STATIC;
        actor->m_Flags |= ACTOR_COLLISION_ENABLED;
        actor->m_DrawGroupId = group->m_DrawGroupId;
        system->AddToDrawGroup(actor, 0);
    }
    size_t next = 0;
    for (auto _ : state) {
        CQVActor* actor = actors[next];
        next = (next + 7919) % actors.size();
        system->RemoveFromDrawGroup(actor, 0);
        system->AddToDrawGroup(actor, 0);
    }
    state.counters["listed"] = static_cast<double>(group->m_Actors.size());
    for (CQVActor* actor : actors) system->RemoveFromDrawGroup(actor, 0);
    delete g_ActorSystem;
    delete group;
    DrawGroups_Reset();
}
BENCHMARK(BM_LeaveAndEnterGroupOf20000)->Unit(benchmark::kMicrosecond);

// A recursive send ("Start Game", which plain actors pass through every
// case of the base handler) over a level of 20,100 actors: 100 cells of 40
// groups of 4 things. The actors are made in an order that scatters each
// parent's children over the heap, as a level loaded, copied and edited
// leaves them, so that what the walk reads of a child costs what it costs
// in play. The figure is per walk; "actors" is the number reached.
void BM_RecursiveSendOver20000(benchmark::State& state) {
    StartSystem();
    CQVActorSystem* system = g_ActorSystem;
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    constexpr int kCells = 100, kGroups = 40, kThings = 4;
    std::vector<CQVActor*> cells, groups;
    for (int c = 0; c < kCells; ++c) {
        cells.push_back(system->CreateActor(CLASS_BASE, "Cell", nullptr, scenery, ACTOR_ID_ANY, 1, 0));
    }
    // Each round gives every cell one more group, and every group one more thing.
    for (int g = 0; g < kGroups; ++g) {
        for (CQVActor* cell : cells) {
            groups.push_back(system->CreateActor(CLASS_BASE, "Group", nullptr, cell, ACTOR_ID_ANY, 1, 0));
        }
    }
    for (int t = 0; t < kThings; ++t) {
        for (CQVActor* group : groups) system->CreateActor(CLASS_BASE, "Thing", nullptr, group, ACTOR_ID_ANY, 1, 0);
    }
    const uint32_t before = g_MessageCount;
    Actor_SendRecursive(scenery, MSG_START_GAME, nullptr);
    const uint32_t reached = (g_MessageCount - before) / 2;  // each actor: the command and the message
    for (auto _ : state) Actor_SendRecursive(scenery, MSG_START_GAME, nullptr);
    state.counters["actors"] = reached;
    delete g_ActorSystem;
}
BENCHMARK(BM_RecursiveSendOver20000)->Unit(benchmark::kMicrosecond);

// A template of 200,001 actors: a top holding 1,000 groups of 199 things.
CQVActor* MakeTemplateOf200001(CQVActor* parent) {
    CQVActorSystem* system = g_ActorSystem;
    CQVActor* top = system->CreateActor(CLASS_BASE, "Top", nullptr, parent, ACTOR_ID_ANY, 1, 0);
    for (int g = 0; g < 1000; ++g) {
        CQVActor* group = system->CreateActor(CLASS_BASE, "Group", nullptr, top, ACTOR_ID_ANY, 1, 0);
        for (int t = 0; t < 199; ++t) system->CreateActor(CLASS_BASE, "Thing", nullptr, group, ACTOR_ID_ANY, 1, 0);
    }
    return top;
}

// Copies of the template into "Global", each refused, with the world held
// to the actors given.
void CopyRefusedTimes(benchmark::State& state, CQVActor* top, uint32_t actors) {
    const ActorLoadLimits limits = g_ActorLoadLimits;
    g_ActorLoadLimits.actors = actors;
    CQVActor* global = CQVActorSystem::GetActorById(ACTOR_ID_GLOBAL);
    CQVActor* copy = nullptr;
    for (auto _ : state) {
        copy = g_ActorSystem->CloneActor(top, global, 0);
        benchmark::DoNotOptimize(copy);
    }
    if (copy != nullptr) state.SkipWithError("the copy was made");
    g_ActorLoadLimits = limits;
}

// A copy refused for want of room, of a template of 200,001 actors (a top
// holding 1,000 groups of 199 things): the world holds the most actors it
// may and every id is taken, so that the copy is refused whichever is
// checked first. The figure is per refusal.
void BM_RefusedCopyOf200000(benchmark::State& state) {
    StartSystem();
    CQVActor* top = MakeTemplateOf200001(CQVActorSystem::GetActorById(ACTOR_ID_GLOBAL));
    // Every id left is taken by a stand-in the table does not own.
    std::vector<uint32_t> standIns;
    g_ActorTable.resize(ACTOR_ID_MAX + 1, nullptr);
    for (uint32_t id = ACTOR_ID_FIRST_FREE; id <= ACTOR_ID_MAX; ++id) {
        if (g_ActorTable[id] != nullptr) continue;
        g_ActorTable[id] = GetNullActor(0);
        standIns.push_back(id);
    }
    CopyRefusedTimes(state, top, 1);
    for (uint32_t id : standIns) g_ActorTable[id] = nullptr;
    delete g_ActorSystem;
}
BENCHMARK(BM_RefusedCopyOf200000)->Unit(benchmark::kMicrosecond);

// The same template asked for again and again while the world has room for
// half of it (every copy of a ring that the start reaches asks so): the
// first refusal walks it as far as the room, the later ones are refused
// from what that walk found. The figure is per refusal.
void BM_RefusedAgainPastTheRoom(benchmark::State& state) {
    StartSystem();
    CQVActor* top = MakeTemplateOf200001(CQVActorSystem::GetActorById(ACTOR_ID_GLOBAL));
    CopyRefusedTimes(state, top, static_cast<uint32_t>(CQVActor::Existing()) + 100000);
    delete g_ActorSystem;
}
BENCHMARK(BM_RefusedAgainPastTheRoom)->Unit(benchmark::kMicrosecond);

// "/Global/Level1/.../Level4": five segments, each level with eight siblings
// ahead of the one on the path.
void BM_FindByPathDepth5(benchmark::State& state) {
    StartSystem();
    CQVActorSystem* system = g_ActorSystem;
    CQVActor* parent = CQVActorSystem::GetActorById(1);
    for (int level = 1; level <= 4; ++level) {
        for (int sibling = 0; sibling < 8; ++sibling) {
            system->CreateActor(CLASS_BASE, ("Sibling" + std::to_string(sibling)).c_str(), nullptr, parent, ACTOR_ID_ANY,
                                1, 0);
        }
        parent = system->CreateActor(CLASS_BASE, ("Level" + std::to_string(level)).c_str(), nullptr, parent,
                                     ACTOR_ID_ANY, 1, 0);
    }
    const char* path = "/Global/Level1/Level2/Level3/Level4";
    CQVActor* found = nullptr;
    for (auto _ : state) {
        found = CQVActorSystem::FindActorByPath(path, nullptr);
        benchmark::DoNotOptimize(found);
    }
    if (found != parent) state.SkipWithError("path not found");
    delete g_ActorSystem;
}
BENCHMARK(BM_FindByPathDepth5);

// A copy of a base actor as levels hold them (a name past the short-string
// room, two scripts, a collision object, a spy) made and deleted again: the
// allocations a copy takes and gives back, each through the heap's count.
void BM_CopyAndDeleteAnActor(benchmark::State& state) {
    StartSystem();
    CQVActorSystem* system = g_ActorSystem;
    CQVActor* root = CQVActorSystem::GetActorById(1);
    CQVActor* yard = system->CreateActor(CLASS_BASE, "Yard", nullptr, root, ACTOR_ID_ANY, 1, 0);
    CQVActor* source = system->CreateActor(CLASS_BASE, "A crate by the western door", nullptr, root, ACTOR_ID_ANY, 1, 0);
    CQVActor* spy = system->CreateActor(CLASS_BASE, "Spy", nullptr, root, ACTOR_ID_ANY, 1, 0);
    for (const char* name : {"Open", "Close"}) {
        CQVScript script;
        script.name = name;
        script.source = "this.set_selection_max_count(1);parent.action_start_pre();";
        script.owner = source;
        source->m_Scripts.push_back(script);
    }
    source->m_ColObjs.emplace_back();
    source->HandleMessage(MSG_ADD_COMMANDSPY, Args_Of(&spy->m_Id));
    for (auto _ : state) {
        CQVActor* copy = system->CopyActorTree(source, yard, 0);
        benchmark::DoNotOptimize(copy);
        system->DeleteActor(copy);
    }
    delete g_ActorSystem;
}
BENCHMARK(BM_CopyAndDeleteAnActor);

}  // namespace

BENCHMARK_MAIN();
