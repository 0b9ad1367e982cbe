/*
 * A File actor holds a list of actor files (*.qva), each with a draw weight and a per-scene
 * maximum count, and imports one of them as its own children. Reading the actor from a level runs
 * ChooseFile, which takes a draw a level-change check kept or makes one with DrawFile, and counts
 * the file in a per-scene table. LoadSelected then imports the selected file through the actor
 * system, refusing self-inclusion and deep nesting, and SaveLoaded writes the imported actors back
 * with fresh ids. The rows of kFileMessages map sheet messages to fields before HandleMessage's
 * own cases run.
 */
#include "kernel/fileactors/File.h"

#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/base/Archive.h"
#include "kernel/base/Random.h"
#include "kernel/fileactors/FileIO.h"

#include <algorithm>
#include <cstring>
#include <map>

// Raised by each constructor and lowered by each destructor: the number of File actors alive.
uint32_t g_FileActorCount = 0;
// The scene's counts of imported files that have a maximum: one entry per file name, its maximum
// taken when it was first counted.
std::vector<FileCountEntry> g_FileCountTable;

namespace {

constexpr uint32_t ANY_CLASS = 0xFFFFFFFF;
// Weights are clamped into 1..100 and each unit of weight is one ticket in DrawFile, so a weight
// of 100 is drawn 100 times as often as a weight of 1.
constexpr uint32_t MAX_WEIGHT = 100;
// At 100 every draw ends with no file.
constexpr uint32_t MAX_PERCENT = 100;
constexpr uint32_t LOAD_VERSION_NONE = 0xFFFFFFFF;
// A saved File actor's actors take the ids of a level's range from here.
constexpr uint32_t SAVED_FIRST_ID = 3000;
constexpr uint32_t SAVE_FLAGS = 2;
// Imports under way on all File actors together; LoadSelected refuses at ACTOR_FILE_NESTING and
// FileActors_Reset sets it back to 0.
uint32_t g_ImportDepth = 0;

// Versions that added File fields.
constexpr uint32_t VERSION_WEIGHTS = 7;
constexpr uint32_t VERSION_MAX_COUNTS = 17;
constexpr uint32_t VERSION_AUTO_LOAD = 42;

// A weight of 0 becomes 1 and 250 becomes 100.
uint32_t ClampWeight(uint32_t weight) { return std::clamp<uint32_t>(weight, 1, MAX_WEIGHT); }

const char* TextArgument(MessageArgs args) { return Args_Text(args); }

uint32_t WordArgument(MessageArgs args) { return Args_Get<uint32_t>(args); }

// The weight, the maximum count and the name are those of the selected file.
constexpr MessageRow kFileRows[] = {
    SheetRow("File Properties", PROP_TITLE),
    PickerRow<&CQVFile::m_Files, &CQVFile::m_Selected>(MSG_SET_FILE_STRINGLIST, MSG_GET_FILE_STRINGLIST, "Files:",
                                                       PROP_PICKER),
    SheetRow("Add Actor File:|Add File|Actor File (*.qva) |*.qva|||", PROP_OPEN_FILE, MSG_SET_FILENAME),
    SheetRow("Remove Selected File:|Remove File|", PROP_BUTTON, MSG_DELETE_FILEOBJECT),
    SheetRow("Set Rand Weight.", PROP_SEPARATOR),
    FieldRow<&CQVFile::SelectedWeight>(MSG_SET_FILE_RAND_WEIGHT, MSG_GET_FILE_RAND_WEIGHT, "Value:", PROP_UINT)
        .Then<&CQVFile::KeepWeightInRange>(),
    SheetRow("Set Maximum Count In Scene. ( 0 = no limit )", PROP_SEPARATOR),
    FieldRow<&CQVFile::SelectedMaxCount>(MSG_SET_MAX_COUNT, MSG_GET_MAX_COUNT, "Value:", PROP_UINT),
    SheetRow("Load Selected File:|Load|", PROP_BUTTON, MSG_LOAD_FILEOBJECT),
    SheetRow("Unload File:|Unload|", PROP_BUTTON, MSG_UNLOAD_FILEOBJECT),
    SheetRow("Save Loaded File:|Save|", PROP_BUTTON, MSG_SAVE_FILEOBJECT),
    SheetRow("Save Loaded File As:|Save As|Actor File (*.qva) |*.qva|||", PROP_SAVE_FILE, MSG_SAVE_FILEOBJECT_AS,
             MSG_GET_FILENAME),
    SheetRow("Set Procent Off No File Loading", PROP_SEPARATOR),
    FieldRow<&CQVFile::m_NoFilePercent>(MSG_SET_NON_FILE_RAND_WEIGHT, MSG_GET_NON_FILE_RAND_WEIGHT, "Procent:",
                                        PROP_UINT)
        .Then<&CQVFile::KeepPercentInRange>(),
    BoolRow<&CQVFile::m_AutoLoad>(MSG_SET_AUTO_LOAD, MSG_GET_AUTO_LOAD, "Auto Load:", PROP_CHECK),
    BoolRow<&CQVFile::m_AlwaysReload>(MSG_SET_ALWAYS_LOAD, MSG_GET_ALWAYS_LOAD, "Always Reload: (Never Save)",
                                      PROP_CHECK),
    // A set adds a file to the list.
    FieldRow<&CQVFile::SelectedFile>(MSG_SET_FILENAME, MSG_GET_FILENAME).WholeValue().StoredBy<&CQVFile::AddFile>(),
};
// HandleMessage applies these rows first; on MSG_CREATE the listed fields are copied from a source
// File actor.
constexpr MessageTable kFileMessages{
    kFileRows, CopiedFields<&CQVFile::m_Files, &CQVFile::m_Weights, &CQVFile::m_MaxCounts, &CQVFile::m_Unnamed,
                            &CQVFile::m_Selected, &CQVFile::m_Loaded, &CQVFile::m_Words>()};

// The per-scene counts a check's draws go by: the level change it checks
// for starts its scene with none counted, and the counts of the world that
// goes on stay as they are.
std::vector<FileCountEntry> g_CheckCountTable;
// The check whose counts g_CheckCountTable holds; 0 when none.
uint32_t g_CheckCountsOf = 0;

// With no check under way, the scene's table; otherwise the check's own, emptied the first time a
// new check asks, so check 5 reuses its counts over many calls and check 6 starts again from none.
std::vector<FileCountEntry>& CountTable() {
    const uint32_t check = ActorFiles_CheckUnderWay();
    if (check == 0) return g_FileCountTable;
    if (check != g_CheckCountsOf) {
        g_CheckCountTable.clear();
        g_CheckCountsOf = check;
    }
    return g_CheckCountTable;
}

// The first entry of that name by a linear search, or null.
FileCountEntry* FindCount(std::vector<FileCountEntry>& table, const std::string& name) {
    for (FileCountEntry& entry : table) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace

void FileCountTable_Clear() { g_FileCountTable.clear(); }

// Back to a fresh start: both count tables empty, no check's table held and no import under way.
void FileActors_Reset() {
    FileCountTable_Clear();
    g_CheckCountTable.clear();
    g_CheckCountsOf = 0;
    g_ImportDepth = 0;
}

CQVFile::CQVFile() {
    m_ClassType = CLASS_FILE;
    ++g_FileActorCount;
}

CQVFile::~CQVFile() { --g_FileActorCount; }

// Null when nothing is selected; the weight and maximum accessors below follow the same rule on
// their parallel lists.
std::string* CQVFile::SelectedFile() { return HasSelection() ? &m_Files[static_cast<size_t>(m_Selected)] : nullptr; }

uint32_t* CQVFile::SelectedWeight() {
    return HasSelection() ? &m_Weights[static_cast<size_t>(m_Selected)] : nullptr;
}

uint32_t* CQVFile::SelectedMaxCount() {
    return HasSelection() ? &m_MaxCounts[static_cast<size_t>(m_Selected)] : nullptr;
}

void CQVFile::KeepWeightInRange() {
    if (uint32_t* weight = SelectedWeight()) *weight = ClampWeight(*weight);
}

void CQVFile::KeepPercentInRange() { m_NoFilePercent = std::min(m_NoFilePercent, MAX_PERCENT); }

// Keeps the three lists the same length: a new file weighs 1 and has no maximum; the selection is
// left as it was.
void CQVFile::AddFile(const char* name) {
    m_Files.push_back(name);
    m_Weights.push_back(1);
    m_MaxCounts.push_back(0);
}

int CQVFile::ChooseFile() {
    // A level change's load takes the draw its check made of this record,
    // so that it imports what the check found room for.
    const uint32_t choices = static_cast<uint32_t>(m_Files.size());
    LoadDraw draw;
    // A draw a check kept for this record is used as it is; otherwise one is made now and handed
    // on to be kept.
    if (!ActorFiles_TakeDraw(choices, &draw)) {
        draw = DrawFile();
        ActorFiles_KeepDraw(draw);
    }
    // Any drawn index outside the list, such as -1 for no file, leaves no selection and a result
    // of 0.
    m_Selected = draw.drawn >= 0 && static_cast<uint32_t>(draw.drawn) < choices ? draw.drawn : -1;
    if (m_Selected < 0) return 0;
    const size_t selected = static_cast<size_t>(m_Selected);
    // The draw counted the file against its maximum in this scene.
    if (draw.note != 0 && m_MaxCounts[selected] != 0) {
        // Only a checked draw of a file with a maximum counts: with a maximum of 2 the entry goes
        // to count 1, then 2, and a third draw finds it full.
        std::vector<FileCountEntry>& table = CountTable();
        if (FileCountEntry* entry = FindCount(table, m_Files[selected])) {
            ++entry->count;
        } else {
            table.push_back({m_Files[selected], m_MaxCounts[selected], 1});
        }
    }
    return 1;
}

// Returns the index drawn along with the list's size; an empty list returns the draw as it was
// made.
LoadDraw CQVFile::DrawFile() const {
    LoadDraw draw;
    draw.choices = static_cast<uint32_t>(m_Files.size());
    if (m_Files.empty()) return draw;
    // A single file with no chance of none is taken without using a random number, and with a note
    // of 0.
    if (m_Files.size() == 1 && m_NoFilePercent == 0) {
        draw.drawn = 0;
        return draw;
    }
    std::vector<FileCountEntry>& table = CountTable();
    std::vector<uint32_t> tickets;
    // Each file puts its index into as many tickets as its weight, up to 100: weights 3 and 1 give
    // tickets 0,0,0,1, so the draw modulo 4 picks file 0 three times in four.
    for (size_t i = 0; i < m_Files.size(); ++i) tickets.insert(tickets.end(), std::min(m_Weights[i], MAX_WEIGHT), i);
    // Weights of 0 leave no ticket: nothing is drawn.
    bool checked = false;
    if (!tickets.empty()) {
        size_t ticket = static_cast<size_t>(Random_Next()) % tickets.size();
        draw.drawn = static_cast<int32_t>(tickets[ticket]);
        // A file with a maximum is looked up in the current count table; when it is full, only the
        // ticket drawn is removed and another is drawn from the rest, until one is below its
        // maximum or none remain (drawn -1).
        if (m_MaxCounts[tickets[ticket]] != 0) {
            for (;;) {
                const FileCountEntry* entry = FindCount(table, m_Files[static_cast<size_t>(draw.drawn)]);
                if (entry == nullptr || entry->count < entry->maximum) {
                    checked = true;
                    break;
                }
                tickets.erase(tickets.begin() + static_cast<std::ptrdiff_t>(ticket));
                draw.drawn = -1;
                if (tickets.empty()) break;
                ticket = static_cast<size_t>(Random_Next()) % tickets.size();
                draw.drawn = static_cast<int32_t>(tickets[ticket]);
            }
        }
    }
    // A second roll of 0..99 then drops the file with the no-file chance: at 25, rolls 0 to 24
    // draw none. The note stays, but ChooseFile counts nothing without a selection.
    if (m_NoFilePercent != 0 && static_cast<uint32_t>(Random_Next() % 100) < m_NoFilePercent) draw.drawn = -1;
    // Noted: the file drawn was found below its maximum, and counts.
    draw.note = checked ? 1 : 0;
    return draw;
}

// Requires a selection. Walks up at most ACTOR_FILE_ANCESTOR_WALK ancestors; true once
// ACTOR_FILE_NESTING File ancestors are met or one of them has the same file selected.
bool CQVFile::IncludesItself() const {
    // Imported actors know their parents by id until the tree is built.
    const std::string& name = m_Files[static_cast<size_t>(m_Selected)];
    uint32_t nesting = 0;
    const CQVActor* walk = this;
    for (uint32_t steps = 0; walk && steps < ACTOR_FILE_ANCESTOR_WALK; ++steps) {
        // The id lookup stands in where the parent pointer is not set yet; a null ends the walk at
        // the loop test.
        walk = walk->m_Parent ? walk->m_Parent : CQVActorSystem::GetActorById(walk->m_ParentId);
        if (walk == nullptr || walk->m_ClassType != CLASS_FILE) continue;
        const auto* file = static_cast<const CQVFile*>(walk);
        if (++nesting >= ACTOR_FILE_NESTING) return true;
        if (file->HasSelection() && file->m_Files[static_cast<size_t>(file->m_Selected)] == name) return true;
    }
    return false;
}

// The selected name, with its data path written when path is given; null without a selection.
const std::string* CQVFile::FileImportedOnLoad(std::string* path) const {
    if (!HasSelection()) return nullptr;
    const std::string& name = m_Files[static_cast<size_t>(m_Selected)];
    if (path != nullptr) *path = FileActors_DataPath(name);
    return &name;
}

// 0 without a selection or an actor system, when the file would include itself, when imports are
// too deep or when the import fails; success marks the actor loaded.
int CQVFile::LoadSelected() {
    if (!HasSelection() || g_ActorSystem == nullptr) return 0;
    if (IncludesItself() || g_ImportDepth >= ACTOR_FILE_NESTING) return 0;
    const std::string path = FileActors_DataPath(m_Files[static_cast<size_t>(m_Selected)]);
    // Imports inside an import: the actors of a damaged file may not know
    // their parents, so the nesting is counted here as well.
    ++g_ImportDepth;
    const int imported = g_ActorSystem->ImportActors(path.c_str(), this);
    --g_ImportDepth;
    if (!imported) return 0;
    m_Loaded = 1;
    g_ActorSystem->SetLoadVersion(LOAD_VERSION_NONE);
    return 1;
}

int CQVFile::SaveLoaded(const std::string& name) {
    if (!m_Loaded || !HasSelection()) return 0;
    // The loaded actors, leaving out nested File actors with everything
    // below them: their actors come from their own files.
    std::vector<CQVActor*> actors;
    for (CQVActor* child : m_Children) {
        if (child && child->m_ClassType != CLASS_FILE) actors.push_back(child);
    }
    // Collecting appends to the same list, so only the first, direct entries are asked for their
    // descendants.
    const size_t direct = actors.size();
    for (size_t i = 0; i < direct; ++i) {
        CollectDescendantsArgs collect{ANY_CLASS, CLASS_FILE, &actors};
        actors[i]->HandleMessage(MSG_COLLECT_DESCENDANTS, Args_Of(&collect));
    }
    std::map<uint32_t, uint32_t> newIds;
    // The i-th actor is saved as id 3000 + i: children 41, 57 and 90 become 3000, 3001 and 3002,
    // and a child of 57 names 3001 as its parent.
    for (size_t i = 0; i < actors.size(); ++i) newIds[actors[i]->m_Id] = SAVED_FIRST_ID + static_cast<uint32_t>(i);

    const uint32_t count = static_cast<uint32_t>(actors.size());
    ActorFileWriter writer;
    if (!writer.Open(FileActors_DataWritePath(name).c_str(), count, SAVED_FIRST_ID, count)) return 0;
    for (size_t i = 0; i < actors.size(); ++i) {
        CQVActor* actor = actors[i];
        // Refreshed from the pointer, so that the mapping uses the live parent.
        if (actor->m_Parent) actor->m_ParentId = actor->m_Parent->m_Id;
        const uint32_t id = actor->m_Id;
        CQVActor* parent = actor->m_Parent;
        const uint32_t parentId = actor->m_ParentId;
        actor->m_Id = SAVED_FIRST_ID + static_cast<uint32_t>(i);
        // Top-level actors name "Scenery" as parent, so that an importer
        // puts them under its own parent.
        auto mapped = newIds.find(parentId);
        // A parent outside the saved set is written as 0.
        actor->m_ParentId = parent == this ? ACTOR_ID_SCENERY : (mapped != newIds.end() ? mapped->second : 0);
        actor->m_Parent = nullptr;
        actor->Serialize(&writer.archive, SAVE_FLAGS);
        // Id, parent id and parent pointer are put back right after each actor is written, so the
        // live tree is left unchanged.
        actor->m_Id = id;
        actor->m_ParentId = parentId;
        actor->m_Parent = parent;
    }
    return writer.Commit() ? 1 : 0;
}

void CQVFile::Unload() {
    FileActors_DeleteChildren(this);
    m_Loaded = 0;
}

// Already loaded means done, unless always reloaded. The flag is set before the load, so with no
// selection the actor stays marked loaded with nothing imported; with one, Unload clears it and
// only a successful import sets it again.
int CQVFile::LoadFileObject() {
    if (m_AlwaysReload) m_Loaded = 0;
    if (m_Loaded) return 1;
    m_Loaded = 1;
    if (!HasSelection()) return 1;
    Unload();
    return LoadSelected();
}

int CQVFile::HandleMessage(uint32_t id, MessageArgs args) {
    if (const RowResult row = kFileMessages.Apply(*this, id, args); row.Ends()) return row.result;
    const bool selected = HasSelection();
    const size_t index = selected ? static_cast<size_t>(m_Selected) : 0;
    switch (id) {
    case MSG_SET_RESOURCE: {
        // The name comes without its extension: crate is looked for as crate.qva in the data
        // folder, and the list is replaced by that one file only when it opens.
        const char* name = TextArgument(args);
        if (name == nullptr) return 0;
        CQVActorArchive probe;
        if (!probe.Open(FileActors_DataPath(std::string(name) + ".qva").c_str(), "rb")) return 0;
        probe.Close();
        m_Files.clear();
        m_Weights.clear();
        m_MaxCounts.clear();
        const std::string file = std::string(name) + ".qva";
        HandleMessage(MSG_SET_FILENAME, Args_Of(file.c_str()));
        return 1;
    }
    case MSG_CREATE: {
        CQVActor* source = Args_Pointer<CQVActor>(id, args);
        // The base makes the actor first; File fields are copied only from a File source.
        const int result = CQVActor::HandleMessage(id, args);
        if (source && source->m_ClassType == CLASS_FILE) kFileMessages.Copy(*this, *source);
        return result;
    }
    case MSG_SET_SAVED_RECURSIVE:
        // Only always-reloaded File actors handle this here; others go on to the base.
        if (!m_AlwaysReload) break;
        // The actors an always-reloaded file brings are never saved.
        m_Flags = WordArgument(args) ? (m_Flags | ACTOR_SAVED) : (m_Flags & ~ACTOR_SAVED);
        for (size_t i = 0; i < m_Children.size(); ++i) {
            uint32_t off = 0;
            // Children are always told 0, whatever this actor was told.
            if (m_Children[i]) m_Children[i]->HandleMessage(MSG_SET_SAVED_RECURSIVE, Args_Of(&off));
        }
        return 1;
    case MSG_NO_SPAWNED:
        return 0;
    case MSG_LOAD_FILEOBJECT_IN_GAME:
        // Re-imports even when already loaded; a failed import returns 0 with the old children
        // already gone. The tree broadcast links the imported actors to their parents by id before
        // they are precalculated.
        if (selected) {
            Unload();
            if (!LoadSelected()) return 0;
            CQVActorSystem::BroadcastMessage(MSG_BUILD_TREE, nullptr);
            HandleMessage(MSG_PRECALCULATE_RECURSIVE, nullptr);
        }
        break;
    case MSG_LOAD_FILEOBJECT:
        if (!LoadFileObject()) return 0;
        break;
    case MSG_SAVE_FILEOBJECT:
        if (selected) SaveLoaded(m_Files[index]);
        break;
    case MSG_SAVE_FILEOBJECT_AS:
        if (const char* name = TextArgument(args)) SaveLoaded(name);
        break;
    case MSG_UNLOAD_FILEOBJECT:
        Unload();
        break;
    case MSG_DELETE_FILEOBJECT:
        if (selected) {
            // The selected entry leaves all three lists; m_Selected keeps its value.
            m_Files.erase(m_Files.begin() + static_cast<std::ptrdiff_t>(index));
            m_Weights.erase(m_Weights.begin() + static_cast<std::ptrdiff_t>(index));
            m_MaxCounts.erase(m_MaxCounts.begin() + static_cast<std::ptrdiff_t>(index));
        }
        break;
    case MSG_RELOAD_FILEOBJECT:
        // Only the loaded, selected file of that name is reloaded.
        if (const char* name = TextArgument(args); name && m_Loaded && selected && m_Files[index] == name) {
            Unload();
            LoadFileObject();
        }
        break;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

int CQVFile::Serialize(CQVActorArchive* archive, uint32_t flags) {
    // Base fields come first; each File field is read or written only when the archive's version
    // has it.
    if (!CQVActor::Serialize(archive, flags)) return 0;
    const uint32_t version = archive->version;
    const bool reading = archive->direction == ARCHIVE_READING;
    if (version >= 1) {
        archive->SerializeDword(&m_Unnamed);
        uint32_t count = static_cast<uint32_t>(m_Files.size());
        // A stored file takes at least its name's length word.
        if (!archive->SerializeCount(&count, 4)) return 0;
        if (reading) {
            // Entries an older version lacks keep a weight of 1 and no maximum.
            m_Files.assign(count, std::string());
            m_Weights.assign(count, 1);
            m_MaxCounts.assign(count, 0);
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (version >= VERSION_WEIGHTS) archive->SerializeDword(&m_Weights[i]);
            if (version >= VERSION_MAX_COUNTS) archive->SerializeDword(&m_MaxCounts[i]);
            archive->SerializeString(m_Files[i]);
            // Read weights are clamped as a weight set from the sheet is.
            if (reading) m_Weights[i] = ClampWeight(m_Weights[i]);
            // The first failed entry ends the read.
            if (archive->HasFailed()) return 0;
        }
    }
    if (version >= VERSION_WEIGHTS) {
        archive->SerializeDword(&m_NoFilePercent);
        // The imported actors are never part of the file that holds the File
        // actor (they live at run-time ids), so a stored File actor has not
        // loaded anything: the word is written 0, and a 1 in an older file
        // is not taken, or the level would come back without the import.
        uint32_t loaded = 0;
        archive->SerializeDword(&loaded);
        archive->SerializeDword(&m_AlwaysReload);
        if (reading) {
            // Read values are bounded, and the actor starts unloaded.
            m_NoFilePercent = std::min(m_NoFilePercent, MAX_PERCENT);
            m_Loaded = 0;
        }
    }
    if (version >= VERSION_AUTO_LOAD) archive->SerializeDword(&m_AutoLoad);
    if (archive->HasFailed()) return 0;
    // A read actor draws its file at once; a draw of none leaves no selection, but the read still
    // succeeds.
    if (reading) ChooseFile();
    return 1;
}

void CQVFile::RegisterProperties() {
    // The class record takes the base and File classes, then the sheet of kFileRows.
    ClassRecord& record = g_ClassRecords[CLASS_FILE];
    record.Define("File",
                  "File Actor is a placeholder in the hirarchy where to insert object from a actorfile (*.qva), it "
                  "can hold multiple file names, and randomly select different files on construction.",
                  {CLASS_BASE, CLASS_FILE});
    kFileMessages.AddSheet(record);
}
