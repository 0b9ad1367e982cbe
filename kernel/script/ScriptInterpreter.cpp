#include <algorithm>
#include <climits>
#include <deque>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/actors/Actor.h"
#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/ScriptMessages.h"
#include "kernel/base/Work.h"
#include "kernel/base/WorkLoad.h"
#include "kernel/script/Script.h"
#include "platform/Stack.h"
#include "platform/memory/HeapCount.h"
#include "platform/Time.h"
#include "platform/Window.h"

CQVActor* g_ScriptThis = nullptr;
CQVActor* g_ScriptLocal = nullptr;
int g_ScriptAbort = 0;
ScriptBuffer g_ScriptArgs;
void (*g_ScriptReportStopped)(const ScriptStop& stop) = nullptr;
ScriptLimits g_ScriptLimits;

namespace {

alignas(16) uint8_t g_ScriptArgArea[SCRIPT_ARG_AREA_SIZE];

// A statement's packed arguments stay where they are while its message is
// handled, so nested runs pack after those of the runs around them. Where
// that leaves a nested run less than half an area, it packs into an area of
// its own, taken from these (kept for the next deep chain) and given back
// as it ends: chains thousands deep each have the room one run has.
struct SpareArea {
    alignas(16) uint8_t bytes[SCRIPT_ARG_AREA_SIZE];
};
std::vector<std::unique_ptr<SpareArea>> g_SpareAreas;
size_t g_SpareAreasInUse = 0;
int g_ScriptRunDepth = 0;
// The depth of the run that carries on the runs asked for where the stack
// ran short, INT_MAX while none does: every run asked for at or below it
// waits for it.
int g_CarryDepth = INT_MAX;
ScriptNesting g_Nesting;

// A run asked for past the deepest nest, waiting for the deepest run to
// carry it on. Its code is held, as the record may go meanwhile. Its actors
// stay readable: the deepest run holds the deletions until it ends, and
// every carried run is over by then.
struct CarriedRun {
    std::shared_ptr<uint8_t[]> hold;
    const uint8_t* code;
    uint32_t size;
    CQVActor* owner;
    CQVActor* local;
};

// The runs waiting, the next last. A carried run's own asks are turned
// round when it ends, so that its first goes next: a chain keeps the order
// that nested runs give, save that the carried run's later statements come
// before the runs they would have waited for.
std::vector<CarriedRun> g_Carried;

// The pass under way, from its first run to the end of its outermost run
// (or of the walk that holds its runs together): open in g_ScriptFrame.
uint64_t g_PassWorkStart = 0;
uint64_t g_PassStatements = 0;
// The thread's CPU time the pass has taken, read now and then: when it was
// last read, and at what work and statement it is read next.
uint64_t g_PassCpuStart = 0;
bool g_PassCpuStarted = false;
uint64_t g_PassCpuHeld = 0;
uint64_t g_PassCpuNextWork = 0;
uint64_t g_PassCpuNextStatement = 0;
// The pass's CPU time is read once it has nested or run this many
// statements (a short script of a few sends never reads it), and then
// again after every so much work or so many statements.
constexpr uint64_t PASS_CLOCK_AFTER = 16;
constexpr uint64_t PASS_CLOCK_EVERY_WORK = uint64_t{1} << 16;
constexpr uint64_t PASS_CLOCK_EVERY_STATEMENTS = 1024;
// The heap held as the pass opened, and the work at which it is looked at
// next (every so much work once the pass is looked at).
uint64_t g_PassHeldAtOpen = 0;
uint64_t g_PassHeldNextWork = 0;
constexpr uint64_t PASS_HELD_EVERY_WORK = 1024;

// The work of the passes of this frame that have ended, in the world the
// frame began in or has since moved to, is g_ScriptFrame's: a new world
// starts with a fresh frame's work.
// The work of the passes that began after the frame's work was spent (a
// key's, a menu button's, a door's): the frame allows them one floor of
// work between them, and later passes wait for the next frame.
uint64_t g_FrameAllowanceUsed = 0;
bool g_PassInAllowance = false;

// Set when a pass goes past a bound, until the outermost run has ended:
// every run ends after its statement and none starts. Ending only the
// innermost run would let each enclosing run go on to its next statement,
// and a script that reaches itself twice (two sends that each come back to
// it) would run 2^n times.
bool g_ScriptRunaway = false;

// What the runner holds against the world that had a pass stopped: later
// passes and frames get a share of the work bounds, and each kind of stop
// is named once. A new world starts afresh.
struct WorldStops {
    uint32_t world = 0;
    bool stopped = false;
    bool named[SCRIPT_STOP_KINDS] = {};
};
WorldStops g_Stops;

WorldStops& Stops()
{
    if (g_Stops.world != g_WorldGeneration)
        g_Stops = WorldStops{g_WorldGeneration};
    return g_Stops;
}

uint64_t Bound(uint64_t bound)
{
    return Stops().stopped ? std::max<uint64_t>(bound / std::max<uint32_t>(g_ScriptLimits.laterShare, 1), 1) : bound;
}

// The bounds in force for the pass under way, a share of the work bounds
// once a pass of its world was stopped: taken as the pass opens and again
// at a stop. The last resort's time is never shared: it is no bound of the
// work, only a guard against work the count does not see.
struct PassBounds {
    uint64_t work = 0;
    size_t carried = 0;
    uint64_t cpuMilliseconds = 0;
    // Below this work, with no run waiting, no nest and few statements, a
    // statement passes no bound but a quit's.
    uint64_t unchecked = 0;
};
PassBounds g_Bounds;

void TakeBounds()
{
    g_Bounds.work = Bound(g_ScriptLimits.passWork);
    g_Bounds.carried = Bound(g_ScriptLimits.carried);
    g_Bounds.cpuMilliseconds = g_ScriptLimits.cpuMilliseconds;
    g_Bounds.unchecked = std::min(g_Bounds.work, g_ScriptLimits.passFloor);
}

uint64_t PassWork() { return g_ScriptFrame.passOpen ? g_WorkDone - g_PassWorkStart : 0; }

// The pass's work that its bounds hold: all of it but the dearest resource
// it made, which a finite script must be able to ask for whole.
uint64_t BoundedPassWork()
{
    const uint64_t work = PassWork();
    return work - std::min(work, Work_DearestLoad());
}

uint64_t EndedFrameWork()
{
    if (g_ScriptFrame.world != g_WorldGeneration) {
        g_ScriptFrame.world = g_WorldGeneration;
        g_ScriptFrame.ended = 0;
        ++g_ScriptFrame.stamp;
        g_FrameAllowanceUsed = 0;
    }
    return g_ScriptFrame.ended;
}

uint64_t FrameWork() { return EndedFrameWork() + PassWork(); }

uint64_t FrameBound() { return Bound(g_ScriptLimits.frameWork); }

bool FrameSpent() { return FrameWork() > FrameBound(); }

void AddFrameWork(uint64_t units)
{
    EndedFrameWork();
    g_ScriptFrame.ended += units;
    ++g_ScriptFrame.stamp;
}

uint64_t PassCpuMilliseconds()
{
    return g_PassCpuHeld + (g_PassCpuStarted ? Platform_ThreadCpuMilliseconds() - g_PassCpuStart : 0);
}

void ForgetPassCpu()
{
    g_PassCpuStarted = false;
    g_PassCpuHeld = 0;
    g_PassCpuNextWork = 0;
    g_PassCpuNextStatement = 0;
}

void OpenPass()
{
    TakeBounds();
    g_PassInAllowance = FrameSpent();
    g_ScriptFrame.passOpen = true;
    ++g_ScriptFrame.stamp;
    g_PassWorkStart = g_WorkDone;
    g_PassStatements = 0;
    ForgetPassCpu();
    g_PassHeldAtOpen = Heap_Held();
    g_PassHeldNextWork = 0;
    Work_ForgetLoads();
}

void StartPassCpu()
{
    g_PassCpuStarted = true;
    g_PassCpuStart = Platform_ThreadCpuMilliseconds();
}

// What a load a statement makes hears as it goes (kernel/base/WorkLoad.h):
// whether its pass has passed its bound, the load itself counted but for
// the dearest, so that a chain of loads stops during the one that passes
// the bound rather than after it. What a held walk loads between its runs
// (an object's own resources as the walk reaches it) no statement asked
// for, and is not cut.
bool PassPastItsBound()
{
    return g_ScriptFrame.passOpen && g_ScriptRunDepth > 0 && (g_ScriptRunaway || BoundedPassWork() > g_Bounds.work);
}

// A look at the quit check, every so much work: a run of a pass whose
// clock has not started yet starts it here, so that a first statement that
// takes long (a large picture loaded) counts in the pass's time, while a
// pass of a few cheap statements never reads the clock.
void PollDuringRuns()
{
    if (g_ScriptFrame.passOpen && g_ScriptRunDepth > 0 && !g_PassCpuStarted)
        StartPassCpu();
}

// The pass is over: the next run starts a new one.
void EndPass()
{
    const uint64_t work = PassWork();
    EndedFrameWork();
    g_ScriptFrame.ended += work;
    if (g_PassInAllowance)
        g_FrameAllowanceUsed += work;
    g_ScriptFrame.passOpen = false;
    ++g_ScriptFrame.stamp;
    g_PassInAllowance = false;
    g_ScriptRunaway = false;
    g_PassStatements = 0;
    ForgetPassCpu();
    g_Carried.clear();
    if (g_Carried.capacity() > 4096)
        g_Carried.shrink_to_fit();
}

void EndHeldPass()
{
    if (g_ScriptRunDepth == 0 && g_ScriptFrame.passOpen)
        EndPass();
}

void StopPass()
{
    g_ScriptRunaway = true;
    g_Carried.clear();
}

void Name(ScriptStop stop)
{
    WorldStops& stops = Stops();
    if (stops.named[stop.kind])
        return;
    stops.named[stop.kind] = true;
    if (g_ScriptReportStopped)
        g_ScriptReportStopped(stop);
}

void StopAndName(ScriptStopKind kind)
{
    StopPass();
    Stops().stopped = true;
    TakeBounds();
    Name(ScriptStop{kind, PassWork(), g_PassStatements, PassCpuMilliseconds(), Heap_Held()});
}

// Whether the pass has grown the heap while the program holds more than a
// world may keep.
bool PastMemory(uint64_t work)
{
    if (work < g_PassHeldNextWork)
        return false;
    g_PassHeldNextWork = work + PASS_HELD_EVERY_WORK;
    const uint64_t held = Heap_Held();
    return held > g_ActorLoadLimits.memory && held > g_PassHeldAtOpen;
}

// Whether the program was asked to end: the pass ends at once, unnamed, so
// that the game can end.
bool QuitAsked() { return Platform_QuitSignalled() || Work_QuitAsked(); }

// Looks at the pass's bounds: its work and the runs waiting, a quit and,
// once it has gone on for a while, now and then the CPU time it has taken.
bool PassOverrun()
{
    if (g_ScriptRunaway)
        return true;
    if (QuitAsked()) {
        StopPass();
        return true;
    }
    const uint64_t work = BoundedPassWork();
    if (work <= g_Bounds.unchecked && g_Carried.empty() && g_PassStatements <= PASS_CLOCK_AFTER && g_ScriptRunDepth <= 1)
        return false;
    if (work > g_Bounds.work || g_Carried.size() > g_Bounds.carried) {
        StopAndName(SCRIPT_STOP_PASS);
        return true;
    }
    if (PastMemory(work)) {
        StopAndName(SCRIPT_STOP_MEMORY);
        return true;
    }
    if (work >= g_PassCpuNextWork || g_PassStatements >= g_PassCpuNextStatement) {
        g_PassCpuNextWork = work + PASS_CLOCK_EVERY_WORK;
        g_PassCpuNextStatement = g_PassStatements + PASS_CLOCK_EVERY_STATEMENTS;
        if (!g_PassCpuStarted) {
            StartPassCpu();
        } else if (PassCpuMilliseconds() > g_Bounds.cpuMilliseconds) {
            StopAndName(SCRIPT_STOP_TIME);
            return true;
        }
    }
    return false;
}

// A pass asked for once the frame's work and its allowance are spent waits
// for the next frame, with its code, its actors and its place in line: the
// frame's work stays bounded however many passes its events would begin,
// and none is cut or lost for having come late.
struct ActorRef {
    CQVActor* actor = nullptr;
    uint32_t id = 0;
    uint64_t born = 0;
};

ActorRef RefOf(CQVActor* actor)
{
    return actor ? ActorRef{actor, actor->m_Id, actor->m_Born} : ActorRef{};
}

// The actor again, or null when it has gone (a table slot that holds
// another actor, or the same memory born again, is not it).
bool Resolve(const ActorRef& ref, CQVActor** actor)
{
    *actor = nullptr;
    if (ref.actor == nullptr)
        return true;
    CQVActor* found = CQVActorSystem::GetActorById(ref.id);
    if (found != ref.actor || found->m_Born != ref.born || found->IsRetired())
        return false;
    *actor = found;
    return true;
}

struct WaitingPass {
    std::shared_ptr<uint8_t[]> hold;
    const uint8_t* code;
    uint32_t size;
    ActorRef owner;
    ActorRef local;
};
std::deque<WaitingPass> g_Waiting;
uint32_t g_WaitingWorld = 0;

bool MayBeginPass()
{
    return !FrameSpent() || g_FrameAllowanceUsed < g_ScriptLimits.passFloor;
}

bool PassesWait() { return g_WaitingWorld == g_WorldGeneration && !g_Waiting.empty(); }

// Whether a run asked for now begins a pass that must wait: once the frame
// may begin no more, or while others wait, which it may not overtake.
bool PassMustWait()
{
    return g_ScriptRunDepth == 0 && !g_ScriptFrame.passOpen && !ScriptPassHold::Standing() && (!MayBeginPass() || PassesWait());
}

// Out of line, as the carry below: every nested run goes through Execute, and
// what these rare paths hold would widen its frame on the stack.
[[gnu::noinline]] void Wait(const std::shared_ptr<uint8_t[]>& hold, const uint8_t* code, uint32_t size, CQVActor* owner,
                            CQVActor* local)
{
    if (g_WaitingWorld != g_WorldGeneration) {
        g_Waiting.clear();
        g_WaitingWorld = g_WorldGeneration;
    }
    if (g_Waiting.size() >= g_ScriptLimits.waiting) {
        Name(ScriptStop{SCRIPT_STOP_WAITING, FrameWork(), 0, 0});
        return;
    }
    g_Waiting.push_back({hold, code, size, RefOf(owner), RefOf(local)});
    g_ScriptPassesWaiting = true;
}

// The stack is short: the innermost run carries this one on once its
// statement returns, and every run asked for meanwhile waits too.
[[gnu::noinline]] int Carry(const std::shared_ptr<uint8_t[]>& hold, const uint8_t* code, uint32_t size, CQVActor* owner,
                            CQVActor* local)
{
    g_CarryDepth = std::min(g_CarryDepth, g_ScriptRunDepth);
    g_Carried.push_back({hold, code, size, owner, local});
    ++g_Nesting.carried;
    return PassOverrun() ? 0 : 1;
}

bool Stop()
{
    g_ScriptAbort = 1;
    return false;
}

bool ReadWord(const uint8_t* code, uint32_t size, uint32_t* position, uint32_t* word)
{
    if (size - *position < 4)
        return Stop();
    std::memcpy(word, code + *position, 4);
    *position += 4;
    return true;
}

// A NUL-terminated text in the code; null when the code ends before its NUL.
const char* ReadText(const uint8_t* code, uint32_t size, uint32_t* position)
{
    const void* nul = std::memchr(code + *position, 0, size - *position);
    if (!nul) {
        Stop();
        return nullptr;
    }
    const char* text = reinterpret_cast<const char*>(code + *position);
    *position = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - code) + 1;
    return text;
}

