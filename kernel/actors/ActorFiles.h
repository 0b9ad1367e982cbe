#pragma once
// Actor files (*.qva): a 16-byte header {version, count, first id, id span}
// and the actors' records back to back. Writing goes to a temporary file
// beside the target, which replaces the target only once it is complete,
// so a failed save never leaves a damaged file where a good one was.

#include "kernel/base/Archive.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t ACTOR_FILE_VERSION = 70;
constexpr uint32_t ACTOR_FILE_HEADER_SIZE = 16;
// A record's class type and id: the fewest bytes a record takes.
constexpr uint32_t ACTOR_RECORD_MIN_SIZE = 8;

// Asked before every record a load reads; when it answers true the load ends
// as a failed one and changes nothing. The program installs its quit request
// here, so that a quit during a long load is served at once.
extern bool (*g_ActorLoadStop)();

// What one load may create: a level with every import its File actors make,
// or one import with the imports inside it. Files made to hurt the game
// (File actors that import files of File actors, fan-out upon fan-out)
// would otherwise keep it loading for minutes; past either count the load
// ends as a failed one with its error text saying so.
// A tree deeper than `depth` levels is refused too: every message that goes
// down the tree recurses once per level, and a chain of actors thousands
// deep would exhaust the stack.
// The world itself holds no more than `actors` actors, whether loaded or
// made in play, so that every world the game holds can be saved and loaded
// again (CQVActorSystem::Room), and one actor no more than `actorTimers`
// timed messages pending (TIMED_ACTOR_PENDING_MOST, TimedMessage.h).
// Nor does the program keep more than `memory` bytes of heap for it
// (platform/memory/HeapCount.h): a load that would take more is refused, a
// create or a copy past it is refused, and a pass of scripts that grows the
// heap past it is stopped. The largest world a level may hold keeps well
// under a quarter of it.
struct ActorLoadLimits {
    uint32_t actors = 250000;
    uint32_t imports = 4096;
    uint32_t depth = 1000;
    uint32_t actorTimers = 65536;
    uint64_t memory = uint64_t{2} << 30;
};
// Whether the heap the program holds has passed the world's memory bound.
bool ActorLoadLimits_MemoryFull();
extern ActorLoadLimits g_ActorLoadLimits;

// File actors above one another (files imported into imported files): one
// with this many above it, or this many imports under way, imports nothing;
// the actors above one are looked through this many steps up at most.
constexpr uint32_t ACTOR_FILE_NESTING = 16;
constexpr uint32_t ACTOR_FILE_ANCESTOR_WALK = 4096;

// True while an actor file is read or imported, its actors told "Init Load"
// and the tree built: what is scheduled then comes with the load.
bool ActorFiles_Loading();
// Whether the load under way has taken more of the heap than a world may
// hold (g_ActorLoadLimits.memory): once it has, it is past its limits and
// ends as a failed one, with the bound as its error. Looked at after each
// record, and as a record's long lists are read.
bool ActorFiles_LoadPastMemory();

// A draw an actor makes as its record is read: a File actor draws the file
// it imports. The check of the files a level change will load reads them
// as the load does and so draws as the load does; it keeps its draws, file
// by file, and that level change's load takes them back in the order they
// were made in place of drawing again. What loads is then what the check
// found room for, and the game draws as often as it would without the
// check.
struct LoadDraw {
    uint32_t choices = 0;  // what it was drawn among: a record that changed since draws afresh
    int32_t drawn = -1;    // -1: nothing
    uint32_t note = 0;     // what else the actor keeps of the draw
};
// The check of level files under way (a number of its own, so that an
// actor can keep state for one check), 0 when none runs.
uint32_t ActorFiles_CheckUnderWay();
// Keeps a draw the check under way made; nothing when none runs.
void ActorFiles_KeepDraw(const LoadDraw& draw);
// The next draw the check kept for the file being loaded, when one is left
// and it was made among as many choices (else every later one of that file
// is drawn afresh as well); false: the actor draws itself.
bool ActorFiles_TakeDraw(uint32_t choices, LoadDraw* draw);
// While it lives, the level change's load of one file takes the draws the
// last check that passed kept for that file.
class ActorFileDrawsTaken {
public:
    explicit ActorFileDrawsTaken(const std::string& file);
    ~ActorFileDrawsTaken();
    ActorFileDrawsTaken(const ActorFileDrawsTaken&) = delete;
    ActorFileDrawsTaken& operator=(const ActorFileDrawsTaken&) = delete;
    bool Take(uint32_t choices, LoadDraw* draw);

private:
    std::vector<LoadDraw> m_Draws;
    size_t m_Next = 0;
    ActorFileDrawsTaken* m_Outer;
};
// Forgets the kept draws: the level change they were kept for is done.
void ActorFiles_DropDraws();

class ActorFileWriter {
public:
    ActorFileWriter() = default;
    ActorFileWriter(const ActorFileWriter&) = delete;
    ActorFileWriter& operator=(const ActorFileWriter&) = delete;
    // Drops the temporary file unless Commit succeeded.
    ~ActorFileWriter();

    // Opens the temporary file, sets the archive's version and writes the header.
    bool Open(const char* fileName, uint32_t count, uint32_t first, uint32_t span);
    // Closes the archive and puts the file in place; false when a write
    // failed or the file could not be replaced.
    bool Commit();
    // After Open or Commit failed: the system's error number (errno) of the
    // step that failed, 0 when it gave none.
    int GetError() const { return m_Error; }

    CQVActorArchive archive;

private:
    std::string m_FileName;
    std::string m_TempName;
    bool m_Renames = false; // the file system writes to the disk, where the temporary file can be renamed
    bool m_Open = false;
    int m_Error = 0;
};
