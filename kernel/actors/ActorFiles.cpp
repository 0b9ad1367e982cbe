#include "kernel/actors/ActorFiles.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/FileBounds.h"
#include "kernel/base/FileSystem.h"
#include "kernel/base/KeyedHash.h"
#include "kernel/base/PackFileSystem.h"
#include "kernel/base/Path.h"
#include "platform/File.h"
#include "platform/memory/HeapCount.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include <unistd.h>

bool (*g_ActorLoadStop)() = nullptr;
ActorLoadLimits g_ActorLoadLimits;

namespace {

// The count of the load under way, from its outermost file down through
// every import inside it.
struct LoadCount {
    uint32_t depth = 0;
    uint32_t actors = 0;
    uint32_t imports = 0;
    bool exceeded = false;
    // It was the world's room that ran out, or its memory.
    bool noRoom = false;
    bool noMemory = false;
    // The heap held as the outermost load began: what the load has taken
    // since is the memory it brings.
    uint64_t heldAtStart = 0;
    // The room the records of a check may take, in place of the world's
    // (kWorldsRoom: the world's, with the records read so far).
    size_t room = kWorldsRoom;
    static constexpr size_t kWorldsRoom = SIZE_MAX;
};
LoadCount g_LoadCount;

class LoadScope {
public:
    LoadScope() {
        if (g_LoadCount.depth++ == 0) {
            g_LoadCount = LoadCount{1};
            g_LoadCount.heldAtStart = Heap_Held();
        }
    }
    ~LoadScope() { --g_LoadCount.depth; }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;
    bool Outermost() const { return g_LoadCount.depth == 1; }
};

// Counts one more actor or import; false (for the rest of the load too)
// once the load is past its limits.
bool TakeFromBudget(uint32_t LoadCount::*counter, uint32_t limit) {
    if (g_LoadCount.exceeded) return false;
    if (++(g_LoadCount.*counter) > limit) g_LoadCount.exceeded = true;
    return !g_LoadCount.exceeded;
}

constexpr uint32_t LOAD_VERSION_NONE = 0xFFFFFFFF;

// Old files numbered the id ranges differently: before version 22 the ids
// from 1000 up moved up by 1000, before version 38 those from 2000 up again.
uint32_t ShiftOldId(uint32_t id, uint32_t version) {
    if (version < 22 && id >= 1000) id += 1000;
    if (version < 38 && id >= 2000) id += 1000;
    return id;
}

// Parents that are the FileIO actors "Scenery" and "Clipboard" never moved.
uint32_t ShiftOldParentId(uint32_t parentId, uint32_t id, uint32_t version) {
    const auto fixed = [](uint32_t parent) { return parent == ACTOR_ID_SCENERY || parent == ACTOR_ID_CLIPBOARD; };
    if (version < 22 && id >= 1000 && !fixed(parentId)) parentId += 1000;
    if (version < 38 && id >= 2000 && !fixed(parentId)) parentId += 1000;
    return parentId;
}

// Where each record id's last record lies. The ids of a file lie close
// together, so a flat array over their range serves the lookups without a
// node per record; ids spread wider than that go through a hash map, keyed
// per process since the file chooses them.
class RecordIndex {
public:
    template <typename Records>
    explicit RecordIndex(const Records& records) {
        if (records.empty()) return;
        uint32_t low = records[0].id;
        uint32_t high = low;
        for (const auto& record : records) {
            low = std::min(low, record.id);
            high = std::max(high, record.id);
        }
        m_Low = low;
        if (static_cast<size_t>(high - low) < 4 * records.size() + 1024) {
            m_Slots.assign(static_cast<size_t>(high - low) + 1, NONE);
            for (size_t i = 0; i < records.size(); ++i) m_Slots[records[i].id - low] = static_cast<uint32_t>(i);
        } else {
            m_Spread.reserve(records.size());
            for (size_t i = 0; i < records.size(); ++i) m_Spread[records[i].id] = static_cast<uint32_t>(i);
        }
    }
    // The record's position, or NONE for an id no record has.
    uint32_t Find(uint32_t id) const {
        if (!m_Slots.empty()) return id - m_Low < m_Slots.size() ? m_Slots[id - m_Low] : NONE;
        const auto found = m_Spread.find(id);
        return found == m_Spread.end() ? NONE : found->second;
    }
    static constexpr uint32_t NONE = 0xFFFFFFFF;

private:
    uint32_t m_Low = 0;
    std::vector<uint32_t> m_Slots;
    std::unordered_map<uint32_t, uint32_t, KeyedWordHash> m_Spread;
};

// The levels a live actor's chain holds, up to the root (the actor itself
// counted), for parents outside the records being read.
class LiveLevels {
public:
    uint32_t operator()(uint32_t id) {
        auto known = m_Known.find(id);
        if (known != m_Known.end()) return known->second;
        uint32_t levels = 0;
        for (const CQVActor* actor = CQVActorSystem::GetActorById(id); actor && levels <= g_ActorLoadLimits.depth;
             actor = actor->m_Parent) {
            ++levels;
        }
        m_Known[id] = levels;
        return levels;
    }

private:
    std::unordered_map<uint32_t, uint32_t, KeyedWordHash> m_Known;
};

// Parent ids that lead from a record back to itself would make the tree a
// ring, which every recursive message would walk without end: the answer
// is then 0. Otherwise the number of levels the deepest record stands below
// the root, counting the levels above the file's own that `outside` gives
// for a parent outside the file (live actors, whose chains end at the
// root). Each record's level goes into *levels when asked for.
template <typename Records, typename Outside>
uint32_t DeepestLevel(const Records& records, Outside outside, std::vector<uint32_t>* levels) {
    const RecordIndex index(records);
    constexpr uint32_t UNKNOWN = 0, ON_WALK = 0xFFFFFFFF;
    std::vector<uint32_t> level(records.size(), UNKNOWN);
    std::vector<uint32_t> walk;
    uint32_t deepest = 0;
    for (const auto& record : records) {
        walk.clear();
        uint32_t at = index.Find(record.id);
        uint32_t above = 0;
        for (;;) {
            if (level[at] == ON_WALK) return 0;
            if (level[at] != UNKNOWN) {
                above = level[at];
                break;
            }
            level[at] = ON_WALK;
            walk.push_back(at);
            const uint32_t parentId = records[at].actor->m_ParentId;
            const uint32_t parent = index.Find(parentId);
            if (parent == RecordIndex::NONE) {
                above = outside(parentId);
                break;
            }
            at = parent;
        }
        for (size_t k = walk.size(); k-- > 0;) level[walk[k]] = ++above;
        deepest = std::max(deepest, above);
    }
    if (levels != nullptr) *levels = std::move(level);
    return deepest;
}

// "Load Fileobject" to the live actors of an id range, in id order. Actors
// that File actors import meanwhile got it from their own import and are
// not sent it again; an actor deleted meanwhile is skipped. Only File
// actors act on it and it runs no scripts, so the others of a level are
// passed over unless a command spy watches them.
void SendLoadFileObject(uint32_t first, uint32_t span) {
    const size_t end = std::min<size_t>(static_cast<size_t>(first) + span, g_ActorTable.size());
    std::vector<std::pair<uint32_t, CQVActor*>> actors;
    for (size_t id = first; id < end; ++id) {
        CQVActor* actor = g_ActorTable[id];
        if (actor && (actor->m_ClassType == CLASS_FILE || !actor->m_CommandSpies.empty())) {
            actors.emplace_back(static_cast<uint32_t>(id), actor);
        }
    }
    for (const auto& [id, actor] : actors) {
        if (CQVActorSystem::GetActorById(id) == actor) actor->HandleMessage(MSG_LOAD_FILEOBJECT, nullptr);
    }
}

// Writes to the disk, directly or passed on by the pack archive (which the
// game opens over the disk), go where a rename can reach them.
bool WritesToDisk(CQVFileSystem* fileSystem) {
    return fileSystem == CQVStdioFileSystem::GetInstance() || dynamic_cast<CQVPackFileSystem*>(fileSystem) != nullptr;
}

}  // namespace

