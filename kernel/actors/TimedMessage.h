#pragma once
// Timed messages and actor clocks: a message queued for one actor on a clock
// channel, fired by the frame's timed-message pass; every actor runs on a
// clock whose scale may differ from the global one.

#include <cstddef>
#include <cstdint>

class CQVActor;
#include "kernel/actors/ArgAccess.h"

// Scheduling flags: low byte the caller's tag, bits 8 to 11 the mode, bit 12
// kept with the record (saved with the actor).
constexpr uint32_t TIMED_TAG_MASK = 0xFF;
constexpr uint32_t TIMED_SAVED_FLAG = 0x1000;

constexpr uint8_t TIMED_MODE_EVERY_FRAME = 1;
constexpr uint8_t TIMED_MODE_ONCE = 2;
constexpr uint8_t TIMED_MODE_UNLINKED = 6;
constexpr uint8_t TIMED_MODE_NEXT_FRAME = 7;

// Record state bits.
constexpr uint8_t TIMED_STATE_SYSTEM_OWNED = 0x1;
constexpr uint8_t TIMED_STATE_SAVED = 0x2;
constexpr uint8_t TIMED_STATE_CANCELLED = 0x4;
constexpr uint8_t TIMED_STATE_LINKED = 0x8;
// Counted among the world's pending records (TimedMessages_Held).
constexpr uint8_t TIMED_STATE_COUNTED = 0x10;
// Being released with others by the pass (its actor's vector swept once).
constexpr uint8_t TIMED_STATE_RELEASING = 0x20;

constexpr int TIMED_CHANNEL_COUNT = 4;

// The block of "Command Lerp" that fades one value: {t, Command {id, from},
// Command {id, to}}, both commands the same message of one Real.
struct CommandLerpBlock {
    float t;
    uint32_t fromId;
    float from;
    uint32_t toId;
    float to;
};
static_assert(sizeof(CommandLerpBlock) == 20);

struct TimedMessage {
    TimedMessage* next = nullptr;     // towards the tail of the clock list
    TimedMessage* previous = nullptr; // the record before it, or the head sentinel
    CQVActor* actor = nullptr;        // target; a null target is skipped when fired
    uint32_t messageId = 0xFFFFFFFF;
    MessageArgs args = nullptr;       // heap copy of the argument block, or null
    float fireTime = 0.0f;
    float endTime = 0.0f;
    float period = 0.0f;
    float nextFire = 0.0f;
    uint8_t tag = 0;
    uint8_t mode = 0;
    uint8_t channel = 1;
    uint8_t state = 0;
    // The timed-message pass during which a load linked the record (0:
    // none): it fires from the next pass on. A level read from a handler
    // brings records whose times lie behind the clock; fired at once, a
    // level that reopens itself would do so again and again in one pass.
    uint32_t loadPass = 0;
    // When it was last linked, in the order of all links: a record linked
    // after a run of the timed messages began is one that run made.
    uint64_t linkSerial = 0;
    // Its place in the actor system's list of cancelled records while it
    // stands there, so that a record released early leaves the list at once.
    uint32_t cancelSlot = 0;

    // The value a fade has reached: its block holds {t, Command {V, from},
    // Command {V, to}}, so from and to are the third and fifth floats.
    float Interpolate() const;
    // Takes a node out of its intrusive list and clears both links.
    static void Unlink(TimedMessage* node);
};

// A fresh system-owned record: id -1, channel 1, mode 0, times and links 0.
TimedMessage* NewTimedMessage();

// Gives a record a heap copy of size bytes (null bytes: zeros), at least
// room bytes long, in place of its block; no bytes and no room leave it
// without one.
void TimedMessage_SetArgs(TimedMessage* record, const void* bytes, uint32_t size, uint32_t room = 0);

