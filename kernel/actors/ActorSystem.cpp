#include "kernel/actors/ActorSystem.h"

#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystemHandler.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/Collision.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/LoadingScreen.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Work.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <utility>

CQVActorSystem* g_ActorSystem = nullptr;
CQVActor* g_CurrentCamera = nullptr;
std::vector<CQVActor*> g_ActorTable;
std::vector<CQVActor*> g_PendingDeletes;
uint64_t g_PendingDeleteSteps = 0;
uint64_t g_ChildListSteps = 0;

namespace {

// Actors deleted while a hold stood, waiting to be freed. The list itself
// is never destroyed: a game that ends in the frame of such a deletion
// leaves them to the end of the process, as it leaves the world.
std::vector<CQVActor*>& g_RetiredActors = *new std::vector<CQVActor*>;

constexpr uint32_t TABLE_GROWTH_FACTORY = 1023; // slots beyond a new id
constexpr uint32_t TABLE_GROWTH_FREE_ID = 100;  // slots beyond a free-id run

// The program's class table; the kernel constructs no other class itself.
const ActorClassInfo* g_ClassTable = nullptr;
size_t g_ClassTableCount = 0;
const ActorClassInfo* g_ClassByType[CLASS_TYPE_COUNT] = {};
void (*g_SetFileRange)(CQVActor*, uint32_t, uint32_t, const char*) = nullptr;

// Paths live in one ring: each call writes below the previous one and the
// ring starts again at the top when little room is left.
constexpr size_t PATH_RING_SIZE = 4096;
constexpr size_t PATH_RING_LOW_WATER = 256;
char g_PathRing[PATH_RING_SIZE];
size_t g_PathRingTop = PATH_RING_SIZE;

constexpr size_t PATH_SEGMENT_MAX = 127;

// The tree notifications carry {actor, parent}.
struct TreeCallbackArgs {
    CQVActor* actor;
    CQVActor* parent;
};

// Whether a subtree fits below a parent: every message that goes down the
// tree recurses once a level, so what would stand deeper than a file may
// hold is not made at run time either, and a level saved from play loads
// again; and, for a copy, the world has room for all of it. Its own walk,
// not a recursion (the subtree measured may be the deep one), that ends at
// the first actor past either limit: it visits at most room + 1 actors.
enum class Fit { Fits, TooDeep, NoRoom };

// What a walk that refused a subtree found of it: at least so many actors,
// at least so many levels (the subtree's own top counted).
struct Measure {
    size_t actors = 1;
    size_t levels = 1;
};

Fit FitBelow(const CQVActor* parent, const CQVActor* subtree, size_t room, Measure* found = nullptr) {
    Measure local;
    Measure& measure = found ? *found : local;
    const uint32_t level = CQVActorSystem::LevelOf(parent);
    if (level >= g_ActorLoadLimits.depth) return Fit::TooDeep;
    const size_t levels = g_ActorLoadLimits.depth - level;
    if (room == 0) return Fit::NoRoom;
    struct Step {
        const CQVActor* actor;
        size_t next;  // the child to visit next
    };
    std::vector<Step> path{{subtree, 0}};
    while (!path.empty()) {
        Step& step = path.back();
        if (step.next == step.actor->m_Children.size()) {
            path.pop_back();
            continue;
        }
        const CQVActor* child = step.actor->m_Children[step.next++];
        if (child == nullptr) continue;
        measure.levels = std::max(measure.levels, path.size() + 1);
        if (path.size() + 1 > levels) return Fit::TooDeep;
        if (++measure.actors > room) return Fit::NoRoom;
        path.push_back({child, 0});
    }
    return Fit::Fits;
}

// Templates refused for their size or depth, with what the refusing walk
// found. A Spawn Point asked again and again for a template the world has
// no room for (every copy of a ring reached by the start) would walk it as
// far as the room each time; while no actor has left the tree since, the
// template holds at least what was found, and is refused from that.
struct Refused {
    uint64_t born;
    Measure measure;
};
std::unordered_map<const CQVActor*, Refused> g_Refused;
uint64_t g_RefusedSince = 0;  // the departures when the entries were found
constexpr size_t REFUSED_KEPT = 4096;

const Measure* RefusedBefore(const CQVActor* source) {
    if (g_RefusedSince != CQVActor::Departures()) {
        g_Refused.clear();
        g_RefusedSince = CQVActor::Departures();
        return nullptr;
    }
    const auto it = g_Refused.find(source);
    return it != g_Refused.end() && it->second.born == source->m_Born ? &it->second.measure : nullptr;
}

void NoteRefused(const CQVActor* source, const Measure& measure) {
    if (g_RefusedSince != CQVActor::Departures() || g_Refused.size() >= REFUSED_KEPT) {
        g_Refused.clear();
        g_RefusedSince = CQVActor::Departures();
    }
    g_Refused[source] = {source->m_Born, measure};
}

// A create or a copy the world has no room for is refused; the first
// refusal is named, not each one. Each is counted, named or held.
bool g_RoomRefusalNamed = false;
bool g_RoomRefusalNamingHeld = false;
size_t g_RoomRefusals = 0;

void NameRoomRefusal() {
    ++g_RoomRefusals;
    if (g_RoomRefusalNamed || g_RoomRefusalNamingHeld) return;
    g_RoomRefusalNamed = true;
    if (g_ActorSystemServices.reportWorldFull) g_ActorSystemServices.reportWorldFull(g_ActorLoadLimits.actors);
}

// A create, copy or move that would put an actor deeper than the world's
// tree may hold is refused; the first such refusal is named, not each one.
bool g_DepthRefusalNamed = false;
size_t g_DepthRefusals = 0;

void NameDepthRefusal() {
    ++g_DepthRefusals;
    if (g_DepthRefusalNamed) return;
    g_DepthRefusalNamed = true;
    if (g_ActorSystemServices.reportTooDeep) g_ActorSystemServices.reportTooDeep(g_ActorLoadLimits.depth);
}

// A create or a copy asked for while the program holds more heap than a
// world may keep is refused; so is an entry of an actor's list past its
// bound. The first of each is named, not each one.
bool g_MemoryRefusalNamed = false;
size_t g_MemoryRefusals = 0;
bool g_ListRefusalNamed = false;
size_t g_ListRefusals = 0;

// A create or copy from outside a copy under way (whose own creates the
// check before it let through): false, and named, once the heap is past the
// world's memory bound.
size_t g_SubtreeCopies = 0;

bool MemoryLeft() {
    if (g_SubtreeCopies > 0 || !ActorLoadLimits_MemoryFull()) return true;
    ++g_MemoryRefusals;
    if (!g_MemoryRefusalNamed) {
        g_MemoryRefusalNamed = true;
        if (g_ActorSystemServices.reportMemoryFull) g_ActorSystemServices.reportMemoryFull(g_ActorLoadLimits.memory);
    }
    return false;
}

// A run-time id for every actor the world may hold, so that its room runs
// out before the ids do.
static_assert(ACTOR_ID_MAX + 1 - ACTOR_ID_FIRST_FREE >= ActorLoadLimits{}.actors);

// "Recursive Command" carries a message id and a pointer to that message's
// block (the block itself, which knows its size), packed without a gap.
struct RecursiveCommandBlock {
    MessageArgs block;
    uint8_t bytes[4 + sizeof(void*)];
    RecursiveCommandBlock(uint32_t id, MessageArgs carried) : block(carried) {
        const MessageArgs* pointer = &block;
        std::memcpy(bytes, &id, 4);
        std::memcpy(bytes + 4, &pointer, sizeof pointer);
    }
    RecursiveCommandBlock(const RecursiveCommandBlock&) = delete;
    RecursiveCommandBlock& operator=(const RecursiveCommandBlock&) = delete;
};

class ActorSystemPathResolver : public CQVActorPathResolver {
public:
    const char* GetActorPath(CQVActor* actor, CQVActor* from) override {
        return CQVActorSystem::GetActorPath(actor, from);
    }
    CQVActor* FindActorByPath(const char* path, CQVActor* from) override {
        return CQVActorSystem::FindActorByPath(path, from);
    }
};

ActorSystemPathResolver g_PathResolver;

void FillActorSystemRecord() {
    if (g_ClassRecords.size() < CLASS_TYPE_COUNT) g_ClassRecords.resize(CLASS_TYPE_COUNT);
    ClassRecord& record = g_ClassRecords[CLASS_ACTOR_SYSTEM];
    record = ClassRecord{};
    record.Define("Actor System", "Actor System", {CLASS_ACTOR_SYSTEM});
    ActorSystem_AddSheet(record);
}

}  // namespace

