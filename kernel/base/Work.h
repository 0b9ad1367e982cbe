#pragma once
// The work the game thread does, counted in units of about the same cost
// (some tens of nanoseconds in an optimised build): a message handled, a
// statement run, an actor a walk reaches, a few dozen bytes of a file or a
// picture moved. What scripts may do in one go and in one frame is bounded
// by this count, never by the clock, so that the same level does the same
// work, and ends in the same world, on any machine, in any build, however
// busy. What is kept as well as done (an actor made, a name's text) counts
// for the memory it holds too.

#include <cstdint>

// Each thread counts its own: only the game thread runs scripts, and files
// read for it on other threads are no work of its passes.
extern thread_local constinit uint64_t g_WorkDone;

inline void Work_Add(uint64_t units) { g_WorkDone += units; }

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
// Children looked at by a search for a name, a unit for so many.
constexpr uint64_t WORK_CHILDREN_PER_UNIT = 4;
// A file put on the disk for good (its bytes and then its folder synced):
// milliseconds of waiting, whatever its size.
constexpr uint64_t WORK_FILE_SYNCED = uint64_t{1} << 17;

// Bytes streamed (written, read, captured) cost a unit for each
// WORK_BYTES_PER_UNIT; a name's bytes, kept with its actor, a unit each.
constexpr uint64_t WORK_BYTES_PER_UNIT = 64;
inline void Work_AddBytes(uint64_t bytes) { g_WorkDone += bytes / WORK_BYTES_PER_UNIT; }
inline void Work_AddName(uint64_t bytes) { g_WorkDone += bytes; }

// A timed-message record a level brings: read and stepped over (the check
// of a level change), and made (its record and block allocated, counted and
// registered) beyond that.
constexpr uint64_t WORK_TIMED_RECORD_READ = 1;
constexpr uint64_t WORK_TIMED_RECORD_MADE = 4;