bool ActorFiles_Loading() { return g_LoadCount.depth > 0; }

bool ActorLoadLimits_MemoryFull() { return Heap_Held() > g_ActorLoadLimits.memory; }

bool ActorFiles_LoadPastMemory() {
    if (g_LoadCount.depth == 0) return false;
    if (g_LoadCount.noMemory) return true;
    const uint64_t held = Heap_Held();
    if (held <= g_LoadCount.heldAtStart || held - g_LoadCount.heldAtStart <= g_ActorLoadLimits.memory) return false;
    g_LoadCount.exceeded = g_LoadCount.noMemory = true;
    return true;
}

namespace {

// The draws of a check, file by file.
struct FileDraws {
    std::string file;
    std::vector<LoadDraw> draws;
};
// Those of the last check that passed, for the load it was made for.
std::vector<FileDraws> g_KeptDraws;
// Those of the check under way.
std::vector<FileDraws> g_CheckDraws;
uint32_t g_CheckUnderWay = 0;
uint32_t g_LastCheck = 0;
ActorFileDrawsTaken* g_DrawsTaken = nullptr;

}  // namespace

uint32_t ActorFiles_CheckUnderWay() { return g_CheckUnderWay; }

void ActorFiles_KeepDraw(const LoadDraw& draw) {
    if (g_CheckUnderWay != 0 && !g_CheckDraws.empty()) g_CheckDraws.back().draws.push_back(draw);
}