void ActorClasses_SetTable(const ActorClassInfo* classes, size_t count,
                           void (*setFileRange)(CQVActor*, uint32_t, uint32_t, const char*)) {
    g_ClassTable = classes;
    g_ClassTableCount = count;
    g_SetFileRange = setFileRange;
    std::fill(std::begin(g_ClassByType), std::end(g_ClassByType), nullptr);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t type = classes[i].type;
        // The base, the actor system and the type without a class are never
        // made through the table.
        if (type < CLASS_TYPE_COUNT && type != CLASS_BASE && type != CLASS_ACTOR_SYSTEM && type != CLASS_NONE) {
            g_ClassByType[type] = &classes[i];
        }
    }
}

int RegisterActorClasses() {
    RegisterBaseClass();
    for (size_t i = 0; i < g_ClassTableCount; ++i) {
        if (g_ClassTable[i].registerProperties) g_ClassTable[i].registerProperties();
    }
    if (g_ActorSystem == nullptr) {
        g_ActorSystem = new (std::nothrow) CQVActorSystem;
        if (g_ActorSystem == nullptr) return 0;
    } else {
        // The registration above emptied the record the constructor fills.
        FillActorSystemRecord();
    }
    CQVActorSystem* system = g_ActorSystem;
    CQVActor* global = system->CreateActor(CLASS_FILEIO, "Global", nullptr, system, ACTOR_ID_GLOBAL, 1, 1);
    CQVActor* scenery = system->CreateActor(CLASS_FILEIO, "Scenery", nullptr, system, ACTOR_ID_SCENERY, 1, 1);
    CQVActor* clipboard = system->CreateActor(CLASS_FILEIO, "Clipboard", nullptr, system, ACTOR_ID_CLIPBOARD, 1, 1);
    if (g_SetFileRange) {
        if (global) g_SetFileRange(global, 10, 2999, "Globals.qva");
        if (scenery) g_SetFileRange(scenery, 3000, 6999, "Scenery.qva");
        if (clipboard) g_SetFileRange(clipboard, 7000, 7999, "Clipboard.qva");
    }
    system->CreateActor(CLASS_ENVIRONMENT, "Environment", nullptr, global, ACTOR_ID_ENVIRONMENT, 1, 1);
    system->CreateActor(CLASS_INVENTORY, "Inventory", nullptr, global, ACTOR_ID_INVENTORY, 1, 1);
    return 1;
}

