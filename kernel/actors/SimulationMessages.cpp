/*
 * Handles an actor's collision-object and simulation messages. Actor_HandleCollisionMessage offers
 * each message first to the kCollisionMessages table, then to HandleCollision, which creates,
 * deletes and edits collision objects, and then to HandleSimulation, which starts and stops
 * simulation and adds forces to m_DeltaPosition. Changes that move collision objects, or that
 * switch collision on or off, happen while a DrawGroupLeave for the actor is in scope. The
 * CQVActor members here select a collision object by index and create the simulation parameter
 * block on first use.
 */
#include "kernel/actors/SimulationMessages.h"

#include "kernel/actors/Actor.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/SimState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t COLOBJ_TYPE_BOX = 2;
constexpr uint32_t SUBTYPE_BITS = 0x7E; // bits 1 to 6
constexpr uint32_t FLAGS_DRAWGROUP_INHERITED_AND_OPTION2 = ACTOR_DRAWGROUP_INHERITED | ACTOR_DRAWGROUP_OPTION2;

void SetBit(uint32_t* word, uint32_t mask, bool on) { *word = on ? (*word | mask) : (*word & ~mask); }

// Unknown subtypes give 0, which clears every subtype bit, and Subtype then reads that back as 1.
uint32_t SubtypeBits(uint32_t subtype) {
    switch (subtype) {
    case 0: return 0x40;
    case 1: return 0x06;
    case 2: return 0x66;
    case 3: return 0x16;
    default: return 0;
    }
}

// The tests run in the order 0x10, 0x20, 0x40, so overlapping patterns still decode. 0x16 has 0x10
// and gives 3, 0x66 lacks 0x10 but has 0x20 and gives 2, 0x40 gives 0, and 0x06 falls through to
// 1.
uint32_t Subtype(uint32_t flags) {
    if (flags & 0x10) return 3;
    if (flags & 0x20) return 2;
    if (flags & 0x40) return 0;
    return 1;
}

// "Set Collision Group" and its kin: bit n - 1 (groups count from 1) of one
// word of every object.
void SetGroupBitOfAll(CQVActor* actor, uint32_t ColObj::*word, MessageArgs args) {
    const uint32_t group = Args_Get<uint32_t>(args);
    // Groups outside 1 to 32 are ignored, which also keeps the shift below 32. Example: group 3
    // with a non-zero second word sets mask 0x4 in every object.
    if (group < 1 || group > 32) return;
    const bool on = Args_Get<uint32_t>(args, 4) != 0;
    for (ColObj& object : actor->m_ColObjs) SetBit(&(object.*word), 1u << (group - 1), on);
}

void SetRadius(CQVActor* actor, float radius) {
    for (ColObj& object : actor->m_ColObjs) {
        // A box keeps its centre and becomes a cube of half-size radius. With min (0,0,0), max
        // (4,2,2) and radius 1, the centre is (2,1,1), giving min (1,0,0) and max (3,2,2). Other
        // types keep the radius in boxMax.x alone.
        if (object.type == COLOBJ_TYPE_BOX) {
            Vector3 centre = object.boxMin;
            centre += object.boxMax;
            centre = centre * 0.5f;
            const Vector3 half(radius, radius, radius);
            object.boxMin = centre - half;
            object.boxMax = centre;
            object.boxMax += half;
        } else {
            object.boxMax.x = radius;
        }
    }
}

bool HandleCollision(CQVActor* actor, uint32_t id, MessageArgs args) {
    switch (id) {
    case MSG_CREATE_COLLISION: {
        ColObj object;
        char name[32];
        // The number is the object count after the add, so a third object is "Object 3". After a
        // deletion, a new name can equal an existing one.
        std::snprintf(name, sizeof name, "Object %u", static_cast<unsigned>(actor->m_ColObjs.size() + 1));
        object.name = name;
        object.owner = actor;
        // Growing the vector moves the objects the draw group lists.
        DrawGroupLeave leave(actor);
        actor->m_ColObjs.push_back(object);
        // The new object becomes the selected one.
        actor->m_SelectedColObj = static_cast<int32_t>(actor->m_ColObjs.size() - 1);
        return true;
    }
    case MSG_DELETE_COLLISION:
        // Erases only when the selection index is in range. The index is left as it was, so it
        // then names the following object or, after the last, none.
        if (actor->SelectedColObj()) {
            DrawGroupLeave leave(actor);
            actor->m_ColObjs.erase(actor->m_ColObjs.begin() + actor->m_SelectedColObj);
        }
        return true;
    case MSG_SET_COLLISION_GROUP:
        SetGroupBitOfAll(actor, &ColObj::groups, args);
        return true;
    case MSG_SET_COLLISION_RECEIVE:
        SetGroupBitOfAll(actor, &ColObj::groupsReceive, args);
        return true;
    case MSG_SET_COLLISION_EXCLUDE:
        SetGroupBitOfAll(actor, &ColObj::groupsExclude, args);
        return true;
    case MSG_SET_COLLISION_GHE_89:
        SetGroupBitOfAll(actor, &ColObj::hitEffectGroup, args);
        return true;
    case MSG_SET_COLLISION_RADIUS:
        SetRadius(actor, Args_Get<float>(args));
        return true;
    default:
        return false;
    }
}

