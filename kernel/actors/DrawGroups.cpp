/*
 * Defines the kernel's draw-group tables and the base Draw Group and Draw Group Connector actors.
 * A group's constructor appends it to g_DrawGroups, so its index becomes its id. Its destructor
 * clears that slot, takes it out of the drawn ring and drops the recorded list places of its
 * actors. A group joins the circular g_DrawnGroups list on "On Draw Start" and leaves it on "On
 * Draw Stop". headMarker records whether a link is in the ring, so a repeated message changes
 * nothing. DrawGroups_Reset clears the mover lists' recorded places before emptying those lists,
 * then cuts the table back to its built-in groups.
 */
#include "kernel/actors/DrawGroups.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/base/Clock.h"

#include <cstring>

// Indexed by draw-group id; a destroyed group leaves a null slot rather than shifting later ids.
std::vector<CQVDrawGroupBase*> g_DrawGroups;
// The head starts pointing at itself, which is an empty ring, and it carries no group.
DrawnGroupLink g_DrawnGroups{&g_DrawnGroups, &g_DrawnGroups, nullptr, 1};
Vector3 g_DrawCameraPosition(0.0f, 0.0f, 0.0f);
std::vector<ColObj*> g_DrawGroupColObjs[DRAWGROUP_LIST_COUNT];
std::list<CQVActor*> g_ActiveMovers;
std::list<CQVActor*> g_PassiveMovers;
DrawGroupCounters g_DrawGroupCounters;

namespace {

// The built-in groups 0 and 1: in no actor tree, with an empty box that no
// position search returns. Defined after the table they enter.
CQVDrawGroupBase g_BuiltInGroups[DRAWGROUP_FIRST_LEVEL];

// When set, FrameClock_TakeDelta returns this instead of the game clock's delta.
double (*g_FrameClockSource)() = nullptr;

constexpr MessageRow kDrawGroupBaseRows[] = {
    BoolRow<&CQVDrawGroupBase::m_Open>(MSG_SET_OPEN_DRAWGROUP, MSG_GET_OPEN_DRAWGROUP).WholeValue(),
};
constexpr MessageTable kDrawGroupBaseMessages{kDrawGroupBaseRows};

// A marker of 0 means the link is already in the ring, so a second "On Draw Start" cannot insert
// it twice and corrupt the ring. New links go right after the head.
void LinkDrawn(DrawnGroupLink* link) {
    if (link->headMarker == 0) return;
    link->previous = &g_DrawnGroups;
    link->next = g_DrawnGroups.next;
    g_DrawnGroups.next->previous = link;
    g_DrawnGroups.next = link;
    link->headMarker = 0;
}

// Nulling the pointers and setting the marker back to 1 lets LinkDrawn take the link again, and
// makes a second unlink return early.
void UnlinkDrawn(DrawnGroupLink* link) {
    if (link->headMarker != 0) return;
    link->previous->next = link->next;
    link->next->previous = link->previous;
    link->next = nullptr;
    link->previous = nullptr;
    link->headMarker = 1;
}

}  // namespace

// The slot is read before push_back, so the first group built gets 0. The built-in groups in this
// file are defined after the table, so they take slots 0 and 1.
CQVDrawGroupBase::CQVDrawGroupBase() : m_Slot(static_cast<uint32_t>(g_DrawGroups.size())) {
    m_ClassType = CLASS_DRAW_GROUP;
    m_DrawGroupId = m_Slot;
    m_DrawnLink.group = this;
    g_DrawGroups.push_back(this);
}

CQVDrawGroupBase::~CQVDrawGroupBase() {
    // After DrawGroups_Reset sets m_Slot to DRAWGROUP_NONE, this test fails, and a slot now held
    // by another group is left alone.
    if (m_Slot < g_DrawGroups.size() && g_DrawGroups[m_Slot] == this) g_DrawGroups[m_Slot] = nullptr;
    UnlinkDrawn(&m_DrawnLink);
    DrawGroups_ForgetPlacesIn(m_Actors);
}

