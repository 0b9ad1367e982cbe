#include "kernel/actors/Collision.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/ScriptBuffer.h"
#include "kernel/actors/SimState.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Random.h"
#include "kernel/base/Work.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

CollisionMeshCalls g_CollisionMeshCalls;
float g_CollisionWorldUnit = 100.0f;
CollisionQueue g_CollisionQueue;
CollisionStats g_CollisionStats;
CollisionLimits g_CollisionLimits;

namespace {

// Entries of the deferred queue: {target pointer, target id, message id}.
constexpr uint32_t QUEUE_HEADER = sizeof(CQVActor*) + 8;

constexpr float SPHERE_PUSH_MARGIN = 1.00001f;
constexpr float GROUND_LIFT = 0.0001f;
constexpr float GROUND_DEPTH = 0.4f;         // world units below the ground that still count
constexpr float GROUND_ESCAPE = 6.0f;
constexpr float GROUND_ESCAPE_SPEED = 1.5f;
constexpr float GRAVITY_SCALE = 1.8f;
constexpr float DRAG_SCALE = 0.0005f;
constexpr float TUMBLE_SPEED = 330.0f;

// The parameter words the pass reads (the rest are stored for the classes).
constexpr int SIM_WORD_STYLE = 0;
constexpr int SIM_WORD_MASS = 1;
constexpr int SIM_WORD_DRAG = 5;  // three words, one per axis
constexpr int SIM_WORD_GRAVITY = 9;
constexpr int SIM_WORD_REST = 11;  // squared bounce below which a body starts to slide
constexpr int SIM_WORD_STOP = 12;  // squared speed below which a sliding body stops
constexpr int SIM_WORD_ROTATION = 16;
constexpr int SIM_WORD_SPIN_AXIS = 20;
constexpr int SIM_WORD_SPIN = 23;
constexpr uint32_t SIM_FLAG_FACE_MOTION = 0x1;
constexpr uint32_t SIM_STATE_RESTARTING = 2;
constexpr uint32_t SIM_STATE_STARTING = 4;
constexpr uint32_t SIM_STATE_STARTED = 5;
constexpr uint32_t SIM_STYLE_TUMBLE_A = 3;
constexpr uint32_t SIM_STYLE_TUMBLE_B = 4;
constexpr uint32_t SIM_STYLE_OWN_ROTATION = 5;

// Scheduling a message for the next frame.
constexpr uint32_t NEXT_FRAME_FLAGS = uint32_t(TIMED_MODE_NEXT_FRAME) << 8;

const SimParams g_DefaultParams;

float Word(const SimParams& p, int word) {
    float value;
    std::memcpy(&value, &p.words[word], 4);
    return value;
}
void SetWord(SimParams& p, int word, float value) { std::memcpy(&p.words[word], &value, 4); }
Vector3 WordVector(const SimParams& p, int word) {
    return Vector3(Word(p, word), Word(p, word + 1), Word(p, word + 2));
}
void SetWordVector(SimParams& p, int word, const Vector3& v) {
    SetWord(p, word, v.x);
    SetWord(p, word + 1, v.y);
    SetWord(p, word + 2, v.z);
}
Quaternion WordQuaternion(const SimParams& p) {
    Quaternion q{Word(p, SIM_WORD_ROTATION), Word(p, SIM_WORD_ROTATION + 1), Word(p, SIM_WORD_ROTATION + 2),
                 Word(p, SIM_WORD_ROTATION + 3)};
    // A block that never turned holds zeros: no rotation.
    if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 0.0f) q.w = 1.0f;
    return q;
}
void SetWordQuaternion(SimParams& p, const Quaternion& q) {
    SetWord(p, SIM_WORD_ROTATION, q.x);
    SetWord(p, SIM_WORD_ROTATION + 1, q.y);
    SetWord(p, SIM_WORD_ROTATION + 2, q.z);
    SetWord(p, SIM_WORD_ROTATION + 3, q.w);
}

const SimParams& ParamsOf(const CQVActor* actor) { return actor->m_SimParams ? *actor->m_SimParams : g_DefaultParams; }

float Mass(const CQVActor* actor) { return Word(ParamsOf(actor), SIM_WORD_MASS); }

const PhysicsMaterial* MaterialOf(const ColObj* object) {
    return object->physique < g_PhysicsMaterials.size() ? &g_PhysicsMaterials[object->physique] : nullptr;
}
float Bounce(const ColObj* object) {
    const PhysicsMaterial* material = MaterialOf(object);
    return material ? material->Bounce : 0.0f;
}
float Friction(const ColObj* object) {
    const PhysicsMaterial* material = MaterialOf(object);
    return material ? material->Friction : 0.0f;
}

bool IsMeshKind(uint32_t kind) {
    return kind == COLOBJ_GROUND || (kind >= COLOBJ_TRIANGLE_TEST && kind <= COLOBJ_MESH_LAST && kind != COLOBJ_RAY_POINT);
}
bool IsGroundKind(uint32_t kind) { return kind == COLOBJ_GROUND || kind == COLOBJ_GROUND_ALIKE; }

Vector3 Negated(const Vector3& v) { return Vector3(-v.x, -v.y, -v.z); }

// ---------------------------------------------------------------------------
// The contacted actors of the pass and their contacts.

// Each contacted actor once, in the order it was first contacted, with its
// contacts chained through one shared pool; both are reused frame after
// frame. An actor's place in the list is kept in its contact record.
//
// As its contacts come, an actor's entry also keeps the two the resolution
// chooses from: the shortest push, and the shortest of those that move it
// from where it stood (the first of equal ones, as a walk over its chain
// would find them). A packed crowd gives each body a contact with every
// other, spread over the whole pool: walking each chain to choose took
// most of its frame. Only an actor that has moved since (a script run by
// an earlier one's response) has its chain walked.
struct ContactedActor {
    CQVActor* actor;
    uint32_t first;  // the first of its contacts in the pool
    uint32_t last;
    uint32_t count;
    uint32_t shortest;  // its contact of the shortest push
    uint32_t moving;    // of the shortest push that moves it, or NO_CONTACT
    float shortestSq, movingSq;
    Vector3 place;      // the translation of its world matrix the two were chosen at
};

// A contact whose normal is its push made a unit vector; it is made only
// for the contact the resolution chooses, which is one of many in a crowd.
struct PooledContact {
    Contact contact;
    uint32_t next;
    uint32_t normalOfPush;
};

constexpr uint32_t NO_CONTACT = 0xFFFFFFFF;

std::vector<ContactedActor> g_Contacted;
std::vector<PooledContact> g_ContactPool;
std::vector<ContactedActor> g_Resolving;
std::vector<PooledContact> g_ResolvingPool;

// Whether adding the offset to this place changes it.
bool MovesFrom(const Vector3& place, const Vector3& offset) {
    return place.x + offset.x != place.x || place.y + offset.y != place.y || place.z + offset.z != place.z;
}

Vector3 PlaceOf(const Matrix& world) { return Vector3(world.m[3][0], world.m[3][1], world.m[3][2]); }

void AddContact(CQVActor* actor, const Contact& contact, bool normalOfPush) {
    if (!(actor->m_Flags & ACTOR_CONTACTED)) {
        if (actor->m_SimState == nullptr) actor->m_SimState = new SimState;
        actor->m_Flags |= ACTOR_CONTACTED;
        actor->m_ContactedIndex = static_cast<uint32_t>(g_Contacted.size());
        g_Contacted.push_back(ContactedActor{actor, NO_CONTACT, NO_CONTACT, 0, NO_CONTACT, NO_CONTACT, 0.0f, 0.0f,
                                             PlaceOf(actor->GetWorldMatrix())});
    }
    ContactedActor& entry = g_Contacted[actor->m_ContactedIndex];
    const uint32_t index = static_cast<uint32_t>(g_ContactPool.size());
    g_ContactPool.push_back(PooledContact{contact, NO_CONTACT, normalOfPush ? 1u : 0u});
    if (entry.last == NO_CONTACT) {
        entry.first = index;
    } else {
        g_ContactPool[entry.last].next = index;
    }
    entry.last = index;
    entry.count += 1;
    const float lengthSq = Vec3_LengthSq(contact.push);
    if (entry.shortest == NO_CONTACT || lengthSq < entry.shortestSq) {
        entry.shortest = index;
        entry.shortestSq = lengthSq;
    }
    if (MovesFrom(entry.place, contact.push) && (entry.moving == NO_CONTACT || lengthSq < entry.movingSq)) {
        entry.moving = index;
        entry.movingSq = lengthSq;
    }
}

void ClearContacted() {
    for (ContactedActor& entry : g_Contacted) entry.actor->m_Flags &= ~ACTOR_CONTACTED;
    g_Contacted.clear();
    g_ContactPool.clear();
}

