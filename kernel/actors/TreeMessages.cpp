/*
 * Handles an actor's tree messages: linking each actor into its parent's child list, walks that
 * pass a message down the children, transform queries and changes, draw-group membership, clean-up
 * and precalculation. ActorTree_HandleMessage tries the kTreeMessages table first, then the
 * transform group, then the draw-group group, then its own switch. Most walks index m_Children and
 * reread its size on each pass. A file loader records stored argument sizes of timed messages
 * through ActorTree_KeepStoredArgs. The owning actor's MSG_PRECALCULATE later turns those blocks
 * into run-time blocks and drops each entry.
 */
#include "kernel/actors/TreeMessages.h"

#include "kernel/actors/ActorScript.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Given as the wanted type it matches every child; given as the excluded type it excludes none.
constexpr uint32_t ANY_CLASS = 0xFFFFFFFF;
// The collision object types whose box corners Precalculate puts in order.
constexpr uint32_t COLOBJ_TYPE_BOX = 2;
constexpr uint32_t COLOBJ_TYPE_ORIENTED_BOX = 3;
// A clean-up answer: the actor queued itself for deletion.
constexpr int CLEANED = 2;

// Stored sizes of saved timed-message blocks not yet turned into run-time blocks.
std::unordered_map<TimedMessage*, uint32_t> g_StoredArgSizes;

// The block of a Command argument: {u32 id, the id's block inline}.
void SendCommand(CQVActor* target, MessageArgs command) {
    // Holds(0, 4) requires at least the four id bytes; the handler gets the bytes that follow
    // them. A null target or a shorter block sends nothing.
    if (target && command.Holds(0, 4)) target->HandleMessage(Args_Get<uint32_t>(command), command.At(4));
}

// Indexed rather than iterated, so a handler that appends to m_Children does not invalidate the
// loop, and children appended during the walk are reached too. The pass hold lives for the whole
// walk, and Work_Listen runs before each child.
void SendToEachChild(CQVActor* actor, uint32_t id, MessageArgs args) {
    const ScriptPassHold pass;
    for (size_t i = 0; i < actor->m_Children.size(); ++i) {
        Work_Listen();
        if (actor->m_Children[i]) actor->m_Children[i]->HandleMessage(id, args);
    }
}

Vector3 WorldTranslation(CQVActor* actor) { return actor->GetWorldPosition(); }

// Splits the matrix into parts: the length of each of the first three rows becomes that axis's
// scale, the row divided by it becomes the rotation row, and row 3 is the translation. A row (0,
// 2, 0) gives scale 2 and rotation row (0, 1, 0); a zero row gives scale 0 and stays zero.
void SetLocalMatrix(CQVActor* actor, const Matrix& local) {
    Matrix rotation = local;
    float lengths[3];
    for (int row = 0; row < 3; ++row) {
        lengths[row] = Vec3_Length(Vector3(local.m[row][0], local.m[row][1], local.m[row][2]));
        // A collapsed row has no direction to keep.
        if (lengths[row] == 0.0f) continue;
        for (int column = 0; column < 3; ++column) rotation.m[row][column] /= lengths[row];
    }
    actor->m_Local = local;
    actor->m_Scale = Vector3(lengths[0], lengths[1], lengths[2]);
    actor->m_Position = Vector3(local.m[3][0], local.m[3][1], local.m[3][2]);
    Quat_FromMatrix(&actor->m_Rotation, rotation);
    actor->InvalidateTransform();
}

// Block: u32 wanted type at 0, u32 excluded type at 4, pointer to the output vector at 8. An
// excluded child is skipped together with its subtree. Every other child gets the same block, even
// when its type is not the wanted one, so every level appends to one vector.
void CollectDescendants(CQVActor* actor, MessageArgs args) {
    const uint32_t type = Args_Get<uint32_t>(args, 0);
    const uint32_t excluded = Args_Get<uint32_t>(args, 4);
    auto* out = Args_Pointer<std::vector<CQVActor*>>(MSG_COLLECT_DESCENDANTS, args, 8);
    if (out == nullptr) return;
    for (size_t i = 0; i < actor->m_Children.size(); ++i) {
        CQVActor* child = actor->m_Children[i];
        if (child == nullptr || (excluded != ANY_CLASS && child->m_ClassType == excluded)) continue;
        if (type == ANY_CLASS || child->m_ClassType == type) out->push_back(child);
        child->HandleMessage(MSG_COLLECT_DESCENDANTS, args);
    }
}

