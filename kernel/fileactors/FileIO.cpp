/*
 * Implements the FileIO actor's messages and the data-folder paths it reads and writes through. A
 * message first passes through the row table, which gets and sets the file name; open, save and
 * unload fall through to the switch. Opening unloads the current actors before loading the named
 * file. Saving writes only the actors in m_FirstId to m_LastId. Unloading invalidates draw group
 * ids, deletes the children and resets the draw groups. A refused name becomes an empty path,
 * which is passed on to the load or save unchanged.
 */
#include "kernel/fileactors/FileIO.h"

#include "kernel/base/Path.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/base/Archive.h"

#include <cstring>

namespace {

// "Save File" writes the actors the file's FileIO owns with these flags.
constexpr uint32_t SAVE_FILE_FLAGS = 2;

const char* TextArgument(MessageArgs args) { return Args_Text(args); }

// The file name's pair ends at the FileIO: no event script runs for it.
constexpr MessageRow kFileIORows[] = {
    SheetRow("FileIO Properties", PROP_TITLE),
    FieldRow<&CQVFileIO::m_FileName>(MSG_SET_FILENAME, MSG_GET_FILENAME, "File Name:", PROP_STRING)
        .WholeValue()
        .Returns(1),
    SheetRow("Open Actor File:|Open|Actor File (*.qva) |*.qva|||", PROP_OPEN_FILE, MSG_OPEN_FILE, MSG_GET_FILENAME),
    SheetRow("Save Actor File As:|Save As|Actor File (*.qva) |*.qva|||", PROP_SAVE_FILE, MSG_SAVE_FILE,
             MSG_GET_FILENAME),
    SheetRow("Unload This File Group...", PROP_SEPARATOR),
    SheetRow("Unload File:|Unload|", PROP_BUTTON, MSG_UNLOAD_FILE),
};
constexpr MessageTable kFileIOMessages{kFileIORows};

// Without an actor system the base is empty, so the folder is just "\Data".
std::string DataFolder() { return (g_ActorSystem ? g_ActorSystem->m_BaseDirectory : std::string()) + "\\Data"; }

}  // namespace

std::string FileActors_DataPath(const std::string& name) {
    std::string normal;
    if (!Path_Normalize(name, &normal) || normal.empty()) return std::string();
    return DataFolder() + "\\" + normal;
}

std::string FileActors_DataWritePath(const std::string& name) {
    std::string normal, file;
    if (!Path_Normalize(name, &normal) || normal.empty() || !Path_WriteInside(DataFolder(), normal, &file))
        return std::string();
    return file;
}

void FileActors_DeleteChildren(CQVActor* actor) {
    // A child may refuse deletion (a system actor); the walk goes on over a copy.
    const std::vector<CQVActor*> children = actor->m_Children;
    // Counting down with i-- > 0 visits the last child first and does nothing for an empty list.
    for (size_t i = children.size(); i-- > 0;) {
        CQVActor* child = children[i];
        // A child is deleted only while the system still maps its id to this same actor.
        if (child && g_ActorSystem && CQVActorSystem::GetActorById(child->m_Id) == child) {
            g_ActorSystem->DeleteActor(child);
        }
    }
    // The list is emptied even when a child refused deletion, so the actor keeps no child entries.
    actor->m_Children.clear();
    actor->NoteChildrenChanged();
}

CQVFileIO::CQVFileIO() { m_ClassType = CLASS_FILEIO; }

void CQVFileIO::UnloadActors() {
    CQVActorSystem::BroadcastMessage(MSG_INVALIDATE_DRAWGROUPID, nullptr);
    FileActors_DeleteChildren(this);
    DrawGroups_Reset();
}

int CQVFileIO::HandleMessage(uint32_t id, MessageArgs args) {
    // When the table's row ends the message, its result is returned and the switch below never
    // sees it.
    if (const RowResult row = kFileIOMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_OPEN_FILE: {
        const char* name = TextArgument(args);
        if (name == nullptr || g_ActorSystem == nullptr) return 0;
        m_FileName = name;
        // The old actors go first, so the loaded file's actors replace them rather than adding to
        // them.
        UnloadActors();
        return g_ActorSystem->LoadActors(FileActors_DataPath(m_FileName).c_str(), 0);
    }
    case MSG_SAVE_FILE:
        // With no text argument the stored name is saved again.
        if (const char* name = TextArgument(args)) m_FileName = name;
        if (m_FileName.empty() || g_ActorSystem == nullptr) return 0;
        return g_ActorSystem->SaveActors(FileActors_DataWritePath(m_FileName).c_str(), m_FirstId, m_LastId,
                                         SAVE_FILE_FLAGS);
    case MSG_UNLOAD_FILE:
        UnloadActors();
        m_FileName.clear();
        return 1;
    default:
        return CQVActor::HandleMessage(id, args);
    }
}

int CQVFileIO::Serialize(CQVActorArchive* archive, uint32_t flags) {
    if (!CQVActor::Serialize(archive, flags)) return 0;
    // An archive below version 1 carries no name, and m_FileName keeps its value.
    if (archive->version >= 1) archive->SerializeString(m_FileName);
    return archive->HasFailed() ? 0 : 1;
}

void CQVFileIO::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_FILEIO];
    record.Define("FileIO", "FileIO actor is responsible for saving and loading actorfiles (*.qva)",
                  {CLASS_BASE, CLASS_FILEIO});
    kFileIOMessages.AddSheet(record);
}