// ---------------------------------------------------------------------------
// The deferred queue.

void QueueCommand(CQVActor* target, const std::vector<uint8_t>& command) {
    if (target == nullptr || command.size() < 4) return;
    uint32_t id;
    std::memcpy(&id, command.data(), 4);
    const int32_t size = GetCommandDesc(id).argSize;
    // Only messages of a fixed size can be queued; the command must hold its arguments.
    if (size < 0 || command.size() - 4 < static_cast<size_t>(size)) return;
    CollisionQueue_Append(target, id, command.data() + 4, static_cast<uint32_t>(size));
}

// The two collision objects of a queued "Collision Event", each known by
// its owner and its place in the owner's list: a delivery before it may have
// deleted either owner (or changed its list), and the event then no longer
// names objects that exist.
struct ColObjPlace {
    CQVActor* owner;
    uint32_t ownerId;
    uint32_t index;
};
struct QueuedEvent {
    uint32_t position;  // of the entry in the queue
    ColObjPlace objects[2];
};
std::vector<QueuedEvent> g_QueuedEvents;

// Counts the passes, so an actor's contacts can tell which pass recorded them.
uint32_t g_PassNumber = 0;

ColObjPlace PlaceOf(const ColObj* object) {
    CQVActor* owner = object->owner;
    if (owner == nullptr) return ColObjPlace{nullptr, 0, 0};
    const std::vector<ColObj>& list = owner->m_ColObjs;
    const bool inList = !list.empty() && object >= list.data() && object < list.data() + list.size();
    return ColObjPlace{inList ? owner : nullptr, owner->m_Id, inList ? uint32_t(object - list.data()) : 0};
}

ColObj* ObjectAt(const ColObjPlace& place) {
    if (place.owner == nullptr || CQVActorSystem::GetTableSlot(place.ownerId) != place.owner) return nullptr;
    std::vector<ColObj>& list = place.owner->m_ColObjs;
    return place.index < list.size() ? &list[place.index] : nullptr;
}

void QueueCollisionEvent(ColObj* i, ColObj* o) {
    const uint32_t position = g_CollisionQueue.used;
    ColObj* pair[2] = {i, o};
    CollisionQueue_Append(o->owner, MSG_COLLISION_EVENT, pair, sizeof pair);
    if (g_CollisionQueue.used != position) g_QueuedEvents.push_back(QueuedEvent{position, {PlaceOf(i), PlaceOf(o)}});
}

// A copy of a queued block for its handler.
class BlockCopy {
public:
    BlockCopy(const uint8_t* from, uint32_t size) : m_Size(size) {
        if (size > sizeof m_Small) m_Large.resize(size);
        if (size) std::memcpy(data(), from, size);
    }
    uint8_t* data() { return m_Size > sizeof m_Small ? m_Large.data() : m_Small; }
    size_t size() const { return m_Size; }

private:
    alignas(16) uint8_t m_Small[64];
    std::vector<uint8_t> m_Large;
    uint32_t m_Size;
};

void DeliverQueue() {
    CollisionQueue& queue = g_CollisionQueue;
    uint32_t position = 0;
    size_t nextEvent = 0;
    while (position + QUEUE_HEADER <= queue.used) {
        const uint32_t entry = position;
        CQVActor* target;
        uint32_t targetId, messageId;
        std::memcpy(&target, queue.data + position, sizeof target);
        std::memcpy(&targetId, queue.data + position + sizeof target, 4);
        std::memcpy(&messageId, queue.data + position + sizeof target + 4, 4);
        position += QUEUE_HEADER;
        const int32_t fixed = GetCommandDesc(messageId).argSize;
        const uint32_t room = queue.used - position;
        const uint32_t size = fixed >= 0 ? static_cast<uint32_t>(fixed)
                                         : MessageArgs_GetBlockSize(messageId, MessageArgs(queue.data + position, room));
        if (size > room) break;
        // A message delivered earlier may have deleted the target: only an
        // actor still in its table slot is reached.
        bool deliver = CQVActorSystem::GetTableSlot(targetId) == target;
        // The handler may queue nothing (the pass is over), but its block
        // is copied so that a later growth cannot move it: on the stack, as
        // a collision event's two pointers are, unless it is larger.
        BlockCopy block(queue.data + position, size);
        while (nextEvent < g_QueuedEvents.size() && g_QueuedEvents[nextEvent].position < entry) ++nextEvent;
        if (nextEvent < g_QueuedEvents.size() && g_QueuedEvents[nextEvent].position == entry) {
            // The event's objects, found again where they are now.
            ColObj* pair[2] = {ObjectAt(g_QueuedEvents[nextEvent].objects[0]),
                               ObjectAt(g_QueuedEvents[nextEvent].objects[1])};
            if (pair[0] == nullptr || pair[1] == nullptr || block.size() < sizeof pair) {
                deliver = false;
            } else {
                std::memcpy(block.data(), pair, sizeof pair);
            }
        }
        if (deliver) {
            target->HandleMessage(messageId, size ? MessageArgs(block.data(), size) : MessageArgs());
            ++g_CollisionStats.delivered;
        }
        position += size;
    }
    queue.used = 0;
    g_QueuedEvents.clear();
}

// ---------------------------------------------------------------------------
// The broad phase: each candidate pair whose world bounds overlap, tested in
// the order a plain walk over the lists would meet them.

// A run of grid cells, from (x0, z0) to (x1, z1).
struct CellSpan {
    int32_t x0, z0, x1, z1;
};
size_t CellCount(const CellSpan& span) {
    return size_t(int64_t(span.x1) - span.x0 + 1) * size_t(int64_t(span.z1) - span.z0 + 1);
}

struct BroadEntry {
    Box bounds;
    ColObj* object;
    uint32_t category;  // 0 the walked movers, 1 the passive movers, 2 static colliders
    uint32_t index;     // the actor's place in its list, or the object's in its group's list
    uint32_t group;     // static colliders: their group
    CellSpan cells;        // the grid cells it covers
    uint32_t large;        // covers too many cells for the grid
    uint32_t flags;        // the object's, read without going to it for each pair
    bool player;           // held by the player's figure: kept first where a cell is cut
    bool near;             // paired with its kind in the near grid (below)
    CellSpan nearCells;    // the cells it covers there
};

struct GridCell {
    uint64_t key;
    int32_t x, z;
    uint32_t rank;  // the entry's (CellRank): a cell's entries are walked by rank
    uint32_t entry;
};

// An entry's rank in its cells: walked movers first, and of each, the ones
// that send, block or trigger before the quiet ones (a sensor volume, which
// only receives), which can only meet those. Two quiet objects never meet,
// nor two that are not walked movers. The walked movers' loud objects meet
// one another in the near grid, all but the wide ones, too large for it,
// which come first: a cell's pairs are those of the wide ones with all, of
// the other loud walked ones with the quiet walked ones and all that are
// not walked, and of the quiet walked ones with the loud ones not walked.
enum CellRank : uint32_t { RANK_WALKED_WIDE, RANK_WALKED, RANK_WALKED_QUIET, RANK_OTHER, RANK_OTHER_QUIET, RANKS };

bool IsQuiet(uint32_t flags) {
    return !(flags & (COLOBJ_SOLID | COLOBJ_BLOCKS | COLOBJ_SENDS | COLOBJ_TRIGGER | COLOBJ_TRIGGERED));
}

uint32_t CellRank(const BroadEntry& entry) {
    if (entry.category != 0) return IsQuiet(entry.flags) ? RANK_OTHER_QUIET : RANK_OTHER;
    if (IsQuiet(entry.flags)) return RANK_WALKED_QUIET;
    return entry.near ? RANK_WALKED : RANK_WALKED_WIDE;
}

constexpr float GRID_MAX_CELLS = 64.0f;

// The cells of a grid of this inverse cell size that a box covers; false where it covers too many for the grid (or
// lies too far out, or is not a number).
bool SpanOf(const Box& bounds, float inverse, CellSpan* span) {
    const float x0 = std::floor(bounds.min.x * inverse), x1 = std::floor(bounds.max.x * inverse);
    const float z0 = std::floor(bounds.min.z * inverse), z1 = std::floor(bounds.max.z * inverse);
    const float cells = (x1 - x0 + 1.0f) * (z1 - z0 + 1.0f);
    if (!(cells <= GRID_MAX_CELLS) || !(std::fabs(x0) < 1e9f) || !(std::fabs(z0) < 1e9f)) return false;
    *span = CellSpan{static_cast<int32_t>(x0), static_cast<int32_t>(z0), static_cast<int32_t>(x1),
                     static_cast<int32_t>(z1)};
    return true;
}

