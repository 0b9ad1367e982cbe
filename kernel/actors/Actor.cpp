#include "kernel/actors/Actor.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/SimState.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/actors/TimedMessagePass.h"
#include "kernel/base/FrameTime.h"
#include "kernel/base/Random.h"

#include <algorithm>
#include <cstdarg>

int (*g_ScriptExecute)(CQVScript* script, CQVActor* caller) = nullptr;
bool (*g_ScriptFrameSpent)() = nullptr;
ScriptFrameWork g_ScriptFrame;
bool g_ScriptPassesWaiting = false;
uint32_t g_WorldGeneration = 0;

namespace {

CQVActor* Search(CQVActor* actor, uint32_t message, const char* name) {
    if (actor == nullptr) return nullptr;
    ActorSearchByName args{name, nullptr};
    actor->HandleMessage(message, Args_Of(&args));
    return args.result;
}

}  // namespace

alignas(16) uint8_t g_MessageArgBuffer[MESSAGE_ARG_BUFFER_SIZE];

CQVActor::CQVActor()
    : m_Scale(1.0f, 1.0f, 1.0f), m_Position(0.0f, 0.0f, 0.0f), m_Rotation{0.0f, 0.0f, 0.0f, 1.0f},
      m_PrevPosition(0.0f, 0.0f, 0.0f), m_PrevRotation{0.0f, 0.0f, 0.0f, 1.0f}, m_PrevWorldPosition(0.0f, 0.0f, 0.0f),
      m_DeltaPosition(0.0f, 0.0f, 0.0f), m_Clock(&g_GlobalClock), m_Born(++s_LastBorn) {
    ++s_Existing;
    Mat4_Identity(&m_World);
    Mat4_Identity(&m_InvWorld);
    Mat4_Identity(&m_Local);
}

CQVActor::~CQVActor() {
    Work_Add(WORK_ACTOR_DESTROYED);
    --s_Existing;
    ++s_Departures;
    LeaveWorld();

    delete m_SimParams;
    m_SimParams = nullptr;
    delete m_SimState;
    m_SimState = nullptr;

    for (size_t i = 0; i < m_Children.size(); ++i) {
        CQVActor* child = m_Children[i];
        if (child == nullptr) continue;
        child->m_Parent = nullptr;
        if (CQVActorSystem::GetTableSlot(child->m_Id) == child) {
            CQVActorSystem::ClearTableSlot(child->m_Id);
            delete child;
        }
    }
    m_Children.clear();
    NoteChildrenChanged();

    // Nothing may find this actor through the table once it is gone.
    if (CQVActorSystem::GetTableSlot(m_Id) == this) CQVActorSystem::ClearTableSlot(m_Id);
}

void CQVActor::LeaveWorld() {
    ClearGASlot();
    TimedMessages_ForgetActor(this);
    if (g_ActorSystem) g_ActorSystem->RemoveFromDrawGroup(this, 0);
    if (g_ActorSystem) g_ActorSystem->ForgetPauseActor(this);

    // Release from the end: the release searches the vector from its end.
    while (!m_TimedMessages.empty()) {
        TimedMessage* record = m_TimedMessages.back();
        if (record->actor == this && g_ActorSystem) {
            g_ActorSystem->ReleaseTimedMessage(record);
            if (!m_TimedMessages.empty() && m_TimedMessages.back() == record) {
                m_TimedMessages.pop_back();
                NoteTimedMessageLeft();
            }
        } else {
            m_TimedMessages.pop_back();
            NoteTimedMessageLeft();
        }
    }
    m_BaseProcessRecord = nullptr;

    if (m_Flags & ACTOR_DELETE_PENDING) {
        // Its place is emptied rather than searched for and erased: a world
        // emptied with many deletions waiting (a parent's queued children
        // destroyed with it) then costs each actor a step.
        auto& pending = g_PendingDeletes;
        if (m_PendingDeleteSlot < pending.size() && pending[m_PendingDeleteSlot] == this) {
            pending[m_PendingDeleteSlot] = nullptr;
        }
        ++g_PendingDeleteSteps;
        m_Flags &= ~ACTOR_DELETE_PENDING;
    }

    // One link at a time: an owner told of one link may drop others, which
    // then leave this list themselves.
    while (ActorLink* link = m_BackLinks.PopFront()) {
        Work_Add(WORK_BACK_LINK_TOLD);
        link->Note("  _ADD:", m_Name);
        link->target = nullptr;
        CQVActor* owner = link->owner;
        // A dying actor cannot act on its own links.
        if (owner && owner != this) owner->HandleMessage(MSG_INVALID_ACTORPOINTER, Args_Of(&link));
    }

    m_CommandSpies.clear();
}

