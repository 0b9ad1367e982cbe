#include "kernel/actors/TimedMessage.h"

#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ActorSystemHandler.h"
#include "kernel/actors/ArgAccess.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessagePass.h"
#include "kernel/actors/TreeMessages.h"
#include "kernel/base/FrameTime.h"
#include "kernel/base/Work.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

ActorClock g_GlobalClock;

float TimedMessage::Interpolate() const {
    if (!args) return 0.0f;
    // The progress last handed to the target, not that of the next firing
    // (already a step ahead once the fade has fired), so a fade taken over
    // goes on from the value it showed.
    const float progress = Args_Get<float>(args, 0);
    const float from = Args_Get<float>(args, 8);
    const float to = Args_Get<float>(args, 16);
    return from + progress * (to - from);
}

void TimedMessage::Unlink(TimedMessage* node) {
    if (node->previous) node->previous->next = node->next;
    if (node->next) node->next->previous = node->previous;
    node->next = nullptr;
    node->previous = nullptr;
}

TimedMessage* NewTimedMessage() {
    TimedMessage* record = new TimedMessage;
    record->state = TIMED_STATE_SYSTEM_OWNED;
    return record;
}

TimedMessageList::TimedMessageList() {
    head.next = &tail;
    tail.previous = &head;
}

TimedMessageList::~TimedMessageList() {
    delete[] head.args.Data();
    delete[] tail.args.Data();
}

void TimedMessageList::InsertFirst(TimedMessage* record) {
    record->previous = &head;
    record->next = head.next;
    head.next->previous = record;
    head.next = record;
}

static_assert(ActorLoadLimits{}.actorTimers == TIMED_ACTOR_PENDING_MOST);

namespace {

uint32_t g_Held = 0;
size_t g_Refusals = 0;
bool g_RefusalNamed[2] = {false, false};

bool IsPerFrame(uint8_t mode) { return mode == TIMED_MODE_EVERY_FRAME || mode == TIMED_MODE_NEXT_FRAME; }

void NameRefusal(bool oneActor) {
    ++g_Refusals;
    if (g_RefusalNamed[oneActor]) return;
    g_RefusalNamed[oneActor] = true;
    if (g_ActorSystemServices.reportTimersFull)
        g_ActorSystemServices.reportTimersFull(oneActor ? g_ActorLoadLimits.actorTimers : TimedMessages_Most(), oneActor);
}

// The records whose blocks may hold actor pointers (an actor argument, a
// nested command): an actor's destruction clears its pointers in them.
std::unordered_set<TimedMessage*> g_RecordsWithActors;

// For each actor, the records whose blocks held it when they were set, so
// that its destruction looks at those alone, not at every record a world of
// a million holds. An entry may outlive its record's block (released, or
// set again): it is looked at again before it is used, and a list is
// cleared of such entries as it doubles.
struct ActorRecords {
    std::vector<TimedMessage*> records;
    size_t checkedAt = 0;
};
std::unordered_map<const CQVActor*, ActorRecords> g_RecordsByActor;
uint64_t g_ForgetSteps = 0;
std::vector<const CQVActor*> g_HeldActors;

bool HoldsPointer(MessageArgs block, const CQVActor* actor);

// Whether the record's block may still hold the actor.
bool StillHolds(TimedMessage* record, const CQVActor* actor) {
    return g_RecordsWithActors.count(record) != 0 && record->args && HoldsPointer(record->args, actor);
}

void NoteHeldActors(TimedMessage* record) {
    g_HeldActors.clear();
    MessageArgs_ActorsIn(record->messageId, record->args, &g_HeldActors);
    for (const CQVActor* actor : g_HeldActors) {
        ActorRecords& held = g_RecordsByActor[actor];
        held.records.push_back(record);
        if (held.records.size() < 2 * held.checkedAt + 16) continue;
        std::erase_if(held.records, [actor](TimedMessage* kept) { return !StillHolds(kept, actor); });
        std::sort(held.records.begin(), held.records.end());
        held.records.erase(std::unique(held.records.begin(), held.records.end()), held.records.end());
        held.checkedAt = held.records.size();
    }
}

void FreeArgs(TimedMessage* record) {
    if (!g_RecordsWithActors.empty()) g_RecordsWithActors.erase(record);
    delete[] record->args.Data();
    record->args = nullptr;
}

bool HoldsPointer(MessageArgs block, const CQVActor* actor) {
    uint8_t bytes[sizeof actor];
    std::memcpy(bytes, &actor, sizeof actor);
    const uint8_t* begin = block.Data();
    const uint8_t* end = begin + block.Size();
    return std::search(begin, end, bytes, bytes + sizeof bytes) != end;
}

}  // namespace