// The inverse cell size of a grid whose cells are about two of its objects
// wide, from the sum of their extents over x or z and their number.
float GridInverse(float extentSum, size_t count) {
    const float extent = count ? extentSum / static_cast<float>(count) : 0.0f;
    return 1.0f / std::max(2.0f * extent, 1e-3f);
}

float ExtentOf(const Box& bounds) {
    return std::max(bounds.max.x - bounds.min.x, bounds.max.z - bounds.min.z);
}

// The columns (or rows) a grid's cells lie in, numbered in the order of
// their keys: as unsigned words, the columns from 0 up come before the
// negative ones.
struct GridAxis {
    int32_t low = INT32_MAX, high = INT32_MIN;
    void Take(int32_t first, int32_t last) {
        low = std::min(low, first);
        high = std::max(high, last);
    }
    uint64_t Size() const { return low > high ? 0 : uint64_t(int64_t(high) - low + 1); }
    // A column's number is its word less base, and wrap more where negative.
    uint32_t Base() const { return low >= 0 || high < 0 ? uint32_t(low) : 0; }
    uint32_t Wrap() const { return low >= 0 || high < 0 ? 0 : uint32_t(Size()); }
};

struct GridPlacing {
    uint32_t xBase, xWrap, zBase, zWrap, rows;
    uint32_t Column(int32_t x) const { return (uint32_t(x) - xBase + (uint32_t(x >> 31) & xWrap)) * rows; }
    uint32_t Row(int32_t z) const { return uint32_t(z) - zBase + (uint32_t(z >> 31) & zWrap); }
};

// The cells of a grid in the order of their keys, and in each in the order
// entriesOf gives its entries: entriesOf(visit) calls visit(entry, the
// cells it covers, its rank) for each, in rank order, then entry order.
// Where the grid's places (its columns by its rows) are few against its
// cells (CollisionLimits), as a level's are
// wherever its objects stand, the cells are dealt by a count of each
// place: two looks at each cell, where a sort of a crowd's took a good
// share of its step. Cells spread far apart are sorted.
std::vector<uint32_t> g_GridPlaces;

template <typename EntriesOf>
void DealCells(std::vector<GridCell>& cells, size_t count, const GridAxis& xs, const GridAxis& zs,
               const EntriesOf& entriesOf) {
    cells.clear();
    if (count == 0) return;
    const uint64_t limit =
        std::min<uint64_t>(uint64_t(g_CollisionLimits.dealtPlacesPerCell) * (uint64_t(count) + 1024), uint64_t{1} << 30);
    const uint64_t columns = xs.Size(), rows = zs.Size();
    if (columns > limit || rows > limit || columns * rows > limit) {
        cells.reserve(count);
        entriesOf([&](uint32_t entry, const CellSpan& span, uint32_t rank) {
            for (int32_t x = span.x0; x <= span.x1; ++x) {
                for (int32_t z = span.z0; z <= span.z1; ++z) {
                    cells.push_back(GridCell{uint64_t(uint32_t(x)) << 32 | uint32_t(z), x, z, rank, entry});
                }
            }
        });
        std::sort(cells.begin(), cells.end(), [](const GridCell& a, const GridCell& b) {
            if (a.key != b.key) return a.key < b.key;
            return a.rank != b.rank ? a.rank < b.rank : a.entry < b.entry;
        });
        return;
    }
    const GridPlacing placing{xs.Base(), xs.Wrap(), zs.Base(), zs.Wrap(), uint32_t(rows)};
    g_GridPlaces.assign(columns * rows + 1, 0);
    uint32_t* const starts = g_GridPlaces.data();
    entriesOf([&](uint32_t, const CellSpan& span, uint32_t) {
        for (int32_t x = span.x0; x <= span.x1; ++x) {
            uint32_t* const column = starts + 1 + placing.Column(x);
            for (int32_t z = span.z0; z <= span.z1; ++z) ++column[placing.Row(z)];
        }
    });
    const size_t places = g_GridPlaces.size();
    for (size_t i = 1; i < places; ++i) starts[i] += starts[i - 1];
    cells.resize(count);
    GridCell* const out = cells.data();
    entriesOf([&](uint32_t entry, const CellSpan& span, uint32_t rank) {
        for (int32_t x = span.x0; x <= span.x1; ++x) {
            uint32_t* const column = starts + placing.Column(x);
            for (int32_t z = span.z0; z <= span.z1; ++z) {
                out[column[placing.Row(z)]++] = GridCell{uint64_t(uint32_t(x)) << 32 | uint32_t(z), x, z, rank, entry};
            }
        }
    });
}

struct CandidatePair {
    uint32_t a, b;  // entries, a of category 0
};

std::vector<BroadEntry> g_Entries;
std::vector<GridCell> g_Cells;
std::vector<uint32_t> g_Large;
std::vector<CandidatePair> g_Pairs;
std::vector<GridCell> g_Cut;
std::vector<GridCell> g_NearCells;
// The grid's entries by rank, each rank's in entry order.
std::vector<uint32_t> g_RankedEntries[RANKS];

// The objects of a cell past its bound that are paired: actors whole, the
// player's figure first, then in the order of the walk (the walked movers,
// the passive ones, the static colliders), each with all it holds in the
// cell, until the bound is reached; then by rank again for the pairing. Cut
// by rank, a pile of characters kept only their solid balls, which tell
// one another nothing, and none of the sensors that hear them: not one
// event reached a receiver.
void CutCell(const GridCell* cell, size_t count, size_t kept) {
    const auto before = [](const GridCell& a, const GridCell& b) {
        const bool playerA = g_Entries[a.entry].player, playerB = g_Entries[b.entry].player;
        return playerA != playerB ? playerA : a.entry < b.entry;
    };
    g_Cut.assign(cell, cell + count);
    if (kept < count) {
        std::nth_element(g_Cut.begin(), g_Cut.begin() + static_cast<std::ptrdiff_t>(kept), g_Cut.end(), before);
        g_Cut.resize(kept);
    }
    std::sort(g_Cut.begin(), g_Cut.end(), [](const GridCell& a, const GridCell& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.entry < b.entry;
    });
}

// Puts the candidate pairs in the order of a walk over the movers and, for
// each of their objects, over what it may meet. Both come in entry order:
// the walked movers' entries first, each mover's objects in its list's
// order, then the passive movers' alike, then the static colliders, group by
// group (and all of a mover's static pairs are with its own group's). The
// pairs are dealt out by their second entry, then, keeping that order, by
// their first: two passes over them whatever their number, where a packed
// crowd's pairs by the ten thousand took a good share of its frame to sort.
void SortPairs() {
    static std::vector<uint32_t> starts;
    static std::vector<CandidatePair> sorted;
    const auto dealBy = [](uint32_t CandidatePair::*entry) {
        starts.assign(g_Entries.size() + 1, 0);
        for (const CandidatePair& pair : g_Pairs) ++starts[pair.*entry + 1];
        for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
        sorted.resize(g_Pairs.size());
        for (const CandidatePair& pair : g_Pairs) sorted[starts[pair.*entry]++] = pair;
        g_Pairs.swap(sorted);
    };
    dealBy(&CandidatePair::b);
    dealBy(&CandidatePair::a);
}

bool Bounds(const ColObj& object, Box* box) {
    if (!(object.flags & COLOBJ_ACTIVE)) return false;
    switch (ColObj_TestKind(object)) {
    case COLOBJ_SPHERE: {
        const float r = object.worldMax.x;
        box->min = Vector3(object.worldMin.x - r, object.worldMin.y - r, object.worldMin.z - r);
        box->max = Vector3(object.worldMin.x + r, object.worldMin.y + r, object.worldMin.z + r);
        return true;
    }
    case COLOBJ_RAY_POINT: {
        if (!object.rayActive) return false;
        Vector3 end = object.worldMin;
        end += object.worldMax;
        Vec3_Minimize(&box->min, object.worldMin, end);
        Vec3_Maximize(&box->max, object.worldMin, end);
        return true;
    }
    case COLOBJ_BOX:
    case COLOBJ_BOX_RECOMPUTE:
        box->min = object.worldMin;
        box->max = object.worldMax;
        return true;
    default:
        if (!IsMeshKind(object.type)) return false;
        box->min = object.worldMin;
        box->max = object.worldMax;
        return true;
    }
}

// Whether an object of these flags can meet anything in this mode. Without
// events only solids and what blocks them hold one another out: a body's
// sensor volumes, which outnumber its solid, take no part in the broad
// phases that only resolve contacts, and leave the grid smaller there.
bool TakesPart(uint32_t flags, uint32_t mode) {
    return (mode & COLLISION_MODE_EVENTS) || (flags & (COLOBJ_SOLID | COLOBJ_BLOCKS));
}

