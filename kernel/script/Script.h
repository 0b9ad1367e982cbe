#pragma once
// The script language: statements `operand.keyword(arguments);` compile into
// a code of words and bytes that the interpreter walks, resolving each
// target at run time and sending it the message with its arguments packed
// as the message's descriptor lists them.

#include <cstddef>
#include <cstdint>

#include "kernel/actors/ActorScript.h"
#include "kernel/actors/ScriptBuffer.h"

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

// Bytes of the static area in which a statement's arguments are packed,
// together with those of the statements of enclosing runs.
constexpr uint32_t SCRIPT_ARG_AREA_SIZE = 8192;

// Runs nest inside one another on the stack, as deep as the stack of the
// thread that runs them allows: a run asked for inside a statement runs to
// its end before the statement returns. Only where the stack left would no
// longer hold the work of a statement (a Spawn Point asked again from its
// own spawn's scripts, hundreds of thousands of times over) is a run asked
// for carried on by the deepest run as soon as the statement that led to it
// returns, before that run's next statement: the chain goes on as long as
// its own gates allow, on the stack it has.
//
// What one pass of runs may do: an outermost run with every run it sets
// off. A pass that ends by itself does far less: one that fills the world
// with actors (250,000) runs a few statements for each in well under a
// second. A pass that never ends (a block that calls itself, two sends that
// each come back to the script, a chain whose every statement saves the
// game) is stopped at the first bound it passes: every run of it ends after
// its statement and none starts until the outermost has ended. Once a pass
// has been stopped, every later pass is held to a share of the bounds, so
// that a level whose endless chain comes back every frame still plays.
struct ScriptLimits {
    uint64_t statements = uint64_t{1} << 24;
    // Runs waiting to be carried on at once.
    size_t carried = size_t{1} << 20;
    // Wall time of one pass, in milliseconds, counted from the first time
    // it is looked at (once it nests or passes a few statements).
    uint64_t milliseconds = 1000;
    // The share of the bounds above that a pass gets once one was stopped.
    uint32_t laterShare = 16;
    // Stack kept below a nested run for what one statement does besides
    // running scripts: a copy, a save or a deletion of a subtree as deep as
    // the world allows, through the handlers between.
    size_t stackReserve = size_t{4} << 20;
};
extern ScriptLimits g_ScriptLimits;

// Interpreter state, saved and restored around every run.
extern CQVActor* g_ScriptThis;
extern CQVActor* g_ScriptLocal;
extern int g_ScriptAbort;
extern ScriptBuffer g_ScriptArgs;

// Installs the interpreter as the actors' way of running scripts.
void Script_Init();

// Called once, the first time a chain of runs is stopped at one of its
// limits, with the statements it ran and the milliseconds it took (the
// program names it on standard error); null: not named.
extern void (*g_ScriptReportStopped)(uint64_t statements, uint64_t milliseconds);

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