// Runs write only into the static area, which never grows.
inline bool Pack(const void* bytes, uint32_t count)
{
    if (count > g_ScriptArgs.capacity - g_ScriptArgs.length)
        return Stop();
    std::memcpy(g_ScriptArgs.data + g_ScriptArgs.length, bytes, count);
    g_ScriptArgs.length += count;
    return true;
}

CQVActor* NullTarget(uint8_t flag) { return GetNullActor(flag == SCRIPT_OPERAND_SAFE); }

CQVActor* SlotActor(uint32_t slot)
{
    return slot >= 1 && slot < GA_SLOT_COUNT ? g_GAVariables[slot] : nullptr;
}

// The owner's block the code calls; the scripts looked at are work, as an
// event's are.
CQVScript* FindBySerial(CQVActor* actor, uint32_t serial)
{
    if (!actor)
        return nullptr;
    auto& scripts = actor->m_Scripts;
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (scripts[i].serial == serial) {
            Work_Add(i / WORK_SCRIPTS_PER_UNIT);
            return &scripts[i];
        }
    }
    Work_Add(scripts.size() / WORK_SCRIPTS_PER_UNIT);
    return nullptr;
}

inline CQVActor* ResolveOperand(const uint8_t* code, uint32_t size, uint32_t* position)
{
    if (size - *position < 2) {
        Stop();
        return GetNullActor(0);
    }
    const uint8_t flag = code[*position];
    const uint8_t kind = code[*position + 1];
    *position += 2;
    CQVActor* start = nullptr;
    const char* path = nullptr;
    uint32_t value = 0;
    switch (kind) {
    case OPERAND_THIS:
        start = g_ScriptThis;
        break;
    case OPERAND_LOCAL:
        start = g_ScriptLocal;
        break;
    case OPERAND_SYSTEM:
        start = g_ActorSystem;
        break;
    case OPERAND_ACTOR_ID:
        if (!ReadWord(code, size, position, &value))
            return GetNullActor(0);
        start = CQVActorSystem::GetActorById(value);
        break;
    case OPERAND_GA:
        if (!ReadWord(code, size, position, &value))
            return GetNullActor(0);
        if (value == 0 || value >= GA_SLOT_COUNT)
            return GetNullActor(0);
        start = SlotActor(value);
        break;
    case OPERAND_PATH:
    case OPERAND_LOCAL_PATH:
    case OPERAND_GA_PATH:
        if (kind == OPERAND_GA_PATH && !ReadWord(code, size, position, &value))
            return GetNullActor(0);
        path = ReadText(code, size, position);
        if (!path)
            return GetNullActor(0);
        start = kind == OPERAND_PATH ? g_ScriptThis : kind == OPERAND_LOCAL_PATH ? g_ScriptLocal : SlotActor(value);
        start = start ? CQVActorSystem::FindActorByPath(path, start) : nullptr;
        break;
    default:
        Stop();
        return GetNullActor(0);
    }
    // A target that is not there takes the message and ignores it.
    return start ? start : NullTarget(flag);
}