void TimedMessage_SetArgs(TimedMessage* record, const void* bytes, uint32_t size, uint32_t room) {
    FreeArgs(record);
    const uint32_t total = room > size ? room : size;
    if (total == 0) return;
    auto* copy = new uint8_t[total]();
    if (bytes && size) std::memcpy(copy, bytes, size);
    record->args = Args_Of(copy, total);
    // A block shorter than a pointer holds none, whatever its message: a
    // level of a million records of a command's id alone leaves every
    // actor's destruction nothing to look through.
    if (total >= sizeof(CQVActor*) && MessageArgs_MayHoldActors(record->messageId)) {
        g_RecordsWithActors.insert(record);
        NoteHeldActors(record);
    }
}

void TimedMessages_NoteFiredWithArgs(TimedMessage* record) {
    if (g_RecordsWithActors.count(record) != 0) NoteHeldActors(record);
}

void TimedMessages_ForgetActor(const CQVActor* actor) {
    auto found = g_RecordsByActor.find(actor);
    if (found == g_RecordsByActor.end()) return;
    const std::vector<TimedMessage*> records = std::move(found->second.records);
    g_RecordsByActor.erase(found);
    g_ForgetSteps += records.size();
    for (TimedMessage* record : records) {
        if (!StillHolds(record, actor)) continue;
        // A block still in the form a file stores holds paths, not pointers.
        uint32_t storedSize = 0;
        if (!ActorTree_HasStoredArgs(record, &storedSize)) MessageArgs_ForgetActor(record->messageId, record->args, actor);
    }
}

uint64_t TimedMessages_ForgetSteps() { return g_ForgetSteps; }

void TimedMessages_ResetActorRecords() {
    g_RecordsWithActors.clear();
    g_RecordsByActor.clear();
    g_Refusals = 0;
    g_RefusalNamed[0] = g_RefusalNamed[1] = false;
}

uint32_t TimedMessages_Held() { return g_Held; }

uint32_t TimedMessages_Most() {
    const uint64_t most = uint64_t{TIMED_PENDING_PER_ACTOR} * g_ActorLoadLimits.actors;
    return most < UINT32_MAX ? static_cast<uint32_t>(most) : UINT32_MAX;
}

size_t TimedMessages_Refusals() { return g_Refusals; }

bool TimedMessages_Admit(const CQVActor* actor, uint8_t mode, bool stored) {
    if (IsPerFrame(mode) && !stored) return true;
    const bool actorFull = actor->m_TimedMessages.size() >= g_ActorLoadLimits.actorTimers;
    if (!actorFull && g_Held < TimedMessages_Most()) return true;
    NameRefusal(actorFull);
    return false;
}

void TimedMessages_Count(TimedMessage* record, bool stored) {
    if ((record->state & TIMED_STATE_COUNTED) || (IsPerFrame(record->mode) && !stored)) return;
    record->state |= TIMED_STATE_COUNTED;
    ++g_Held;
}

void TimedMessages_Uncount(TimedMessage* record) {
    if (!(record->state & TIMED_STATE_COUNTED)) return;
    record->state &= static_cast<uint8_t>(~TIMED_STATE_COUNTED);
    if (g_Held) --g_Held;
}