// The most timed messages a world holds pending, the cancelled ones not yet
// released counted, as its room bounds its actors: four for each actor the
// world may hold (a million in a world of a quarter of a million). A message
// that fires and schedules two more doubles them each time: past this bound
// a new one is refused (CQVActorSystem::ScheduleMessage gives null), and
// frames go on. The per-frame steps the engine schedules (modes 1 and 7:
// "Process", "BaseProcess", a Time Instance's layers, a simulation's next
// step) are not counted nor refused: each actor keeps at most one of each,
// so the world's room bounds them, and a world full of moving actors keeps
// its steps. A file holds none of those (they are never saved), so the
// records a file brings are counted and bounded whatever their mode.
constexpr uint32_t TIMED_PENDING_PER_ACTOR = 4;
uint32_t TimedMessages_Most();
// The most one actor holds pending, all it holds counted: a Timer holds one
// for each key of its line, and the actor system the timers that scripts
// all over a level set on it. A single actor whose every firing schedules
// two more is held here, long before the world's bound.
constexpr uint32_t TIMED_ACTOR_PENDING_MOST = 65536;
// The records one run of the timed messages fires beyond those it found
// linked as it began (the records its handlers link and a catch-up's later
// firings); the rest wait for the next run.
constexpr uint32_t TIMED_RUN_EXTRA_FIRINGS = 65536;
// The records counted against the bound now.
uint32_t TimedMessages_Held();
// Whether a new record of the mode may be made for the actor: false past
// either bound (the actor's, then the world's), the refusal counted and,
// the first time for each bound, named. Per-frame steps always may, save
// those read from a file (stored).
bool TimedMessages_Admit(const CQVActor* actor, uint8_t mode, bool stored = false);
// Counts a record made for an actor (scheduled, or read from a file:
// stored, whatever its mode) once its mode is set; its release uncounts it.
void TimedMessages_Count(TimedMessage* record, bool stored = false);
void TimedMessages_Uncount(TimedMessage* record);
// How many new records the bounds have refused so far; the first refusal
// by each bound is named (reportTimersFull), no later one.
size_t TimedMessages_Refusals();

// Clears the pointers to a dying actor in every pending record's block, so
// that a record scheduled with it as an argument fires with a null actor.
void TimedMessages_ForgetActor(const CQVActor* actor);
// A record's handler may have written an actor into its block (a Get's
// answer): the actor's destruction then finds the record too. A record
// without a block holds none (asked in place: every firing asks).
void TimedMessages_NoteFiredWithArgs(TimedMessage* record);
inline void TimedMessages_NoteFired(TimedMessage* record) {
    if (record->args) TimedMessages_NoteFiredWithArgs(record);
}
// The records the destructions looked at so far: those that held the actor.
uint64_t TimedMessages_ForgetSteps();
// Forgets the records of a world that is gone (tests and shutdown), and
// its refusals: the next world's first refusal is named again.
void TimedMessages_ResetActorRecords();

// Bounds of one list: head.next is the newest record, tail.previous the oldest.
struct TimedMessageList {
    TimedMessage head;
    TimedMessage tail;
    TimedMessageList();
    TimedMessageList(const TimedMessageList&) = delete;
    TimedMessageList& operator=(const TimedMessageList&) = delete;
    ~TimedMessageList();
    bool IsEmpty() const { return head.next == &tail; }
    // Puts a record right after the head sentinel.
    void InsertFirst(TimedMessage* record);
};

constexpr uint32_t CLOCK_MANUAL = 0x1;
constexpr uint32_t CLOCK_GLOBAL_SPEED = 0x4;
constexpr uint32_t CLOCK_NOTIFY = 0x8;

struct ActorClock {
    float dt = 0.0f;           // clock seconds advanced at the last refresh
    float time = 0.0f;
    float previousTime = 0.0f;
    float olderTime = 0.0f;
    float ownScale = 1.0f;
    uint32_t unused = 0x3F800000;
    float effectiveScale = 1.0f; // own scale times the parent's (or the global speed multiplier)
    CQVActor* owner = nullptr;
    uint32_t frameStamp = 0;     // g_FrameNumber at the last refresh
    uint32_t flags = CLOCK_NOTIFY;
    struct Channel {
        TimedMessageList perFrame;
        TimedMessageList timed;
    } channels[TIMED_CHANNEL_COUNT];
};

extern ActorClock g_GlobalClock;
