// Any message id with any bytes, as a timed message in an actor file or a
// script would deliver it, to an actor of any class: the bytes pass the
// gate for file and script data or are refused, and no handler reads or
// writes outside them or takes them for a pointer.
//
// And the messages that delete, rebuild, load over, copy or move actors at
// once, sent by a script to its own actor and to its ancestors, from the
// events that reach the actor through a walk or a timed message: whatever
// goes, nothing reads an actor after it is freed.

#include "apps/game/ActorClasses.h"
#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/FrameTime.h"
#include "kernel/script/Script.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The actors start-up made; everything else an input made goes again.
std::vector<const CQVActor*> g_StartActors;

bool IsStartActor(const CQVActor* actor) {
    return std::find(g_StartActors.begin(), g_StartActors.end(), actor) != g_StartActors.end();
}

// What a script may change of an actor start-up made ("Delete" renames it,
// "Kill" marks it, "Start Simulate" and the transform messages move it),
// put back after each input so that the next one finds the same world.
struct StartState {
    CQVActor* actor;
    uint32_t id;
    std::string name;
    uint32_t flags, activity;
    Vector3 position, scale;
    Quaternion rotation;
};
std::vector<StartState> g_StartStates;

// False when an input deleted an actor start-up made ("Environment" and
// "Inventory" can be): the world is then made afresh.
bool RestoreStartActors() {
    for (const StartState& start : g_StartStates) {
        if (CQVActorSystem::GetTableSlot(start.id) != start.actor) return false;
    }
    for (const StartState& start : g_StartStates) {
        CQVActor* actor = start.actor;
        if (actor->m_Name != start.name) actor->HandleMessage(MSG_SET_NAME, Args_Of(start.name.c_str()));
        actor->m_Flags = start.flags;
        actor->m_Activity = start.activity;
        actor->m_Position = start.position;
        actor->m_Scale = start.scale;
        actor->m_Rotation = start.rotation;
        actor->InvalidateTransform();
    }
    return true;
}

// The level the scripts' loads read ("Open File", "Load Fileobject"): one
// actor under "Scenery" at each id of the chain the scripts run in, so that
// a load puts its actors in the slots of the chain's.
constexpr const char* kLevelName = "Level.qva";
constexpr uint32_t kChainFirstId = 3000;
constexpr uint32_t kChainLength = 5;  // container, middle, owner, below, later

// The messages that delete, rebuild, load over, copy or move actors at once
// (or queue a deletion, or spawn), each acting on the classes that handle it.
constexpr uint32_t kTreeMessages[] = {
    // Unloads and loads over what is there.
    MSG_UNLOAD_FILE, MSG_OPEN_FILE, MSG_UNLOAD_FILEOBJECT, MSG_LOAD_FILEOBJECT, MSG_LOAD_FILEOBJECT_IN_GAME,
    MSG_LOAD_ALL_FILEOBJECTS, MSG_UNLOAD_ALL_FILEOBJECTS,
    // Types that rebuild the children.
    MSG_SET_GUARD_TYPE, MSG_SET_PATH_PREDEFINED, MSG_SET_DOOR_TYPE, MSG_SET_USE_CONNECTOR, MSG_SET_CONTAINER_TYPE,
    MSG_SET_GAMEOBJECT_TYPE_25A,
    // Moves, copies and spawns.
    MSG_SET_STATE_INVENTORY, MSG_SET_STATE_SCENE, MSG_SET_STATE_CONTAINER, MSG_SET_STATE_HAND, MSG_START_SIMULATE,
    MSG_COPY_ACTOR, MSG_SPAWN, MSG_SET_GUARD_CHARACTER,
    // Deletions queued, and the chains that lead to them.
    MSG_DELETE, MSG_KILL_PRE, MSG_ACTION_START_PRE,
};

// Who hears a statement, from the script's own actor.
constexpr const char* kHearers[] = {"this", "parent", "parent/parent", "parent/parent/parent", "/Scenery", "sys",
                                    "parent/parent/Later", "this/Below"};

bool WriteLevel(const std::string& folder) {
    const std::string data = folder + "/Data";
    if (mkdir(data.c_str(), 0700) != 0) return false;
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    std::vector<CQVActor*> made;
    for (uint32_t i = 0; i < kChainLength; ++i) {
        CQVActor* actor = g_ActorSystem->CreateActor(CLASS_BASE, "Loaded", nullptr, scenery, kChainFirstId + i, 1, 0);
        if (actor == nullptr) return false;
        made.push_back(actor);
    }
    const bool saved = g_ActorSystem->SaveActors((data + "/" + kLevelName).c_str(), kChainFirstId, 7000, 0) == 1;
    for (CQVActor* actor : made) g_ActorSystem->DeleteActor(actor);
    return saved;
}