TimedMessage* CQVActorSystem::ScheduleMessage(CQVActor* actor, uint32_t messageId, MessageArgs args, uint32_t flags,
                                              float delay, float duration, float period, TimedMessage* record,
                                              uint8_t channel) {
    // Only four channels exist.
    if (actor == nullptr || channel >= TIMED_CHANNEL_COUNT) return nullptr;
    // A new record past a bound is refused before anything is made; a
    // record the caller gives is already held.
    if (record == nullptr && !TimedMessages_Admit(actor, static_cast<uint8_t>((flags >> 8) & 15))) return nullptr;
    if (record) {
        TimedMessages_NoteRelease(record);
        TimedMessages_Uncount(record);
        if (record->state & TIMED_STATE_LINKED) TimedMessage::Unlink(record);
        FreeArgs(record);
        *record = TimedMessage{};
    } else {
        record = NewTimedMessage();
    }
    if (flags & TIMED_SAVED_FLAG) record->state |= TIMED_STATE_SAVED;

    ActorClock* clock = actor->m_Clock;
    if (!(clock->flags & CLOCK_MANUAL) && clock->frameStamp != g_FrameNumber) actor->UpdateClock(clock);

    record->actor = actor;
    record->messageId = messageId;
    record->tag = static_cast<uint8_t>(flags & TIMED_TAG_MASK);
    record->mode = static_cast<uint8_t>((flags >> 8) & 15);
    record->fireTime = static_cast<float>(static_cast<double>(clock->time) + static_cast<double>(delay));
    record->endTime = static_cast<float>(static_cast<double>(clock->time) + static_cast<double>(duration));
    record->period = period;
    record->nextFire = record->fireTime;
    record->channel = channel;

    // A message with a fixed size gets a block of that size (zeroed where
    // the given one is shorter or missing), so the handler finds every
    // argument in it.
    const CommandDesc& desc = GetCommandDesc(messageId);
    const uint32_t fixed = desc.argSize > 0 ? static_cast<uint32_t>(desc.argSize) : 0;
    TimedMessage_SetArgs(record, args.Data(), MessageArgs_GetBlockSize(messageId, args), fixed);

    actor->m_TimedMessages.push_back(record);
    actor->NoteTimedMessageAdded(record);
    TimedMessages_Count(record);
    LinkTimedMessage(record);
    return record;
}

void CQVActorSystem::LinkTimedMessage(TimedMessage* record) {
    if (record == nullptr || record->actor == nullptr || record->channel >= TIMED_CHANNEL_COUNT) return;
    if (record->mode == TIMED_MODE_UNLINKED || (record->state & TIMED_STATE_LINKED)) return;
    ActorClock* clock = record->actor->m_Clock;
    record->state |= TIMED_STATE_LINKED;
    TimedMessages_NoteLink(record);
    if (m_InTimedMessagePass && ActorFiles_Loading()) record->loadPass = m_TimedPassNumber;
    ActorClock::Channel& lists = clock->channels[record->channel];
    const bool perFrame = record->mode == TIMED_MODE_EVERY_FRAME || record->mode == TIMED_MODE_NEXT_FRAME;
    (perFrame ? lists.perFrame : lists.timed).InsertFirst(record);
    if ((clock->flags & CLOCK_NOTIFY) && clock->owner) {
        clock->owner->HandleMessage(MSG_TIMEINSTANCE_MCMD_CREATE_NOTIFY, Args_Of(&record));
    }
}

void CQVActorSystem::CancelTimedMessage(TimedMessage* record) {
    if (record == nullptr || (record->state & TIMED_STATE_CANCELLED)) return;
    record->state |= TIMED_STATE_CANCELLED;
    record->cancelSlot = static_cast<uint32_t>(m_CancelledTimedMessages.size());
    m_CancelledTimedMessages.push_back(record);
}