void CQVActor::Depart() {
    if (m_Departed) return;
    m_Departed = true;
    OnDepart();
}

void CQVActor::Retire(std::vector<CQVActor*>& retired) {
    // Kept, with all it holds, until the runs that may read it end: one
    // those runs made as well (a chain that copies and deletes) costs its
    // memory, which would otherwise grow with the chain.
    Work_Add(ActorDeletionHold::MadeWithin(*this) ? WORK_ACTOR_MADE_AND_KEPT : WORK_ACTOR_KEPT_DESTROYED);
    m_Flags |= ACTOR_RETIRED;
    retired.push_back(this);
    Depart();
    LeaveWorld();
    // The subtree goes with it, each actor the table owns retired in its
    // turn; the simulation records stay for the frames still running.
    // A link owner told above may have changed the list: it is read as it
    // now stands, one child at a time.
    NoteChildrenChanged();
    while (!m_Children.empty()) {
        CQVActor* child = m_Children.back();
        m_Children.pop_back();
        if (child == nullptr) continue;
        child->m_Parent = nullptr;
        if (CQVActorSystem::GetTableSlot(child->m_Id) == child) {
            CQVActorSystem::ClearTableSlot(child->m_Id);
            if (!child->IsRetired()) child->Retire(retired);
        }
    }
    if (CQVActorSystem::GetTableSlot(m_Id) == this) CQVActorSystem::ClearTableSlot(m_Id);
    m_Parent = nullptr;
    m_ParentId = ACTOR_ID_NONE;
}

void CQVActor::CopyFrom(const CQVActor& source) {
    if (&source == this) return;
    // The class type is not copied: a copy is of the class it was created
    // as, and code that goes by the class type must find that class.
    m_Id = source.m_Id;
    m_Name = source.m_Name;
    m_Scale = source.m_Scale;
    m_Position = source.m_Position;
    m_Rotation = source.m_Rotation;
    m_PrevPosition = source.m_PrevPosition;
    m_PrevRotation = source.m_PrevRotation;
    m_World = source.m_World;
    m_InvWorld = source.m_InvWorld;
    m_Local = source.m_Local;
    m_PrevWorldPosition = source.m_PrevWorldPosition;
    m_DeltaPosition = source.m_DeltaPosition;
    m_Parent = source.m_Parent;
    m_ParentId = source.m_ParentId;
    m_Children = source.m_Children;
    NoteChildrenChanged();
    m_Clock = source.m_Clock;
    m_ColObjs = source.m_ColObjs;
    // What the copy keeps of its own is memory filled, counted as a
    // decode's is; the child list, which its creator clears, as places.
    Work_Add(m_Children.size() / WORK_LIST_ENTRIES_PER_UNIT +
             m_ColObjs.size() * sizeof(ColObj) / WORK_FILLED_BYTES_PER_UNIT);
    // The simulation records are copied, never shared.
    delete m_SimState;
    m_SimState = source.m_SimState ? new SimState(*source.m_SimState) : nullptr;
    delete m_SimParams;
    m_SimParams = source.m_SimParams ? new SimParams(*source.m_SimParams) : nullptr;
    m_ActionFlags = source.m_ActionFlags;
    m_KillDelay = source.m_KillDelay;
    m_KillTime = source.m_KillTime;
    m_ActionStartDelay = source.m_ActionStartDelay;
    m_ActionStartTime = source.m_ActionStartTime;
    m_ActionStopDelay = source.m_ActionStopDelay;
    m_ActionStopTime = source.m_ActionStopTime;
    m_ActionTime = source.m_ActionTime;
    m_UserWord = source.m_UserWord;
    // The copy is spied on by the source's spies still there; each link is
    // made, noted and bound, and counted so.
    m_CommandSpies.clear();
    Work_Add(source.m_CommandSpies.size() / WORK_LIST_ENTRIES_PER_UNIT);
    for (const auto& spy : source.m_CommandSpies) {
        if (spy->target == nullptr) continue;
        auto link = std::make_unique<ActorLink>();
        link->SetTarget(spy->target);
        m_CommandSpies.push_back(std::move(link));
        Work_Add(WORK_LINK_MADE);
    }
    m_LastUpdateTime = source.m_LastUpdateTime;
    m_Scripts = source.m_Scripts;
    // Each script is copied, its name and text kept with the copy (its
    // compiled code is shared): the memory filled, not bytes streamed by.
    uint64_t scriptBytes = 0;
    for (const CQVScript& script : m_Scripts) scriptBytes += script.name.size() + script.source.size();
    Work_Add(m_Scripts.size() + scriptBytes / WORK_FILLED_BYTES_PER_UNIT);
    m_DrawGroupId = source.m_DrawGroupId;
    // The copy is not queued for deletion even when its source is, and is
    // in the world even when its source has left it.
    m_Flags = source.m_Flags & ~(ACTOR_DELETE_PENDING | ACTOR_RETIRED);
    m_ContactedIndex = source.m_ContactedIndex;
    m_Activity = source.m_Activity;
    NoteOperationalLost();
    // Back-links, pending timed messages and the BaseProcess record belong
    // to the source actor; a copy never holds them.
    m_SelectedColObj = source.m_SelectedColObj;
}


