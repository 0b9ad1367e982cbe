#include "kernel/actors/TimedMessagePass.h"

#include "kernel/actors/ActorScript.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ArgAccess.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/actors/TreeMessages.h"
#include "kernel/base/FrameTime.h"
#include "kernel/base/Work.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <vector>

FrameTurn (*g_ScriptRunWaiting)() = nullptr;
uint64_t (*g_ScriptFrameWork)() = nullptr;
void (*g_ScriptAddFrameWork)(uint64_t units) = nullptr;

namespace {

class FrameMeter;

// One walk in progress over a list, from its oldest record towards its head.
// Walks nest when a handler runs the channels of another clock.
struct TimedWalk {
    TimedMessage* current; // being fired; null once released
    TimedMessage* next;    // the record the walk visits after the current one
    TimedWalk* outer;
    // Where a per-frame walk ends (null: at the head), and the record a
    // walk that began part way must end before when it starts again from
    // the oldest; each moves to the next newer record when released.
    TimedMessage* stop = nullptr;
    TimedMessage* mark = nullptr;
    FrameMeter* meter = nullptr;  // the frame's work as the walk counts it
};

TimedWalk* g_InnermostWalk = nullptr;

// Each link takes the next serial (TimedMessage::linkSerial).
uint64_t g_LinkSerial = 0;

// The outermost run of the timed messages under way (a frame's pass, or a
// run of one channel from outside it), with the runs it nests. Records it
// finds linked when it begins fire once each, as their rules say. What it
// fires beyond those, the records its handlers link and a catch-up's
// further firings, is bounded: past TIMED_RUN_EXTRA_FIRINGS such firings
// the rest wait for the next run. A handler that links a due record each time
// it fires, with records released as fast as they are made, would
// otherwise keep one run, and the frame, going for ever.
struct OutermostRun {
    uint32_t depth = 0;
    uint64_t linkedBefore = 0;  // the last serial taken before it began
    uint32_t extraFirings = 0;
};
OutermostRun g_Run;

class RunScope {
public:
    RunScope() {
        if (g_Run.depth++ == 0) {
            g_Run.linkedBefore = g_LinkSerial;
            g_Run.extraFirings = 0;
        }
    }
    ~RunScope() { --g_Run.depth; }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

bool LinkedDuringTheRun(const TimedMessage* record) { return record->linkSerial > g_Run.linkedBefore; }

// Once the scripts of the frame have spent its work, the timed messages
// wait for the next frame, in their order: a chain of costly timers goes on
// a frame's work at a time, and the frames with it. So they do once the
// program was asked to end, which a world of a million records would
// otherwise keep waiting for seconds.
//
// What a firing does outside the passes of scripts, which count their own,
// is spent from the frame's work as theirs is: a frame of due records that
// pass an action down a subtree or delete stops at the frame's bound as one
// of scripts does, and the rest wait, in their order, for the next frame.
// Firings nested in a firing are the outermost one's.
//
// A walk asks this before each record and counts each firing, so it keeps
// what it needs of the frame's work at hand: while no pass of scripts is
// open and none opened or ended since it looked (the frame's stamp), in the
// world it looked in, the frame's work is the interpreter's ended work, to
// which a firing adds what it did, and it is spent past the bound it read
// then. Anything else (a pass under way, a firing that ran one, a check a
// test installed) is asked of the interpreter as it comes.
class FrameMeter {
public:
    // outermost: no walk encloses this one's, so no firing does (walks nest
    // only by a firing's handlers).
    explicit FrameMeter(bool outermost) : m_Outermost(outermost) { Look(); }
    FrameMeter(const FrameMeter&) = delete;
    FrameMeter& operator=(const FrameMeter&) = delete;

    bool Spent() const {
        if (Work_QuitAsked()) return true;
        if (m_Plain) return g_ScriptFrame.ended > m_Bound;
        return g_ScriptFrameSpent != nullptr && g_ScriptFrameSpent();
    }