bool PushArgument(const uint8_t* code, uint32_t size, uint32_t* position, uint32_t type)
{
    if (g_ScriptAbort)
        return false;
    uint32_t tag = 0;
    if (!ReadWord(code, size, position, &tag))
        return false;
    switch (tag) {
    case SCRIPT_ARG_VALUE: {
        if (type == VT_ACTORPOINTER || type == VT_ACTORPOINTEREXT) {
            CQVActor* actor = ResolveOperand(code, size, position);
            if (g_ScriptAbort || !Pack(&actor, sizeof actor))
                return false;
            // The extended pointer's name part stays empty.
            const uint8_t nul = 0;
            return type == VT_ACTORPOINTER || Pack(&nul, 1);
        }
        if (type == VT_STRINGPTR) {
            // The handler reads the text where it stands in the code, which
            // the script keeps as long as it exists.
            const char* text = ReadText(code, size, position);
            return text && Pack(&text, sizeof text);
        }
        uint32_t count = 0;
        if (type < g_ValueTypes.size() && g_ValueTypes[type].size >= 0) {
            count = static_cast<uint32_t>(g_ValueTypes[type].size);
        } else if (type == VT_STRING) {
            const uint32_t start = *position;
            if (!ReadText(code, size, position))
                return false;
            count = *position - start;
            *position = start;
        } else {
            return Stop();
        }
        if (size - *position < count)
            return Stop();
        const uint32_t at = *position;
        *position += count;
        return Pack(code + at, count);
    }
    case SCRIPT_ARG_MEMBERS:
        for (uint32_t member : GetValueType(type).members) {
            if (!PushArgument(code, size, position, member))
                return false;
        }
        return true;
    case SCRIPT_ARG_COMMAND: {
        uint32_t id = 0;
        if (!ReadWord(code, size, position, &id) || !Pack(&id, sizeof id))
            return false;
        for (uint32_t argType : GetCommandDesc(id).argTypes) {
            if (!PushArgument(code, size, position, argType))
                return false;
        }
        return true;
    }
    default:
        // The compiler writes no other tag: the code is corrupt.
        return Stop();
    }
}

