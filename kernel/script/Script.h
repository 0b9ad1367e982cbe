#pragma once
// The script language: statements `operand.keyword(arguments);` compile into
// a code of words and bytes that the interpreter walks, resolving each
// target at run time and sending it the message with its arguments packed
// as the message's descriptor lists them.

#include <cstddef>
#include <cstdint>

#include "kernel/actors/ActorScript.h"
#include "kernel/actors/ScriptBuffer.h"
#include "platform/sanitizer/Sanitizers.h"

class CQVActor;

// The word that ends compiled code: the bytes '_', 'E', 'n', 'd'.
constexpr uint32_t SCRIPT_END = 0x646E455F;

// First byte of an operand: '!' when the source operand began with "[safe]".
constexpr uint8_t SCRIPT_OPERAND_PLAIN = 22;
constexpr uint8_t SCRIPT_OPERAND_SAFE = '!';

enum ScriptOperandKind : uint8_t {
    OPERAND_THIS = 3,
    OPERAND_LOCAL = 4,
    OPERAND_GA = 5,         // u32 slot
    OPERAND_PATH = 6,       // path from the owner, NUL-terminated
    OPERAND_LOCAL_PATH = 7, // path from the local actor
    OPERAND_GA_PATH = 8,    // u32 slot, path from the slot's actor
    OPERAND_SYSTEM = 9,
    OPERAND_ACTOR_ID = 10,  // u32 actor id; never compiled
};

// Words that follow an operand in place of a command id (ids start at 32).
enum : uint32_t {
    SCRIPT_CALL_OWN_BLOCK = 1,   // u32 script serial of the owner, 0 = none
    SCRIPT_CALL_BLOCK = 2,       // block name, NUL-terminated
    SCRIPT_CALL_SAFE_BLOCK = 3,  // the same, "[safe]" before the name
    SCRIPT_FIRST_COMMAND = 32,
};

// Tags of encoded arguments.
enum : uint32_t {
    SCRIPT_ARG_VALUE = 11,
    SCRIPT_ARG_MEMBERS = 12,
    SCRIPT_ARG_COMMAND = 13,
};

// One statement over a subtree as deep as the world allows (1,000 levels:
// a start or a stop passed down, a deep copy, a save, a kill) takes up to
// 620 KB of stack in an optimised build. An address-sanitized build gives
// every local of a frame its own guarded slot and takes up to 19 MB (a
// camera's handler takes 19 KB a level); an unoptimised one lies between.
#if QV_ADDRESS_SANITIZER
constexpr size_t SCRIPT_STACK_RESERVE = size_t{32} << 20;
#elif defined(__OPTIMIZE__)
constexpr size_t SCRIPT_STACK_RESERVE = size_t{2} << 20;
#else
constexpr size_t SCRIPT_STACK_RESERVE = size_t{8} << 20;
#endif

// The costliest pass the work bound lets through takes about two seconds
// of CPU in an optimised build, and an address-sanitized build takes up to
// twenty-five times as long over the same work, an unoptimised one about
// ten times.
#if QV_ADDRESS_SANITIZER
constexpr uint64_t SCRIPT_CPU_MILLISECONDS = 600000;
#elif defined(__OPTIMIZE__)
constexpr uint64_t SCRIPT_CPU_MILLISECONDS = 30000;
#else
constexpr uint64_t SCRIPT_CPU_MILLISECONDS = 300000;
#endif

// Bytes of the static area in which a statement's arguments are packed,
// together with those of the statements of enclosing runs.
constexpr uint32_t SCRIPT_ARG_AREA_SIZE = 8192;