    // A firing of the walk begins, and ends: counted where the walk counts
    // (true from Begin). A walk's firings follow one another; those nested
    // in one belong to the walks of the runs its handlers make. Only a
    // firing's handlers move what the meter read, so it looks again after
    // one that did.
    bool Begin() {
        if (!m_Counts) return false;
        m_Work = g_WorkDone;
        if (m_Plain) {
            m_FiringFrom = g_ScriptFrame.ended;
        } else {
            BeginAsked();
        }
        return true;
    }
    void End(bool counted) {
        if (!counted) return;
        if (m_Plain && Current()) {
            g_ScriptFrame.ended += g_WorkDone - m_Work;
            return;
        }
        EndAsked();
    }

private:
    // Reads the frame's work afresh: once a walk, and after a firing that
    // ran a pass.
    void Look() {
        m_Counts = m_Outermost && g_ScriptFrameWork && g_ScriptAddFrameWork;
        m_Plain = false;
        // The plain count stands for the interpreter's own check, not one a test installed.
        if (!m_Counts || g_ScriptFrame.bound == nullptr || g_ScriptFrameSpent != g_ScriptFrame.spent) return;
        // Asked first: the frame's work of a world begun since is begun afresh.
        g_ScriptFrameWork();
        if (g_ScriptFrame.passOpen || g_ScriptFrame.world != g_WorldGeneration) return;
        m_Bound = g_ScriptFrame.bound();
        m_Stamp = g_ScriptFrame.stamp;
        m_World = g_WorldGeneration;
        m_Plain = true;
    }
    bool Current() const { return g_ScriptFrame.stamp == m_Stamp && g_WorldGeneration == m_World; }

    // A firing that begins where no plain count holds (a pass is under way,
    // a world was begun) is counted as the interpreter's work before and
    // after it tells.
    [[gnu::noinline]] void BeginAsked() {
        m_FiringWorld = g_WorldGeneration;
        m_FiringFrom = g_ScriptFrameWork();
    }
    // A firing that opened or ended a pass, began a new world, or began
    // where no plain count held: its work beyond what the passes counted.
    [[gnu::noinline]] void EndAsked() {
        const uint64_t done = g_WorkDone - m_Work;
        // A firing that began a new world began its frame's work afresh.
        const uint32_t began = m_Plain ? m_World : m_FiringWorld;
        if (began == g_WorldGeneration) {
            const uint64_t inPasses = g_ScriptFrameWork() - m_FiringFrom;
            if (done > inPasses) g_ScriptAddFrameWork(done - inPasses);
        }
        Look();
    }