int RunCode(const uint8_t* code, uint32_t size, CQVActor* owner, CQVActor* local);

// The deepest run, once its statement has returned: the runs it led to,
// each as it would have run inside the statement, and what they lead to.
void CarryOn()
{
    std::reverse(g_Carried.begin(), g_Carried.end());
    while (!g_Carried.empty() && !g_ScriptRunaway) {
        const CarriedRun run = std::move(g_Carried.back());
        g_Carried.pop_back();
        // A deleted actor starts no further script.
        if (run.owner != nullptr && run.owner->IsRetired())
            continue;
        RunCode(run.code, run.size, run.owner, run.local);
    }
}

int RunCode(const uint8_t* code, uint32_t size, CQVActor* owner, CQVActor* local)
{
    if (g_ScriptRunaway) {
        g_ScriptAbort = 1;
        return 0;
    }
    // A statement may delete the script's own actor or an ancestor at once:
    // they stay readable until the run and the frames that led to it end.
    const ActorDeletionHold hold;
    CQVActor* const savedThis = g_ScriptThis;
    CQVActor* const savedLocal = g_ScriptLocal;
    const int savedAbort = g_ScriptAbort;
    uint8_t* const savedArea = g_ScriptArgs.data ? g_ScriptArgs.data : g_ScriptArgArea;
    const uint32_t savedCapacity = g_ScriptArgs.data ? g_ScriptArgs.capacity : SCRIPT_ARG_AREA_SIZE;
    const uint32_t savedLength = g_ScriptArgs.length;
    g_ScriptThis = owner;
    g_ScriptLocal = local;
    g_ScriptAbort = 0;
    if (!g_ScriptFrame.passOpen)
        OpenPass();
    Work_Add(WORK_SCRIPT_RUN);
    const int depth = ++g_ScriptRunDepth;
    g_Nesting.deepest = std::max(g_Nesting.deepest, depth);
    const size_t ownAsks = g_Carried.size();
    uint8_t* area = savedArea;
    uint32_t start = savedLength;
    const bool ownArea = depth > 1 && savedCapacity - std::min(savedLength, savedCapacity) < SCRIPT_ARG_AREA_SIZE / 2;
    if (ownArea) {
        if (g_SpareAreasInUse == g_SpareAreas.size())
            g_SpareAreas.push_back(std::make_unique<SpareArea>());
        area = g_SpareAreas[g_SpareAreasInUse++]->bytes;
        start = 0;
    }
    g_ScriptArgs.Bind(area, ownArea ? SCRIPT_ARG_AREA_SIZE : savedCapacity, start);

    int result = 1;
    uint32_t position = 0;
    for (;;) {
        uint32_t word = 0;
        if (size - position >= 4) {
            std::memcpy(&word, code + position, 4);
            if (word == SCRIPT_END)
                break;
        }
        ++g_PassStatements;
        Work_Add(WORK_SCRIPT_STATEMENT);
        if (PassOverrun()) {
            g_ScriptAbort = 1;
            result = 0;
            break;
        }
        if (depth == g_CarryDepth && !g_Carried.empty())
            CarryOn();
        CQVActor* target = ResolveOperand(code, size, &position);
        if (g_ScriptAbort || !ReadWord(code, size, &position, &word)) {
            result = 0;
            break;
        }
        if (word == SCRIPT_CALL_OWN_BLOCK) {
            uint32_t serial = 0;
            if (!ReadWord(code, size, &position, &serial)) {
                result = 0;
                break;
            }
            // A block deleted since the compile is no longer called.
            if (CQVScript* block = serial ? FindBySerial(owner, serial) : nullptr)
                block->Execute(owner);
            continue;
        }
        if (word == SCRIPT_CALL_BLOCK || word == SCRIPT_CALL_SAFE_BLOCK) {
            const char* name = ReadText(code, size, &position);
            if (!name) {
                result = 0;
                break;
            }
            Actor_RunScriptsNamed(target, name, owner);
            continue;
        }
        if (word < SCRIPT_FIRST_COMMAND || word >= g_CommandDescs.size()) {
            result = 0;
            break;
        }
        g_ScriptArgs.length = start;
        uint8_t* const args = area + start;
        for (uint32_t type : g_CommandDescs[word].argTypes) {
            // Words and reals, the most common arguments, are copied here.
            uint32_t tag = 0;
            if (type <= VT_COMMANDID && type != VT_STRING128 && size - position >= 8 &&
                (std::memcpy(&tag, code + position, 4), tag == SCRIPT_ARG_VALUE)) {
                if (!Pack(code + position + 4, 4))
                    break;
                position += 8;
                continue;
            }
            if (!PushArgument(code, size, &position, type))
                break;
        }
        if (g_ScriptAbort) {
            result = 0;
            break;
        }
        // The packed block is judged as any block made from script bytes: a
        // message that carries raw pointers is not sent. Its actor pointers
        // are the ones ResolveOperand found, its text pointers point into
        // the code: both were put there by the packing above.
        const uint32_t packed = g_ScriptArgs.length - start;
        if (MessageArgs_AcceptsData(word, args, packed, ArgSource::Packed))
            target->HandleMessage(word, Args_Of(args, packed));
    }
    // What the last statement led to goes on before the run ends.
    if (depth == g_CarryDepth) {
        if (!g_Carried.empty())
            CarryOn();
        // Below here the stack holds further nests again.
        g_CarryDepth = INT_MAX;
    }
    if (depth > g_CarryDepth && g_Carried.size() > ownAsks)
        std::reverse(g_Carried.begin() + static_cast<std::ptrdiff_t>(ownAsks), g_Carried.end());

    --g_ScriptRunDepth;
    if (g_ScriptRunDepth == 0) {
        if (!ScriptPassHold::Standing()) {
            EndPass();
        } else {
            // Only the runs' own time counts, not the walk's between them.
            g_PassCpuHeld = PassCpuMilliseconds();
            g_PassCpuStarted = false;
            g_PassCpuNextWork = 0;
            g_PassCpuNextStatement = 0;
        }
    }
    g_ScriptThis = savedThis;
    g_ScriptLocal = savedLocal;
    g_ScriptAbort = g_ScriptRunaway ? 1 : savedAbort;
    if (ownArea)
        --g_SpareAreasInUse;
    g_ScriptArgs.Bind(savedArea, savedCapacity, savedLength);
    return result;
}