void CQVActor::Process() {}

void CQVActor::PrepareRender() {}

void CQVActor::Update() {
    if (!IsOperational()) return;
    ActorClock* clock = m_Clock;
    if (!(clock->flags & CLOCK_MANUAL) && clock->frameStamp != g_FrameNumber) UpdateClock(clock);
    m_LastUpdateTime = clock->time;
    for (size_t i = 0; i < m_Children.size(); ++i) {
        if (m_Children[i]) m_Children[i]->Update();
    }
}

void CQVActor::RefreshClock(CQVActor* actor) {
    ActorClock* clock = actor->m_Clock;
    if (clock == nullptr || (clock->flags & CLOCK_MANUAL) || clock->frameStamp == g_FrameNumber) return;
    actor->UpdateClock(clock);
}

void CQVActor::UpdateClock(ActorClock* clock) {
    float source = 1.0f;
    CQVActorSystem* system = g_ActorSystem;
    if (system && system->m_PauseWord) {
        source = 0.0f;
    } else if (clock->flags & CLOCK_GLOBAL_SPEED) {
        source = system ? system->m_GlobalSpeedMultiplier : 1.0f;
    } else {
        // The clock's owner runs on a clock whose owner is the parent; the
        // parent's own clock gives the scale. A clock without that chain
        // runs at its own scale.
        CQVActor* owner = clock->owner;
        ActorClock* ownerClock = owner ? owner->m_Clock : nullptr;
        CQVActor* parent = ownerClock ? ownerClock->owner : nullptr;
        ActorClock* parentClock = parent ? parent->m_Clock : nullptr;
        if (parentClock && parentClock != clock) {
            if (!(parentClock->flags & CLOCK_MANUAL) && parentClock->frameStamp != g_FrameNumber) {
                UpdateClock(parentClock);
            }
            source = parentClock->effectiveScale;
        }
    }
    clock->effectiveScale = source * clock->ownScale;
    clock->dt = clock->effectiveScale * g_FrameTime;
    clock->olderTime = clock->previousTime;
    clock->previousTime = clock->time;
    clock->time = clock->time + clock->dt;
    clock->frameStamp = g_FrameNumber;
}

void CQVActor::UpdateWorldMatrix() {
    if (!(m_Flags & ACTOR_LOCAL_VALID)) {
        Matrix scaling;
        Matrix rotation;
        Mat4_Scaling(&scaling, m_Scale.x, m_Scale.y, m_Scale.z);
        Mat4_FromQuaternion(&rotation, m_Rotation);
        Mat4_Multiply(&m_Local, scaling, rotation);
        m_Local.m[3][0] = m_Position.x;
        m_Local.m[3][1] = m_Position.y;
        m_Local.m[3][2] = m_Position.z;
        m_Flags |= ACTOR_LOCAL_VALID;
    }
    if (m_Parent == nullptr) {
        m_World = m_Local;
    } else {
        if (!(m_Parent->m_Flags & ACTOR_WORLD_VALID)) m_Parent->UpdateWorldMatrix();
        Mat4_Multiply(&m_World, m_Local, m_Parent->m_World);
    }
    m_Flags |= ACTOR_WORLD_VALID;
}