// The third row of the world matrix, used as the direction for pushes along an actor's Z axis.
Vector3 WorldAxisZ(CQVActor* actor) {
    const Matrix& world = actor->GetWorldMatrix();
    return Vector3(world.m[2][0], world.m[2][1], world.m[2][2]);
}

// (SignedUnit x 2 x jitter) per component, drawn x, y, z.
Vector3 RandomJitter(float jitter) {
    // Separate statements fix the draw order as x, y, z; as arguments of one constructor call, the
    // order would be unspecified.
    const float x = Random_SignedUnit() * 2.0f * jitter;
    const float y = Random_SignedUnit() * 2.0f * jitter;
    const float z = Random_SignedUnit() * 2.0f * jitter;
    return Vector3(x, y, z);
}

void AddForceAlong(CQVActor* actor, Vector3 direction, float strength, float strengthJitter, float directionJitter) {
    // The direction is jittered and then normalised, so only its heading matters.
    direction += RandomJitter(directionJitter);
    Vec3_Normalize(&direction, direction);
    // Strength is cut by up to strengthJitter of itself. Strength 10, jitter 0.5 and a draw of 0.4
    // add 10 x 0.8 = 8 along the direction.
    actor->m_DeltaPosition += direction * (strength * (1.0f - Random_Unit() * strengthJitter));
}

void AddForceTowards(CQVActor* actor, MessageArgs args) {
    CQVActor* target = Args_Pointer<CQVActor>(MSG_ADDFORCETOWARDS, args);
    if (target == nullptr) return;
    // The float arguments follow the pointer, whose size is native.
    const size_t at = sizeof(CQVActor*);
    const float falloff = Args_Get<float>(args, at);
    const float strength = Args_Get<float>(args, at + 4);
    const float strengthJitter = Args_Get<float>(args, at + 8);
    const float directionJitter = Args_Get<float>(args, at + 12);
    Vector3 centre(0.0f, 0.0f, 0.0f);
    // A target that does not answer leaves the centre at the origin.
    target->HandleMessage(MSG_GET_CENTER_POINT, Args_Of(&centre));
    Vector3 d = (centre - actor->GetWorldPosition()) * 0.01f;
    const float length = std::max(Vec3_Length(d), 1.0f);
    d += RandomJitter(directionJitter);
    Vec3_Normalize(&d, d);
    // The gap, scaled by 0.01 with its length floored at 1, weakens the push. Length 5 with
    // falloff 0.5 divides the unit direction by 4 x 0.5 + 1 = 3, while lengths up to 1 divide by
    // 1.
    d /= (length - 1.0f) * falloff + 1.0f;
    actor->m_DeltaPosition += d * (strength * (1.0f - Random_Unit() * strengthJitter));
}

void StartSimulate(CQVActor* actor) {
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    // Simulated actors are moved under the scenery actor. The world position and rotation are
    // first written into the actor's own fields, and the move is skipped when there is no scenery
    // or actor system.
    if (actor->m_Parent != scenery && scenery && g_ActorSystem) {
        actor->HandleMessage(MSG_GET_WSPOSITION, Args_Of(&actor->m_Position));
        actor->HandleMessage(MSG_GET_WSQUATERNION, Args_Of(&actor->m_Rotation));
        g_ActorSystem->MoveActor(actor, scenery);
    }
    actor->m_Flags &= ~FLAGS_DRAWGROUP_INHERITED_AND_OPTION2;
    actor->m_Flags |= ACTOR_SIMULATED;
    // The state record and parameter block are made on the first start and kept across stops.
    if (actor->m_SimState == nullptr) actor->m_SimState = new SimState;
    actor->SimParamsBlock();
    actor->InvalidateTransform();
}