int ExecuteHook(CQVScript* script, CQVActor* caller) { return script->Execute(caller); }

}  // namespace

void Script_Init()
{
    g_ScriptArgs.Bind(g_ScriptArgArea, SCRIPT_ARG_AREA_SIZE, 0);
    g_ScriptExecute = &ExecuteHook;
    g_ScriptFrameSpent = &Script_FrameSpent;
    g_ScriptFrame.spent = &Script_FrameSpent;
    g_ScriptFrame.bound = &FrameBound;
    g_ScriptFrameWork = &FrameWork;
    g_ScriptAddFrameWork = &AddFrameWork;
    g_ScriptRunWaiting = &Script_RunWaitingPasses;
    ScriptPassHold::g_ScriptPassEnded = &EndHeldPass;
    Work_SetPollHook(&PollDuringRuns);
    Work_SetLoadCheck(&PassPastItsBound);
}

void Script_BeginFrame()
{
    g_ScriptFrame.world = g_WorldGeneration;
    g_ScriptFrame.ended = 0;
    ++g_ScriptFrame.stamp;
    g_FrameAllowanceUsed = 0;
}

bool Script_FrameSpent() { return FrameSpent(); }

FrameTurn Script_RunWaitingPasses()
{
    if (g_WaitingWorld != g_WorldGeneration) {
        g_Waiting.clear();
        g_WaitingWorld = g_WorldGeneration;
    }
    // Each in its turn, as a pass of its own, until the frame's work is
    // spent; those whose actors have gone since are dropped.
    bool ran = false;
    while (!g_Waiting.empty() && !QuitAsked()) {
        if (FrameSpent())
            return ran ? FrameTurn::CutAfterSome : FrameTurn::CutAtOnce;
        const WaitingPass pass = std::move(g_Waiting.front());
        g_Waiting.pop_front();
        CQVActor* owner = nullptr;
        CQVActor* local = nullptr;
        if (!Resolve(pass.owner, &owner) || !Resolve(pass.local, &local))
            continue;
        ran = true;
        RunCode(pass.code, pass.size, owner, local);
        // A run that began a new world took what waited in the old one away.
        if (g_WaitingWorld != g_WorldGeneration)
            break;
    }
    if (g_Waiting.empty()) {
        g_Waiting.shrink_to_fit();
        g_ScriptPassesWaiting = false;
    }
    return FrameTurn::Whole;
}