bool ActorFiles_TakeDraw(uint32_t choices, LoadDraw* draw) {
    // A check draws for itself, whatever load it runs in.
    return g_CheckUnderWay == 0 && g_DrawsTaken != nullptr && g_DrawsTaken->Take(choices, draw);
}

ActorFileDrawsTaken::ActorFileDrawsTaken(const std::string& file) : m_Outer(g_DrawsTaken) {
    const auto kept =
        std::find_if(g_KeptDraws.begin(), g_KeptDraws.end(), [&](const FileDraws& draws) { return draws.file == file; });
    if (kept != g_KeptDraws.end()) {
        m_Draws = std::move(kept->draws);
        g_KeptDraws.erase(kept);
    }
    g_DrawsTaken = this;
}

ActorFileDrawsTaken::~ActorFileDrawsTaken() { g_DrawsTaken = m_Outer; }

bool ActorFileDrawsTaken::Take(uint32_t choices, LoadDraw* draw) {
    if (m_Next >= m_Draws.size()) return false;
    // The file changed since the check: its draws no longer line up with
    // its records.
    if (m_Draws[m_Next].choices != choices) {
        m_Next = m_Draws.size();
        return false;
    }
    *draw = m_Draws[m_Next++];
    return true;
}

void ActorFiles_DropDraws() {
    g_KeptDraws.clear();
    g_CheckDraws.clear();
}

ActorFileWriter::~ActorFileWriter() {
    if (!m_Open) return;
    archive.Close();
    if (m_Renames) std::remove(CQVFilePath(m_TempName).Resolve().c_str());
}

bool ActorFileWriter::Open(const char* fileName, uint32_t count, uint32_t first, uint32_t span) {
    m_Error = 0;
    if (fileName == nullptr || *fileName == 0) return false;
    m_FileName = fileName;
    m_Renames = WritesToDisk(archive.fileSystem);
    errno = 0;
    const bool opened = m_Renames ? Archive_OpenTemporaryBeside(&archive, m_FileName, &m_TempName)
                                  : archive.Open((m_TempName = m_FileName).c_str(), "wb");
    if (!opened) {
        m_Error = errno;
        return false;
    }
    m_Open = true;
    archive.version = ACTOR_FILE_VERSION;
    uint32_t header[4] = {ACTOR_FILE_VERSION, count, first, span};
    archive.SerializeDwords(header, 4);
    return true;
}

bool ActorFileWriter::Commit() {
    if (!m_Open) return false;
    // Every byte must be on the disk before the old file goes: the last
    // buffer is written here, so the check comes after it.
    const bool written = archive.Flush();
    errno = 0;
    const bool closed = archive.Close() == 0;
    m_Error = !written ? archive.GetWriteError() : closed ? 0 : errno;
    m_Open = false;
    const std::string temporary = m_Renames ? CQVFilePath(m_TempName).Resolve() : std::string();
    if (!written || !closed) {
        if (m_Renames) std::remove(temporary.c_str());
        return false;
    }
    if (!m_Renames) return true;
    const std::string target = CQVFilePath(m_FileName).Resolve();
    errno = 0;
    if (File_ReplaceOnDisk(temporary, target)) return true;
    m_Error = errno;
    return false;
}

// How the stored ids of a file's records become ids in the table.
struct CQVActorSystem::RecordIds {
    uint32_t version = 0;
    bool import = false;
    // Import: the file's id range and the first of the fresh ids.
    uint32_t first = 0;
    uint32_t span = 0;
    uint32_t base = 0;
    // The id the records below a system actor get as their parent: the
    // importing actor's.
    uint32_t parentId = ACTOR_ID_NONE;
    // A check's import: its importer is no actor of the table either, and
    // stands at this level of the world's tree.
    bool check = false;
    uint32_t parentLevel = 0;
    // Each record's level, when asked for.
    std::vector<uint32_t>* levels = nullptr;