void CQVActor::UpdateInverseWorldMatrix() {
    if (!(m_Flags & ACTOR_WORLD_VALID)) UpdateWorldMatrix();
    Mat4_Inverse(&m_InvWorld, m_World);
    m_Flags |= ACTOR_INVERSE_VALID;
}

const Matrix& CQVActor::GetWorldMatrix() {
    if (!(m_Flags & ACTOR_WORLD_VALID)) UpdateWorldMatrix();
    return m_World;
}

const Matrix& CQVActor::GetInverseWorldMatrix() {
    if (!(m_Flags & ACTOR_INVERSE_VALID)) UpdateInverseWorldMatrix();
    return m_InvWorld;
}

Vector3 CQVActor::GetWorldPosition() {
    const Matrix& world = GetWorldMatrix();
    return Vector3(world.m[3][0], world.m[3][1], world.m[3][2]);
}

void CQVActor::InvalidateTransform() {
    // A walk of the subtree that sends no message: each actor it reaches is work.
    Work_Add(1);
    m_Flags &= ~(ACTOR_LOCAL_VALID | ACTOR_WORLD_VALID | ACTOR_INVERSE_VALID);
    m_Flags |= ACTOR_MOVED;
    if (m_BaseProcessRecord == nullptr && IsOperational() && g_ActorSystem) {
        m_BaseProcessRecord =
            g_ActorSystem->ScheduleMessage(this, MSG_BASEPROCESS, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 3);
    }
    for (size_t i = 0; i < m_Children.size(); ++i) {
        if (m_Children[i]) m_Children[i]->InvalidateTransform();
    }
}

void CQVActor::BaseProcess() {
    if (!IsOperational()) return;
    const bool moved = (m_Flags & ACTOR_MOVED) != 0;
    const bool simulated = (m_Flags & ACTOR_SIMULATED) != 0;
    if (moved) {
        ActorClock* clock = m_Clock;
        if (!(clock->flags & CLOCK_MANUAL) && clock->frameStamp != g_FrameNumber) UpdateClock(clock);
        const Vector3 world = GetWorldPosition();
        if (clock->previousTime == m_LastUpdateTime) {
            if (!simulated && (m_Flags & ACTOR_COLLISION_ENABLED)) m_DeltaPosition = world - m_PrevWorldPosition;
            if (m_SimState) m_SimState->previousPosition = m_PrevPosition;
        }
        m_PrevPosition = m_Position;
        m_PrevRotation = m_Rotation;
        m_PrevWorldPosition = world;
    } else if (!simulated) {
        m_DeltaPosition = Vector3(0.0f, 0.0f, 0.0f);
    }
    if (simulated) InvalidateTransform();

    const bool movedLastStep = (m_Flags & ACTOR_MOVED_LAST_STEP) != 0;
    if (movedLastStep != moved && g_ActorSystem) {
        // The draw group files static and moving actors apart.
        g_ActorSystem->RemoveFromDrawGroup(this, 0);
        if (moved) {
            m_Flags &= ~ACTOR_STATIC;
        } else {
            m_Flags |= ACTOR_STATIC;
        }
        g_ActorSystem->AddToDrawGroup(this, 0);
    }
    if (moved) {
        m_Flags |= ACTOR_MOVED_LAST_STEP;
    } else {
        m_Flags &= ~ACTOR_MOVED_LAST_STEP;
    }

    if (moved) {
        // Simulated movers are stepped by the collision pass from the mover lists.
        if ((m_Flags & ACTOR_COLLISION_ENABLED) && m_SimState) {
            m_SimState->contactCount = 0;
            m_SimState->contacts.clear();
        }
        m_Flags &= ~ACTOR_MOVED;
    } else if (!simulated) {
        CancelTimedMessage(m_BaseProcessRecord);
        m_BaseProcessRecord = nullptr;
    }
}

void CQVActor::SetWorldRotation(const Quaternion& q) {
    Matrix matrix;
    Mat4_FromQuaternion(&matrix, q);
    const Vector3 world = GetWorldPosition();
    matrix.m[3][0] = world.x;
    matrix.m[3][1] = world.y;
    matrix.m[3][2] = world.z;
    HandleMessage(MSG_SET_MATRIX, Args_Of(&matrix));
}

namespace {

uint64_t IdBit(uint32_t messageId) { return uint64_t{1} << (messageId & 63); }

}  // namespace

void CQVActor::NoteTimedMessageAdded(const TimedMessage* record) {
    m_TimedIdBits |= IdBit(record->messageId);
    m_TimedLiveBits |= IdBit(record->messageId);
    ++m_TimedIdCount;
}

