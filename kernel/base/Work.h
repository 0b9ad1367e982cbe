#pragma once
// The work the game thread does, counted in units of about the same cost
// (some tens of nanoseconds in an optimised build): a message handled, a
// statement run, an actor a walk reaches, a few dozen bytes of a file or a
// picture moved. What scripts may do in one go is bounded by this count,
// never by the clock, so that the same level does the same work, and ends
// in the same world, on any machine, in any build, however busy. What is
// kept as well as done (an actor made, a name's text) counts for the memory
// it holds too.
//
// The count is also where a long run of work hears a quit: every so many
// units the thread that installed a quit check asks it, so that a close of
// the window or a termination signal is seen within milliseconds whatever
// loop the work is in, and the loops that may run long look at the answer.

#include <cstdint>

// Each thread counts its own: only the game thread runs scripts, and files
// read for it on other threads are no work of its passes.
extern thread_local constinit uint64_t g_WorkDone;
// The count at which this thread next asks its quit check; never, on a
// thread that installed none.
extern thread_local constinit uint64_t g_WorkPollAt;

// Asks the quit check (out of line: once every WORK_POLL_UNITS).
void Work_Poll();

inline void Work_Add(uint64_t units)
{
    g_WorkDone += units;
    if (g_WorkDone >= g_WorkPollAt) [[unlikely]]
        Work_Poll();
}

// Counts without asking: for the dearest fast path, a message handled, where
// even the compare shows. The quit is then asked at the next Work_Add or
// Work_Listen, which every loop that sends messages also makes: a walk or a
// statement counts its own work, and a message to each child listens.
inline void Work_Count(uint64_t units) { g_WorkDone += units; }
inline void Work_Listen()
{
    if (g_WorkDone >= g_WorkPollAt) [[unlikely]]
        Work_Poll();
}

// Units between two looks at the quit check: about a millisecond of work.
constexpr uint64_t WORK_POLL_UNITS = uint64_t{1} << 15;

// Installs on the calling thread the question whether the program was asked
// to end (null: none, and the thread no longer asks).
void Work_SetQuitCheck(bool (*check)());
// Whether a quit was asked for, as the check last answered; it stays asked.
// The loops that may run long (a frame's deletions, a chain of scripts, a
// file's records) end early when it is. Read in place: the timed messages
// ask it before each firing.
extern thread_local constinit bool g_WorkQuitAsked;
inline bool Work_QuitAsked() { return g_WorkQuitAsked; }
// Forgets a quit asked for (a test's fresh start).
void Work_ResetQuit();
// Installs on the calling thread what each look at its quit check does
// first (null: nothing): a pass of scripts starts its clock there.
void Work_SetPollHook(void (*hook)());

// A script run begun (its state saved, its deletions held, its code found)
// and each statement it runs (its target found, its arguments packed),
// beyond the messages the statement sends.
constexpr uint64_t WORK_SCRIPT_RUN = 8;
constexpr uint64_t WORK_SCRIPT_STATEMENT = 2;

// An actor made (created, copied or read), and one destroyed, with what its
// class sets up or frees beyond the messages it is sent. One destroyed while
// scripts that may still read it run is kept until they end; one they made
// as well is memory that only they keep, a kilobyte or more.
constexpr uint64_t WORK_ACTOR_MADE = 16;
constexpr uint64_t WORK_ACTOR_DESTROYED = 16;
constexpr uint64_t WORK_ACTOR_KEPT_DESTROYED = 16;
constexpr uint64_t WORK_ACTOR_MADE_AND_KEPT = 256;
// A link to an actor destroyed, told to the actor holding it beyond the
// message that holder gets: holders lie far apart in memory, and a target
// may be held by a world of them.
constexpr uint64_t WORK_BACK_LINK_TOLD = 8;
// A link made for a copy (a command spy's): allocated, its trace noted and
// bound into its target's list, a hundred-odd bytes kept.
constexpr uint64_t WORK_LINK_MADE = 32;
// Entries a weighted draw goes through (a Spawn Point's list, one per
// spawn), a unit for so many.
constexpr uint64_t WORK_DRAW_ENTRIES_PER_UNIT = 4;
// Children looked at by a search for a name, a unit for so many.
constexpr uint64_t WORK_CHILDREN_PER_UNIT = 4;
// Slots of a hash table's run walked by a look-up (each a word compared
// where the last one lay), a unit for so many.
constexpr uint64_t WORK_INDEX_PROBES_PER_UNIT = 32;
// An entry of a folder read in a search for a name ignoring case.
constexpr uint64_t WORK_FOLDER_ENTRY_READ = 4;
// A ray cast (its segment set up, the draw group at its start found), and
// the movers and collision objects it goes through, a unit for so many.
constexpr uint64_t WORK_RAY_CAST = 2;
constexpr uint64_t WORK_RAY_OBJECTS_PER_UNIT = 2;
// A light a sensor looks at: its reach worked out at the sensor.
constexpr uint64_t WORK_LIGHT_LOOKED_AT = 1;
// The collision pass: each mover in each step (its volumes made, its body
// moved) and each pair tested or contact resolved a unit; pairs its grids
// look at, a unit for so many.
constexpr uint64_t WORK_COLLISION_PAIRS_LOOKED_AT_PER_UNIT = 16;
// An item drawn (its lights chosen, its transform and material set, the
// draw call made), and the triangles it draws, a unit for so many.
constexpr uint64_t WORK_ITEM_DRAWN = 64;
constexpr uint64_t WORK_TRIANGLES_DRAWN_PER_UNIT = 4;
// A file put on the disk for good (its bytes and then its folder synced):
// what a slow disk takes to sync, tens of milliseconds, whatever its size,
// so that a chain of saves meets its bound within a few dozen syncs however
// fast this machine's disk happens to be.
constexpr uint64_t WORK_FILE_SYNCED = uint64_t{1} << 20;