    // The id the record gets, or ACTOR_ID_NONE when a record of a sound file
    // cannot carry it: system actors are never replaced, and an imported
    // record outside the file's range would land on a live actor.
    uint32_t MapId(uint32_t stored) const {
        if (import) {
            if (stored < first || stored - first >= span) return ACTOR_ID_NONE;
            return stored - first + base;
        }
        const uint32_t id = ShiftOldId(stored, version);
        return id < ACTOR_ID_SYSTEM_LIMIT || id > ACTOR_ID_MAX ? ACTOR_ID_NONE : id;
    }
    uint32_t MapParentId(uint32_t parentId, uint32_t id) const {
        if (!import) return ShiftOldParentId(parentId, id, version);
        // A parent below the file's own actors is a system actor: the records
        // under it go under the importing parent.
        return parentId >= ACTOR_ID_SYSTEM_LIMIT ? parentId - first + base : this->parentId;
    }
};

// 1 when every record was read; 0 for a file that ends early or holds
// counts it cannot, -1 for a record that names no class or no usable id.
// On failure the records made so far are deleted again.
int CQVActorSystem::ReadRecords(CQVActorArchive* archive, uint32_t count, uint32_t flags, const RecordIds& ids,
                                std::vector<LoadedRecord>* records) {
    int result = 1;
    // A count the file's size allows may still be far past what a load reads.
    records->reserve(std::min<size_t>(count, size_t{g_ActorLoadLimits.actors} + 1));
    for (uint32_t i = 0; i < count; ++i) {
        // The world, with the records read so far, holds no more than one
        // load may read either; a check reads against the room it was given.
        const size_t room = g_LoadCount.room == LoadCount::kWorldsRoom
                                ? Room()
                                : g_LoadCount.room - std::min(g_LoadCount.room, records->size());
        if (room == 0) g_LoadCount.exceeded = g_LoadCount.noRoom = true;
        if ((g_ActorLoadStop && g_ActorLoadStop()) || !TakeFromBudget(&LoadCount::actors, g_ActorLoadLimits.actors)) {
            result = 0;
            break;
        }
        uint32_t stored[2] = {0, 0};
        if (archive->SerializeDwords(stored, 2) != 2) {
            result = 0;
            break;
        }
        const uint32_t type = stored[0];
        const uint32_t id = ids.MapId(stored[1]);
        CQVActor* actor = id == ACTOR_ID_NONE ? nullptr : ConstructClass(type);
        if (actor == nullptr) {
            result = -1;
            break;
        }
        actor->m_Id = id;
        records->push_back({actor, id});
        if (!actor->Serialize(archive, flags) || archive->HasFailed() || ActorFiles_LoadPastMemory()) {
            result = 0;
            break;
        }
        actor->m_ParentId = ids.MapParentId(actor->m_ParentId, id);
    }
    if (result == 1 && !records->empty()) {
        // A check's importer stands at the level it was given; an id of its
        // range that no record holds would be a free slot.
        const auto checked = [&ids](uint32_t parentId) { return parentId == ids.parentId ? ids.parentLevel : 0u; };
        const uint32_t deepest =
            ids.check ? DeepestLevel(*records, checked, ids.levels) : DeepestLevel(*records, LiveLevels{}, ids.levels);
        if (deepest == 0) result = 0;
        if (deepest > g_ActorLoadLimits.depth) {
            g_LoadCount.exceeded = true;
            result = 0;
        }
    }
    if (result != 1) {
        for (size_t i = records->size(); i-- > 0;) delete (*records)[i].actor;
        records->clear();
    }
    return result;
}

void CQVActorSystem::PlaceLoadedActor(CQVActor* actor, uint32_t id) {
    if (id >= g_ActorTable.size()) GrowTable(static_cast<size_t>(id) + 1);
    DestroyInSlot(id);
    g_ActorTable[id] = actor;
    actor->m_Id = id;
}