    bool m_Outermost;
    bool m_Counts = false;  // the walk counts its firings: the interpreter keeps the frame's work
    bool m_Plain = false;   // the plain count holds (see above): checked after each firing
    uint32_t m_Stamp = 0;
    uint32_t m_World = 0;
    uint64_t m_Bound = 0;
    // The firing under way: where it began, in the thread's work and the
    // frame's (and its world, where no plain count held).
    uint32_t m_FiringWorld = 0;
    uint64_t m_Work = 0;
    uint64_t m_FiringFrom = 0;
};

// Counts one firing of a walk, from its start to its end.
class FiringWork {
public:
    explicit FiringWork(FrameMeter& meter) : m_Meter(meter), m_Counted(meter.Begin()) {}
    ~FiringWork() { m_Meter.End(m_Counted); }
    FiringWork(const FiringWork&) = delete;
    FiringWork& operator=(const FiringWork&) = delete;

private:
    FrameMeter& m_Meter;
    bool m_Counted;
};

// Whether the run may fire the record now: always, for one it found.
bool MayFireNow(const TimedMessage* record) {
    return !LinkedDuringTheRun(record) || g_Run.extraFirings < TIMED_RUN_EXTRA_FIRINGS;
}

// A timed record also waits while the frame has no work left; *cut notes it.
bool MayFireTimedNow(const FrameMeter& meter, const TimedMessage* record, bool* cut) {
    if (!MayFireNow(record)) return false;
    if (!meter.Spent()) return true;
    *cut = true;
    return false;
}

// Takes one of the run's extra firings; false once they are spent.
bool TakeExtraFiring() {
    if (g_Run.extraFirings >= TIMED_RUN_EXTRA_FIRINGS) return false;
    ++g_Run.extraFirings;
    return true;
}

class WalkScope {
public:
    explicit WalkScope(TimedMessage* first, TimedMessage* stop = nullptr, TimedMessage* mark = nullptr)
        : m_Meter(g_InnermostWalk == nullptr), m_Walk{nullptr, first, g_InnermostWalk, stop, mark, &m_Meter} {
        g_InnermostWalk = &m_Walk;
    }
    ~WalkScope() { g_InnermostWalk = m_Walk.outer; }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
    TimedWalk& walk() { return m_Walk; }
    size_t Depth() const {
        size_t depth = 0;
        for (const TimedWalk* walk = m_Walk.outer; walk; walk = walk->outer) ++depth;
        return depth;
    }

private:
    FrameMeter m_Meter;
    TimedWalk m_Walk;
};

// The records of a timed list by their next firing, so a run visits the due
// records only, not every pending one. Records are discovered from the head
// of the list, where linking puts them; each gets a stamp in link order, and
// the due ones fire oldest first, as a walk from the oldest record would.
struct DueEntry {
    float key;       // the next firing when the entry was made
    uint64_t stamp;  // the record's place in link order
    uint64_t ticket; // which of the record's entries this is: only the latest counts
    TimedMessage* record;
};

struct DueLater {
    bool operator()(const DueEntry& a, const DueEntry& b) const { return a.key > b.key; }
};

struct TimedIndex {
    TimedMessageList* list = nullptr;
    TimedMessage* newestKnown = nullptr; // null: nothing in the list is known yet
    std::vector<DueEntry> heap;          // min-heap on key
    size_t live = 0;                     // records indexed and not released
};

struct IndexedRecord {
    uint64_t stamp;
    uint64_t ticket; // of the record's one current entry
    TimedIndex* index;
};

std::unordered_map<const TimedMessageList*, TimedIndex> g_TimedIndexes;
std::unordered_map<const TimedMessage*, IndexedRecord> g_IndexedRecords;
uint64_t g_NextStamp = 1;
uint64_t g_NextTicket = 1;

bool CanFire(const TimedMessage* record) { return TIMED_FIRE_RULES[record->mode & 15] != TimedFireRule::Never; }

void Push(TimedIndex& index, const DueEntry& entry) {
    index.heap.push_back(entry);
    std::push_heap(index.heap.begin(), index.heap.end(), DueLater());
}

// The entry still stands for its record: released records, records linked
// again since then (a new stamp) and records filed again under a new time
// (a new ticket) are not. So a record has one current entry and fires once
// per due time, however often it was moved.
bool IsCurrent(const DueEntry& entry) {
    auto found = g_IndexedRecords.find(entry.record);
    return found != g_IndexedRecords.end() && found->second.stamp == entry.stamp &&
           found->second.ticket == entry.ticket;
}

// Files a record under its present next firing as its only current entry.
void FileRecord(TimedIndex& index, IndexedRecord& indexed, TimedMessage* record) {
    indexed.ticket = g_NextTicket++;
    Push(index, DueEntry{record->nextFire, indexed.stamp, indexed.ticket, record});
}

// Stale entries of released records are dropped once they outnumber the live ones.
void Compact(TimedIndex& index) {
    if (index.heap.size() < 64 || index.heap.size() < 2 * index.live) return;
    std::erase_if(index.heap, [](const DueEntry& entry) { return !IsCurrent(entry); });
    std::make_heap(index.heap.begin(), index.heap.end(), DueLater());
}

// Indexes the records linked since the last look, oldest first.
void DiscoverNew(TimedIndex& index) {
    TimedMessageList& list = *index.list;
    // A newest-known record that is no longer indexed in this list means
    // the list must be read again from its oldest record.
    if (index.newestKnown) {
        auto known = g_IndexedRecords.find(index.newestKnown);
        if (known == g_IndexedRecords.end() || known->second.index != &index) index.newestKnown = nullptr;
    }
    TimedMessage* stop = index.newestKnown ? index.newestKnown : &list.tail;
    TimedMessage* oldestNew = stop->previous;
    if (oldestNew == nullptr || oldestNew == &list.head) return;
    for (TimedMessage* record = oldestNew; record && record != &list.head; record = record->previous) {
        auto [slot, added] = g_IndexedRecords.try_emplace(record, IndexedRecord{0, 0, &index});
        if (added || slot->second.index != &index) {
            if (!added && slot->second.index->live) --slot->second.index->live;
            slot->second.index = &index;
            ++index.live;
        }
        slot->second.stamp = g_NextStamp++;
        if (CanFire(record)) FileRecord(index, slot->second, record);
    }
    index.newestKnown = list.head.next;
    Compact(index);
}

struct DueBuffers {
    std::vector<DueEntry> due;
    std::vector<DueEntry> later;
    // Due entries that cannot fire again in this run (fired already, held
    // by a load, or past the run's extra firings): filed again at its end,
    // so that each round of the run pops only the ones that may fire, and
    // a run that fires n records linked one after another takes n rounds,
    // not n * n steps.
    std::vector<DueEntry> refile;
};

// Buffers of nested runs; a deque keeps outer buffers in place while it grows.
std::deque<DueBuffers> g_DueBuffers;

DueBuffers& BuffersAt(size_t depth) {
    while (g_DueBuffers.size() <= depth) g_DueBuffers.emplace_back();
    return g_DueBuffers[depth];
}

TimedIndex& IndexOf(TimedMessageList& list) {
    TimedIndex& index = g_TimedIndexes[&list];
    index.list = &list;
    return index;
}

// Fires a record at its target; true while the record still exists. In
// place in the per-frame walk, where every frame fires each step.
[[gnu::always_inline]] inline bool FireInPlace(TimedWalk& walk, TimedMessage* record) {
    const FiringWork counted(*walk.meter);
    // A record read from a level holds its arguments in their stored form (an
    // actor named by path, say) until the level is precalculated; those bytes
    // are no block a handler may read, so such a record waits.
    uint32_t storedSize = 0;
    const bool stored = record->args && ActorTree_HasStoredArgs(record, &storedSize);
    if (record->actor && !stored) record->actor->HandleMessage(record->messageId, record->args);
    if (walk.current != record) return false;
    TimedMessages_NoteFired(record);
    return true;
}

bool Fire(TimedWalk& walk, TimedMessage* record) { return FireInPlace(walk, record); }

// A period that cannot advance the next firing (0, negative, or lost in the
// precision of the time) would repeat the firing for ever inside one run.
bool PeriodAdvances(const TimedMessage* record) {
    return record->period > 0.0f && record->nextFire + record->period > record->nextFire;
}

void WriteProgress(TimedMessage* record, float value) {
    if (record->args) Args_Set(record->args, 0, value);
}

// The next step of a lerp, one period after this one. The clock's time is a
// float sum of frame times, so the step due after whole frames can come out a
// hair later than that frame's time and would wait a frame more (a 1/30 s
// fade at 60 frames a second would step every third frame, not every
// second): the next firing is set a few rounding steps of the time earlier.
float NextLerpStep(float now, float period) {
    if (!(period > 0.0f)) return now + period;  // every frame: due once the clock moves on
    const float rounding = (std::fabs(now) + period) * 1.0e-6f;
    return now + period - rounding;
}

float Progress(const TimedMessage* record) {
    const float span = record->endTime - record->fireTime;
    return span > 0.0f ? (record->nextFire - record->fireTime) / span : 1.0f;
}

void ApplyRule(CQVActorSystem* system, TimedWalk& walk, TimedMessage* record, float now) {
    const TimedFireRule rule = TIMED_FIRE_RULES[record->mode & 15];
    // A catch-up's firings after its first are the run's extra ones; once
    // they are spent the record stays due, and catches up in the next run.
    uint32_t firings = 0;
    const auto mayFireAgain = [&firings, &walk] {
        return firings++ == 0 || (!walk.meter->Spent() && TakeExtraFiring());
    };
    switch (rule) {
    case TimedFireRule::Never:
        return;
    case TimedFireRule::Once:
        if (record->nextFire < now && Fire(walk, record)) system->CancelTimedMessage(record);
        return;
    case TimedFireRule::CatchUp:
        while (record->nextFire < now) {
            if (!mayFireAgain()) return;
            if (!PeriodAdvances(record)) {
                if (Fire(walk, record)) system->CancelTimedMessage(record);
                return;
            }
            record->nextFire += record->period;
            if (!Fire(walk, record)) return;
        }
        return;
    case TimedFireRule::UntilEnd:
        while (record->nextFire < now) {
            if (!mayFireAgain()) return;
            if (now > record->endTime) {
                system->CancelTimedMessage(record);
                return;
            }
            const bool advances = PeriodAdvances(record);
            if (!Fire(walk, record)) return;
            if (!advances) {
                system->CancelTimedMessage(record);
                return;
            }
            record->nextFire += record->period;
        }
        return;
    case TimedFireRule::LerpCatchUp:
        while (record->nextFire < now) {
            if (!mayFireAgain()) return;
            if (record->endTime < now || !PeriodAdvances(record)) {
                WriteProgress(record, record->endTime < now ? 1.0f : Progress(record));
                if (Fire(walk, record)) system->CancelTimedMessage(record);
                return;
            }
            WriteProgress(record, Progress(record));
            if (!Fire(walk, record)) return;
            record->nextFire += record->period;
        }
        return;
    case TimedFireRule::Periodic:
        if (record->nextFire < now) {
            record->nextFire = now + record->period;
            Fire(walk, record);
        }
        return;
    case TimedFireRule::Lerp:
        if (record->nextFire < now) {
            if (record->endTime < now) {
                WriteProgress(record, 1.0f);
                if (Fire(walk, record)) system->CancelTimedMessage(record);
                return;
            }
            WriteProgress(record, Progress(record));
            if (Fire(walk, record)) record->nextFire = NextLerpStep(now, record->period);
        }
        return;
    }
}

// A per-frame list whose walk the frame's spent work ended part way starts
// its next walk at the first record that did not fire, so that every step
// fires in its turn however many the frames have room for; the records
// before it fire after the rest.
std::unordered_map<const TimedMessageList*, TimedMessage*> g_PerFrameResume;

TimedMessage* TakeResume(const TimedMessageList& list) {
    if (g_PerFrameResume.empty()) return nullptr;
    auto found = g_PerFrameResume.find(&list);
    if (found == g_PerFrameResume.end()) return nullptr;
    TimedMessage* resume = found->second;
    g_PerFrameResume.erase(found);
    return resume;
}

// Fires the per-frame records of the walk, oldest first, up to its stop;
// false when the frame's work was spent first, the rest left for the next.
// Counts the records it fired.
bool WalkPerFrame(CQVActorSystem* system, TimedMessageList& list, TimedWalk& walk, uint32_t* fired) {
    const FrameMeter& meter = *walk.meter;
    while (walk.next && walk.next != &list.head && walk.next != walk.stop) {
        TimedMessage* record = walk.next;
        if (meter.Spent()) {
            g_PerFrameResume[&list] = record;
            return false;
        }
        walk.next = record->previous;
        if (system->HeldByLoad(record) || !MayFireNow(record)) continue;
        if (LinkedDuringTheRun(record)) TakeExtraFiring();
        walk.current = record;
        const bool once = record->mode == TIMED_MODE_NEXT_FRAME;
        ++*fired;
        if (!FireInPlace(walk, record)) continue;
        // The next record is taken once the handler has returned.
        walk.next = record->previous;
        walk.current = nullptr;
        if (once) {
            const FiringWork counted(*walk.meter);
            system->ReleaseTimedMessage(record);
        }
    }
    return true;
}

FrameTurn TurnOf(bool whole, uint32_t fired) {
    return whole ? FrameTurn::Whole : fired ? FrameTurn::CutAfterSome : FrameTurn::CutAtOnce;
}

// The per-frame steps of one channel: from where the last frame's walk
// ended to the newest, then from the oldest to there.
FrameTurn RunPerFrame(CQVActorSystem* system, ActorClock::Channel& lists) {
    TimedMessageList& list = lists.perFrame;
    TimedMessage* resume = TakeResume(list);
    uint32_t fired = 0;
    bool whole = true;
    TimedMessage* wrapAt = nullptr;
    {
        WalkScope scope(resume ? resume : list.tail.previous, nullptr, resume);
        whole = WalkPerFrame(system, list, scope.walk(), &fired);
        wrapAt = scope.walk().mark;
    }
    if (whole && resume && wrapAt) {
        WalkScope scope(list.tail.previous, wrapAt);
        whole = WalkPerFrame(system, list, scope.walk(), &fired);
    }
    return TurnOf(whole, fired);
}

}  // namespace

void TimedMessages_NoteRelease(TimedMessage* record) {
    for (TimedWalk* walk = g_InnermostWalk; walk; walk = walk->outer) {
        if (walk->current == record) walk->current = nullptr;
        if (walk->next == record) walk->next = record->previous;
        if (walk->stop == record) walk->stop = record->previous;
        if (walk->mark == record) walk->mark = record->previous;
    }
    if (!g_PerFrameResume.empty()) {
        for (auto it = g_PerFrameResume.begin(); it != g_PerFrameResume.end(); ++it) {
            if (it->second != record) continue;
            // The next newer record is the first that did not fire.
            if (record->previous == &it->first->head) {
                g_PerFrameResume.erase(it);
            } else {
                it->second = record->previous;
            }
            break;
        }
    }
    auto indexed = g_IndexedRecords.find(record);
    if (indexed == g_IndexedRecords.end()) return;
    TimedIndex* index = indexed->second.index;
    // The next older record is the newest one still known.
    if (index->newestKnown == record) {
        index->newestKnown = record->next != &index->list->tail ? record->next : nullptr;
    }
    if (index->live) --index->live;
    g_IndexedRecords.erase(indexed);
}

void TimedMessages_NoteLink(TimedMessage* record) { record->linkSerial = ++g_LinkSerial; }

void TimedMessages_NoteReschedule(TimedMessage* record) {
    auto indexed = g_IndexedRecords.find(record);
    if (indexed == g_IndexedRecords.end() || !CanFire(record)) return;
    FileRecord(*indexed->second.index, indexed->second, record);
}

namespace {

// The due records of one channel's timed list, oldest first, as their rules
// say; once the frame's work is spent, the rest wait for the next frame.
FrameTurn RunDue(CQVActorSystem* system, ActorClock::Channel& lists, float now) {
    uint32_t fired = 0;
    bool cut = false;
    TimedIndex& index = IndexOf(lists.timed);
    WalkScope scope(nullptr);
    TimedWalk& walk = scope.walk();
    // Each nesting depth keeps its own buffers from frame to frame.
    DueBuffers& buffers = BuffersAt(scope.Depth());
    std::vector<DueEntry>& due = buffers.due;
    std::vector<DueEntry>& later = buffers.later;
    std::vector<DueEntry>& refile = buffers.refile;
    refile.clear();
    // Records linked by the handlers while the run goes on fire in the same
    // run when due, after the older ones, unless a load brought them in;
    // older records are not taken twice.
    uint64_t firstNew = 0;
    for (;;) {
        DiscoverNew(index);
        due.clear();
        later.clear();
        while (!index.heap.empty() && index.heap.front().key < now) {
            std::pop_heap(index.heap.begin(), index.heap.end(), DueLater());
            const DueEntry entry = index.heap.back();
            index.heap.pop_back();
            if (!IsCurrent(entry)) continue;
            if (entry.record->nextFire != entry.key) {
                // Moved since: filed again under its present time.
                later.push_back(DueEntry{entry.record->nextFire, entry.stamp, entry.ticket, entry.record});
            } else if (entry.stamp < firstNew || system->HeldByLoad(entry.record) || !MayFireTimedNow(*walk.meter, entry.record, &cut)) {
                later.push_back(entry);
            } else {
                due.push_back(entry);
            }
        }
        for (const DueEntry& entry : later) {
            if (entry.key < now && entry.stamp >= firstNew && entry.record->nextFire == entry.key &&
                !system->HeldByLoad(entry.record) && MayFireTimedNow(*walk.meter, entry.record, &cut)) {
                due.push_back(entry);
            } else if (entry.key < now) {
                // What keeps it from firing now holds for the rest of the run.
                refile.push_back(entry);
            } else {
                Push(index, entry);
            }
        }
        if (due.empty()) break;
        std::sort(due.begin(), due.end(), [](const DueEntry& a, const DueEntry& b) { return a.stamp < b.stamp; });
        firstNew = g_NextStamp;
        for (const DueEntry& entry : due) {
            // An earlier handler may have released it.
            if (!IsCurrent(entry)) continue;
            TimedMessage* record = entry.record;
            const bool spent = walk.meter->Spent();
            cut = cut || spent;
            if (spent || (LinkedDuringTheRun(record) && !TakeExtraFiring())) {
                // The frame's work or the run's extra firings ran out in
                // this batch: the next run.
                refile.push_back(entry);
                continue;
            }
            walk.current = record;
            ++fired;
            ApplyRule(system, walk, record, now);
            if (walk.current == record && IsCurrent(entry)) {
                refile.push_back(DueEntry{record->nextFire, entry.stamp, entry.ticket, record});
            }
            walk.current = nullptr;
        }
    }
    for (const DueEntry& entry : refile) Push(index, entry);
    refile.clear();
    return TurnOf(!cut, fired);
}

}  // namespace

void CQVActorSystem::RunTimedMessages(ActorClock* clock, uint8_t channel) {
    if (clock == nullptr || channel >= TIMED_CHANNEL_COUNT) return;
    const RunScope run;
    if (clock->frameStamp != g_FrameNumber) UpdateClock(clock);
    RunPerFrame(this, clock->channels[channel]);
    RunDue(this, clock->channels[channel], clock->time);
}

bool CQVActorSystem::HeldByLoad(const TimedMessage* record) const {
    return m_InTimedMessagePass && record->loadPass != 0 && record->loadPass == m_TimedPassNumber;
}

namespace {

// A frame's turns: what waited for the frame, then each channel's per-frame
// steps and its timed records. A frame whose work is spent in one turn
// leaves the turns after it for the next frame, which begins with the first
// turn that did not get to fire (or the one after the turn that spent it),
// so that however costly each turn's first firing, every turn comes round.
// A new world begins with the first turn, whatever the last one left.
constexpr uint32_t TIMED_TURNS = 1 + 2 * TIMED_CHANNEL_COUNT;
uint32_t g_FirstTurn = 0;
uint32_t g_FirstTurnWorld = 0;

FrameTurn RunTurn(CQVActorSystem* system, uint32_t turn) {
    if (turn == 0) return g_ScriptRunWaiting && g_ScriptPassesWaiting ? g_ScriptRunWaiting() : FrameTurn::Whole;
    ActorClock::Channel& lists = g_GlobalClock.channels[(turn - 1) / 2];
    return (turn - 1) % 2 == 0 ? RunPerFrame(system, lists) : RunDue(system, lists, g_GlobalClock.time);
}

}  // namespace

void CQVActorSystem::RunTimedMessagePass() {
    m_InTimedMessagePass = 1;
    // Never 0, which marks a record no load held.
    if (++m_TimedPassNumber == 0) m_TimedPassNumber = 1;
    ReleaseCancelledTimedMessages();
    // The turns are one run.
    const RunScope run;
    if (g_GlobalClock.frameStamp != g_FrameNumber) UpdateClock(&g_GlobalClock);
    const uint32_t first = g_FirstTurnWorld == g_WorldGeneration ? g_FirstTurn : 0;
    uint32_t next = 0;
    for (uint32_t i = 0; i < TIMED_TURNS; ++i) {
        const uint32_t turn = (first + i) % TIMED_TURNS;
        const FrameTurn result = RunTurn(this, turn);
        if (result == FrameTurn::Whole) continue;
        next = result == FrameTurn::CutAtOnce ? turn : (turn + 1) % TIMED_TURNS;
        break;
    }
    g_FirstTurn = next;
    g_FirstTurnWorld = g_WorldGeneration;
    m_InTimedMessagePass = 0;
}