void CQVActor::NoteTimedMessageLeft() {
    if (m_TimedIdCount) --m_TimedIdCount;
    if (m_TimedMessages.empty() && m_TimedIdCount == 0) m_TimedIdBits = m_TimedLiveBits = 0;
}

bool CQVActor::MayHoldTimedMessage(uint32_t messageId) const {
    if (m_TimedIdCount != m_TimedMessages.size()) {
        m_TimedIdBits = 0;
        m_TimedLiveBits = 0;
        for (const TimedMessage* record : m_TimedMessages) {
            m_TimedIdBits |= IdBit(record->messageId);
            if (!(record->state & TIMED_STATE_CANCELLED)) m_TimedLiveBits |= IdBit(record->messageId);
        }
        m_TimedIdCount = m_TimedMessages.size();
    }
    return (m_TimedIdBits & IdBit(messageId)) != 0;
}

TimedMessage* CQVActor::FindTimedMessage(uint32_t messageId) const {
    if (!MayHoldTimedMessage(messageId)) return nullptr;
    for (TimedMessage* record : m_TimedMessages) {
        if (record->messageId == messageId) return record;
    }
    return nullptr;
}

TimedMessage* CQVActor::FindTimedMessageWithArg(uint32_t messageId, uint32_t value) const {
    if (!MayHoldTimedMessage(messageId)) return nullptr;
    for (TimedMessage* record : m_TimedMessages) {
        if (record->messageId == messageId && record->args && Args_Get<uint32_t>(record->args) == value) {
            return record;
        }
    }
    return nullptr;
}

TimedMessage* CQVActor::FindTimedMessageByTag(uint8_t tag) const {
    for (TimedMessage* record : m_TimedMessages) {
        if (record->tag == tag) return record;
    }
    return nullptr;
}

void CQVActor::CancelTimedMessages(uint32_t messageId) {
    if (!g_ActorSystem || !MayHoldTimedMessage(messageId)) return;
    // Cancelled records stay until the next pass releases them: an action
    // whose every firing stops it, cancelling its starts, reads its records
    // once, not once for each of tens of thousands of firings. Each scan
    // reads every record, and counts them.
    const uint64_t bit = IdBit(messageId);
    if (!(m_TimedLiveBits & bit)) return;
    bool othersLive = false;
    for (size_t i = 0; i < m_TimedMessages.size(); ++i) {
        TimedMessage* record = m_TimedMessages[i];
        if (record->messageId == messageId) {
            g_ActorSystem->CancelTimedMessage(record);
        } else if (IdBit(record->messageId) == bit && !(record->state & TIMED_STATE_CANCELLED)) {
            othersLive = true;
        }
    }
    if (!othersLive) m_TimedLiveBits &= ~bit;
    Work_Add(m_TimedMessages.size() / WORK_TIMED_RECORDS_PER_UNIT);
}

void CQVActor::CancelTimedMessagesByTag(uint8_t tag) {
    if (!g_ActorSystem) return;
    for (size_t i = 0; i < m_TimedMessages.size(); ++i) {
        if (m_TimedMessages[i]->tag == tag) g_ActorSystem->CancelTimedMessage(m_TimedMessages[i]);
    }
    Work_Add(m_TimedMessages.size() / WORK_TIMED_RECORDS_PER_UNIT);
}

void CQVActor::CancelTimedMessage(TimedMessage* record) {
    if (record && g_ActorSystem) g_ActorSystem->CancelTimedMessage(record);
}

TimedMessage* CQVActor::ScheduleMessage(uint32_t messageId, MessageArgs args, uint32_t flags, float delay,
                                        float duration, float period) {
    if (!g_ActorSystem) return nullptr;
    return g_ActorSystem->ScheduleMessage(this, messageId, args, flags, delay, duration, period, nullptr, 1);
}

namespace {

// A record cancelled this frame is released at the next pass: it no longer counts.
TimedMessage* LiveProcess(const CQVActor& actor) {
    if (!actor.MayHoldTimedMessage(MSG_PROCESS)) return nullptr;
    for (TimedMessage* record : actor.m_TimedMessages) {
        if (record->messageId == MSG_PROCESS && !(record->state & TIMED_STATE_CANCELLED)) return record;
    }
    return nullptr;
}

}  // namespace

bool CQVActor::HasProcess() const { return LiveProcess(*this) != nullptr; }