int CQVActorSystem::SaveActors(const char* fileName, uint32_t first, uint32_t last, uint32_t flags) {
    const uint32_t count = CountSavedActors(first, last);
    const uint32_t span = GetIdSpan(first, last);
    ActorFileWriter writer;
    // The fixed text, and after it what the system said of the write.
    const auto failed = [&] {
        if (writer.GetError() == 0) return SetError("Error - Saving Actors");
        return SetError("Error - Saving Actors: %s", File_WriteFaultText(writer.GetError()).c_str());
    };
    if (!writer.Open(fileName, count, first, span)) return failed();
    const size_t end = std::min<size_t>(last, g_ActorTable.size());
    for (size_t id = first; id < end; ++id) {
        CQVActor* actor = g_ActorTable[id];
        if (actor && (actor->m_Flags & ACTOR_SAVED)) actor->Serialize(&writer.archive, flags);
    }
    if (!writer.Commit()) return failed();
    return 1;
}

int CQVActorSystem::ReadActorFile(const char* fileName, uint32_t flags, std::vector<LoadedRecord>* records,
                                  uint32_t* first, uint32_t* span) {
    CQVActorArchive archive;
    if (fileName == nullptr || !archive.Open(fileName, "rb", kLargestActorFile)) {
        if (archive.IsTooLarge()) return SetError("Error - Loading Actors: %s", Platform_LargerThanText(kLargestActorFile).c_str());
        return SetError("Error - Loading Actors");
    }
    uint32_t header[4] = {0, 0, 0, 0};
    archive.SerializeDwords(header, 4);
    const uint32_t version = header[0];
    uint32_t count = header[1];
    *first = ShiftOldId(header[2], version);
    *span = header[3];
    if (archive.HasFailed() || count > archive.GetRemaining() / ACTOR_RECORD_MIN_SIZE) {
        return SetError("Error - Loading Actors");
    }
    archive.version = version;
    SetLoadVersion(version);

    RecordIds ids;
    ids.version = version;
    const int read = ReadRecords(&archive, count, flags, ids, records);
    archive.Close();
    if (g_LoadCount.exceeded) return OverBudget();
    if (read != 1) return SetError(read < 0 ? "Serialize Error" : "Error - Loading Actors");
    return 1;
}

int CQVActorSystem::CheckActorFile(const char* fileName) {
    return CheckLevelFiles({fileName != nullptr ? fileName : ""});
}

int CQVActorSystem::CheckLevelFiles(const std::vector<std::string>& files, size_t* failed) {
    const uint32_t loadVersion = GetLoadVersion();
    // A record's making may set the clock back (a new Player starts it
    // again): the world that goes on keeps its own time.
    const float dt = m_Clock ? m_Clock->dt : 0.0f, time = m_Clock ? m_Clock->time : 0.0f;
    // Each file is read against what the level change leaves for it: the
    // world the change keeps, with the files before it loaded.
    size_t room = RoomAfterLevelChange();
    // A check made while a load runs leaves that load's count as it was.
    const LoadCount outer = g_LoadCount;
    // Its records draw as the load's will; the draws are kept for that load.
    const uint32_t outerCheck = g_CheckUnderWay;
    if (++g_LastCheck == 0) ++g_LastCheck;
    g_CheckUnderWay = g_LastCheck;
    g_CheckDraws.clear();
    int read = 1;
    size_t index = 0;
    for (; index < files.size() && read == 1; ++index) {
        const LoadScope scope;
        g_LoadCount.room = room;
        g_CheckDraws.push_back({files[index], {}});
        std::vector<LoadedRecord> records;
        uint32_t first = 0, span = 0;
        read = ReadActorFile(files[index].c_str(), 0, &records, &first, &span);
        room -= std::min(room, records.size());
        // What its File actors import takes room as well.
        if (read == 1) {
            CheckImports(records, nullptr, first, span, {}, 0, &room);
            if (g_LoadCount.exceeded) read = OverBudget();
        }
        for (size_t i = records.size(); i-- > 0;) delete records[i].actor;
    }
    g_LoadCount = outer;
    g_CheckUnderWay = outerCheck;
    // A check that fails is followed by no load: the draws kept for a load
    // still to come stay.
    if (read == 1) g_KeptDraws = std::move(g_CheckDraws);
    g_CheckDraws.clear();
    if (m_Clock) {
        m_Clock->dt = dt;
        m_Clock->time = time;
    }
    SetLoadVersion(loadVersion);
    if (read != 1 && failed != nullptr) *failed = index - 1;
    return read;
}

