/*
 * One node of a walking tree, used as a stop by Path and as a route point by guards. A message
 * table exposes the end type, through SetEndType, along with the wait time and draw weight. The
 * node answers nearest-node queries for its whole subtree and serializes its three fields in one
 * block. PathNode_DrawChild picks one child Path Node by weight, and both walkers call it for
 * their next stop.
 */
#include "actors/characters/PathNode.h"

#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/WordBlock.h"
#include "kernel/base/Random.h"
#include "kernel/base/Work.h"

#include <cstddef>

namespace {

constexpr MessageRow kPathNodeRows[] = {
    SheetRow("Path Node Properties", PROP_TITLE),
    FieldRow<&CQVPathNode::m_EndType>(MSG_SET_PATHNODE_ENDTYPE, MSG_GET_PATHNODE_ENDTYPE,
                                      "Type:|Reverse|0|Loop|1|Jump Back To Root|2|", PROP_CHOICE)
        .StoredBy<&CQVPathNode::SetEndType>(),
    FieldRow<&CQVPathNode::m_Time>(MSG_SET_PATHNODE_TIME, MSG_GET_PATHNODE_TIME, "Time:", PROP_TIME),
    FieldRow<&CQVPathNode::m_RandWeight>(MSG_SET_PATHNODE_RANDWEIGHT, MSG_GET_PATHNODE_RANDWEIGHT, "Rand:", PROP_UINT),
};

// Nodes have no fields copied on Create beyond what the rows copy.
constexpr MessageTable kPathNodeMessages{kPathNodeRows};

constexpr uint32_t kReservedWords = 5;

// A block too small for the query is ignored. Otherwise the node's world position is measured
// against the query point, and only a strictly nearer node overwrites the caller's best distance
// and id in place, by field offset.
void AnswerNearest(CQVActor& node, MessageArgs args) {
    if (!args.Holds(0, sizeof(PathNodeQuery))) return;
    const auto query = Args_Get<PathNodeQuery>(args);
    const float distance = Vec3_Length(query.point - node.GetWorldPosition());
    if (distance < query.bestDistance) {
        Args_Set(args, offsetof(PathNodeQuery, bestDistance), distance);
        Args_Set(args, offsetof(PathNodeQuery, bestId), node.m_Id);
    }
}

}  // namespace

CQVPathNode::CQVPathNode() { m_ClassType = CLASS_PATH_NODE; }

// Climbing stops at the first parent that is not a Path Node, such as the Path or the guard.
// Siblings and other branches keep their end types.
void CQVPathNode::SetEndType(uint32_t type) {
    m_EndType = type;
    if (type != PATHNODE_END_LOOP) return;
    if (!m_Children.empty()) {
        m_EndType = PATHNODE_END_REVERSE;
        return;
    }
    for (CQVActor* above = m_Parent; above && above->m_ClassType == CLASS_PATH_NODE; above = above->m_Parent) {
        static_cast<CQVPathNode*>(above)->m_EndType = PATHNODE_END_REVERSE;
    }
}

// Rows are handled first. A Create from another Path Node copies the row fields, and every message
// then reaches the base actor.
int CQVPathNode::HandleMessage(uint32_t id, MessageArgs args) {
    if (const RowResult row = kPathNodeMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_PATHNODE_FIND_NEAREST:
        // Each node before its children, so on equal distances the upper
        // node and then the earlier child stays the answer.
        AnswerNearest(*this, args);
        SendToChildren(id, args);
        break;
    case MSG_CREATE:
        if (auto* source = dynamic_cast<CQVPathNode*>(Args_Pointer<CQVActor>(id, args)); source && source != this) {
            kPathNodeMessages.Copy(*this, *source);
        }
        break;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

// Fails with the base part. From version 1 on, the time, weight and end type are written or read
// as one block padded with five reserved words, and a failed read returns 0.
int CQVPathNode::Serialize(CQVActorArchive* archive, uint32_t flags) {
    if (!CQVActor::Serialize(archive, flags)) return 0;
    if (archive->version >= 1) {
        WordBlock block;
        block.Word(&m_Time);
        block.Word(&m_RandWeight);
        block.Word(&m_EndType);
        for (uint32_t i = 0; i < kReservedWords; ++i) block.Reserved();
        block.Transfer(archive);
    }
    if (archive->direction == ARCHIVE_READING && archive->HasFailed()) return 0;
    return 1;
}

void CQVPathNode::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_PATH_NODE];
    record.Define("Path Node", "Path Node", {CLASS_BASE, CLASS_PATH_NODE});
    kPathNodeMessages.AddSheet(record);
}

// Only Path Node children enter the bag, each under its index in the full child list, so the drawn
// index points back into m_Children. With weights 1 and 3, the second node holds three of the four
// tickets.
CQVActor* PathNode_DrawChild(const CQVActor* node) {
    RandomBag bag;
    const std::vector<CQVActor*>& children = node->m_Children;
    // Work is counted in whole units of WORK_CHILDREN_PER_UNIT children, so a node with fewer
    // children adds 0.
    Work_Add(children.size() / WORK_CHILDREN_PER_UNIT);
    for (uint32_t i = 0; i < children.size(); ++i) {
        const CQVActor* child = children[i];
        if (child && child->m_ClassType == CLASS_PATH_NODE) {
            bag.Add(i, static_cast<const CQVPathNode*>(child)->m_RandWeight);
        }
    }
    return bag.Empty() ? nullptr : children[bag.Draw()];
}