CQVActorSystem::CQVActorSystem() {
    m_ClassType = CLASS_ACTOR_SYSTEM;
    m_Id = 0;
    m_ErrorText[0] = 0;
    FillActorSystemRecord();
    GetNullActor(1)->m_Name = "NULLACTOR(safe)";
    g_GlobalClock.owner = this;
    g_GlobalClock.flags = CLOCK_MANUAL | CLOCK_GLOBAL_SPEED;
    g_ActorTable.assign(ACTOR_TABLE_INITIAL, nullptr);
    g_ActorTable[0] = this;
    m_FreeIdHint = ACTOR_ID_FIRST_FREE;
    MessageArgs_SetPathResolver(&g_PathResolver);
}

CQVActorSystem::~CQVActorSystem() {
    // Whatever still stands, nothing runs any more that could hold them.
    std::vector<CQVActor*> retired;
    retired.swap(g_RetiredActors);
    for (CQVActor* actor : retired) delete actor;
    // Every actor goes while the actor system can still release its records.
    for (size_t i = 0; i < m_Children.size(); ++i) {
        CQVActor* child = m_Children[i];
        if (child == nullptr) continue;
        child->m_Parent = nullptr;
        if (GetTableSlot(child->m_Id) == child) {
            ClearTableSlot(child->m_Id);
            delete child;
        }
    }
    m_Children.clear();
    NoteChildrenChanged();
    while (!m_TimedMessages.empty()) ReleaseTimedMessage(m_TimedMessages.back());
    while (!m_CancelledTimedMessages.empty()) ReleaseTimedMessage(m_CancelledTimedMessages.back());
    for (ReplayLogEntry& entry : m_ReplayLog) delete[] entry.args;
    m_ReplayLog.clear();
    g_PendingDeletes.clear();
    if (g_GlobalClock.owner == this) g_GlobalClock.owner = nullptr;
    if (GetTableSlot(0) == this) g_ActorTable[0] = nullptr;
    if (g_ActorSystem == this) {
        MessageArgs_SetPathResolver(nullptr);
        g_ActorSystem = nullptr;
    }
}

CQVActorSystem* CQVActorSystem::Get() { return g_ActorSystem; }

CQVActor* CQVActorSystem::GetTableSlot(uint32_t id) { return id < g_ActorTable.size() ? g_ActorTable[id] : nullptr; }

void CQVActorSystem::ClearTableSlot(uint32_t id) {
    if (id >= g_ActorTable.size()) return;
    g_ActorTable[id] = nullptr;
    if (g_ActorSystem && id < g_ActorSystem->m_FreeIdHint) {
        // The new gap may join empty slots below it into a run.
        uint32_t hint = id;
        while (hint > ACTOR_ID_FIRST_FREE && g_ActorTable[hint - 1] == nullptr) --hint;
        g_ActorSystem->m_FreeIdHint = std::max(hint, ACTOR_ID_FIRST_FREE);
    }
}

void CQVActorSystem::GrowTable(size_t size) {
    if (size > g_ActorTable.size()) g_ActorTable.resize(size, nullptr);
}

CQVActor* CQVActorSystem::ConstructClass(uint32_t type) {
    if (type == CLASS_BASE) return new (std::nothrow) CQVActor;
    if (type >= CLASS_TYPE_COUNT || g_ClassByType[type] == nullptr) return nullptr;
    return g_ClassByType[type]->create();
}

namespace {

constexpr size_t NOT_LISTED = SIZE_MAX;

// Where the actor stands in the list: where it was placed, or below (an
// erase before it only moves it down). Looks at pointers only.
size_t FindPlaced(const std::vector<CQVActor*>& children, const CQVActor* actor, uint64_t* steps) {
    if (children.empty()) return NOT_LISTED;
    const size_t from = std::min(actor->m_ListSlot, children.size() - 1);
    for (size_t i = from;; --i) {
        if (children[i] == actor) {
            *steps += from - i + 1;
            return i;
        }
        if (i == 0) break;
    }
    *steps += from + 1;
    return NOT_LISTED;
}

// The parents whose lists the removal runs standing left places empty in,
// with their ids: a parent destroyed meanwhile has left the table.
struct HoledList {
    CQVActor* parent;
    uint32_t id;
};
int g_RemovalRuns = 0;
std::vector<HoledList> g_HoledLists;

}  // namespace

CQVActorSystem::RemovalRun::RemovalRun() { ++g_RemovalRuns; }

CQVActorSystem::RemovalRun::~RemovalRun() {
    if (--g_RemovalRuns != 0) return;
    std::vector<HoledList> holed;
    holed.swap(g_HoledLists);
    for (const HoledList& list : holed) {
        CQVActor* parent = list.parent;
        if (GetTableSlot(list.id) != parent || parent->m_ChildHoles == 0) continue;
        // The children that stay keep their order; each one moved is told
        // its new place.
        std::vector<CQVActor*>& children = parent->m_Children;
        size_t kept = 0;
        for (size_t i = 0; i < children.size(); ++i) {
            CQVActor* child = children[i];
            if (child == nullptr) continue;
            if (kept != i) {
                children[kept] = child;
                child->m_ListSlot = kept;
            }
            ++kept;
        }
        g_ChildListSteps += children.size();
        Work_Add(children.size() / WORK_CHILDREN_PER_UNIT);
        children.resize(kept);
        parent->m_ChildHoles = 0;
        parent->NoteChildrenCompacted();
    }
}

