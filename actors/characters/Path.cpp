/*
 * Moves one object along a tree of Path Node children, one straight segment at a time, at m_Speed
 * units per second, and can wait each node's time at a stop. Restart and ChooseNextNode pick the
 * next stop, forward with PickSuccessor or backward with StepBack, and fix the segment's endpoints
 * and duration. Update spends the wait, advances the segment time and places the object, switching
 * segments when one runs out. A message table handles the properties, the Create choice builds a
 * circular example tree, and Serialize stores speed, node-time use and time.
 */
#include "actors/characters/Path.h"

#include "actors/characters/PathNode.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/actors/WordBlock.h"
#include "kernel/base/FrameTime.h"


namespace {

// Value 0 of the "Create" choice. Any other value only clears the children.
enum : uint32_t { PATH_CIRCULAR = 0 };

// Choosing "Create" runs BuildPredefined after the field is set, and "Speed" goes through SetSpeed
// so a zero speed is never stored.
constexpr MessageRow kPathRows[] = {
    SheetRow("Path Properties", PROP_TITLE),
    SheetRow("Path Properties", PROP_SEPARATOR),
    FieldRow<&CQVPath::m_Predefined>(MSG_SET_PATH_PREDEFINED, MSG_GET_PATH_PREDEFINED, "Create:|Circular|0|Tree|2|",
                                     PROP_CHOICE)
        .Then<&CQVPath::BuildPredefined>(),
    FieldRow<&CQVPath::m_Speed>(MSG_SET_PATH_SPEED, MSG_GET_PATH_SPEED, "Speed:", PROP_REAL).StoredBy<&CQVPath::SetSpeed>(),
    BoolRow<&CQVPath::m_UseNodeTime>(MSG_SET_USE_NODETIME_FOR_PAUSE, MSG_GET_USE_NODETIME_FOR_PAUSE,
                                     "Use Nodetime Pause:", PROP_CHECK),
    FieldRow<&CQVPath::m_StopTime>(MSG_SET_PATHNODE_TIME, MSG_GET_PATHNODE_TIME, "Time:", PROP_TIME),
    SheetRow("Reset:", PROP_BUTTON, MSG_PATH_RESET),
};

// The stops and the object are not copied: a copy walks its own tree from
// its own start point once it is precalculated.
constexpr MessageTable kPathMessages{kPathRows, CopiedFields<&CQVPath::m_From, &CQVPath::m_To, &CQVPath::m_SegmentDuration,
                                                             &CQVPath::m_WaitLeft, &CQVPath::m_Forward>()};

// The serialized block ends with five reserved words after its three fields.
constexpr uint32_t kReservedWords = 5;

// Gives null when there is no actor system, and every caller checks for that before building on
// the result.
CQVActor* MakeChild(uint32_t type, const char* name, CQVActor* parent) {
    return g_ActorSystem ? g_ActorSystem->CreateActor(type, name, nullptr, parent, ACTOR_ID_ANY, 1, 1) : nullptr;
}

CQVActor* MakeNode(CQVActor* parent, const Vector3& position) {
    CQVActor* node = MakeChild(CLASS_PATH_NODE, "Node", parent);
    if (node) node->HandleMessage(MSG_SET_POSITION, Args_Of(&position));
    return node;
}

}  // namespace

// The three actor references are owned by the path: the moving object, the stop just left and the
// stop headed for.
CQVPath::CQVPath() {
    m_ClassType = CLASS_PATH;
    m_MovingObject.SetOwner(this);
    m_CurrentNode.SetOwner(this);
    m_NextNode.SetOwner(this);
}

// A zero speed becomes 1 because segment durations divide by it.
void CQVPath::SetSpeed(float speed) { m_Speed = speed == 0.0f ? 1.0f : speed; }

// Puts the walk back on the start point with no next stop, resets the segment time and draws the
// first segment.
void CQVPath::Restart() {
    m_CurrentNode.SetTarget(this);
    m_NextNode.SetTarget(nullptr);
    m_ActionTime = 0.0f;
    ChooseNextNode();
}