void CQVDrawGroupBase::GetWorldBox(Vector3* min, Vector3* max) {
    const Matrix& world = GetWorldMatrix();
    WorldBox& box = m_WorldBox;
    // memcmp compares bits, so a change of sign on a zero counts as a change and forces a
    // recompute.
    if (!box.valid || std::memcmp(&box.world, &world, sizeof world) != 0 ||
        std::memcmp(&box.localMin, &m_BoxMin, sizeof m_BoxMin) != 0 ||
        std::memcmp(&box.localMax, &m_BoxMax, sizeof m_BoxMax) != 0) {
        Box_Transform(&box.min, &box.max, m_BoxMin, m_BoxMax, world);
        box.world = world;
        box.localMin = m_BoxMin;
        box.localMax = m_BoxMax;
        box.valid = true;
    }
    *min = box.min;
    *max = box.max;
}

int CQVDrawGroupBase::HandleMessage(uint32_t id, MessageArgs args) {
    if (const RowResult row = kDrawGroupBaseMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_ON_DRAW_START:
        m_Drawing = 1;
        LinkDrawn(&m_DrawnLink);
        break;
    case MSG_ON_DRAW_STOP:
        UnlinkDrawn(&m_DrawnLink);
        m_Drawing = 0;
        break;
    // The min goes at offset 0 and the max right after it. The message returns 1 even without
    // args.
    case MSG_GET_DRAWGROUP_AABOX:
        if (args) {
            Vector3 box[2];
            GetWorldBox(&box[0], &box[1]);
            Args_Set(args, 0, box[0]);
            Args_Set(args, sizeof(Vector3), box[1]);
        }
        return 1;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

void CQVDrawGroupBase::OnVisible(float dt) {
    if (!IsOperational()) return;
    // The group starts itself at most once while drawing. DrawVisibleGroups later stops every
    // linked group that this frame's traversal did not reach.
    if (!m_Drawing) HandleMessage(MSG_ON_DRAW_START, nullptr);
    CQVActor::Update();
}

CQVDrawGroupConnectorBase::CQVDrawGroupConnectorBase() { m_ClassType = CLASS_DRAW_GROUP_CONNECTOR; }

void CQVDrawGroupConnectorBase::OnVisible(float dt) {
    if (IsOperational()) CQVActor::Update();
}

// Ids past the table and freed slots both give null.
CQVDrawGroupBase* DrawGroups_Get(uint32_t id) { return id < g_DrawGroups.size() ? g_DrawGroups[id] : nullptr; }

void DrawGroups_Reset() {
    for (std::vector<ColObj*>& list : g_DrawGroupColObjs) list.clear();
    DrawGroups_ForgetPlacesIn(g_ActiveMovers);
    DrawGroups_ForgetPlacesIn(g_PassiveMovers);
    g_ActiveMovers.clear();
    g_PassiveMovers.clear();
    // Level groups cut from the table get DRAWGROUP_NONE as their slot, so their destructors leave
    // alone a slot reused later. Slots 0 and 1 stay.
    for (size_t slot = DRAWGROUP_FIRST_LEVEL; slot < g_DrawGroups.size(); ++slot) {
        if (CQVDrawGroupBase* group = g_DrawGroups[slot]) group->m_Slot = DRAWGROUP_NONE;
    }
    g_DrawGroups.resize(DRAWGROUP_FIRST_LEVEL);
}

void Actor_SendRecursive(CQVActor* actor, uint32_t id, MessageArgs block) {
    if (actor == nullptr) return;
    const RecursiveCommandArgs command{id, &block};
    actor->HandleMessage(MSG_RECURSIVE_COMMAND, Args_Of(&command));
}

double FrameClock_TakeDelta() {
    if (g_FrameClockSource) return g_FrameClockSource();
    // With no installed source, the game clock is created if needed before its delta is read.
    CQVClock::Create();
    return g_Clock->GetDelta();
}

void FrameClock_SetSource(double (*source)()) { g_FrameClockSource = source; }