void AddEntries(CQVActor* actor, uint32_t category, uint32_t index, uint32_t mode) {
    for (size_t j = 0; j < actor->m_ColObjs.size(); ++j) {
        BroadEntry entry{};
        if (!TakesPart(actor->m_ColObjs[j].flags, mode) || !Bounds(actor->m_ColObjs[j], &entry.bounds)) continue;
        entry.object = &actor->m_ColObjs[j];
        entry.flags = entry.object->flags;
        entry.player = (actor->m_Flags & ACTOR_MASTER) != 0;
        entry.category = category;
        entry.index = index;
        g_Entries.push_back(entry);
    }
}

bool OverlapAll(const Box& a, const Box& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

bool Meets(const ColObj& a, const ColObj& b);
void TestPair(ColObj* a, ColObj* b, uint32_t mode);

// Whether objects of these flags can hold one out of the other, or (with
// events in the mode) tell each other: a trigger tells any object, and a
// sender one that receives.
bool FlagsInteract(uint32_t a, uint32_t b, uint32_t mode) {
    if (((a & COLOBJ_SOLID) && (b & COLOBJ_BLOCKS)) || ((b & COLOBJ_SOLID) && (a & COLOBJ_BLOCKS))) return true;
    if (!(mode & COLLISION_MODE_EVENTS)) return false;
    const uint32_t tell = COLOBJ_TRIGGER | COLOBJ_TRIGGERED;
    return ((a | b) & tell) || ((a & COLOBJ_RECEIVES) && (b & COLOBJ_SENDS)) ||
           ((b & COLOBJ_RECEIVES) && (a & COLOBJ_SENDS));
}

// Whether the pair test can do anything with the two in this mode: hold one
// out of the other, or tell them of each other. A level's sensor volumes
// overlap one another and the floors far more often than they meet a body,
// and such pairs are left out before the pairs are sorted.
bool CanInteract(const ColObj& a, const ColObj& b, uint32_t mode) {
    return FlagsInteract(a.flags, b.flags, mode) && Meets(a, b);
}

// flagsMet: the caller found already that one of the two is a walked mover
// and that their flags interact in the mode.
void AddCandidate(uint32_t first, uint32_t second, uint32_t mode, bool flagsMet = false) {
    const BroadEntry* a = &g_Entries[first];
    const BroadEntry* b = &g_Entries[second];
    if (flagsMet ? !Meets(*a->object, *b->object)
                 : (a->category != 0 && b->category != 0) || !CanInteract(*a->object, *b->object, mode))
        return;
    if (a->category == 0 && b->category == 0) {
        // Each pair of walked movers once, from the earlier one.
        if (a->index == b->index) return;
        if (b->index < a->index) std::swap(first, second);
    } else if (a->category != 0) {
        std::swap(first, second);
    }
    a = &g_Entries[first];
    b = &g_Entries[second];
    // Static colliders meet only the movers of their own group.
    if (b->category == 2 && b->group != a->object->owner->m_DrawGroupId) return;
    g_Pairs.push_back(CandidatePair{first, second});
}

// One cell of the near grid: the walked movers' loud objects in it (a
// crowd's solid balls), in walk order. Where they stand apart a cell holds a
// few; a crowd pressed together on one spot puts hundreds in a cell, each
// inside most of the others, and a cell of up to pileWhole of them pairs
// each with each. A larger pile is dealt, in walk order, into runs of
// pileGroup at most, each paired each with each as a small crowd is, and
// each run parts as a crowd does: on one spot a crowd's first body takes
// the other way out and leaves it a step, so that a pile loses as many
// bodies a step as it has runs. Paired with the bodies next to it in the
// walk, each body shared its neighbours with the next: the pile was one
// chain, all of whose bodies but one took the same push each step, and what
// was left of it was put back where the frame found it, frame after frame.
// The pairs grow with the pile, not with its square. The player's figure is
// one of the pile here: a level may make every body a master actor.
void PairNearCell(const GridCell* cell, size_t count, uint32_t mode) {
    const CollisionLimits& limits = g_CollisionLimits;
    const size_t group = std::max<size_t>(limits.pileGroup, 2);
    const size_t runs = count <= limits.pileWhole ? 1 : (count + group - 1) / group;
    uint64_t steps = 0;
    for (size_t run = 0; run < runs; ++run) {
        const size_t from = run * count / runs, to = (run + 1) * count / runs;
        for (size_t i = from; i < to; ++i) {
            const BroadEntry& a = g_Entries[cell[i].entry];
            for (size_t j = i + 1; j < to; ++j) {
                const BroadEntry& b = g_Entries[cell[j].entry];
                ++steps;
                if (!FlagsInteract(a.flags, b.flags, mode)) continue;
                // A pair is found once: in the first cell the two share.
                if (std::max(a.nearCells.x0, b.nearCells.x0) != cell[i].x || std::max(a.nearCells.z0, b.nearCells.z0) != cell[i].z) continue;
                if (OverlapAll(a.bounds, b.bounds)) AddCandidate(cell[i].entry, cell[j].entry, mode, true);
            }
        }
    }
    g_CollisionStats.gridSteps += steps;
}

// ---------------------------------------------------------------------------
// Pair tests. push is how far b must move to leave a.

struct Hit {
    Vector3 push;
    Vector3 normal;  // from a toward b; the push itself while normalOfPush is set
    Vector3 point;
    bool normalOfPush = false;  // the normal is the push made a unit vector, made when a contact is chosen
};

bool SphereSphere(const ColObj& a, const ColObj& b, Hit* hit) {
    const Vector3 d = b.worldMin - a.worldMin;
    const float sum = a.worldMax.x + b.worldMax.x;
    const float distanceSq = Vec3_LengthSq(d);
    if (distanceSq >= sum * sum) return false;
    const float distance = std::sqrt(distanceSq);
    if (distance > 0.0f) {
        hit->push = d * ((sum - distance) / distance * SPHERE_PUSH_MARGIN);
        hit->point = a.worldMin;
        hit->point += d * (a.worldMax.x / distance);
    } else {
        hit->push = Vector3(sum, 0.0f, 0.0f);
        hit->point = a.worldMin;
    }
    hit->normal = hit->push;
    hit->normalOfPush = true;
    return true;
}

// contact: whether the two can make a contact, which needs the push and the
// point; a sensor that only hears of a body needs neither.
bool SphereBox(const ColObj& a, const ColObj& b, Hit* hit, bool contact) {
    if (!contact) return Box_IntersectSphere(b.worldMin, b.worldMax, a.worldMin, a.worldMax.x, nullptr, nullptr);
    if (!Box_IntersectSphere(b.worldMin, b.worldMax, a.worldMin, a.worldMax.x, &hit->push, &hit->point)) return false;
    hit->normal = hit->push;
    hit->normalOfPush = true;
    return true;
}

bool SphereGround(const ColObj& a, ColObj& b, Hit* hit) {
    if (!Box_IntersectSphere(b.worldMin, b.worldMax, a.worldMin, a.worldMax.x, nullptr, nullptr)) return false;
    if (g_CollisionMeshCalls.findGround == nullptr || b.owner == nullptr) return false;
    const Matrix& world = b.owner->GetWorldMatrix();
    Vector3 local;
    Vec3_TransformPoint(&local, a.worldMin, b.owner->GetInverseWorldMatrix());
    Vector3 ground, normal(0.0f, 1.0f, 0.0f);
    if (!g_CollisionMeshCalls.findGround(b.meshItem, b.meshSubset, local, &ground, &normal, &b.runtimeWord)) {
        return false;
    }
    const float r = a.worldMax.x;
    if (local.y - r > ground.y) return false;                          // wholly above
    if (ground.y - local.y > GROUND_DEPTH * g_CollisionWorldUnit) return false;  // fallen through
    if (local.y >= ground.y) {
        // Lifted to rest just above the surface.
        Vector3 lift;
        Vec3_TransformNormal(&lift, Vector3(0.0f, ground.y + r + GROUND_LIFT - local.y, 0.0f), world);
        hit->push = Negated(lift);
    } else {
        // Below the surface: back along the way it came, or up.
        const Vector3 velocity = a.owner ? a.owner->m_DeltaPosition : Vector3(0.0f, 0.0f, 0.0f);
        const bool moving = std::fabs(velocity.x) >= GROUND_ESCAPE_SPEED || std::fabs(velocity.y) >= GROUND_ESCAPE_SPEED ||
                            std::fabs(velocity.z) >= GROUND_ESCAPE_SPEED;
        hit->push = moving ? Vec3_Normalized(velocity) * GROUND_ESCAPE : Vector3(0.0f, -GROUND_ESCAPE, 0.0f);
    }
    Vector3 worldNormal;
    Vec3_TransformNormal(&worldNormal, normal, world);
    hit->normal = Negated(Vec3_Normalized(worldNormal));
    Vec3_TransformPoint(&hit->point, ground, world);
    return true;
}

bool SphereMesh(const ColObj& a, const ColObj& b, Hit* hit) {
    if (g_CollisionMeshCalls.sweepSphere == nullptr || b.owner == nullptr) return false;
    Vector3 local;
    Vec3_TransformPoint(&local, a.worldMin, b.owner->GetInverseWorldMatrix());
    Vector3 push;
    if (!g_CollisionMeshCalls.sweepSphere(b.meshItem, b.meshSubset, local, a.worldMax.x, &push)) return false;
    Vec3_TransformNormal(&hit->push, push, b.owner->GetWorldMatrix());
    hit->normal = hit->push;
    hit->normalOfPush = true;
    hit->point = a.worldMin;
    return true;
}

// The ray point's segment, start to end, against a sphere or a box.
bool OnSegment(const ColObj& ray, const Vector3& point) {
    const Vector3 offset = point - ray.worldMin;
    const float along = Vec3_Dot(offset, ray.worldMax);
    return along >= 0.0f && along <= Vec3_LengthSq(ray.worldMax);
}

bool SphereRay(const ColObj& a, const ColObj& ray, Hit* hit) {
    if (!ray.rayActive) return false;
    const Vector3 direction = Vec3_Normalized(ray.worldMax);
    if (!Ray_IntersectSphere(ray.worldMin, direction, a.worldMin, a.worldMax.x, &hit->point, &hit->normal)) {
        return false;
    }
    if (!OnSegment(ray, hit->point)) return false;
    hit->push = Vector3(0.0f, 0.0f, 0.0f);
    return true;
}

bool BoxRay(const ColObj& box, const ColObj& ray, Hit* hit) {
    if (!ray.rayActive || box.owner == nullptr) return false;
    const Vector3 direction = Vec3_Normalized(ray.worldMax);
    if (!Ray_IntersectBox(ray.worldMin, direction, box.worldMin, box.worldMax, nullptr, nullptr)) return false;
    if (!Ray_IntersectTransformedBox(ray.worldMin, direction, box.boxMin, box.boxMax, box.owner->GetWorldMatrix(),
                                     box.owner->GetInverseWorldMatrix(), &hit->point, &hit->normal)) {
        return false;
    }
    if (!OnSegment(ray, hit->point)) return false;
    hit->push = Vector3(0.0f, 0.0f, 0.0f);
    return true;
}

bool ShapeTest(ColObj& a, ColObj& b, Hit* hit, bool contact) {
    const auto kind = [](const ColObj& object) {
        const uint32_t k = ColObj_TestKind(object);
        return k == COLOBJ_BOX_RECOMPUTE ? COLOBJ_BOX : k;
    };
    const uint32_t ka = kind(a), kb = kind(b);
    if (ka == COLOBJ_SPHERE) {
        if (kb == COLOBJ_SPHERE) return SphereSphere(a, b, hit);
        if (kb == COLOBJ_BOX) return SphereBox(a, b, hit, contact);
        if (IsGroundKind(kb)) return SphereGround(a, b, hit);
        if (kb == COLOBJ_RAY_POINT) return SphereRay(a, b, hit);
        if (IsMeshKind(kb)) return SphereMesh(a, b, hit);
        return false;
    }
    if (ka == COLOBJ_BOX && kb == COLOBJ_RAY_POINT) return BoxRay(a, b, hit);
    return false;
}

bool Meets(const ColObj& a, const ColObj& b) {
    if (!(a.flags & COLOBJ_ACTIVE) || !(b.flags & COLOBJ_ACTIVE)) return false;
    if (a.owner == b.owner) return false;
    if (!((b.groups & a.groupsReceive) || (b.groupsReceive & a.groups))) return false;
    return !(a.groupsExclude & b.groups) && !(b.groupsExclude & a.groups);
}

void QueueEvents(ColObj* i, ColObj* o) {
    const bool trigger = (i->flags & COLOBJ_TRIGGER) || (o->flags & COLOBJ_TRIGGERED);
    if (!(o->flags & COLOBJ_RECEIVES) && !trigger) return;
    if ((i->flags & COLOBJ_SENDS) || trigger) QueueCollisionEvent(i, o);
    // Most objects carry no command: a crowd's sensors meet bodies by the ten thousand.
    if (!i->commandToOther.empty()) QueueCommand(o->owner, i->commandToOther);
    if (!i->commandToSelf.empty()) QueueCommand(i->owner, i->commandToSelf);
}

// ---------------------------------------------------------------------------
// Simulation.

float EnvironmentValue(uint32_t message, float fallback) {
    float value = fallback;
    if (CQVActor* environment = CQVActorSystem::GetActorById(ACTOR_ID_ENVIRONMENT)) {
        environment->HandleMessage(message, Args_Of(&value));
    }
    return value;
}

struct PassEnvironment {
    float gravity = 9.81f;
    float airResistance = 1.0f;
};
PassEnvironment g_PassEnvironment;

SimParams& EnsureParams(CQVActor* actor) {
    if (actor->m_SimParams == nullptr) actor->m_SimParams = new SimParams;
    return *actor->m_SimParams;
}

void SendEvent(CQVActor* actor, const SimParams& params, uint32_t message) {
    if (params.words[SIM_WORD_FLAGS] & SIM_FLAG_EVENTS) actor->HandleMessage(message, nullptr);
}

void MoveBy(CQVActor* actor, const Vector3& offset) {
    Matrix world = actor->GetWorldMatrix();
    world.m[3][0] += offset.x;
    world.m[3][1] += offset.y;
    world.m[3][2] += offset.z;
    actor->SetWorldMatrix(world);
}

void Tumble(SimParams& params, const Vector3& velocity) {
    const float speed = std::fabs(velocity.x) + std::fabs(velocity.y) + std::fabs(velocity.z);
    Vector3 axis;
    if (speed > TUMBLE_SPEED) {
        const float k = std::clamp((speed - TUMBLE_SPEED) * 0.05f, 0.0f, 1.0f);
        axis = WordVector(params, SIM_WORD_SPIN_AXIS);
        axis.x += static_cast<float>(Random_Next() % 400 - 200) * k * 0.05f;
        axis.y += static_cast<float>(Random_Next() % 400 - 200) * k * 0.05f;
        axis.z += static_cast<float>(Random_Next() % 400 - 200) * k * 0.05f;
        SetWord(params, SIM_WORD_SPIN, static_cast<float>(100 - Random_Next() % 200) * k * 0.2f);
    } else {
        Quaternion rotation = WordQuaternion(params);
        float angle;
        Quat_ToAxisAngle(rotation, &axis, &angle);
        axis.y = axis.y <= 0.0f ? axis.y - (0.15f - 0.9f * axis.y) : 1.9f * axis.y + 0.15f;
        axis = Vec3_Normalized(axis);
        Quat_FromAxisAngle(&rotation, axis, angle);
        SetWordQuaternion(params, rotation);
        const float spin = Word(params, SIM_WORD_SPIN);
        SetWord(params, SIM_WORD_SPIN,
                static_cast<float>(Random_Next() & 1023) * std::max(0.95f - std::fabs(axis.y), 0.0f) * 0.005f -
                    0.7f * spin);
    }
    SetWordVector(params, SIM_WORD_SPIN_AXIS, Vec3_Normalized(axis));
}

// The velocity after a contact, by the body's style and motion state.
void Respond(CQVActor* actor, const Contact& contact, size_t contactCount) {
    Vector3& velocity = actor->m_DeltaPosition;
    const uint32_t style = ParamsOf(actor).words[SIM_WORD_STYLE];
    const float bounce = Bounce(contact.self);
    const float friction = Friction(contact.self) * Friction(contact.other);
    auto applyFriction = [&]() {
        if (friction == 1.0f) {
            velocity = Vector3(0.0f, 0.0f, 0.0f);
        } else {
            velocity = velocity * (1.0f - friction);
        }
    };
    Vector3 removed;
    if (style == 0) {
        Vec3_ClipAgainstPlane(&velocity, velocity, contact.normal, &removed);
        velocity = velocity - removed * bounce;
        applyFriction();
        // A solid resting on one moving thing rides along with it.
        if (contactCount == 1 && (contact.self->flags & COLOBJ_SOLID) && !(contact.other->flags & COLOBJ_SOLID) &&
            contact.other->owner) {
            MoveBy(actor, contact.other->owner->m_DeltaPosition);
        }
        return;
    }
    SimParams& params = EnsureParams(actor);
    if (style == SIM_STYLE_TUMBLE_A || style == SIM_STYLE_TUMBLE_B) Tumble(params, velocity);
    Vec3_ClipAgainstPlane(&velocity, velocity, contact.normal, &removed);
    uint32_t& state = params.words[SIM_WORD_STATE];
    switch (state) {
    case SIM_STATE_FREE:
        if (Vec3_LengthSq(removed * bounce) <= Word(params, SIM_WORD_REST)) {
            state = SIM_STATE_SLIDING;
            SendEvent(actor, params, MSG_ON_SIM_FREE_STOP);
            SendEvent(actor, params, MSG_ON_SIM_SLIDE_START);
        } else {
            velocity = velocity - removed * bounce;
            // The scripts may change the actor's list of scripts as they run.
            if ((params.words[SIM_WORD_FLAGS] & SIM_FLAG_EVENTS) && contact.other->owner) {
                actor->RunScriptsBoundTo(MSG_ON_SIM_BOUNCE, contact.other->owner);
            }
        }
        break;
    case SIM_STATE_SLIDING:
        applyFriction();
        if (Vec3_LengthSq(velocity) < Word(params, SIM_WORD_STOP)) {
            actor->ScheduleMessage(MSG_STOP_SIMULATE, nullptr, NEXT_FRAME_FLAGS, 0.0f, 0.0f, 0.0f);
        }
        break;
    case SIM_STATE_RESTARTING:
        actor->ScheduleMessage(MSG_START_SIMULATE, nullptr, NEXT_FRAME_FLAGS, 0.0f, 0.0f, 0.0f);
        state = SIM_STATE_STARTING;
        SendEvent(actor, params, MSG_ON_SIM_REST_STOP);
        break;
    case SIM_STATE_STARTED:
        state = SIM_STATE_SLIDING;
        SendEvent(actor, params, MSG_ON_SIM_SLIDE_START);
        break;
    default:
        break;
    }
}

// The actors of a resolution iteration, and list nodes kept from earlier
// ones: a pile's bodies go round the set by the thousand every iteration.
std::list<CQVActor*> g_IterationSet;
std::list<CQVActor*> g_SpareNodes;

void ClearIterationSet() { g_SpareNodes.splice(g_SpareNodes.end(), g_IterationSet); }

void AddToIterationSet(CQVActor* actor) {
    if (g_SpareNodes.empty()) {
        g_IterationSet.push_back(actor);
        return;
    }
    g_SpareNodes.front() = actor;
    g_IterationSet.splice(g_IterationSet.end(), g_SpareNodes, g_SpareNodes.begin());
}

void ResolveContacts(CQVActorSystem* system) {
    std::list<CQVActor*>& iterationSet = g_IterationSet;
    uint32_t iterations = 0;
    while (!g_Contacted.empty() && iterations < COLLISION_MAX_ITERATIONS) {
        ++iterations;
        ClearIterationSet();
        // Moving one actor never adds contacts to this list: the broad phase
        // runs again only after the whole list is handled.
        g_Resolving.swap(g_Contacted);
        g_ResolvingPool.swap(g_ContactPool);
        g_Contacted.clear();
        g_ContactPool.clear();
        for (ContactedActor& entry : g_Resolving) {
            CQVActor* actor = entry.actor;
            // The shortest push that moves the actor. Far from the origin a
            // push below the precision of its coordinates (two bodies left
            // overlapping by a hair) moves nothing: taken every iteration it
            // would keep the actor contacted until it is put back where the
            // frame found it, and two bodies that touch could never move
            // again. With no push that moves it, the actor is as free as it
            // can be made and leaves the iteration set.
            uint32_t chosen = entry.moving;
            const Vector3 place = PlaceOf(actor->GetWorldMatrix());
            if (place.x != entry.place.x || place.y != entry.place.y || place.z != entry.place.z) {
                chosen = NO_CONTACT;
                for (uint32_t i = entry.first; i != NO_CONTACT; i = g_ResolvingPool[i].next) {
                    const Vector3& push = g_ResolvingPool[i].contact.push;
                    if (!MovesFrom(place, push)) continue;
                    if (chosen == NO_CONTACT || Vec3_LengthSq(push) < Vec3_LengthSq(g_ResolvingPool[chosen].contact.push))
                        chosen = i;
                }
            }
            const bool movable = chosen != NO_CONTACT;
            if (!movable) chosen = entry.shortest;
            Contact contact = g_ResolvingPool[chosen].contact;
            if (g_ResolvingPool[chosen].normalOfPush) contact.normal = Vec3_Normalized(contact.normal);
            const Contact* best = &contact;
            MoveBy(actor, best->push);
            if (SimState* state = actor->m_SimState) {
                if (state->contactsPass != g_PassNumber) {
                    // Contacts of an earlier pass that no base step cleared.
                    state->contacts.clear();
                    state->contactCount = 0;
                    state->contactsPass = g_PassNumber;
                }
                state->word0 |= 1;
                SimContact record{};
                std::memcpy(record.words, &best->push, sizeof(Vector3));
                std::memcpy(record.words + 3, &best->normal, sizeof(Vector3));
                std::memcpy(record.words + 6, &best->point, sizeof(Vector3));
                state->contacts.push_back(record);
                state->contactCount += 1;
            }
            Respond(actor, *best, entry.count);
            actor->m_Flags &= ~ACTOR_CONTACTED;
            system->UpdateColObjVolumes(actor);
            if (entry.count > 1 && movable) AddToIterationSet(actor);
        }
        if (iterationSet.empty()) break;
        system->FindContacts(iterationSet, COLLISION_MODE_CONTACTS);
    }
    ClearIterationSet();
    g_CollisionStats.iterations = iterations;
    // Still wedged after every iteration: back to where the frame found them.
    for (ContactedActor& entry : g_Contacted) {
        CQVActor* actor = entry.actor;
        actor->m_Position = actor->m_PrevPosition;
        actor->m_Rotation = actor->m_PrevRotation;
        actor->InvalidateTransform();
        actor->m_DeltaPosition = Vector3(0.0f, 0.0f, 0.0f);
        actor->HandleMessage(MSG_COLLISION_STUCK, nullptr);
        system->UpdateColObjVolumes(actor);
    }
    ClearContacted();
}

}  // namespace