bool CQVActorSystem::IsListed(const CQVActor* parent, const CQVActor* actor) {
    const auto& children = parent->m_Children;
    uint64_t steps = 0;
    bool listed = FindPlaced(children, actor, &steps) != NOT_LISTED;
    if (!listed) {
        steps += children.size();
        listed = std::find(children.begin(), children.end(), actor) != children.end();
    }
    g_ChildListSteps += steps;
    Work_Add(steps / WORK_LIST_ENTRIES_PER_UNIT);
    return listed;
}

void CQVActorSystem::RemoveFromParentList(CQVActor* actor, CQVActor* parent) {
    if (parent == nullptr) return;
    CQVActor::NoteDeparture();
    auto& children = parent->m_Children;
    uint64_t steps = 0;
    size_t at = FindPlaced(children, actor, &steps);
    for (size_t i = children.size(); at == NOT_LISTED && i-- > 0;) {
        ++steps;
        if (children[i] == actor) at = i;
    }
    if (at != NOT_LISTED) {
        parent->NoteChildLeaving(actor);
        steps += children.size() - at - 1;
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
    }
    g_ChildListSteps += steps;
    Work_Add(steps / WORK_LIST_ENTRIES_PER_UNIT);
}

void CQVActorSystem::RemoveChildEntry(CQVActor* parent, CQVActor* actor, bool inRun) {
    if (parent == nullptr) return;
    CQVActor::NoteDeparture();
    // A child is listed once: it is looked for where it was placed, then,
    // child by child, from the end, where the newest children are.
    auto& children = parent->m_Children;
    uint64_t steps = 0;
    uint64_t read = 0;
    size_t at = FindPlaced(children, actor, &steps);
    for (size_t i = children.size(); at == NOT_LISTED && i-- > 0;) {
        ++read;
        if (children[i] && children[i]->m_Id == actor->m_Id) at = i;
    }
    if (at != NOT_LISTED) {
        CQVActor* listed = children[at];
        // A parent the table owns can be found again as the run ends.
        const bool hole = inRun && g_RemovalRuns != 0 && GetTableSlot(parent->m_Id) == parent;
        parent->NoteChildLeaving(listed, !hole);
        if (hole) {
            children[at] = nullptr;
            if (parent->m_ChildHoles++ == 0) g_HoledLists.push_back({parent, parent->m_Id});
        } else {
            steps += children.size() - at - 1;
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    g_ChildListSteps += steps + read;
    Work_Add(steps / WORK_LIST_ENTRIES_PER_UNIT + read / WORK_CHILDREN_PER_UNIT);
}

void CQVActorSystem::DestroyInSlot(uint32_t id) {
    CQVActor* occupant = GetTableSlot(id);
    if (occupant == nullptr) return;
    RemoveFromParentList(occupant, occupant->m_Parent);
    ClearTableSlot(id);
    DestroyActor(occupant);
}

CQVActor* CQVActorSystem::CreateActor(uint32_t type, const char* name, CQVActor* source, CQVActor* parent,
                                      uint32_t id, int init, uint32_t flags) {
    // An actor that takes another's slot adds none.
    if (Room() == 0 && (id == ACTOR_ID_ANY || GetTableSlot(id) == nullptr)) {
        NameRoomRefusal();
        return nullptr;
    }
    if (!MemoryLeft()) return nullptr;
    if (id == ACTOR_ID_ANY) {
        id = FindFreeActorId(1);
        if (id == ACTOR_ID_ANY) {
            SetError("Error - No Free Actor ID.");
            return nullptr;
        }
    }
    if (id >= g_ActorTable.size()) {
        if (id > ACTOR_ID_MAX) return nullptr;
        GrowTable(static_cast<size_t>(id) + TABLE_GROWTH_FACTORY);
    }
    // A create that cannot succeed leaves the table as it was.
    if (type >= CLASS_TYPE_COUNT || (type != CLASS_BASE && g_ClassByType[type] == nullptr)) return nullptr;
    if (parent && LevelOf(parent) >= g_ActorLoadLimits.depth) {
        NameDepthRefusal();
        return nullptr;
    }
    CQVActor* occupant = g_ActorTable[id];
    if (occupant) {
        // The actor system, and an actor that the new one would be built
        // from or placed under, are never replaced.
        if (occupant == this || IsWithin(parent, occupant) || IsWithin(source, occupant)) {
            return nullptr;
        }
        DestroyInSlot(id);
    }

    CQVActor* actor = ConstructClass(type);
    if (actor == nullptr) return nullptr;
    Work_Add(WORK_ACTOR_MADE);
    g_ActorTable[id] = actor;
    if (type == CLASS_BASE && source) {
        actor->CopyFrom(*source);
        actor->m_ParentId = ACTOR_ID_NONE;
        actor->m_Parent = nullptr;
    }
    actor->m_Id = id;
    actor->m_Name = name ? name : "";
    Work_AddName(actor->m_Name.size());
    if (parent) {
        parent->m_Children.push_back(actor);
        parent->NoteChildAppended(actor);
        actor->m_Parent = parent;
        actor->m_ParentId = parent->m_Id;
    }
    if (init) {
        if (!actor->HandleMessage(MSG_CREATE, Args_Of(&source))) {
            // A copy may have taken the source's parent; the parent it was
            // appended to gives it up.
            RemoveFromParentList(actor, parent);
            if (g_ActorTable[id] == actor) ClearTableSlot(id);
            actor->m_Parent = nullptr;
            actor->m_Children.clear();
            DestroyActor(actor);
            return nullptr;
        }
    }
    // The copied child list is the source's; the copy owns no children.
    if (source) actor->m_Children.clear();
    // The copy's own name stays: "Init Copy" may have renamed it.
    actor->m_Id = id;
    // An actor that moved itself while it was made (a Character starting its
    // simulation goes under "Scenery") stays where its list entry now is:
    // pointing it back at the first parent would leave it listed in one
    // parent and owned by another, and deleted twice.
    const bool moved = parent && actor->m_Parent && actor->m_Parent != parent &&
                       std::find(parent->m_Children.begin(), parent->m_Children.end(), actor) ==
                           parent->m_Children.end();
    if (parent && !moved) {
        actor->m_Parent = parent;
        actor->m_ParentId = parent->m_Id;
    }
    return actor;
}

uint32_t CQVActorSystem::FindFreeActorId(uint32_t count) {
    for (;;) {
        const size_t size = g_ActorTable.size();
        // Below the hint no two empty slots follow each other and the slot
        // before it is taken, so a search for one id may start there.
        size_t id = count == 1 ? std::max<size_t>(m_FreeIdHint, ACTOR_ID_FIRST_FREE) : ACTOR_ID_FIRST_FREE;
        size_t runStart = size;
        size_t runLength = 0;
        for (; id < size; ++id) {
            if (g_ActorTable[id]) {
                runLength = 0;
                continue;
            }
            if (runLength == 0) runStart = id;
            ++runLength;
            if (runLength > count) break;
        }
        const size_t candidate = runLength == 0 ? size : runStart;
        if (candidate + count > static_cast<size_t>(ACTOR_ID_MAX) + 1) return ACTOR_ID_ANY;
        if (candidate + count <= size) {
            if (count == 1) m_FreeIdHint = static_cast<uint32_t>(candidate);
            return static_cast<uint32_t>(candidate);
        }
        GrowTable(candidate + count + TABLE_GROWTH_FREE_ID);
    }
}

void CQVActorSystem::NotifyRemoved(CQVActor* actor, CQVActor* parent) {
    TreeCallbackArgs args{actor, parent};
    parent->HandleMessage(MSG_CALLBACK_CHILD_REMOVED, Args_Of(&args));
    for (CQVActor* ancestor = parent->m_Parent; ancestor; ancestor = ancestor->m_Parent) {
        ancestor->HandleMessage(MSG_CALLBACK_RELCHILD_REMOVED, Args_Of(&args));
    }
}

void CQVActorSystem::NotifyAdded(CQVActor* actor, CQVActor* parent) {
    TreeCallbackArgs args{actor, parent};
    parent->HandleMessage(MSG_CALLBACK_CHILD_ADDED, Args_Of(&args));
    for (CQVActor* ancestor = parent->m_Parent; ancestor; ancestor = ancestor->m_Parent) {
        ancestor->HandleMessage(MSG_CALLBACK_RELCHILD_ADDED, Args_Of(&args));
    }
}

int CQVActorSystem::DeleteActor(CQVActor* actor) { return DeleteActorInRun(actor, false); }

int CQVActorSystem::DeleteActorInRun(CQVActor* actor, bool inRun) {
    if (actor == nullptr) return 0;
    if (actor->m_Parent) NotifyRemoved(actor, actor->m_Parent);
    if (actor->m_Id < ACTOR_ID_SYSTEM_LIMIT) return SetError("Error - Cant Delete System Actors");
    RemoveChildEntry(actor->m_Parent, actor, inRun);
    // Only an actor the table owns is destroyed: the statics and the actor
    // system are never in a slot of their own id but their own.
    if (GetTableSlot(actor->m_Id) == actor) {
        ClearTableSlot(actor->m_Id);
        DestroyActor(actor);
    }
    return 1;
}

void CQVActorSystem::DestroyActor(CQVActor* actor) {
    if (actor == nullptr || actor->IsRetired()) return;
    if (ActorDeletionHold::Standing()) {
        actor->Retire(g_RetiredActors);
    } else {
        delete actor;
    }
}

void CQVActorSystem::FreeRetiredActors() {
    if (ActorDeletionHold::Standing()) return;
    // In the order they were retired, each actor before its subtree, as a
    // deletion destroys them. With no hold standing, what a destructor
    // deletes goes at once and retires nothing more.
    std::vector<CQVActor*> retired;
    retired.swap(g_RetiredActors);
    for (CQVActor* actor : retired) delete actor;
}

size_t CQVActorSystem::RetiredCount() { return g_RetiredActors.size(); }

int CQVActorSystem::QueueDelete(CQVActor* actor) {
    if (actor == nullptr || (actor->m_Flags & ACTOR_DELETE_PENDING)) return 1;
    actor->m_PendingDeleteSlot = g_PendingDeletes.size();
    g_PendingDeletes.push_back(actor);
    ++g_PendingDeleteSteps;
    actor->m_Flags |= ACTOR_DELETE_PENDING;
    return 1;
}

void CQVActorSystem::RunPendingDeletes() {
    FreeRetiredActors();
    const RemovalRun run;
    for (uint32_t done = 0; !g_PendingDeletes.empty(); ++done) {
        // A quit asked for leaves the rest to the world's end, which goes
        // with the game: a level that queued a hundred thousand deletions
        // among siblings as many would otherwise hold the quit for a while.
        if (done % 64 == 63 && g_ActorLoadStop != nullptr && g_ActorLoadStop()) return;
        CQVActor* actor = g_PendingDeletes.back();
        g_PendingDeletes.pop_back();
        ++g_PendingDeleteSteps;
        // The place of an actor destroyed while it waited.
        if (actor == nullptr) continue;
        actor->m_Flags &= ~ACTOR_DELETE_PENDING;
        DeleteActorInRun(actor, true);
    }
}

int CQVActorSystem::MoveActor(CQVActor* actor, CQVActor* newParent) {
    if (actor == nullptr || newParent == nullptr) return 0;
    if (newParent->m_Parent == nullptr) return SetError("Error - Cant Paste Objects In Root");
    // An actor cannot go below itself, and the root never moves.
    if (actor->m_Parent == nullptr || IsWithin(newParent, actor)) return 0;
    if (FitBelow(newParent, actor, SIZE_MAX) != Fit::Fits) {
        NameDepthRefusal();
        return 0;
    }

    CQVActor* oldParent = actor->m_Parent;
    const Matrix world = actor->GetWorldMatrix();
    RemoveChildEntry(oldParent, actor);
    newParent->m_Children.push_back(actor);
    newParent->NoteChildAppended(actor);
    actor->m_Parent = newParent;
    actor->m_ParentId = newParent->m_Id;
    actor->SetWorldMatrix(world);

    NotifyRemoved(actor, oldParent);
    NotifyAdded(actor, newParent);
    actor->HandleMessage(MSG_CALLBACK_MOVED_IN_TREE, nullptr);
    TreeCallbackArgs moved{actor, newParent};
    RecursiveCommandBlock command(MSG_CALLBACK_RELPARENT_MOVED_IN_TREE, Args_Of(&moved));
    actor->SendToChildren(MSG_RECURSIVE_COMMAND, Args_Of(command.bytes));
    return 1;
}

bool CQVActorSystem::IsWithin(const CQVActor* actor, const CQVActor* root) {
    for (const CQVActor* walk = actor; walk; walk = walk->m_Parent) {
        if (walk == root) return true;
    }
    return false;
}

uint32_t CQVActorSystem::LevelOf(const CQVActor* actor) {
    uint32_t level = 0;
    for (; actor && level <= g_ActorLoadLimits.depth; actor = actor->m_Parent) ++level;
    return level;
}

CQVActor* CQVActorSystem::CopyActorTree(CQVActor* source, CQVActor* parent, uint32_t flags) {
    if (source == nullptr || parent == nullptr || parent->m_Parent == nullptr) return nullptr;
    // A full world refuses at once, before any walk of the source.
    const size_t room = Room();
    if (room == 0) {
        NameRoomRefusal();
        return nullptr;
    }
    if (!MemoryLeft()) return nullptr;
    // A copy inside its own source would be found again by the walk that
    // copies the source, and copied again without end.
    if (IsWithin(parent, source)) return nullptr;
    if (const Measure* before = RefusedBefore(source)) {
        if (before->actors > room) {
            NameRoomRefusal();
            return nullptr;
        }
        if (LevelOf(parent) + before->levels > g_ActorLoadLimits.depth) {
            NameDepthRefusal();
            return nullptr;
        }
    }
    Measure found;
    switch (FitBelow(parent, source, room, &found)) {
    case Fit::Fits: {
        ++g_SubtreeCopies;
        CQVActor* copy = CopySubtree(source, parent, flags);
        --g_SubtreeCopies;
        return copy;
    }
    case Fit::NoRoom:
        NoteRefused(source, found);
        NameRoomRefusal();
        return nullptr;
    case Fit::TooDeep:
        NoteRefused(source, found);
        NameDepthRefusal();
        break;
    }
    return nullptr;
}

size_t CQVActorSystem::Room() {
    const size_t held = CQVActor::Existing() - std::min(CQVActor::Existing(), RetiredCount());
    return held < g_ActorLoadLimits.actors ? g_ActorLoadLimits.actors - held : 0;
}

size_t CQVActorSystem::RoomRefusals() { return g_RoomRefusals; }

size_t CQVActorSystem::DepthRefusals() { return g_DepthRefusals; }

size_t CQVActorSystem::MemoryRefusals() { return g_MemoryRefusals; }

void CQVActorSystem::RefuseListEntry(const char* list, uint32_t most) {
    ++g_ListRefusals;
    if (g_ListRefusalNamed) return;
    g_ListRefusalNamed = true;
    if (g_ActorSystemServices.reportListFull) g_ActorSystemServices.reportListFull(list, most);
}

size_t CQVActorSystem::ListRefusals() { return g_ListRefusals; }

void CQVActorSystem::HoldRoomRefusalNaming(bool held) { g_RoomRefusalNamingHeld = held; }

size_t CQVActorSystem::RoomAfterLevelChange() {
    // The change destroys every actor of the table from id 10 up; the rest
    // stay (the system actors below 10, the actor system itself).
    size_t destroyed = 0;
    for (size_t id = ACTOR_ID_SYSTEM_LIMIT; id < g_ActorTable.size(); ++id) destroyed += g_ActorTable[id] != nullptr;
    const size_t held = CQVActor::Existing() - std::min(CQVActor::Existing(), RetiredCount());
    const size_t kept = held - std::min(held, destroyed);
    return kept < g_ActorLoadLimits.actors ? g_ActorLoadLimits.actors - kept : 0;
}

CQVActor* CQVActorSystem::CopySubtree(CQVActor* source, CQVActor* parent, uint32_t flags) {
    // The children are taken before the copy exists: its handlers may add
    // children to the source.
    const std::vector<CQVActor*> children = source->m_Children;
    CQVActor* copy = CreateActor(source->m_ClassType, source->m_Name.c_str(), source, parent, ACTOR_ID_ANY, 1, flags);
    if (copy == nullptr) return nullptr;
    copy->m_Parent = parent;
    copy->m_ParentId = parent->m_Id;
    for (CQVActor* child : children) {
        // A quit asked for leaves the copy's rest undone: the world it was
        // made for is ending.
        if (Work_QuitAsked()) break;
        // A child destroyed by an earlier copy's handlers is no longer in the table.
        if (child && GetTableSlot(child->m_Id) == child) CopySubtree(child, copy, flags);
    }
    return copy;
}

namespace {

// The sources of the clones under way, innermost last.
std::vector<const CQVActor*> g_Cloning;

class CloneUnderWay {
public:
    explicit CloneUnderWay(const CQVActor* source) { g_Cloning.push_back(source); }
    ~CloneUnderWay() { g_Cloning.pop_back(); }
    CloneUnderWay(const CloneUnderWay&) = delete;
    CloneUnderWay& operator=(const CloneUnderWay&) = delete;
};

}  // namespace

bool CQVActorSystem::IsBeingCloned(const CQVActor* source) {
    return source != nullptr && std::find(g_Cloning.begin(), g_Cloning.end(), source) != g_Cloning.end();
}

CQVActor* CQVActorSystem::CloneActor(CQVActor* source, CQVActor* parent, uint32_t flags) {
    const CloneUnderWay underWay(source);
    CQVActor* copy = CopyActorTree(source, parent, flags);
    if (copy == nullptr || Work_QuitAsked()) return copy;
    uint32_t operational = 1;
    copy->HandleMessage(MSG_SET_OPERATIONAL, Args_Of(&operational));
    copy->HandleMessage(MSG_PRECALCULATE_RECURSIVE, nullptr);
    copy->HandleMessage(MSG_INVALIDATE_OLDPOSITION, nullptr);
    RecursiveCommandBlock command(MSG_SET_DRAWGROUP, Args_Of(&parent->m_DrawGroupId));
    copy->HandleMessage(MSG_RECURSIVE_COMMAND, Args_Of(command.bytes));
    return copy;
}

CQVActor* CQVActorSystem::GetActorById(uint32_t id) { return GetTableSlot(id); }

int32_t CQVActorSystem::GetActorClassById(uint32_t id) {
    CQVActor* actor = GetTableSlot(id);
    return actor ? static_cast<int32_t>(actor->m_ClassType) : -1;
}

CQVActor* CQVActorSystem::FindActorByName(const char* name, uint32_t type) {
    if (name == nullptr) return nullptr;
    // The whole table may be looked through (a name no actor holds, in a
    // world of a quarter of a million): each actor read costs a unit (the
    // actors lie far apart in memory), each empty slot as a list entry.
    uint64_t read = 0, slots = 0;
    CQVActor* found = nullptr;
    for (CQVActor* actor : g_ActorTable) {
        ++slots;
        if (actor == nullptr) continue;
        ++read;
        if (actor->m_Name == name && (type == 0xFFFFFFFF || actor->m_ClassType == type)) {
            found = actor;
            break;
        }
    }
    Work_Add(slots / WORK_LIST_ENTRIES_PER_UNIT + read);
    return found;
}

CQVActor* CQVActorSystem::FindActorByPath(const char* path, CQVActor* from) {
    if (path == nullptr) return nullptr;
    CQVActor* current = from;
    if (current == nullptr || path[0] == '/') current = g_ActorSystem;
    if (path[0] == '/') ++path;
    char segment[PATH_SEGMENT_MAX + 1];
    while (current && *path) {
        // Read up to the segment's end only: a long path is read once, not
        // once for each of its segments.
        size_t length = 0;
        while (path[length] != 0 && path[length] != '/') {
            // A name longer than a segment holds names no actor.
            if (++length > PATH_SEGMENT_MAX) return nullptr;
        }
        std::memcpy(segment, path, length);
        segment[length] = 0;
        if (std::strcmp(segment, "..") == 0 || std::strcmp(segment, "parent") == 0) {
            // A step up sends no message: it is work of its own.
            Work_Add(1);
            current = current->m_Parent;
        } else {
            current = CQVActor::FindChildByName(current, segment);
        }
        path += length;
        if (*path == '/') ++path;
    }
    return current;
}

const char* CQVActorSystem::GetActorPath(CQVActor* actor, CQVActor* from) {
    std::string text;
    const bool relative = from != nullptr;
    if (!relative) from = g_ActorSystem;
    if (actor && actor != from) {
        auto depth = [](CQVActor* a) {
            int d = 0;
            for (; a; a = a->m_Parent) ++d;
            return d;
        };
        CQVActor* a = actor;
        CQVActor* b = from;
        int da = depth(a);
        int db = depth(b);
        while (da > db) {
            a = a->m_Parent;
            --da;
        }
        while (db > da) {
            b = b->m_Parent;
            --db;
        }
        while (a != b) {
            a = a->m_Parent;
            b = b->m_Parent;
        }
        CQVActor* common = a;
        std::vector<const std::string*> names;
        for (CQVActor* walk = actor; walk && walk != common; walk = walk->m_Parent) names.push_back(&walk->m_Name);
        if (relative) {
            for (CQVActor* walk = from; walk && walk != common; walk = walk->m_Parent) text += "../";
        } else {
            text += '/';
        }
        for (size_t i = names.size(); i-- > 0;) {
            text += *names[i];
            if (i) text += '/';
        }
    }
    // A path longer than the ring is cut rather than written past it.
    const size_t length = std::min(text.size(), PATH_RING_SIZE - 1);
    if (g_PathRingTop < PATH_RING_LOW_WATER || g_PathRingTop < length + 1) g_PathRingTop = PATH_RING_SIZE;
    g_PathRingTop -= length + 1;
    char* out = g_PathRing + g_PathRingTop;
    std::memcpy(out, text.data(), length);
    out[length] = 0;
    return out;
}

int CQVActorSystem::SendMessage(uint32_t id, uint32_t message, MessageArgs args) {
    CQVActor* actor = GetTableSlot(id);
    return actor ? actor->HandleMessage(message, args) : 0;
}

int CQVActorSystem::BroadcastMessage(uint32_t message, MessageArgs args) {
    for (size_t id = 0; id < g_ActorTable.size(); ++id) {
        if (CQVActor* actor = g_ActorTable[id]) actor->HandleMessage(message, args);
    }
    return 1;
}

int CQVActorSystem::SendMessageToChildren(CQVActor* actor, uint32_t message, MessageArgs args) {
    if (actor == nullptr) return 0;
    actor->SendToChildren(message, args);
    return 1;
}

void CQVActorSystem::PrecalculateAll() { SendMessage(0, MSG_PRECALCULATE_RECURSIVE, nullptr); }

uint32_t CQVActorSystem::CountSavedActors(uint32_t first, uint32_t last) {
    uint32_t count = 0;
    const size_t end = std::min<size_t>(last, g_ActorTable.size());
    for (size_t id = first; id < end; ++id) {
        if (g_ActorTable[id] && (g_ActorTable[id]->m_Flags & ACTOR_SAVED)) ++count;
    }
    return count;
}

uint32_t CQVActorSystem::GetIdSpan(uint32_t first, uint32_t last) {
    if (first >= last) return 0;
    const size_t end = std::min<size_t>(last, g_ActorTable.size());
    for (size_t id = end; id-- > first;) {
        if (g_ActorTable[id]) return static_cast<uint32_t>(id + 1 - first);
    }
    return 0;
}

int CQVActorSystem::SetError(const char* format, ...) {
    va_list list;
    va_start(list, format);
    std::vsnprintf(m_ErrorText, sizeof(m_ErrorText), format, list);
    va_end(list);
    return 0;
}

void Actors_Reset() {
    // Actors outside the tree (a bare record read from a file) go first: the
    // actor system's destructor only reaches those below it.
    if (g_ActorSystem != nullptr) {
        for (size_t id = 1; id < g_ActorTable.size(); ++id) {
            CQVActor* actor = g_ActorTable[id];
            if (actor == nullptr || actor->m_Parent != nullptr) continue;
            g_ActorTable[id] = nullptr;
            delete actor;
        }
        delete g_ActorSystem;
    }
    g_ActorTable.clear();
    g_PendingDeletes.clear();
    ++g_WorldGeneration;
    TimedMessages_ResetActorRecords();
    ActorClock& clock = g_GlobalClock;
    clock.dt = clock.time = clock.previousTime = clock.olderTime = 0.0f;
    clock.ownScale = clock.effectiveScale = 1.0f;
    clock.owner = nullptr;
    clock.frameStamp = 0;
    clock.flags = CLOCK_NOTIFY;
    DrawGroups_Reset();
    g_DrawGroupCounters = DrawGroupCounters{};
    g_DrawCameraPosition = Vector3(0.0f, 0.0f, 0.0f);
    std::fill(std::begin(g_GAVariables), std::end(g_GAVariables), nullptr);
    g_MessageCount = 0;
    g_CurrentCamera = nullptr;
    Collision_Reset();
    LoadingScreen_Reset();
    ActorSystemHandler_Reset();
    g_ActorLoadLimits = ActorLoadLimits{};
    ActorFiles_DropDraws();
    g_RoomRefusalNamed = false;
    g_RoomRefusalNamingHeld = false;
    g_RoomRefusals = 0;
    g_DepthRefusalNamed = false;
    g_DepthRefusals = 0;
    g_MemoryRefusalNamed = false;
    g_MemoryRefusals = 0;
    g_ListRefusalNamed = false;
    g_ListRefusals = 0;
    g_SubtreeCopies = 0;
}
