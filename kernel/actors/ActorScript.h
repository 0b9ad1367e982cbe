#pragma once
// An actor's script record: a named block of script text bound to a message
// id. Compiling and running it belong to the script interpreter, which
// installs itself through g_ScriptExecute so that the actors need not know it.

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/actors/ScriptBuffer.h"

class CQVActor;

struct CQVScript {
    CQVScript();

    // Compiles on the first run; 1 when the code ran to its end.
    int Execute(CQVActor* local);
    // 1 on success; the outputs, when given, receive the error text and the
    // source offset at which it arose.
    int Compile(CQVActor* compileOwner, const char** errorText, uint32_t* errorPosition);

    std::string name;
    uint32_t boundMessage = 0;
    std::string source;
    CQVActor* owner = nullptr;
    ScriptBuffer code;  // empty until the first run compiles it; emptied when the source changes
    // Compiled calls of a block of the owner name the record by this number,
    // never by its address: the owner's vector of scripts moves its records.
    // Copies keep it, so a copied actor's code calls its own copy.
    uint32_t serial = 0;
    // A compile that failed, kept until the text changes: the text's length
    // and hash then, the error and where it arose. A script asked again and
    // again whose text fails at its end is then read once, not compiled at
    // every ask.
    struct FailedCompile {
        const char* error = nullptr;  // null: no failure held
        uint64_t hash = 0;
        uint32_t length = 0;          // of the text, modulo 2^32
        uint32_t position = 0;
    } failed;
};

// Runs a script with the given caller (null: none); null until the script
// interpreter is started, and then scripts do not run.
extern int (*g_ScriptExecute)(CQVScript* script, CQVActor* caller);

// Installed by the script interpreter: whether the passes of scripts of
// this frame have spent its work; the timed messages then wait for the next
// frame. Null: never.
extern bool (*g_ScriptFrameSpent)();
// Installed by the script interpreter: the work the frame has spent so far,
// and a way to add to it work done outside the passes of scripts (a timed
// firing that runs none: an action passed down a subtree, a deletion), so
// that such firings are held to the frame's work as scripts are. Null: none.
extern uint64_t (*g_ScriptFrameWork)();
extern void (*g_ScriptAddFrameWork)(uint64_t units);

// The frame's work as the script interpreter keeps it, in plain words so
// that the timed messages count a firing's work in place, not through a
// call or two for each: the work of the frame's ended passes and of the
// firings outside them, in the world `world` (a world begun since has done
// none yet), and whether a pass is under way. `stamp` moves on whenever the
// interpreter changes them (a pass opened or ended, the frame's work begun
// afresh): a firing that finds it unchanged ran no pass, and what it did is
// the frame's.
struct ScriptFrameWork {
    uint64_t ended = 0;
    uint32_t world = 0;
    uint32_t stamp = 0;
    bool passOpen = false;
    // Installed by the interpreter with g_ScriptFrameSpent, whose answer it
    // is while no pass is open: whether `ended` passed the frame's bound in
    // force, which `bound` gives (and which only a pass, a new world or a
    // change of the limits moves). Null: not installed.
    bool (*spent)() = nullptr;
    uint64_t (*bound)() = nullptr;
};
extern ScriptFrameWork g_ScriptFrame;
// Installed by the interpreter: whether passes of scripts wait for the next
// frame's first turn. It may stay set once none does, never the other way.
extern bool g_ScriptPassesWaiting;

// How far one of a frame's turns got (the passes that waited for the
// frame, a list of timed messages): whole, or cut by the frame's spent work
// after it fired some, or before it fired any.
enum class FrameTurn { Whole, CutAfterSome, CutAtOnce };
// Installed by the script interpreter: runs the passes that waited for this
// frame, as the frame's first turn of the timed messages. Null: none wait.
extern FrameTurn (*g_ScriptRunWaiting)();

// Counts the worlds: a load, a new game or a mission's start replaces the
// world and moves it on. What the script runner holds against a world that
// ran an endless chain of scripts goes with that world.
extern uint32_t g_WorldGeneration;

// A walk of the tree that runs the scripts of each actor it reaches (a
// level's start, a command sent down a subtree) holds their runs together
// as one pass of the script runner while it stands: what the runs take adds
// up, so that a walk reaching the copies its own scripts make, each doing
// costly work, meets the bounds of one pass instead of going on until the
// world's room at the cost of every copy.
class ScriptPassHold {
public:
    ScriptPassHold() { ++s_Count; }
    ~ScriptPassHold() {
        if (--s_Count == 0 && g_ScriptPassEnded) g_ScriptPassEnded();
    }
    ScriptPassHold(const ScriptPassHold&) = delete;
    ScriptPassHold& operator=(const ScriptPassHold&) = delete;
    static bool Standing() { return s_Count != 0; }

    // Installed by the script interpreter: the held pass has ended.
    static inline void (*g_ScriptPassEnded)() = nullptr;

private:
    static inline uint32_t s_Count = 0;
};