uint32_t ColObj_TestKind(const ColObj& object) {
    if (object.type == COLOBJ_CAMERA_VOLUME && object.owner && object.owner->m_ClassType == CLASS_CAMERA)
        return COLOBJ_SPHERE;
    return object.type;
}

void Collision_Substeps(float dt, uint32_t* steps, float* fraction) {
    uint32_t count = 1 + static_cast<uint32_t>(COLLISION_SUBSTEPS_PER_SECOND * dt);
    *fraction = 1.0f / static_cast<float>(count);
    // Long frames get at most two substeps, each still the short fraction.
    *steps = std::min(count, COLLISION_MAX_SUBSTEPS);
}

int CollisionQueue_Reserve(uint32_t size) {
    CollisionQueue& queue = g_CollisionQueue;
    if (size <= queue.capacity - queue.used) return 1;
    const uint64_t needed = uint64_t(queue.used) + size;
    if (needed > UINT32_MAX) return 0;
    const uint64_t capacity = std::min<uint64_t>(Buffer_GrownCapacity(queue.capacity, needed), UINT32_MAX);
    auto* data = static_cast<uint8_t*>(std::malloc(capacity));
    if (data == nullptr) return 0;
    if (queue.used) std::memcpy(data, queue.data, queue.used);
    if (queue.owns) std::free(queue.data);
    queue.data = data;
    queue.capacity = static_cast<uint32_t>(capacity);
    queue.owns = 1;
    return 1;
}