void CQVPath::BuildPredefined() {
    // Deletes children from the back. It stops at the first one that cannot be deleted rather than
    // retrying it forever.
    while (!m_Children.empty()) {
        CQVActor* last = m_Children.back();
        if (last == nullptr || g_ActorSystem == nullptr || !g_ActorSystem->DeleteActor(last)) break;
    }
    // Only the circular choice builds anything. Each node is the child of the one before it, and
    // the last one loops, so the walk runs start, first, second, third and back to the start.
    if (m_Predefined != PATH_CIRCULAR) return;
    CQVActor* first = MakeNode(this, Vector3(100.0f, 0.0f, 0.0f));
    CQVActor* second = first ? MakeNode(first, Vector3(100.0f, 0.0f, 100.0f)) : nullptr;
    CQVActor* third = second ? MakeNode(second, Vector3(0.0f, 0.0f, 100.0f)) : nullptr;
    if (third == nullptr) return;
    const uint32_t loop = PATHNODE_END_LOOP;
    third->HandleMessage(MSG_SET_PATHNODE_ENDTYPE, Args_Of(&loop));
    CQVActor* moving = MakeChild(CLASS_BASE, "Moving Object", this);
    CQVActor* animation = moving ? MakeChild(CLASS_MATRIX_ANIMATION, "Animation", moving) : nullptr;
    if (animation) MakeChild(CLASS_OBJECT, "Object", animation);
    // The moving object is the base actor above the animation, not the object itself.
    m_MovingObject.SetTarget(moving);
    Restart();
}

// Draws a weighted successor. At a dead end, a loop heads back to the start point and keeps
// walking forward. Jump back moves the current stop to the start point and draws from there, so
// the next segment begins at the start point. Reverse, or any actor that is not a Path Node, turns
// back to its parent.
CQVActor* CQVPath::PickSuccessor(CQVActor* node) {
    if (CQVActor* next = PathNode_DrawChild(node)) return next;
    // No stop to draw from the start point: the Path has no route, and its
    // object stays at the start.
    if (node == this) return nullptr;
    m_Forward = 0;
    const uint32_t end =
        node->m_ClassType == CLASS_PATH_NODE ? static_cast<CQVPathNode*>(node)->m_EndType : PATHNODE_END_REVERSE;
    switch (end) {
    case PATHNODE_END_LOOP:
        m_Forward = 1;
        return this;
    case PATHNODE_END_JUMP_BACK:
        m_Forward = 1;
        m_CurrentNode.SetTarget(this);
        // This recursion ends after one level: from the start point a draw either succeeds or
        // gives null.
        return PickSuccessor(this);
    default:
        return node->m_Parent;
    }
}

// Walking backwards, a node steps to a Path Node parent. The first node under the path returns to
// the start point. At the start point itself the walk turns forward and draws a new branch in the
// same call.
CQVActor* CQVPath::StepBack(CQVActor* node) {
    if (node == this) {
        m_Forward = 1;
        return PickSuccessor(this);
    }
    if (node->m_Parent && node->m_Parent->m_ClassType == CLASS_PATH_NODE) return node->m_Parent;
    m_Forward = 1;
    return this;
}

// Sets the segment from the current stop to the next one. With From (0,0,0), To (100,0,0) and
// speed 50, the segment takes 2 s.
void CQVPath::ChooseNextNode() {
    // A stop deleted under the walk: it starts again from the start point.
    if (m_CurrentNode.target == nullptr) m_CurrentNode.SetTarget(this);
    CQVActor* next = m_Forward ? PickSuccessor(m_CurrentNode.target) : StepBack(m_CurrentNode.target);
    m_NextNode.SetTarget(next);
    CQVActor* current = m_CurrentNode.target;
    m_From = current->GetWorldPosition();
    if (next == nullptr) {
        // No route: the object rests where it is, at the start point.
        m_To = m_From;
        m_SegmentDuration = 0.0f;
        return;
    }
    m_To = next->GetWorldPosition();
    m_SegmentDuration = Vec3_Length(m_From - m_To) / m_Speed;
}