// Runs nest inside one another on the stack: a run asked for inside a
// statement runs to its end before the statement returns, to a depth of
// 12,000 runs, which every build's stack holds (a chain of Spawn Points of
// Count 10,000 nests whole). Past that, or where the stack left would no
// longer hold the work of a statement, a run asked for is carried on by the
// deepest run as soon as the statement that led to it returns, before that
// run's next statement: the chain goes on as long as its own gates allow,
// on the stack it has, in the same order in every build.
//
// What one pass of runs may do: an outermost run with every run it sets
// off, and, while a walk of the tree holds its runs together, the walk with
// them. Its work is counted as it is done (kernel/base/Work.h): statements,
// messages, actors made, copied or deleted, bytes of names, saves, captures
// and files. A pass that ends by itself does far less than its bound: one
// that starts a full world (250,000 actors, each running a few statements)
// does a few million units. A pass that never ends (a block that calls
// itself, two sends that each come back to the script, a chain whose every
// statement saves the game) is stopped at the first bound it passes: every
// run of it ends after its statement and none starts until the outermost
// has ended. Once a pass has been stopped, every later pass of the same
// world is held to a share of the work bounds, so that a level whose
// endless chains come back every frame still plays; a new world (a load, a
// new game, a mission's start) has the whole bounds again. A pass that has
// grown the heap while the program holds more than a world may keep
// (g_ActorLoadLimits.memory) is stopped as well, as one past its work is:
// what a world keeps is bounded where it is taken, whatever statement took
// it; a pass that adds nothing to the heap goes on.
//
// One statement may make a resource, and the dearest the engine admits (the
// largest picture, made in the dearest format) counts over a hundred
// million units: more than the whole bound of a pass, let alone its share
// in a held world. A pass's work bound therefore holds all its work but the
// dearest load it asked for (kernel/base/WorkLoad.h): a finite script is
// never cut by one load, whatever the world. The bound applies during a
// load too: a chain of loads is stopped inside the first one that takes it
// past the bound (the second of the largest, a third of the way through),
// that load failing unnamed, and a chain of lesser loads counts every one
// but the dearest. The frame's bound counts every load, so that once one
// has spent it the frame begins no further passes.
//
// A frame's passes share a bound of work as well, which never cuts a pass:
// once the passes of a frame have spent it, the timed messages wait for the
// next frame, and so does every pass asked for later (an event's scripts, a
// key's, a button's), save those a small allowance of the frame still lets
// begin. What waits runs first in the next frame, in its order.
struct ScriptLimits {
    // Work of one pass, in units; and the work after which a frame begins
    // no more passes.
    uint64_t passWork = uint64_t{1} << 25;
    uint64_t frameWork = uint64_t{1} << 25;
    // What the passes begun once the frame's work is spent may do between
    // them: the few statements a key, a menu or a door runs go on at once
    // while an endless chain takes the rest of every frame. Below it a pass
    // is not looked at for its bounds either.
    uint64_t passFloor = uint64_t{1} << 15;
    // Runs waiting to be carried on at once. Only a chain whose runs each
    // ask for more than one, past the deepest nest, keeps many waiting.
    size_t carried = size_t{1} << 18;
    // Passes waiting for the next frame at once: far more than the events
    // of one frame begin.
    size_t waiting = size_t{1} << 16;
    // The last resort, for work the count does not see: the game thread's
    // CPU time for one pass, in milliseconds, counted over its runs, far
    // past what any pass the work bounds let through takes in this build,
    // and which a busy machine does not stretch. A run's clock starts at
    // the first look at the quit check within it (kernel/base/Work.h), so
    // that a long first statement counts, or else at the pass's first look
    // at its bounds: a pass of a few cheap statements never reads it.
    uint64_t cpuMilliseconds = SCRIPT_CPU_MILLISECONDS;
    // The share of the work bounds that later passes and frames get once
    // one was stopped in the same world.
    uint32_t laterShare = 32;
    // Runs nested at most; past them a run asked for is carried on.
    int nests = 12000;
    // Stack kept below a nested run for what one statement does besides
    // running scripts: a copy, a save, a deletion or a start passed down a
    // subtree as deep as the world allows, through the handlers between.
    size_t stackReserve = SCRIPT_STACK_RESERVE;
};
extern ScriptLimits g_ScriptLimits;

// Interpreter state, saved and restored around every run.
extern CQVActor* g_ScriptThis;
extern CQVActor* g_ScriptLocal;
extern int g_ScriptAbort;
extern ScriptBuffer g_ScriptArgs;

// Installs the interpreter as the actors' way of running scripts.
void Script_Init();

// Which bound stopped a pass.
enum ScriptStopKind : uint32_t {
    SCRIPT_STOP_PASS = 0,     // its own work, or the runs waiting
    SCRIPT_STOP_TIME = 1,     // the last resort, its CPU time
    SCRIPT_STOP_WAITING = 2,  // no pass stopped: a pass past the most waiting for a frame was dropped
    SCRIPT_STOP_MEMORY = 3,   // the heap it grew past what a world may hold
    SCRIPT_STOP_KINDS = 4,
};
struct ScriptStop {
    ScriptStopKind kind;
    uint64_t work;        // the pass's, or for a dropped pass the frame's
    uint64_t statements;  // the pass's
    uint64_t milliseconds;  // the pass's CPU time
    uint64_t heldBytes = 0;  // the heap the program held as it stopped
};
// Called the first time in a world that a pass is stopped at each kind of
// bound (the program names it on standard error); null: not named.
extern void (*g_ScriptReportStopped)(const ScriptStop& stop);

// A new frame: the work of the passes before it no longer counts against
// it. The game calls it as each frame begins.
void Script_BeginFrame();
// Runs the passes that waited for this frame, oldest first, until the
// frame's work is spent; the rest wait on. The timed messages' pass runs it
// as one of its turns; a paused frame, which has none, runs it itself.
FrameTurn Script_RunWaitingPasses();
// How many passes wait for a frame.
size_t Script_WaitingPasses();
// Whether the passes of this frame have spent its work: timed messages
// then wait for the next frame.
bool Script_FrameSpent();

// How deep runs nest on the stack at most, and how many were carried on
// past that, since the start or the last Script_Reset.
struct ScriptNesting {
    int deepest = 0;
    uint64_t carried = 0;
    // The least stack left where a nested run was asked for.
    size_t leastStackLeft = SIZE_MAX;
};
ScriptNesting Script_Nesting();

// The interpreter's state back to its start (no run, no abort, an empty
// argument area, the limits as they were built); an installed interpreter
// and its report stay installed.
void Script_Reset();

// Reads the operand at *position of code (size bytes) and moves past it; the
// target actor, the null actor when there is none. Sets the abort flag on
// corrupt code.
CQVActor* EvaluateScriptOperand(const uint8_t* code, uint32_t size, uint32_t* position);

// Packs one encoded argument of the value type into g_ScriptArgs; false (and
// the abort flag) when the code is corrupt or the area is full.
bool PushScriptArgument(const uint8_t* code, uint32_t size, uint32_t* position, uint32_t type);