void CollisionQueue_Append(CQVActor* target, uint32_t messageId, const void* args, uint32_t size) {
    if (target == nullptr || !CollisionQueue_Reserve(QUEUE_HEADER + size)) return;
    CollisionQueue& queue = g_CollisionQueue;
    uint8_t* out = queue.data + queue.used;
    std::memcpy(out, &target, sizeof target);
    std::memcpy(out + sizeof target, &target->m_Id, 4);
    std::memcpy(out + sizeof target + 4, &messageId, 4);
    if (size == sizeof(ColObj*[2])) {
        // A collision event's two objects, by the ten thousand in a crowd:
        // copied in place rather than through a call.
        std::memcpy(out + QUEUE_HEADER, args, sizeof(ColObj*[2]));
    } else if (size) {
        std::memcpy(out + QUEUE_HEADER, args, size);
    }
    queue.used += QUEUE_HEADER + size;
}

void CQVActorSystem::UpdateColObjVolumes(CQVActor* actor) {
    if (actor == nullptr || actor->m_ColObjs.empty()) return;
    const Matrix& world = actor->GetWorldMatrix();
    for (ColObj& object : actor->m_ColObjs) {
        object.owner = actor;
        switch (ColObj_TestKind(object)) {
        case COLOBJ_SPHERE:
            Vec3_TransformPoint(&object.worldMin, object.boxMin, world);
            object.worldMax = Vector3(object.boxMax.x, 0.0f, 0.0f);
            break;
        case COLOBJ_BOX_RECOMPUTE:
            object.type = COLOBJ_BOX;
            [[fallthrough]];
        case COLOBJ_BOX:
            Box_Transform(&object.worldMin, &object.worldMax, object.boxMin, object.boxMax, world);
            break;
        case COLOBJ_RAY_POINT: {
            const Vector3 position(world.m[3][0], world.m[3][1], world.m[3][2]);
            object.worldMin = actor->m_PrevWorldPosition;
            Vector3 movement = position - object.worldMin;
            const float length = Vec3_Length(movement);
            object.rayActive = length > object.boxMax.y ? 1 : 0;
            if (object.rayActive) movement += movement * (object.boxMax.x / length);
            object.worldMax = movement;
            break;
        }
        default:
            if (IsMeshKind(object.type)) {
                Vector3 min(0.0f, 0.0f, 0.0f), max(0.0f, 0.0f, 0.0f);
                if (g_CollisionMeshCalls.getBounds) g_CollisionMeshCalls.getBounds(object.meshItem, &min, &max);
                Box_Transform(&object.worldMin, &object.worldMax, min, max, world);
            }
            break;
        }
    }
}