void CQVActor::ScheduleProcess() {
    if (g_ActorSystem && LiveProcess(*this) == nullptr) {
        g_ActorSystem->ScheduleMessage(this, MSG_PROCESS, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 2);
    }
}

void CQVActor::CancelProcess() {
    while (TimedMessage* record = LiveProcess(*this)) CancelTimedMessage(record);
}

void CQVActor::RunScriptsBoundTo(uint32_t id, CQVActor* caller) {
    if (g_ScriptExecute == nullptr) return;
    // Scripts may add or remove scripts while they run. Each looked at is
    // work: an event reaching an actor of a million scripts bound to other
    // events costs them all.
    size_t i = 0;
    for (; i < m_Scripts.size(); ++i) {
        if (m_Scripts[i].boundMessage == id) g_ScriptExecute(&m_Scripts[i], caller);
    }
    Work_Add(i / WORK_SCRIPTS_PER_UNIT);
}

void CQVActor::RescheduleTimedMessage(TimedMessage* record, float delay) {
    if (record == nullptr) return;
    if (!(m_Clock->flags & CLOCK_MANUAL) && m_Clock->frameStamp != g_FrameNumber) UpdateClock(m_Clock);
    record->nextFire = m_Clock->time + delay;
    TimedMessages_NoteReschedule(record);
}

float CQVActor::GetTimedMessageRemaining(TimedMessage* record) {
    if (record == nullptr) return 0.0f;
    if (!(m_Clock->flags & CLOCK_MANUAL) && m_Clock->frameStamp != g_FrameNumber) UpdateClock(m_Clock);
    return record->nextFire - m_Clock->time;
}

void CQVActor::EnableMarkedColObjs(bool on) {
    for (ColObj& object : m_ColObjs) {
        if (!(object.flags & COLOBJ_MARKED)) continue;
        object.flags = on ? (object.flags | COLOBJ_ACTIVE) : (object.flags & ~COLOBJ_ACTIVE);
    }
}

void CQVActor::EnableUnmarkedColObjs(bool on) {
    for (ColObj& object : m_ColObjs) {
        if (object.flags & COLOBJ_MARKED) continue;
        object.flags = on ? (object.flags | COLOBJ_ACTIVE) : (object.flags & ~COLOBJ_ACTIVE);
    }
}

void CQVActor::SendToChildren(uint32_t id, MessageArgs args) {
    for (size_t i = 0; i < m_Children.size(); ++i) {
        // A message alone does not ask the quit check; a loop of them does.
        Work_Listen();
        if (m_Children[i]) m_Children[i]->HandleMessage(id, args);
    }
}

int CQVActor::SendMessageArgs(uint32_t id, ...) {
    const CommandDesc& desc = GetCommandDesc(id);
    uint8_t* out = g_MessageArgBuffer;
    size_t position = 0;
    va_list list;
    va_start(list, id);
    auto writeText = [&](const char* text, size_t field) {
        // Never past the buffer, nor past a fixed field: the text is cut and
        // still terminated.
        const size_t room = std::min(field, MESSAGE_ARG_BUFFER_SIZE - position);
        if (room == 0) return;
        const size_t length = std::min(text ? std::strlen(text) : 0, room - 1);
        if (length) std::memcpy(out + position, text, length);
        out[position + length] = 0;
        position += field == SIZE_MAX ? length + 1 : field;
    };
    for (uint32_t type : desc.argTypes) {
        switch (type) {
        case VT_UINT32:
        case VT_INT32:
        case VT_BOOL:
        case VT_COMMANDID: {
            const uint32_t word = va_arg(list, uint32_t);
            if (position + 4 > MESSAGE_ARG_BUFFER_SIZE) break;
            std::memcpy(out + position, &word, 4);
            position += 4;
            break;
        }
        case VT_REAL: {
            const float value = static_cast<float>(va_arg(list, double));
            if (position + 4 > MESSAGE_ARG_BUFFER_SIZE) break;
            std::memcpy(out + position, &value, 4);
            position += 4;
            break;
        }
        case VT_POINTER:
        case VT_STRINGPTR: {
            void* pointer = va_arg(list, void*);
            if (position + sizeof(pointer) > MESSAGE_ARG_BUFFER_SIZE) break;
            std::memcpy(out + position, &pointer, sizeof(pointer));
            position += sizeof(pointer);
            break;
        }
        case VT_STRING128:
            writeText(va_arg(list, const char*), 128);
            break;
        case VT_STRING:
            writeText(va_arg(list, const char*), SIZE_MAX);
            break;
        case VT_COLOR: {
            const ColorValue color = va_arg(list, ColorValue);
            const uint32_t packed = Color_ToArgb(color.r, color.g, color.b, color.a);
            if (position + 4 > MESSAGE_ARG_BUFFER_SIZE) break;
            std::memcpy(out + position, &packed, 4);
            position += 4;
            break;
        }
        default:
            break;
        }
    }
    va_end(list);
    return HandleMessage(id, Args_Of(g_MessageArgBuffer, position));
}