// Bytes streamed (written, read, captured) cost a unit for each
// WORK_BYTES_PER_UNIT; a name's bytes, kept with its actor, a unit each.
constexpr uint64_t WORK_BYTES_PER_UNIT = 64;
inline void Work_AddBytes(uint64_t bytes) { Work_Add(bytes / WORK_BYTES_PER_UNIT); }
inline void Work_AddName(uint64_t bytes) { Work_Add(bytes); }

// Places of a list gone over without reading what they hold (a child list's
// erase moving the places after it, a scan for one pointer), a unit for so
// many.
constexpr uint64_t WORK_LIST_ENTRIES_PER_UNIT = 64;
// Scripts of an actor looked at for the ones an event or a name runs, a
// unit for so many.
constexpr uint64_t WORK_SCRIPTS_PER_UNIT = 2;
// Bytes of a script's text compiled, a unit for so many.
constexpr uint64_t WORK_SCRIPT_BYTES_COMPILED_PER_UNIT = 16;
// Timed records of an actor read by a scan (a cancel of those of an id or
// a tag), a unit for so many.
constexpr uint64_t WORK_TIMED_RECORDS_PER_UNIT = 4;

// A timed-message record a level brings: read and stepped over (the check
// of a level change), and made beyond that (its record and block allocated,
// counted and registered: a hundred-odd bytes of memory filled).
constexpr uint64_t WORK_TIMED_RECORD_READ = 1;
constexpr uint64_t WORK_TIMED_RECORD_MADE = 32;

// Resources decoded for a script or a load (pictures, glyphs, vertices,
// keys, samples, movie frames) are counted by the memory they fill, which
// is most of what they take: a unit for so many bytes a decode fills or
// hands on (a texture's own copy, what GL is handed, a vertex buffer, a
// file read whole), far fewer than a file's bytes streamed through. So is
// what a copy of an actor keeps of its own (its scripts' text, its
// collision objects): a chain of copies keeps what its work allows.
constexpr uint64_t WORK_FILLED_BYTES_PER_UNIT = 4;
// A picture decoded for a texture and the texture made of it: a unit for so
// many pixels the decoder goes through, two for each one it stores (its
// word cleared, then written), one for each texel of the texture's levels
// (made as a pixel and converted) and each one the block encoder packs.
constexpr uint64_t WORK_PICTURE_PIXELS_READ_PER_UNIT = 4;
constexpr uint64_t WORK_PICTURE_PIXEL_STORED = 2;
// An 8 x 8 block that a scan of a JPEG file of several scans goes over
// before the rows are made (its coefficients read from memory and written).
constexpr uint64_t WORK_PICTURE_BLOCK_SCANNED = 1;
// A font's glyph loaded from its face's outline (measured or drawn), and
// each pixel of the cells the glyphs are drawn into, which the font's
// texture is made of.
constexpr uint64_t WORK_GLYPH_LOADED = 64;
constexpr uint64_t WORK_GLYPH_CELL_PIXEL = 2;
// A mesh's subset (its buffers made) or bone, beyond the bytes it fills;
// a motion's track (its key lists made, its bone's name found), and the
// times a key's stored bytes are filled as it is read, unpacked and kept.
constexpr uint64_t WORK_MESH_PART = 32;
// The times a mesh's buffer's bytes are filled once more as GL is handed
// them at their first unlock: the driver's own copy made room for and
// written (beside the buffer filled from the file, counted as above).
constexpr uint64_t WORK_GL_BUFFER_FILLS = 2;
constexpr uint64_t WORK_MOTION_TRACK = 16;
constexpr uint64_t WORK_KEY_FILLS = 4;
// The times a sound's sample bytes are filled as it is made: a staging
// copy cleared and written, and the device's own copy.
constexpr uint64_t WORK_SOUND_SAMPLE_FILLS = 3;