void StopSimulate(CQVActor* actor) {
    if (const SimParams* params = actor->m_SimParams) {
        const uint32_t state = params->words[SIM_WORD_STATE];
        // Only a body still free or sliding, with events enabled, reports the end of that motion
        // and then the start of rest; a resting one sends nothing. The state word itself is left
        // unchanged.
        if (state < SIM_STATE_RESTING && (params->words[SIM_WORD_FLAGS] & SIM_FLAG_EVENTS)) {
            actor->HandleMessage(state == SIM_STATE_FREE ? MSG_ON_SIM_FREE_STOP : MSG_ON_SIM_SLIDE_STOP, nullptr);
            actor->HandleMessage(MSG_ON_SIM_REST_START, nullptr);
        }
    }
    actor->m_Flags &= ~ACTOR_SIMULATED;
}

bool HandleSimulation(CQVActor* actor, uint32_t id, MessageArgs args) {
    switch (id) {
    case MSG_START_SIMULATE:
        StartSimulate(actor);
        return true;
    case MSG_STOP_SIMULATE:
        StopSimulate(actor);
        return true;
    case MSG_ADDFORCE:
        // The vector is added as it stands, with no jitter.
        actor->m_DeltaPosition += Args_Get<Vector3>(args);
        return true;
    case MSG_ADDFORCEINDIRECTION:
        if (args) {
            AddForceAlong(actor, WorldAxisZ(actor), Args_Get<float>(args), Args_Get<float>(args, 4), Args_Get<float>(args, 8));
        }
        return true;
    case MSG_ADDFORCEINDIRECTIONOF:
        // Pushes along the other actor's Z axis; without that actor, nothing happens.
        if (CQVActor* other = Args_Pointer<CQVActor>(id, args)) {
            const size_t at = sizeof(CQVActor*);
            AddForceAlong(actor, WorldAxisZ(other), Args_Get<float>(args, at), Args_Get<float>(args, at + 4),
                          Args_Get<float>(args, at + 8));
        }
        return true;
    case MSG_ADDFORCETOWARDS:
        AddForceTowards(actor, args);
        return true;
    default:
        return false;
    }
}

}  // namespace

// Null when the index is negative or past the end. SelectedSubtype and SetSelectedSubtype
// dereference the result, so both need a valid selection.
ColObj* CQVActor::SelectedColObj() {
    if (m_SelectedColObj < 0 || static_cast<size_t>(m_SelectedColObj) >= m_ColObjs.size()) return nullptr;
    return &m_ColObjs[static_cast<size_t>(m_SelectedColObj)];
}

std::vector<std::string> CQVActor::ColObjNames() const {
    std::vector<std::string> names;
    for (const ColObj& object : m_ColObjs) names.push_back(object.name);
    return names;
}

uint32_t CQVActor::SelectedSubtype() { return Subtype(SelectedColObj()->flags); }

void CQVActor::SetSelectedSubtype(uint32_t subtype) {
    ColObj* object = SelectedColObj();
    object->flags = (object->flags & ~SUBTYPE_BITS) | SubtypeBits(subtype);
}

void CQVActor::SetCollisionEnabled(bool on) {
    // The early return means the draw group is left only for a real change. Afterwards the actor
    // flag and every object's active bit agree.
    if (on == ((m_Flags & ACTOR_COLLISION_ENABLED) != 0)) return;
    DrawGroupLeave leave(this);
    SetBit(&m_Flags, ACTOR_COLLISION_ENABLED, on);
    for (ColObj& object : m_ColObjs) SetBit(&object.flags, COLOBJ_ACTIVE, on);
}

SimParams* CQVActor::SimParamsBlock() {
    // Made on the first request and kept by the actor.
    if (m_SimParams == nullptr) m_SimParams = new SimParams;
    return m_SimParams;
}

bool Actor_HandleCollisionMessage(CQVActor* actor, uint32_t id, MessageArgs args) {
    // The table is asked first, so an id it handles never reaches the switches below. The result
    // is false when no handler takes the id.
    if (kCollisionMessages.Apply(*actor, id, args)) return true;
    return HandleCollision(actor, id, args) || HandleSimulation(actor, id, args);
}