void CQVActorSystem::SimulateBody(CQVActor* actor, float fraction) {
    if (actor == nullptr) return;
    const ActorClock* clock = actor->m_Clock;
    float simulationScale;
    std::memcpy(&simulationScale, &clock->unused, 4);
    const float h = simulationScale * clock->dt * fraction;
    SimParams& params = EnsureParams(actor);
    Vector3& velocity = actor->m_DeltaPosition;

    velocity.y -= g_CollisionWorldUnit * Word(params, SIM_WORD_GRAVITY) * g_PassEnvironment.gravity * h * GRAVITY_SCALE;
    const float speed = Vec3_Length(velocity);
    const Vector3 drag = WordVector(params, SIM_WORD_DRAG);
    const float k = h * g_PassEnvironment.airResistance * DRAG_SCALE * speed;
    velocity = Vector3(velocity.x - k * velocity.x * drag.x, velocity.y - k * velocity.y * drag.y,
                       velocity.z - k * velocity.z * drag.z);
    actor->m_Position += velocity * h;

    uint32_t& state = params.words[SIM_WORD_STATE];
    if (state == SIM_STATE_STARTING) {
        state = SIM_STATE_STARTED;
    } else if (state == SIM_STATE_STARTED) {
        SendEvent(actor, params, MSG_ON_SIM_FREE_START);
        state = SIM_STATE_FREE;
    }

    const uint32_t style = params.words[SIM_WORD_STYLE];
    if (style == SIM_STYLE_TUMBLE_A || style == SIM_STYLE_TUMBLE_B) {
        Quaternion turn;
        Quat_FromAxisAngle(&turn, WordVector(params, SIM_WORD_SPIN_AXIS), h * Word(params, SIM_WORD_SPIN));
        SetWordQuaternion(params, turn);
        Quat_Multiply(&actor->m_Rotation, actor->m_Rotation, turn);
    } else if (style == SIM_STYLE_OWN_ROTATION) {
        Quaternion own = WordQuaternion(params);
        Quat_Normalize(&own, own);
        Quat_Multiply(&actor->m_Rotation, actor->m_Rotation, own);
    } else if (style != 0 && (params.words[SIM_WORD_FLAGS] & SIM_FLAG_FACE_MOTION) && Vec3_LengthSq(velocity) > 0.0f) {
        Quat_FromDirection(&actor->m_Rotation, velocity, Vector3(0.0f, 1.0f, 0.0f));
    }
    actor->InvalidateTransform();
}

void CQVActorSystem::FindContacts(const std::list<CQVActor*>& movers, uint32_t mode) {
    g_Entries.clear();
    g_Pairs.clear();
    uint32_t index = 0;
    static std::vector<uint32_t> groups;
    groups.clear();
    for (CQVActor* actor : movers) {
        if (actor->m_Flags & ACTOR_COLLISION_ENABLED) {
            AddEntries(actor, 0, index, mode);
            if (actor->m_DrawGroupId < DRAWGROUP_LIST_COUNT) groups.push_back(actor->m_DrawGroupId);
        }
        ++index;
    }
    if (g_Entries.empty()) return;
    index = 0;
    for (CQVActor* actor : g_PassiveMovers) {
        if (actor->m_Flags & ACTOR_COLLISION_ENABLED) AddEntries(actor, 1, index, mode);
        ++index;
    }
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    for (uint32_t group : groups) {
        const std::vector<ColObj*>& list = g_DrawGroupColObjs[group];
        for (size_t k = 0; k < list.size(); ++k) {
            ColObj* object = list[k];
            if (object->owner == nullptr || !(object->owner->m_Flags & ACTOR_COLLISION_ENABLED) ||
                !TakesPart(object->flags, mode))
                continue;
            BroadEntry entry{};
            if (!Bounds(*object, &entry.bounds)) continue;
            entry.object = object;
            entry.flags = object->flags;
            entry.player = (object->owner->m_Flags & ACTOR_MASTER) != 0;
            entry.category = 2;
            entry.index = static_cast<uint32_t>(k);
            entry.group = group;
            g_Entries.push_back(entry);
        }
    }

    // Every pair whose bounds overlap on all three axes, found through a
    // grid over x and z whose cells are about two objects wide; objects that
    // cover many cells (level-sized boxes) are tested against all others.
    // The walked movers' loud objects meet one another in a grid of their
    // own (the near grid), its cells about two of them wide: in the grid of
    // all objects a crowd's sensor volumes make cells a room wide, where a
    // pile could not be told from a crowd standing apart.
    float extent = 0.0f;
    for (const BroadEntry& entry : g_Entries) extent += ExtentOf(entry.bounds);
    const float inverse = GridInverse(extent, g_Entries.size());
    g_Large.clear();
    float nearExtent = 0.0f;
    size_t nearCount = 0;
    size_t cellCount = 0;
    GridAxis xs, zs;
    for (uint32_t i = 0; i < g_Entries.size(); ++i) {
        BroadEntry& entry = g_Entries[i];
        CellSpan span;
        entry.large = SpanOf(entry.bounds, inverse, &span) ? 0 : 1;
        entry.near = false;
        if (entry.large) {
            g_Large.push_back(i);
            continue;
        }
        entry.cells = span;
        xs.Take(span.x0, span.x1);
        zs.Take(span.z0, span.z1);
        cellCount += CellCount(span);
        if (entry.category == 0 && !IsQuiet(entry.flags)) {
            nearExtent += ExtentOf(entry.bounds);
            ++nearCount;
        }
    }
    const float nearInverse = GridInverse(nearExtent, nearCount);
    size_t nearCellCount = 0;
    GridAxis nearXs, nearZs;
    for (std::vector<uint32_t>& ranked : g_RankedEntries) ranked.clear();
    for (uint32_t i = 0; i < g_Entries.size(); ++i) {
        BroadEntry& entry = g_Entries[i];
        if (entry.large) continue;
        CellSpan span;
        if (entry.category == 0 && !IsQuiet(entry.flags) && SpanOf(entry.bounds, nearInverse, &span)) {
            entry.near = true;
            entry.nearCells = span;
            nearXs.Take(span.x0, span.x1);
            nearZs.Take(span.z0, span.z1);
            nearCellCount += CellCount(span);
        }
        g_RankedEntries[CellRank(entry)].push_back(i);
    }
    DealCells(g_NearCells, nearCellCount, nearXs, nearZs, [](const auto& visit) {
        for (const uint32_t i : g_RankedEntries[RANK_WALKED]) {
            const BroadEntry& entry = g_Entries[i];
            visit(i, entry.nearCells, uint32_t{RANK_WALKED});
        }
    });
    for (size_t start = 0; start < g_NearCells.size();) {
        size_t next = start + 1;
        while (next < g_NearCells.size() && g_NearCells[next].key == g_NearCells[start].key) ++next;
        PairNearCell(g_NearCells.data() + start, next - start, mode);
        start = next;
    }
    DealCells(g_Cells, cellCount, xs, zs, [](const auto& visit) {
        for (uint32_t rank = 0; rank < RANKS; ++rank) {
            for (const uint32_t i : g_RankedEntries[rank]) {
                const BroadEntry& entry = g_Entries[i];
                visit(i, entry.cells, rank);
            }
        }
    });
    uint64_t steps = 0;
    for (size_t start = 0; start < g_Cells.size();) {
        size_t next = start + 1;
        while (next < g_Cells.size() && g_Cells[next].key == g_Cells[start].key) ++next;
        const GridCell* cell = g_Cells.data() + start;
        size_t end = next - start;
        if (end > g_CollisionLimits.cellPaired) {
            CutCell(cell, end, g_CollisionLimits.cellPaired);
            cell = g_Cut.data();
            end = g_Cut.size();
        }
        // Where the cell's ranks after the first begin.
        size_t walked = 0;
        while (walked < end && cell[walked].rank == RANK_WALKED_WIDE) ++walked;
        size_t quiet = walked;
        while (quiet < end && cell[quiet].rank == RANK_WALKED) ++quiet;
        size_t other = quiet;
        while (other < end && cell[other].rank == RANK_WALKED_QUIET) ++other;
        size_t otherQuiet = other;
        while (otherQuiet < end && cell[otherQuiet].rank == RANK_OTHER) ++otherQuiet;
        for (size_t i = 0; i < other; ++i) {
            const BroadEntry& a = g_Entries[cell[i].entry];
            const size_t first = i < walked ? i + 1 : i < quiet ? quiet : other;
            const size_t last = i < quiet ? end : otherQuiet;
            steps += last - std::min(first, last);
            for (size_t j = first; j < last; ++j) {
                const BroadEntry& b = g_Entries[cell[j].entry];
                if ((a.category != 0 && b.category != 0) || !FlagsInteract(a.flags, b.flags, mode)) continue;
                // A pair is found once: in the first cell the two share.
                if (std::max(a.cells.x0, b.cells.x0) != cell[i].x || std::max(a.cells.z0, b.cells.z0) != cell[i].z) continue;
                if (OverlapAll(a.bounds, b.bounds)) AddCandidate(cell[i].entry, cell[j].entry, mode, true);
            }
        }
        start = next;
    }
    g_CollisionStats.gridSteps += steps;
    g_CollisionStats.gridSteps += uint64_t(g_Large.size()) * g_Entries.size();
    for (size_t k = 0; k < g_Large.size(); ++k) {
        const uint32_t large = g_Large[k];
        for (uint32_t other = 0; other < g_Entries.size(); ++other) {
            if (other == large || (g_Entries[other].large && other < large)) continue;
            if (OverlapAll(g_Entries[large].bounds, g_Entries[other].bounds)) AddCandidate(large, other, mode);
        }
    }

    SortPairs();
    for (const CandidatePair& pair : g_Pairs) {
        ++g_CollisionStats.pairTests;
        // The candidates were taken only where the two can interact.
        TestPair(g_Entries[pair.a].object, g_Entries[pair.b].object, mode);
    }
}