// Saves and captures that the messages ask for land in a folder of the
// run's own, never in the folder the fuzzer was started from.
char g_Folder[] = "/tmp/qv_hostile_XXXXXX";

// The actor system and its system actors as start-up makes them.
bool MakeWorld() {
    if (g_ActorSystem != nullptr) Actors_Reset();
    if (!RegisterActorClasses()) return false;
    // Copies that go on until the world is full meet the same refusal in a
    // smaller world, within the fuzzer's memory.
    g_ActorLoadLimits.actors = 20000;
    g_ActorSystem->m_BaseDirectory = g_Folder;
    g_StartActors.clear();
    g_StartStates.clear();
    for (uint32_t id = 0; id < g_ActorTable.size(); ++id) {
        CQVActor* actor = g_ActorTable[id];
        if (actor == nullptr) continue;
        g_StartActors.push_back(actor);
        g_StartStates.push_back({actor, id, actor->m_Name, actor->m_Flags, actor->m_Activity, actor->m_Position,
                                 actor->m_Scale, actor->m_Rotation});
    }
    return true;
}

bool Start() {
    ActorClasses_Install();
    Script_Init();
    // A chain that does not end reaches the same stop at a lower bound; at
    // the game's own an input takes seconds and the fuzzer runs a few a second.
    g_ScriptLimits.passWork = uint64_t{1} << 18;
    g_ScriptLimits.frameWork = uint64_t{1} << 19;
    g_ScriptLimits.passFloor = uint64_t{1} << 12;
    g_ScriptLimits.carried = size_t{1} << 12;
    return mkdtemp(g_Folder) != nullptr && MakeWorld() && WriteLevel(g_Folder);
}

// What an input made, loaded or queued goes again (each subtree from its
// top), so each input starts alike and the world does not grow. Newest
// first: a parent's list is searched from its end, so a world full of one
// actor's copies empties in a moment.
void CleanUp() {
    for (size_t i = g_ActorTable.size(); i-- > ACTOR_ID_SYSTEM_LIMIT;) {
        CQVActor* actor = g_ActorTable[i];
        if (actor == nullptr || IsStartActor(actor)) continue;
        if (actor->m_Parent == nullptr || IsStartActor(actor->m_Parent)) g_ActorSystem->DeleteActor(actor);
    }
    g_ActorSystem->RunPendingDeletes();
    if (!RestoreStartActors()) MakeWorld();
}

void Deliver(CQVActor* actor, uint32_t id, std::vector<uint8_t> bytes, bool stored) {
    if (!MessageArgs_AcceptsData(id, bytes.data(), bytes.size(), stored ? ArgSource::Stored : ArgSource::Raw)) return;
    if (!stored) {
        actor->HandleMessage(id, MessageArgs(bytes.data(), bytes.size()));
        return;
    }
    ArgBlock block;
    if (!MessageArgs_Import(actor, block, id, bytes.data(), static_cast<uint32_t>(bytes.size()))) return;
    std::vector<uint8_t> imported(static_cast<const uint8_t*>(block.data),
                                  static_cast<const uint8_t*>(block.data) + block.size);
    actor->HandleMessage(id, MessageArgs(imported.data(), imported.size()));
}

CQVActor* MakeChainActor(uint8_t typeByte, const char* name, CQVActor* parent, uint32_t id) {
    uint32_t type = typeByte % CLASS_TYPE_COUNT;
    if (type == CLASS_ACTOR_SYSTEM || type == CLASS_NONE) type = CLASS_BASE;
    CQVActor* actor = g_ActorSystem->CreateActor(type, name, nullptr, parent, id, 1, 0);
    if (actor == nullptr) actor = g_ActorSystem->CreateActor(CLASS_BASE, name, nullptr, parent, id, 1, 0);
    if (actor) {
        actor->HandleMessage(MSG_SET_FILENAME, Args_Of(kLevelName));
        actor->HandleMessage(MSG_SET_FILE_STRINGLIST, Args_Of(kLevelName));
    }
    return actor;
}