// Returns CLEANED when this actor or any child queued itself for deletion, else 0. Children are
// asked first; then a base-class actor left with no children, scripts or collision objects deletes
// itself.
int CleanUnused(CQVActor* actor) {
    int answer = 0;
    // A child that answers CLEANED stays listed until the actor system
    // deletes it; the walk goes on with the next child.
    for (size_t i = 0; i < actor->m_Children.size(); ++i) {
        CQVActor* child = actor->m_Children[i];
        if (child && child->HandleMessage(MSG_CLEAN_UNUSED, nullptr) == CLEANED) answer = CLEANED;
    }
    if (actor->m_ClassType == CLASS_BASE && actor->ChildCount() == 0 && actor->m_Scripts.empty() &&
        actor->m_ColObjs.empty()) {
        actor->HandleMessage(MSG_DELETE, nullptr);
        return CLEANED;
    }
    return answer;
}

// Each entry is erased before the import is tried, so a record is imported at most once whatever
// the outcome.
void ImportStoredArgs(CQVActor* actor) {
    for (TimedMessage* record : actor->m_TimedMessages) {
        auto stored = g_StoredArgSizes.find(record);
        if (stored == g_StoredArgSizes.end()) continue;
        const uint32_t storedSize = stored->second;
        g_StoredArgSizes.erase(stored);
        // Only a block stored byte for byte as it stands in memory can stay;
        // a plain one may still nest commands whose pointers were stored in
        // four bytes each.
        if (!record->args || GetCommandDesc(record->messageId).storedAsIs) continue;
        ArgBlock block;
        // The stored bytes are read as storedSize bytes, not as the size the record now claims.
        if (!MessageArgs_Import(actor, block, record->messageId, record->args.Data(), storedSize)) {
            // Bytes that do not make a block are not handed to a handler.
            TimedMessage_SetArgs(record, nullptr, 0);
            continue;
        }
        TimedMessage_SetArgs(record, block.data, block.size);
    }
}

// Box corners stored the wrong way round are swapped per axis: min.x 5 with max.x 1 becomes 1 and
// 5. The import is skipped at once when no sizes are pending.
void Precalculate(CQVActor* actor) {
    for (ColObj& object : actor->m_ColObjs) {
        if (object.type != COLOBJ_TYPE_BOX && object.type != COLOBJ_TYPE_ORIENTED_BOX) continue;
        if (object.boxMin.x > object.boxMax.x) std::swap(object.boxMin.x, object.boxMax.x);
        if (object.boxMin.y > object.boxMax.y) std::swap(object.boxMin.y, object.boxMax.y);
        if (object.boxMin.z > object.boxMax.z) std::swap(object.boxMin.z, object.boxMax.z);
    }
    if (!g_StoredArgSizes.empty()) ImportStoredArgs(actor);
}

// The actor is removed while m_DrawGroupId still holds the old id and added after the new one is
// set. An unchanged id returns before either step.
void SetDrawGroup(CQVActor* actor, uint32_t id) {
    if (id == actor->m_DrawGroupId) return;
    CQVActorSystem* system = g_ActorSystem;
    if (system) system->RemoveFromDrawGroup(actor, 0);
    actor->m_DrawGroupId = id;
    if (system) system->AddToDrawGroup(actor, 0);
}

// Null when the actor has no group; callers test it or pass it to SendCommand, which ignores null.
CQVActor* CurrentDrawGroup(CQVActor* actor) {
    return actor->m_DrawGroupId != DRAWGROUP_NONE ? DrawGroups_Get(actor->m_DrawGroupId) : nullptr;
}

// Returns true for every id of this group, even when args lack what the case needs, so the caller
// stops looking; false for any other id.
bool HandleTransform(CQVActor* actor, uint32_t id, MessageArgs args) {
    switch (id) {
    case MSG_POSITION_ADD:
        actor->m_Position += Args_Get<Vector3>(args);
        actor->InvalidateTransform();
        return true;
    case MSG_QUATERNION_IDENTITY:
        Quat_Identity(&actor->m_Rotation);
        actor->InvalidateTransform();
        return true;
    case MSG_QUATERNION_MULTIPLY: {
        const Quaternion q = Args_Get<Quaternion>(args);
        Quat_Multiply(&actor->m_Rotation, actor->m_Rotation, q);
        actor->InvalidateTransform();
        return true;
    }
    // All three queries answer the same world-space translation.
    case MSG_GET_WSPOSITION:
    case MSG_GET_CENTER_POINT:
    case MSG_GET_VISION_POINT:
        Args_Answer(args, WorldTranslation(actor));
        return true;
    case MSG_GET_WSQUATERNION: {
        Quaternion q;
        Quat_FromMatrix(&q, actor->GetWorldMatrix());
        Args_Answer(args, q);
        return true;
    }
    case MSG_SET_LOCAL_MATRIX:
        // A null block leaves the matrix as it is, yet the message still counts as handled.
        if (args) SetLocalMatrix(actor, Args_Get<Matrix>(args));
        return true;
    case MSG_SET_ORIENTATION:
        // Copies another actor's world matrix onto this one through MSG_SET_MATRIX; a missing
        // actor changes nothing.
        if (CQVActor* other = Args_Pointer<CQVActor>(id, args)) {
            Matrix world = other->GetWorldMatrix();
            actor->HandleMessage(MSG_SET_MATRIX, Args_Of(&world));
        }
        return true;
    case MSG_CALCULATE_MATRIX:
        // Both calculate cases call only for their effect; the returned matrix is dropped.
        actor->GetWorldMatrix();
        return true;
    case MSG_CALCULATE_INVERSEMATRIX:
        actor->GetInverseWorldMatrix();
        return true;
    // Only forwarded to the children; no box of this actor is computed here.
    case MSG_CALCULATE_AABOX:
        SendToEachChild(actor, id, args);
        return true;
    default:
        return false;
    }
}