size_t Script_WaitingPasses() { return PassesWait() ? g_Waiting.size() : 0; }

CQVActor* EvaluateScriptOperand(const uint8_t* code, uint32_t size, uint32_t* position)
{
    return ResolveOperand(code, size, position);
}

bool PushScriptArgument(const uint8_t* code, uint32_t size, uint32_t* position, uint32_t type)
{
    return PushArgument(code, size, position, type);
}

int CQVScript::Execute(CQVActor* local)
{
    // A deleted actor starts no further script, whichever list holds it (its
    // events', a Timer's keys): it has left the world.
    if (owner != nullptr && owner->IsRetired())
        return 0;
    if (code.length == 0) {
        // A failed compile ends this script only, not a run that started it.
        const int savedAbort = g_ScriptAbort;
        const int compiled = Compile(owner, nullptr, nullptr);
        g_ScriptAbort = savedAbort;
        if (!compiled) {
            code.Clear();
            return 0;
        }
    }
    if (g_ScriptRunaway) {
        g_ScriptAbort = 1;
        return 0;
    }
    bool stackShort = g_ScriptRunDepth >= g_CarryDepth || g_ScriptRunDepth >= g_ScriptLimits.nests;
    if (!stackShort && g_ScriptRunDepth > 0) {
        const size_t left = Platform_StackLeft();
        g_Nesting.leastStackLeft = std::min(g_Nesting.leastStackLeft, left);
        stackShort = left < g_ScriptLimits.stackReserve;
    }
    if (stackShort)
        return Carry(code.storage, code.data, code.length, owner, local);
    if (PassMustWait()) {
        Wait(code.storage, code.data, code.length, owner, local);
        return 1;
    }
    // The record may be erased, moved or recompiled by the statements it
    // runs; the run keeps its code alive until it ends.
    const std::shared_ptr<uint8_t[]> hold = code.storage;
    return RunCode(code.data, code.length, owner, local);
}

ScriptNesting Script_Nesting() { return g_Nesting; }

void Script_Reset()
{
    g_ScriptThis = nullptr;
    g_ScriptLocal = nullptr;
    g_ScriptAbort = 0;
    g_ScriptRunDepth = 0;
    g_CarryDepth = INT_MAX;
    g_Nesting = ScriptNesting{};
    g_ScriptRunaway = false;
    g_Stops = WorldStops{g_WorldGeneration};
    g_ScriptFrame.passOpen = false;
    g_PassInAllowance = false;
    g_PassStatements = 0;
    ForgetPassCpu();
    g_ScriptFrame.ended = 0;
    g_ScriptFrame.world = g_WorldGeneration;
    ++g_ScriptFrame.stamp;
    g_FrameAllowanceUsed = 0;
    g_Carried.clear();
    g_Waiting.clear();
    g_ScriptPassesWaiting = false;
    g_WaitingWorld = g_WorldGeneration;
    g_SpareAreasInUse = 0;
    g_ScriptLimits = ScriptLimits{};
    g_ScriptArgs.Bind(g_ScriptArgArea, SCRIPT_ARG_AREA_SIZE, 0);
}