// One statement: who hears it, which message, and the value its arguments
// are made from. Empty when the message takes an argument a script cannot
// write from a value.
std::string Statement(uint8_t hearer, uint8_t message, uint8_t value) {
    const uint32_t id = kTreeMessages[message % std::size(kTreeMessages)];
    const CommandDesc& desc = GetCommandDesc(id);
    if (!(desc.flags & COMMAND_SCRIPT)) return std::string();
    std::string keyword = desc.name;
    std::replace(keyword.begin(), keyword.end(), ' ', '_');
    std::string arguments;
    for (uint32_t type : desc.argTypes) {
        if (!arguments.empty()) arguments += ", ";
        switch (type) {
        case VT_UINT32:
        case VT_INT32:
        case VT_BOOL:
            arguments += std::to_string(value % 16);
            break;
        case VT_REAL:
            arguments += std::to_string(value % 16) + ".0";
            break;
        case VT_STRING:
            arguments += value & 1 ? "\"Gone.qva\"" : std::string("\"") + kLevelName + "\"";
            break;
        case VT_ACTORPOINTER:
            arguments += kHearers[value % std::size(kHearers)];
            value = static_cast<uint8_t>(value / std::size(kHearers) + 1);
            break;
        default:
            return std::string();
        }
    }
    return std::string(kHearers[hearer % std::size(kHearers)]) + "." + keyword + "(" + arguments + ");\n";
}

// The script mode: classes of the chain's container, middle actor and
// owner, the event, then statements of three bytes.
void RunChainScript(const uint8_t* data, size_t size) {
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    CQVActor* container = MakeChainActor(data[0], "Container", scenery, kChainFirstId);
    CQVActor* middle = container ? MakeChainActor(data[2], "Middle", container, kChainFirstId + 1) : nullptr;
    CQVActor* owner = middle ? MakeChainActor(data[3], "Owner", middle, kChainFirstId + 2) : nullptr;
    if (owner == nullptr) return;
    g_ActorSystem->CreateActor(CLASS_BASE, "Below", nullptr, owner, kChainFirstId + 3, 1, 0);
    g_ActorSystem->CreateActor(CLASS_BASE, "Later", nullptr, container, kChainFirstId + 4, 1, 0);
    std::string source;
    for (size_t at = 4; at + 3 <= size && at < 4 + 3 * 16; at += 3) source += Statement(data[at], data[at + 1], data[at + 2]);

    const uint32_t events[] = {MSG_START_GAME, MSG_INIT_PRELOAD, MSG_ACTION_START, MSG_START_GAME};
    CQVScript script;
    script.name = "Hostile";
    script.boundMessage = events[data[1] & 3];
    script.source = source;
    script.owner = owner;
    owner->m_Scripts.push_back(script);
    switch (data[1] & 3) {
    case 0:
        CQVActorSystem::SendMessage(0, MSG_START_GAME, nullptr);
        break;
    case 1:
        Actor_SendRecursive(g_ActorSystem, MSG_INIT_PRELOAD, nullptr);
        break;
    case 2: {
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
    default:
        // At once, as a text the engine runs on the actor.
        owner->HandleMessage(MSG_EXECUTE_TEXT, Args_Of(source.c_str()));
        break;
    }
}

}  // namespace

// Input: class type, flags (bit 0: the stored form, else the bytes as they
// came), message id (2 bytes), then the block.
// With bit 7 of the flags, the script mode: the container's class, flags
// (bits 0 and 1: the script runs on "Start Game" by its walk, on "Init
// Preload" by its walk, on a timed "Action Start", or at once), the middle
// actor's class, the owner's class, then statements of three bytes (who
// hears it, which message, its value).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = Start();
    if (!started || size < 4) return 0;
    // Each input is a world of its own, with its own frame: a chain stopped
    // by one holds no later input to a share of the bounds.
    ++g_WorldGeneration;
    Script_BeginFrame();
    if (data[1] & 0x80) {
        RunChainScript(data, size);
        CleanUp();
        return 0;
    }
    const uint32_t type = data[0] % CLASS_TYPE_COUNT;
    const bool stored = data[1] & 1;
    uint16_t id16;
    std::memcpy(&id16, data + 2, 2);
    const uint32_t id = id16 % static_cast<uint32_t>(g_CommandDescs.size() + 16);
    std::vector<uint8_t> bytes(data + 4, data + size);

    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    CQVActor* target = g_ActorSystem;
    if (type != CLASS_ACTOR_SYSTEM) {
        const std::string name(300, 'N');
        target = g_ActorSystem->CreateActor(type, name.c_str(), nullptr, scenery, ACTOR_ID_ANY, 1, 0);
        if (target == nullptr) return 0;
        target->HandleMessage(MSG_SET_FILENAME, Args_Of(name.c_str()));
    }
    Deliver(target, id, std::move(bytes), stored);
    CleanUp();
    return 0;
}