bool HandleDrawGroup(CQVActor* actor, uint32_t id, MessageArgs args) {
    switch (id) {
    case MSG_SET_DRAWGROUP:
        SetDrawGroup(actor, Args_Get<uint32_t>(args));
        return true;
    // Unlike SetDrawGroup, the actor leaves its group without joining another, and the in-group
    // flag is cleared.
    case MSG_INVALIDATE_DRAWGROUPID:
        if (g_ActorSystem) g_ActorSystem->RemoveFromDrawGroup(actor, 0);
        actor->m_DrawGroupId = DRAWGROUP_NONE;
        actor->m_Flags &= ~ACTOR_IN_DRAWGROUP;
        return true;
    // Only an actor without an id takes one: from the nearest ancestor that has one, and it is
    // marked as inherited. If no ancestor has one, the id stays DRAWGROUP_NONE; the actor is not
    // added to any group here.
    case MSG_GET_ASSIGN_DRAWGROUPID:
        if (actor->m_DrawGroupId != DRAWGROUP_NONE) return true;
        for (CQVActor* ancestor = actor->m_Parent; ancestor; ancestor = ancestor->m_Parent) {
            if (ancestor->m_DrawGroupId == DRAWGROUP_NONE) continue;
            actor->m_DrawGroupId = ancestor->m_DrawGroupId;
            actor->m_Flags |= ACTOR_DRAWGROUP_INHERITED;
            break;
        }
        return true;
    case MSG_CUR_DG:
        SendCommand(CurrentDrawGroup(actor), args);
        return true;
    case MSG_CUR_NEARDG:
        if (CQVActor* group = CurrentDrawGroup(actor)) group->HandleMessage(MSG_COMMAND_NEARDG, args);
        return true;
    // The command goes first through SendCommand, then the whole block goes again as
    // MSG_COMMAND_NEARDG.
    case MSG_CUR_DG_AND_NEARDG:
        if (CQVActor* group = CurrentDrawGroup(actor)) {
            SendCommand(group, args);
            group->HandleMessage(MSG_COMMAND_NEARDG, args);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace

// A second call for the same record replaces the size; a null record is ignored.
void ActorTree_KeepStoredArgs(TimedMessage* record, uint32_t storedSize) {
    if (record) g_StoredArgSizes[record] = storedSize;
}

void ActorTree_ForgetStoredArgs(TimedMessage* record) {
    if (!g_StoredArgSizes.empty()) g_StoredArgSizes.erase(record);
}

// storedSize is written only when true is returned.
bool ActorTree_HasStoredArgs(const TimedMessage* record, uint32_t* storedSize) {
    if (g_StoredArgSizes.empty()) return false;
    auto stored = g_StoredArgSizes.find(const_cast<TimedMessage*>(record));
    if (stored == g_StoredArgSizes.end()) return false;
    *storedSize = stored->second;
    return true;
}

// A table row that applies returns its own result only when it ends the message, else 1. Apart
// from such rows, only MSG_CLEAN_UNUSED returns anything other than 1; unknown ids return 1 as
// well.
int ActorTree_HandleMessage(CQVActor* actor, uint32_t id, MessageArgs args) {
    if (const RowResult row = kTreeMessages.Apply(*actor, id, args)) return row.Ends() ? row.result : 1;
    if (HandleTransform(actor, id, args) || HandleDrawGroup(actor, id, args)) return 1;
    switch (id) {
    case MSG_SET_SAVED_RECURSIVE:
        // A non-zero u32 sets the saved flag and zero clears it; the same block then goes to each
        // child.
        actor->m_Flags = Args_Get<uint32_t>(args) ? (actor->m_Flags | ACTOR_SAVED) : (actor->m_Flags & ~ACTOR_SAVED);
        SendToEachChild(actor, id, args);
        return 1;
    case MSG_BUILD_TREE: {
        if (actor->m_ParentId == ACTOR_ID_NONE) return 1;
        CQVActor* parent = CQVActorSystem::GetActorById(actor->m_ParentId);
        if (parent == nullptr) {
            // A parent id that names no actor queues this actor for deletion, unless it is the
            // actor system itself.
            if (actor != g_ActorSystem && g_ActorSystem) g_ActorSystem->QueueDelete(actor);
            return 1;
        }
        // An actor without a parent stands in no child list (a record just
        // read, as a load's broadcast reaches them): only one that has a
        // parent may be listed already. A level of many siblings is then
        // built in time that grows with its size, not with its square.
        std::vector<CQVActor*>& siblings = parent->m_Children;
        if (actor->m_Parent == nullptr || !CQVActorSystem::IsListed(parent, actor)) {
            siblings.push_back(actor);
            parent->NoteChildAppended(actor);
        }
        // The link is set whether or not the actor was listed already.
        actor->m_Parent = parent;
        return 1;
    }
    case MSG_COLLECT_DESCENDANTS:
        CollectDescendants(actor, args);
        return 1;
    case MSG_NO_SPAWNED:
        // The actor appends itself before its children, and the same pointer goes down the tree; a
        // null pointer stops the walk at this actor.
        if (auto* out = Args_Pointer<std::vector<CQVActor*>>(id, args)) {
            out->push_back(actor);
            SendToEachChild(actor, id, args);
        }
        return 1;
    case MSG_CLEAN_UNUSED:
        return CleanUnused(actor);
    case MSG_COMMANDCHILDREN:
        // Like SendToEachChild but without a pass hold; null children are skipped inside
        // SendCommand.
        for (size_t i = 0; i < actor->m_Children.size(); ++i) {
            Work_Listen();
            SendCommand(actor->m_Children[i], args);
        }
        return 1;
    case MSG_RECURSIVE_COMMAND:
        // Unlike other Command arguments, the block is passed by pointer.
        if (const MessageArgs* block = Args_Pointer<const MessageArgs>(id, args, sizeof(uint32_t))) {
            // The walk goes on to every child the actor holds once its own
            // handler returned, a copy that handler made included: what
            // copies without end meets the world's room or its depth.
            actor->HandleMessage(Args_Get<uint32_t>(args), *block);
            SendToEachChild(actor, id, args);
        }
        return 1;
    case MSG_CALLBACK_MOVED_IN_TREE:
        // The moved actor and its subtree take the new parent's group id, which may be
        // DRAWGROUP_NONE.
        if (actor->m_Parent) {
            Actor_SendRecursive(actor, MSG_SET_DRAWGROUP, Args_Of(&actor->m_Parent->m_DrawGroupId));
        }
        return 1;
    case MSG_PRECALCULATE:
        Precalculate(actor);
        return 1;
    case MSG_PRECALCULATE_RECURSIVE:
        // The flag makes this run once per actor. An actor that is not operational stays unflagged
        // and is tried again on a later pass. Children are always visited, with null args.
        if (!(actor->m_Flags & ACTOR_PRECALCULATED) && actor->IsOperational()) {
            actor->HandleMessage(MSG_PRECALCULATE, nullptr);
            actor->m_Flags |= ACTOR_PRECALCULATED;
        }
        SendToEachChild(actor, id, nullptr);
        return 1;
    case MSG_LOAD_AND_UNLOAD_RESOURCES:
        actor->HandleMessage(MSG_LOAD_RESOURCES, nullptr);
        actor->HandleMessage(MSG_UNLOAD_RESOURCES, nullptr);
        return 1;
    case MSG_LOAD_RESOURCES_RECURSIVE:
    case MSG_UNLOAD_RESOURCES_RECURSIVE: {
        // Each child's subtree gets the plain message; the actor itself does not.
        const uint32_t command = id == MSG_LOAD_RESOURCES_RECURSIVE ? MSG_LOAD_RESOURCES : MSG_UNLOAD_RESOURCES;
        for (size_t i = 0; i < actor->m_Children.size(); ++i) {
            Actor_SendRecursive(actor->m_Children[i], command, nullptr);
        }
        return 1;
    }
    default:
        return 1;
    }
}

// Packs {id, pointer to block} and starts at the children, so the actor itself does not get id.
// The pointer is to this call's copy of block and is valid only while the walk runs inside the
// call.
void Actor_SendRecursiveToChildren(CQVActor* actor, uint32_t id, MessageArgs block) {
    if (actor == nullptr) return;
    const RecursiveCommandArgs command{id, &block};
    SendToEachChild(actor, MSG_RECURSIVE_COMMAND, Args_Of(&command));
}