void CQVActorSystem::CheckImports(const std::vector<LoadedRecord>& records, const std::vector<uint32_t>* levels,
                                  uint32_t first, uint32_t span, const std::vector<const std::string*>& above,
                                  uint32_t nesting, size_t* room) {
    // A File actor this many imports down imports nothing.
    if (nesting >= ACTOR_FILE_NESTING) return;
    const RecordIndex index(records);
    // The File actors the load sends "Load Fileobject": those of the file's
    // id range, each the last record of its id, in id order.
    std::vector<uint32_t> files;
    for (uint32_t at = 0; at < records.size(); ++at) {
        const uint32_t id = records[at].id;
        if (records[at].actor->m_ClassType == CLASS_FILE && id >= first && id - first < span && index.Find(id) == at)
            files.push_back(at);
    }
    std::sort(files.begin(), files.end(), [&](uint32_t a, uint32_t b) { return records[a].id < records[b].id; });
    for (const uint32_t at : files) {
        if (g_LoadCount.exceeded) return;
        std::string path;
        const std::string* name = records[at].actor->FileImportedOnLoad(&path);
        if (name == nullptr) continue;
        // A file that a File actor above this one imports, or File actors
        // nested too deep, import nothing, as in the load: the File actors
        // above, nearest first, are those of these records and then the
        // importer's.
        std::vector<const std::string*> chain{name};
        bool refused = false;
        const auto fileAbove = [&](const std::string* selected) {
            refused = chain.size() >= ACTOR_FILE_NESTING || (selected != nullptr && *selected == *name);
            chain.push_back(selected);
        };
        uint32_t walk = at;
        for (uint32_t steps = 0; !refused && steps < ACTOR_FILE_ANCESTOR_WALK; ++steps) {
            walk = index.Find(records[walk].actor->m_ParentId);
            if (walk == RecordIndex::NONE) break;
            const CQVActor* actor = records[walk].actor;
            if (actor->m_ClassType == CLASS_FILE) fileAbove(actor->FileImportedOnLoad(nullptr));
        }
        for (size_t k = 0; !refused && k < above.size(); ++k) fileAbove(above[k]);
        if (refused) continue;

        CQVActorArchive archive;
        if (path.empty() || !archive.Open(path.c_str(), "rb", kLargestActorFile)) continue;
        const LoadScope scope;
        if (!TakeFromBudget(&LoadCount::imports, g_ActorLoadLimits.imports)) return;
        uint32_t header[4] = {0, 0, 0, 0};
        archive.SerializeDwords(header, 4);
        RecordIds ids;
        ids.import = true;
        ids.version = header[0];
        ids.first = header[2];
        ids.span = header[3];
        const uint32_t count = header[1];
        // The load finds no free ids for a range wider than the table's.
        if (archive.HasFailed() || count > archive.GetRemaining() / ACTOR_RECORD_MIN_SIZE || count > ids.span ||
            ids.span > ACTOR_ID_MAX + 1 - ACTOR_ID_FIRST_FREE) {
            continue;
        }
        archive.version = ids.version;
        SetLoadVersion(ids.version);
        ids.base = ACTOR_ID_FIRST_FREE;
        ids.check = true;
        ids.parentLevel = levels != nullptr ? (*levels)[at] : 1;
        std::vector<uint32_t> importedLevels;
        ids.levels = &importedLevels;
        g_LoadCount.room = *room;
        std::vector<LoadedRecord> imported;
        const int read = ReadRecords(&archive, count, 0, ids, &imported);
        archive.Close();
        if (read == 1) {
            *room -= std::min(*room, imported.size());
            CheckImports(imported, &importedLevels, ids.base, ids.span, chain, nesting + 1, room);
        }
        for (size_t i = imported.size(); i-- > 0;) delete imported[i].actor;
    }
}

