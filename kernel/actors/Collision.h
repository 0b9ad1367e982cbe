#pragma once
// The frame's collision and simulation pass: simulated bodies under gravity
// and drag, the collision objects of moving actors tested against each
// other and against the static colliders of their draw group, solids
// pushed out of what blocks them, bounce, slide and rest, and the "Collision
// Event" messages and collision commands, queued during the pass and
// delivered in the order found once all substeps are done.

#include "kernel/actors/ColObj.h"
#include "kernel/base/Maths.h"

#include <cstddef>
#include <cstdint>

class CQVActor;

// One contact of a moving actor: how far it must move to leave the other
// object, the normal pointing away from the other, and where they touch.
struct Contact {
    ColObj* self;
    ColObj* other;
    Vector3 push;
    Vector3 normal;
    Vector3 point;
};

// Which collision objects a ray may hit, as a collision object's masks.
struct RayFilter {
    uint32_t groups;
    uint32_t receive;
    uint32_t exclude;
};

// The actor's flag while it is in the pass's list of contacted actors.
constexpr uint32_t ACTOR_CONTACTED = 0x200;

constexpr uint32_t COLLISION_MAX_SUBSTEPS = 2;
constexpr uint32_t COLLISION_MAX_ITERATIONS = 10;
constexpr float COLLISION_SUBSTEPS_PER_SECOND = 35.0f;

// Broad phase modes: bit 0 the last substep (events and triggers), bit 1 contacts.
constexpr uint32_t COLLISION_MODE_EVENTS = 0x1;
constexpr uint32_t COLLISION_MODE_CONTACTS = 0x2;

// What the pass needs of the owners' meshes, installed by the program (the
// kernel links no mesh code); a call not installed finds nothing.
struct CollisionMeshCalls {
    // The mesh item's bounds in its own space; 0 when it has none.
    int (*getBounds)(uint32_t meshItem, Vector3* min, Vector3* max) = nullptr;
    // Moves a sphere (mesh space) out of the subset's shape: 1 when it
    // touched, with push pointing from the sphere toward the shape.
    int (*sweepSphere)(uint32_t meshItem, uint32_t subset, const Vector3& centre, float radius,
                       Vector3* push) = nullptr;
    // The walkable surface under a point (mesh space): 1 when found, with
    // the point on the surface and its normal; the triangle found is kept
    // in the cache and tried first next time.
    int (*findGround)(uint32_t meshItem, uint32_t subset, const Vector3& p, Vector3* point, Vector3* normal,
                      uint32_t* cachedTriangle) = nullptr;
};
extern CollisionMeshCalls g_CollisionMeshCalls;
// The world's unit of length (the library's world scale).
extern float g_CollisionWorldUnit;

// The deferred messages of one pass: entries of {target, target id,
// message id, arguments} back to back in one reused buffer.
struct CollisionQueue {
    uint32_t capacity = 0;
    uint8_t* data = nullptr;
    uint32_t used = 0;
    uint32_t owns = 1;
};
extern CollisionQueue g_CollisionQueue;

// Makes room for size more bytes; 0 when the buffer cannot grow.
int CollisionQueue_Reserve(uint32_t size);
// Queues a message for the end of the pass.
void CollisionQueue_Append(CQVActor* target, uint32_t messageId, const void* args, uint32_t size);

// Counters of the last pass, for tests and benchmarks.
struct CollisionStats {
    uint32_t substeps = 0;
    uint32_t pairTests = 0;
    uint32_t hits = 0;
    uint32_t iterations = 0;
    uint32_t delivered = 0;
    uint64_t gridSteps = 0;  // pairs of objects the broad phases' grids looked at
};
extern CollisionStats g_CollisionStats;

// The objects of one cell of the pass's grid that are paired with one
// another, at most: where objects stand apart a cell holds a few, and a
// crowd pressed together on one spot (three hundred brawlers with their
// sensor volumes) some nine hundred. Where thousands stand on one another (a
// level that piled them up, copies that went on until the world was full),
// the cell pairs as many of its actors as these hold, each with all it
// holds there (the last one taken may fall short): the player's figure
// (the master actor) first, then the moving ones in the order they are
// walked, then the still ones. The others are left out of the cell's pairs
// (but for the moving bodies' own meetings, below): the pass stays within
// time and memory instead of growing with the square of the pile.
//
// The moving actors' solid, blocking, sending and triggering objects (a
// character's ball) meet one another in a finer grid of their own, whose
// cells are about two of them wide: bodies standing apart, or shoulder to
// shoulder, put a dozen in a cell, and a crowd pressed together on one spot
// (three hundred brawlers, each inside most of the others) up to three
// hundred, each paired with each. A cell holding more is a pile (a Spawn
// Point's copies that went on, a level that piled them up): its bodies are
// dealt, in walk order, into runs of pileGroup at most, and each run is
// paired each with each as a small crowd is. Every body of a pile resolves
// against its run, the runs part as small crowds do, a pile of any size
// moves apart over the frames, and the pass grows no faster than the pile's
// bodies, not with their square.
//
// A grid's cells are put in order by a count of the places they fall in
// (its columns by its rows) where those number at most dealtPlacesPerCell
// for each cell and a thousand more, and sorted where its objects stand
// farther apart: the same order either way.
struct CollisionLimits {
    size_t cellPaired = 1024;
    uint32_t pileWhole = 300;
    uint32_t pileGroup = 16;
    uint32_t dealtPlacesPerCell = 4;
};
extern CollisionLimits g_CollisionLimits;
// Rays cast since the program started, and the movers and collision
// objects they went through, for tests and benchmarks.
extern uint64_t g_RayCasts;
extern uint64_t g_RayObjectsVisited;

// The kind a volume is tested as: its own, except that a camera's kind-9
// volume is the sphere it stands for.
uint32_t ColObj_TestKind(const ColObj& object);

// The fraction of the frame one substep covers, and how many substeps run.
void Collision_Substeps(float dt, uint32_t* steps, float* fraction);

// Frees the queue and the pass's lists (a fresh run in one process); the
// installed mesh calls stay.
void Collision_Reset();