int CQVActorSystem::TestColObjPair(ColObj* a, ColObj* b, uint32_t mode) {
    if (!CanInteract(*a, *b, mode)) return 0;
    TestPair(a, b, mode);
    return 0;
}

namespace {

// Whether a pair test of objects of these flags makes a contact: a solid
// held out by what blocks it, or two solids that both block.
bool MakesContact(uint32_t a, uint32_t b) {
    const auto holdsOut = [](uint32_t solid, uint32_t blocker) {
        return (solid & COLOBJ_SOLID) && (blocker & COLOBJ_BLOCKS) && !(blocker & COLOBJ_SOLID);
    };
    const uint32_t both = COLOBJ_SOLID | COLOBJ_BLOCKS;
    return holdsOut(a, b) || holdsOut(b, a) || ((a & both) == both && (b & both) == both);
}

// The pair test of two objects that can interact in the mode.
void TestPair(ColObj* a, ColObj* b, uint32_t mode) {
    if (ColObj_TestKind(*a) > ColObj_TestKind(*b)) std::swap(a, b);
    Hit hit{};
    if (!ShapeTest(*a, *b, &hit, (mode & COLLISION_MODE_CONTACTS) && MakesContact(a->flags, b->flags))) return;
    ++g_CollisionStats.hits;

    for (int side = 0; side < 2; ++side) {
        ColObj* i = side == 0 ? a : b;
        ColObj* o = side == 0 ? b : a;
        if (mode & COLLISION_MODE_EVENTS) QueueEvents(i, o);
        if ((mode & COLLISION_MODE_CONTACTS) && (i->flags & COLOBJ_SOLID) && (o->flags & COLOBJ_BLOCKS) &&
            !(o->flags & COLOBJ_SOLID)) {
            const Contact contact{i, o, side == 0 ? Negated(hit.push) : hit.push,
                                  side == 0 ? Negated(hit.normal) : hit.normal, hit.point};
            AddContact(i->owner, contact, hit.normalOfPush);
        }
    }
    const uint32_t both = COLOBJ_SOLID | COLOBJ_BLOCKS;
    if ((mode & COLLISION_MODE_CONTACTS) && (a->flags & both) == both && (b->flags & both) == both) {
        // Two solids share the way out by mass: the lighter moves more.
        const float massA = Mass(a->owner), massB = Mass(b->owner);
        const float sum = massA + massB;
        const float shareA = sum > 0.0f ? massB / sum : 0.5f;
        const float shareB = sum > 0.0f ? massA / sum : 0.5f;
        AddContact(a->owner, Contact{a, b, Negated(hit.push) * shareA, Negated(hit.normal), hit.point}, hit.normalOfPush);
        AddContact(b->owner, Contact{b, a, hit.push * shareB, hit.normal, hit.point}, hit.normalOfPush);
    }
}

}  // namespace

void CQVActorSystem::RunCollisionPass(float dt) {
    g_CollisionQueue.used = 0;
    g_QueuedEvents.clear();
    ++g_PassNumber;
    g_CollisionStats = CollisionStats{};
    uint32_t steps;
    float fraction;
    Collision_Substeps(dt, &steps, &fraction);
    g_CollisionStats.substeps = steps;
    g_PassEnvironment.gravity = EnvironmentValue(MSG_GET_GRAVITY, 9.81f);
    g_PassEnvironment.airResistance = EnvironmentValue(MSG_GET_AIR_RESISTANCE, 1.0f);

    const uint64_t movers = g_PassiveMovers.size() + g_ActiveMovers.size();
    for (const std::list<CQVActor*>* list : {&g_PassiveMovers, &g_ActiveMovers}) {
        for (CQVActor* actor : *list) {
            if (!(actor->m_Flags & ACTOR_SIMULATED)) UpdateColObjVolumes(actor);
        }
    }
    Work_Add(movers);
    for (uint32_t s = 0; s < steps; ++s) {
        const CollisionStats before = g_CollisionStats;
        for (const std::list<CQVActor*>* list : {&g_PassiveMovers, &g_ActiveMovers}) {
            for (CQVActor* actor : *list) {
                if (!(actor->m_Flags & ACTOR_SIMULATED)) continue;
                SimulateBody(actor, fraction);
                UpdateColObjVolumes(actor);
            }
        }
        const bool last = s + 1 == steps;
        FindContacts(g_ActiveMovers, last ? (COLLISION_MODE_EVENTS | COLLISION_MODE_CONTACTS) : COLLISION_MODE_CONTACTS);
        ResolveContacts(this);
        // A step is work by the movers it went through and the pairs its
        // grids looked at and tested: the pass of a large world hears a quit
        // between its steps, and the rest is not done.
        Work_Add(movers + (g_CollisionStats.gridSteps - before.gridSteps) / WORK_COLLISION_PAIRS_LOOKED_AT_PER_UNIT +
                 (g_CollisionStats.pairTests - before.pairTests) + (g_CollisionStats.iterations - before.iterations));
        if (Work_QuitAsked()) break;
    }
    DeliverQueue();
}

void Collision_Reset() {
    g_CollisionLimits = CollisionLimits{};
    CollisionQueue& queue = g_CollisionQueue;
    if (queue.owns) std::free(queue.data);
    queue = CollisionQueue{};
    g_CollisionStats = CollisionStats{};
    g_QueuedEvents.clear();
    g_Contacted.clear();
    g_ContactPool.clear();
    g_Resolving.clear();
    g_ResolvingPool.clear();
    g_Entries.clear();
    g_Pairs.clear();
    g_Cells.clear();
    g_Cut.clear();
    g_NearCells.clear();
    g_GridPlaces.clear();
    for (std::vector<uint32_t>& ranked : g_RankedEntries) ranked.clear();
    g_Large.clear();
    g_IterationSet.clear();
    g_SpareNodes.clear();
}