void CQVActorSystem::ReleaseTimedMessage(TimedMessage* record) {
    if (record == nullptr) return;
    TimedMessages_NoteRelease(record);
    ActorTree_ForgetStoredArgs(record);
    if (record->state & TIMED_STATE_LINKED) TimedMessage::Unlink(record);
    // A record the pass releases with others has left its actor's vector;
    // one released alone is looked for from both ends at once (the
    // per-frame walk releases an actor's oldest records first, an actor
    // that goes its newest: each is found at once), the places looked at
    // and moved up counted.
    CQVActor* actor = record->actor;
    if (actor && !(record->state & TIMED_STATE_RELEASING)) {
        auto& list = actor->m_TimedMessages;
        size_t front = 0;
        size_t back = list.size();
        size_t found = back;
        while (front < back) {
            if (list[--back] == record) {
                found = back;
            } else if (front < back && list[front] == record) {
                found = front;
            } else {
                ++front;
                continue;
            }
            break;
        }
        if (found < list.size()) {
            const size_t looked = front + (list.size() - back);
            const size_t moved = list.size() - found - 1;
            Work_Add((looked + moved) / WORK_LIST_ENTRIES_PER_UNIT);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(found));
            actor->NoteTimedMessageLeft();
        }
    }
    // The actor never keeps a record that is gone.
    if (actor && actor->m_BaseProcessRecord == record) actor->m_BaseProcessRecord = nullptr;
    // A cancelled record leaves the list from its own place, the last one
    // taking it: an actor that goes with tens of thousands cancelled, while
    // the world holds a million more, finds each at once.
    if (record->state & TIMED_STATE_CANCELLED) {
        auto& cancelled = m_CancelledTimedMessages;
        const size_t slot = record->cancelSlot;
        if (slot < cancelled.size() && cancelled[slot] == record) {
            cancelled[slot] = cancelled.back();
            cancelled[slot]->cancelSlot = static_cast<uint32_t>(slot);
            cancelled.pop_back();
        }
    }
    record->state &= static_cast<uint8_t>(~(TIMED_STATE_LINKED | TIMED_STATE_CANCELLED | TIMED_STATE_RELEASING));
    TimedMessages_Uncount(record);
    FreeArgs(record);
    if (record->state & TIMED_STATE_SYSTEM_OWNED) delete record;
}

void CQVActorSystem::ReleaseCancelledTimedMessages() {
    // Taken from the end, as the pass releases them; each actor's vector is
    // swept once for all of its records (a record released alone is looked
    // for in its actor's vector, and an actor holding tens of thousands
    // whose half was cancelled would take their product).
    std::vector<TimedMessage*> released;
    released.swap(m_CancelledTimedMessages);
    std::vector<CQVActor*> actors;
    for (size_t i = released.size(); i-- > 0;) {
        TimedMessage* record = released[i];
        record->state = static_cast<uint8_t>((record->state & ~TIMED_STATE_CANCELLED) | TIMED_STATE_RELEASING);
        if (record->actor && !record->actor->m_TimedSweep) {
            record->actor->m_TimedSweep = true;
            actors.push_back(record->actor);
        }
    }
    for (CQVActor* actor : actors) {
        actor->m_TimedSweep = false;
        const size_t before = actor->m_TimedMessages.size();
        std::erase_if(actor->m_TimedMessages, [actor](const TimedMessage* record) {
            return (record->state & TIMED_STATE_RELEASING) && record->actor == actor;
        });
        for (size_t left = before - actor->m_TimedMessages.size(); left > 0; --left) actor->NoteTimedMessageLeft();
    }
    for (size_t i = released.size(); i-- > 0;) ReleaseTimedMessage(released[i]);
    // Its storage serves the next pass's cancels.
    released.clear();
    if (m_CancelledTimedMessages.empty()) m_CancelledTimedMessages.swap(released);
}