CQVActor* CQVActor::FindChild(const char* name) { return Search(this, MSG_FIND_CHILD_BY_NAME, name); }

CQVActor* CQVActor::FindListedChild(std::string_view name) {
    if (m_Children.size() >= ChildNameIndex::kIndexedFrom) {
        if (!m_ChildIndex) m_ChildIndex = std::make_unique<ChildNameIndex>();
        bool usable = false;
        CQVActor* found = m_ChildIndex->Find(this, name, &usable);
        if (usable) return found;
        // Children the index cannot vouch for are read one by one.
        Work_Add(m_Children.size() / WORK_CHILDREN_PER_UNIT);
    }
    for (CQVActor* child : m_Children) {
        if (child && child->m_Name == name) return child;
    }
    return nullptr;
}

void CQVActor::NoteChildAppended(CQVActor* child) {
    if (child) child->m_ListSlot = m_Children.size() - 1;
    if (m_ChildIndex) m_ChildIndex->Appended(this, child);
}

void CQVActor::NoteChildLeaving(CQVActor* child, bool shrinks) {
    if (m_ChildIndex == nullptr) return;
    if (child) {
        m_ChildIndex->Leaving(this, child, shrinks);
    } else {
        m_ChildIndex->Drop();
    }
}

void CQVActor::NoteChildrenCompacted() {
    if (m_ChildIndex) m_ChildIndex->Compacted(this);
}

void CQVActor::NoteChildrenChanged() {
    m_ChildHoles = 0;
    if (m_ChildIndex) m_ChildIndex->Drop();
}

void CQVActor::Rename(std::string name) {
    CQVActor* parent = m_Parent;
    ChildNameIndex* index = parent ? parent->m_ChildIndex.get() : nullptr;
    if (index) index->Renaming(parent, this);
    m_Name = std::move(name);
    if (index) index->Renamed(parent, this);
}

CQVActor* CQVActor::FindDescendantByName(CQVActor* actor, const char* name) {
    return Search(actor, MSG_FIND_DESCENDANT_BY_NAME, name);
}

CQVActor* CQVActor::FindChildByName(CQVActor* actor, const char* name) {
    return Search(actor, MSG_FIND_CHILD_BY_NAME, name);
}

CQVActor* CQVActor::FindDescendantByClass(CQVActor* actor, uint32_t type) {
    if (actor == nullptr) return nullptr;
    ActorSearchByClass args{type, nullptr};
    actor->HandleMessage(MSG_FIND_DESCENDANT_BY_CLASS, Args_Of(&args));
    return args.result;
}

void CQVActor::ClearGASlot() {
    if (!(m_Flags & ACTOR_HOLDS_GA_SLOT)) return;
    const int slot = Script_ParseGAIndex(m_Name.c_str());
    if (slot > 0 && slot < GA_SLOT_COUNT && g_GAVariables[slot] == this) g_GAVariables[slot] = nullptr;
    m_Flags &= ~ACTOR_HOLDS_GA_SLOT;
}

float Random_SignedUnit() { return static_cast<float>(Random_Next() % 10000) * 0.0002f - 1.0f; }

float Random_Unit() { return static_cast<float>(Random_Next() % 10000) * 0.0001f; }

void CQVActor::SetWorldMatrix(const Matrix& m) {
    Matrix local = m;
    if (m_Parent) {
        m_Parent->GetWorldMatrix();
        Mat4_Multiply(&local, m, m_Parent->GetInverseWorldMatrix());
    }
    m_Position = Vector3(local.m[3][0], local.m[3][1], local.m[3][2]);
    Quat_FromMatrix(&m_Rotation, local);
    InvalidateTransform();
    m_Local = local;
    m_World = m;
    m_Flags |= ACTOR_LOCAL_VALID | ACTOR_WORLD_VALID;
}