// Each frame either spends the stop's wait or advances the segment time. Once the time passes the
// duration, the next stop becomes current and a new segment is drawn. Any overshoot beyond the
// duration is dropped, because the time restarts at 0.
void CQVPath::Update() {
    if (!IsOperational()) return;
    if (!(m_Clock->flags & CLOCK_MANUAL) && m_Clock->frameStamp != g_FrameNumber) UpdateClock(m_Clock);
    const float dt = m_Clock->dt;
    CQVActor* object = m_MovingObject.target;
    if (m_WaitLeft > 0.0f) {
        m_WaitLeft -= dt;
    } else if (object) {
        // The segment time: the base actor's running time, 0 at each stop.
        m_ActionTime += dt;
        if (m_ActionTime > m_SegmentDuration) {
            m_CurrentNode.SetTarget(m_NextNode.target);
            ChooseNextNode();
            m_ActionTime = 0.0f;
            // The wait is read from the stop just arrived at. ChooseNextNode has already put the
            // start point in place of a null stop, so that stop is never null here.
            if (m_UseNodeTime) {
                float wait = 0.0f;
                m_CurrentNode.target->HandleMessage(MSG_GET_PATHNODE_TIME, Args_Of(&wait));
                m_WaitLeft = wait;
            }
        }
        // Zero-length segments stay at their start instead of dividing 0 by 0.
        const float f = m_SegmentDuration > 0.0f ? m_ActionTime / m_SegmentDuration : 0.0f;
        // Linear interpolation in world space, then converted into the path's own space with its
        // inverse world matrix before it is sent.
        const Vector3 world = m_From + (m_To - m_From) * f;
        Vector3 local;
        Vec3_TransformPoint(&local, world, GetInverseWorldMatrix());
        if (CQVActor* moved = m_MovingObject.target) moved->HandleMessage(MSG_SET_POSITION, Args_Of(&local));
    }
    CQVActor::Update();
}

// Property rows are tried first. Precalculate takes the first child that is not a Path Node as the
// moving object and restarts. Reset restarts, and Create copies the listed fields from a different
// Path. Every message then goes on to the base actor.
int CQVPath::HandleMessage(uint32_t id, MessageArgs args) {
    if (const RowResult row = kPathMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_PRECALCULATE:
        for (CQVActor* child : m_Children) {
            if (child && child->m_ClassType != CLASS_PATH_NODE) {
                m_MovingObject.SetTarget(child);
                break;
            }
        }
        Restart();
        break;
    case MSG_PATH_RESET:
        Restart();
        break;
    case MSG_CREATE:
        if (auto* source = dynamic_cast<CQVPath*>(Args_Pointer<CQVActor>(id, args)); source && source != this) {
            kPathMessages.Copy(*this, *source);
        }
        break;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

// Fails if the base part fails. From version 1 on, the three fields and five reserved words travel
// as one block. A read that failed anywhere returns 0.
int CQVPath::Serialize(CQVActorArchive* archive, uint32_t flags) {
    if (!CQVActor::Serialize(archive, flags)) return 0;
    if (archive->version >= 1) {
        WordBlock block;
        block.Word(&m_Speed);
        block.Word(&m_UseNodeTime);
        block.Word(&m_StopTime);
        for (uint32_t i = 0; i < kReservedWords; ++i) block.Reserved();
        block.Transfer(archive);
    }
    if (archive->direction == ARCHIVE_READING && archive->HasFailed()) return 0;
    return 1;
}

void CQVPath::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_PATH];
    record.Define("Path", "Path", {CLASS_BASE, CLASS_PATH});
    kPathMessages.AddSheet(record);
}