int CQVActorSystem::LoadActors(const char* fileName, uint32_t flags) {
    const LoadScope scope;
    m_Activity |= ACTIVITY_OPERATIONAL;
    std::vector<LoadedRecord> records;
    uint32_t first = 0, span = 0;
    if (!ReadActorFile(fileName, flags, &records, &first, &span)) return 0;

    for (size_t i = 0; i < records.size(); ++i) {
        // A quit asked for while a large file's actors are made leaves the
        // rest unmade and the load failed: the game ends.
        if (i % 64 == 63 && g_ActorLoadStop != nullptr && g_ActorLoadStop()) {
            for (size_t k = records.size(); k-- > i;) delete records[k].actor;
            SetLoadVersion(LOAD_VERSION_NONE);
            return SetError("Error - Loading Actors");
        }
        const LoadedRecord& record = records[i];
        CQVActor* actor = record.actor;
        PlaceLoadedActor(actor, record.id);
        actor->HandleMessage(MSG_INIT_LOAD, nullptr);
        if (actor->m_Name.empty()) actor->m_Name = "Invalid Name";
        if (m_LoadCallback) m_LoadCallback(0);
    }
    SetLoadVersion(LOAD_VERSION_NONE);

    // Each File actor of the file imports its chosen file once the level's
    // own actors exist.
    SendLoadFileObject(first, span);
    // Records name their parents by id: the tree is built once all exist.
    BroadcastMessage(MSG_BUILD_TREE, nullptr);
    BroadcastMessage(MSG_GET_ASSIGN_DRAWGROUPID, nullptr);
    BroadcastMessage(MSG_CONNACTOR_DRAWGROUPS, nullptr);
    HandleMessage(MSG_INVALIDATE_OLDPOSITION, nullptr);
    if (g_LoadCount.exceeded) return OverBudget();
    return 1;
}

int CQVActorSystem::OverBudget() {
    if (g_LoadCount.noRoom)
        return SetError("Error - Loading Actors: more actors than the world may hold (%u)", g_ActorLoadLimits.actors);
    if (g_LoadCount.noMemory)
        return SetError("Error - Loading Actors: more memory than a world may hold (%llu MB)",
                        static_cast<unsigned long long>(g_ActorLoadLimits.memory >> 20));
    return SetError("Error - Loading Actors: more than %u actors, or %u imports in one load, or a tree deeper "
                    "than %u levels",
                    g_ActorLoadLimits.actors, g_ActorLoadLimits.imports, g_ActorLoadLimits.depth);
}

int CQVActorSystem::ImportActors(const char* fileName, CQVActor* parent) {
    // A load past its limits opens no more files.
    if (g_LoadCount.depth > 0 && g_LoadCount.exceeded) return 0;
    CQVActorArchive archive;
    if (fileName == nullptr || parent == nullptr || !archive.Open(fileName, "rb", kLargestActorFile)) {
        if (archive.IsTooLarge()) SetError("Error - Loading Actors: %s", Platform_LargerThanText(kLargestActorFile).c_str());
        return 0;
    }
    return ImportActorsFromArchive(&archive, parent);
}

int CQVActorSystem::ImportActorsFromArchive(CQVActorArchive* archive, CQVActor* parent) {
    if (archive == nullptr || parent == nullptr) return 0;
    const LoadScope scope;
    if (!TakeFromBudget(&LoadCount::imports, g_ActorLoadLimits.imports)) {
        archive->Close();
        return scope.Outermost() ? OverBudget() : 0;
    }
    uint32_t header[4] = {0, 0, 0, 0};
    archive->SerializeDwords(header, 4);
    const uint32_t count = header[1];
    RecordIds ids;
    ids.import = true;
    ids.version = header[0];
    ids.first = header[2];
    ids.span = header[3];
    ids.parentId = parent->m_Id;
    if (archive->HasFailed() || count > archive->GetRemaining() / ACTOR_RECORD_MIN_SIZE || count > ids.span) {
        archive->Close();
        return 0;
    }
    archive->version = ids.version;
    SetLoadVersion(ids.version);
    ids.base = FindFreeActorId(ids.span);
    if (ids.base == ACTOR_ID_ANY) {
        archive->Close();
        return 0;
    }

    std::vector<LoadedRecord> records;
    const int read = ReadRecords(archive, count, 0, ids, &records);
    archive->Close();
    if (read != 1) return scope.Outermost() && g_LoadCount.exceeded ? OverBudget() : 0;

    for (const LoadedRecord& record : records) {
        PlaceLoadedActor(record.actor, record.id);
        record.actor->HandleMessage(MSG_INIT_LOAD, nullptr);
        if (m_LoadCallback) m_LoadCallback(0);
    }
    // The imported actors join the tree at once, whoever asked for the
    // import: an importer that is unloaded next must find them below it.
    for (const LoadedRecord& record : records) {
        if (GetActorById(record.id) == record.actor) record.actor->HandleMessage(MSG_BUILD_TREE, nullptr);
    }
    SendLoadFileObject(ids.base, ids.span);
    if (scope.Outermost() && g_LoadCount.exceeded) return OverBudget();
    return 1;
}
