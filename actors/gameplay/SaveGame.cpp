/*
 * Runs the Save Game menu actor. The player picks a storage device, the slot list is drawn from
 * one save file read into g_SaveBuffer, and picking a slot either writes that buffer or restarts
 * the slot's mission through the Inventory. g_SaveBuffer is shared state: word 0 is the last saved
 * mission, word 1 the count of used slots, and from word 2 on there is one mission number per
 * slot. Work is spread over frames: a chosen slot or a yes answer sets a pending flag, Update
 * counts it down and calls SaveGame or LoadGame, and a load waits again before FinishLoad hands
 * MSG_TAKE_SAVE_BLOCK to the Inventory. MSG_PRECALCULATE must link the menu's windows before
 * MSG_ACTION_START opens the menu.
 */
#include "actors/gameplay/SaveGame.h"

#include "actors/gameplay/UISupport.h"
#include "actors/gameplay/UIText.h"
#include "actors/gameplay/UIWindow.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ActorSystemHandler.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/base/Archive.h"
#include "services/engine/Engine.h"
#include "services/storage/SaveStorage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

// Starts with word 0 at 0 and word 1 at 6, the slot count that DEFAULT_SLOT_COUNT and
// InventorySaveBlock::slotCount also use; SaveGame_Reset restores exactly this.
uint32_t g_SaveBuffer[SAVE_BLOCK_WORDS] = {0, 6};

namespace {

// The property sheet shows one editable field, m_Type, as a choice bound to its set and get
// messages.
constexpr MessageRow kSaveGameRows[] = {
    SheetRow("Save Game Properties", PROP_TITLE),
    FieldRow<&CQVSaveGame::m_Type>(MSG_SET_SAVE_GAME_TYPE, MSG_GET_SAVE_GAME_TYPE, "Type:|Type0|0|", PROP_CHOICE),
};

// The links to the menu's windows are not copied: a copy finds its own at "Precalculate".
constexpr MessageTable kSaveGameMessages{
    kSaveGameRows, CopiedFields<&CQVSaveGame::m_State, &CQVSaveGame::m_MenuActive, &CQVSaveGame::m_Devices,
                                &CQVSaveGame::m_SelectedDevice, &CQVSaveGame::m_SelectedSlot>()};

// Values compared with GetStorageDeviceState's answer in SelectDevice; a state of 0 takes its own
// branch there.
constexpr uint32_t DEVICE_FULL = 1;
constexpr uint32_t DEVICE_UNUSABLE = 2;
// The device count that names a memory unit rather than the hard disk.
constexpr uint32_t MEMORY_UNIT_COUNT = 2;
// Buffer words before the slots' missions.
constexpr uint32_t SLOT_WORDS_START = 2;
constexpr uint32_t DEFAULT_SLOT_COUNT = 6;
// Opacity of a slot's image sprite: empty slots are drawn fainter than saved ones.
constexpr float EMPTY_SLOT_ALPHA = 0.7f;
constexpr float SAVED_SLOT_ALPHA = 0.9f;

void SetText(CQVActor* text, const char* value) { UI_SendText(text, MSG_SET_UI_TEXT_TEXT, value); }

// The listed save named as the one save file, or false.
bool FindSaveFile(uint32_t device, uint32_t* index) {
    // The saves are listed before the lookup by SAVE_FILE; the listed count is not looked at here,
    // only whether the named save is found.
    uint32_t count = 0;
    CQVEngine::ListSaves(device, &count);
    return CQVEngine::FindSave(device, CQVSaveGame::SAVE_FILE, index) != 0;
}

// What the player is told of a failed write or read under the first line
// ("The game could not be saved."): what is wrong with the save folder or
// the file, named from the game's folder, and what mends it.
std::string StorageTrouble(const StorageFailure& failure) {
    // The path is shown from the game's folder when it lies inside it, so the player sees a short
    // name.
    const std::string name = MissionFlow_NameInGameFolder(failure.path);
    const auto say = [&name](const char* key, const char* otherwise) {
        return UI_FillText(UI_TranslateOr(key, otherwise), {name});
    };
    // Each fault with a known remedy gets a translated line with the name filled in; Other and
    // None fall through to the system's own words.
    switch (failure.fault) {
    case StorageFault::FolderMissing:
        return say("SAVE_FOLDER_MISSING", "There is no folder %s\nin the game's folder: make one.");
    case StorageFault::NotAFolder:
        return say("SAVE_FOLDER_NOT_A_FOLDER", "%s in the game's folder\nis not a folder: put one there.");
    case StorageFault::NotWritable:
        return say("SAVE_FOLDER_NOT_WRITABLE", "The game may not write into\nthe folder %s.");
    case StorageFault::Full:
        return say("HARD_DISK_NOT_ENOUGH_FREE_BLOCKS_FOR_SAVE_GAME", "There is no room on the disc.");
    case StorageFault::Damaged:
        return say("SAVE_FILE_DAMAGED", "The file %s\ncannot be read.");
    case StorageFault::Other:
    case StorageFault::None:
        break;
    }
    return failure.system;
}

// The same on the log's line, with the system's words.
void ReportStorageTrouble(const char* what, const StorageFailure& failure) {
    if (g_ActorSystemServices.reportFailure == nullptr) return;
    // For example, with what "the game could not be saved" and NotWritable, the line reads "the
    // game could not be saved: the save folder" and the detail stays failure.system; FolderMissing
    // and NotAFolder replace the detail with a fixed word.
    std::string line = std::string(what) + ": ";
    std::string detail = failure.system;
    switch (failure.fault) {
    case StorageFault::FolderMissing:
        line += "no save folder";
        detail = "missing";
        break;
    case StorageFault::NotAFolder:
        line += "the save folder";
        detail = "not a folder";
        break;
    case StorageFault::NotWritable:
        line += "the save folder";
        break;
    default:
        line += "the file";
        break;
    }
    g_ActorSystemServices.reportFailure(line.c_str(), failure.path.c_str(), detail.c_str());
}

}  // namespace

void SaveGame_Reset() {
    std::fill(std::begin(g_SaveBuffer), std::end(g_SaveBuffer), 0u);
    g_SaveBuffer[1] = DEFAULT_SLOT_COUNT;
}

CQVSaveGame::CQVSaveGame() { m_ClassType = CLASS_SAVE_GAME; }

// Slots are counted from SaveSlot_01 upward and the count stops at the first missing name: with
// 01, 02 and 03 present and 04 absent, the menu has 3 slots even if 05 exists. MAX_SLOTS caps the
// count.
void CQVSaveGame::FindMenuActors() {
    m_GameList.SetTarget(UI_Find(this, "SavedGameSlots"));
    if (CQVActor* list = m_GameList.target) {
        uint32_t count = 0;
        while (count < MAX_SLOTS) {
            char name[32];
            std::snprintf(name, sizeof name, "SaveSlot_%02u", count + 1);
            if (UI_Find(list, name) == nullptr) break;
            ++count;
        }
        // The slot records are sized before linking so m_Slots[i] always matches SaveSlot_(i+1).
        m_Slots.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "SaveSlot_%02u", i + 1);
            CQVActor* button = UI_Find(list, name);
            m_Slots[i].button.SetTarget(button);
            m_Slots[i].image.SetTarget(UI_Find(button, "Img"));
        }
    }
    m_DeviceWindow.SetTarget(UI_Find(this, "Device"));
    m_InfoDialog.SetTarget(UI_Find(this, "InfoDialog"));
    m_InfoText.SetTarget(UI_Find(m_InfoDialog.target, "Text"));
    m_InfoOkDialog.SetTarget(UI_Find(this, "InfoOkDialog"));
    m_InfoOkText.SetTarget(UI_Find(m_InfoOkDialog.target, "Text"));
    m_YesNoDialog.SetTarget(UI_Find(this, "YesNoDialog"));
    m_YesNoText.SetTarget(UI_Find(m_YesNoDialog.target, "Text"));
    // The device list is reset to a single record, so SelectDevice's clamp maps any requested
    // device to 0.
    m_Devices.assign(1, SaveDeviceRecord{});
    m_SelectedDevice = 0;
}

// Nothing shows when either the dialog or its text was not found at "Precalculate"; the key is
// followed by a second line under it.
void CQVSaveGame::ShowInfo(const char* key) {
    if (!m_InfoDialog.target || !m_InfoText.target) return;
    SetText(m_InfoText.target, key);
    UI_SendText(m_InfoText.target, MSG_UI_TEXT_NEWLINE_ADD_TEXT, "DONT_TURN_OFF_COMPUTER");
    UI_Send(m_InfoDialog.target, MSG_ACTION_START);
}

void CQVSaveGame::ShowInfoOk(const char* text, const std::string& reason) {
    if (!m_InfoOkDialog.target || !m_InfoOkText.target) return;
    SetText(m_InfoOkText.target, text);
    // The reason line is added only when there is one, so a plain key shows alone.
    if (!reason.empty()) UI_SendText(m_InfoOkText.target, MSG_UI_TEXT_NEWLINE_ADD_TEXT, reason.c_str());
    UI_Send(m_InfoOkDialog.target, MSG_ACTION_START);
}

void CQVSaveGame::ShowDeviceRemoved(const char* operation) {
    // An out-of-range selection gives an empty device name rather than an indexing fault; the
    // operation key ("LOAD" or "SAVE") is translated and filled in after it.
    const bool listed = m_SelectedDevice >= 0 && static_cast<size_t>(m_SelectedDevice) < m_Devices.size();
    const std::string device = listed ? m_Devices[static_cast<size_t>(m_SelectedDevice)].name : std::string();
    ShowInfoOk(UI_FillText(UI_Translate("MU_REMOVED_DURING_USE"), {device, UI_Translate(operation)}).c_str());
}

// Clears every timed step, so nothing queued fires after the player is sent back to the device
// page; the yes/no question flags are left as they are.
void CQVSaveGame::DropPending() {
    m_SavePending = m_LoadPending = 0;
    m_Delay = 0.0f;
    m_LoadWaiting = 0;
    m_InfoClosing = 0;
}

// Every dialog and the slot list close first, so the device window is the only page shown.
void CQVSaveGame::ShowDeviceChoice() {
    UI_Send(m_InfoDialog.target, MSG_ACTION_STOP);
    UI_Send(m_InfoOkDialog.target, MSG_ACTION_STOP);
    UI_Send(m_YesNoDialog.target, MSG_ACTION_STOP);
    UI_Send(m_GameList.target, MSG_ACTION_STOP);
    DropPending();
    UI_Send(m_DeviceWindow.target, MSG_ACTION_START);
    // Saving as well as loading: a player who cannot mend the storage
    // leaves the page as the slots' page is left (Escape presses it).
    UI_Send(UI_Find(m_DeviceWindow.target, "Back"), MSG_ACTION_START);
}

void CQVSaveGame::SelectDevice(int32_t device) {
    // The device is one of the list's, whatever number the script sent.
    const int32_t last = std::max(static_cast<int32_t>(m_Devices.size()) - 1, 0);
    m_SelectedDevice = std::clamp(device, 0, last);
    const uint32_t selected = static_cast<uint32_t>(m_SelectedDevice);
    const uint32_t state = CQVEngine::GetStorageDeviceState(selected);
    bool listFailed = false;
    // Only a load needs the saves listed here; a failed listing sends the player back to choose a
    // device, as state 0 does when saving.
    if (m_State == STATE_LOAD) {
        uint32_t count = 0;
        listFailed = !CQVEngine::ListSaves(selected, &count);
    }
    if (state == 0 && (m_State == STATE_SAVE || listFailed)) {
        ShowDeviceChoice();
    } else if (state == DEVICE_FULL) {
        ShowInfoOk("THIS_MU_IS_FULL");
    } else if (state == DEVICE_UNUSABLE) {
        ShowInfoOk("THIS_MU_IS_UNUSABLE");
    } else if (BuildGameList()) {
        UI_Send(m_DeviceWindow.target, MSG_ACTION_STOP);
    }
}

bool CQVSaveGame::BuildGameList() {
    // A negative selection reads device 0.
    const uint32_t device = static_cast<uint32_t>(std::max(m_SelectedDevice, 0));
    uint32_t count = 0;
    CQVEngine::ListSaves(device, &count);
    CQVActor* list = m_GameList.target;
    // A menu without a slot list has nothing to draw and counts as built.
    if (list == nullptr) return true;
    const bool loading = m_State == STATE_LOAD;
    UI_Send(list, MSG_ACTION_START);
    SetText(UI_Find(list, "Info"), loading ? "LOAD_GAME_MENU" : "SAVE_GAME_MENU");
    UI_Send(UI_Find(list, "Back"), loading ? MSG_ACTION_START : MSG_ACTION_STOP);
    UI_Send(UI_Find(list, "Continue"), loading ? MSG_ACTION_STOP : MSG_ACTION_START);
    // All slots are first drawn empty, so slots missing from the file never keep an earlier look;
    // when loading, empty slots are made static so they cannot be picked.
    for (SaveSlotRecord& slot : m_Slots) {
        slot.empty = 1;
        UI_SendText(slot.image.target, MSG_SET_RESOURCE, "Menu_SaveSlot");
        UI_SendValue(slot.image.target, MSG_SET_UI_SPRITE_COLOR, ColorValue{1.0f, 1.0f, 1.0f, EMPTY_SLOT_ALPHA});
        // Empty slots cannot be picked for loading.
        UI_SendValue<uint32_t>(slot.button.target, MSG_SET_UI_BUTTON_STATIC, loading ? 1 : 0);
    }
    uint32_t index = 0;
    // With no saves, or none under SAVE_FILE, every slot stays empty and the buffer is not
    // touched.
    if (count > 0 && FindSaveFile(device, &index)) {
        // Read aside first: a short or vanished file leaves the buffer as it was.
        auto read = std::make_unique<uint32_t[]>(SAVE_BLOCK_WORDS);
        if (!CQVEngine::IsStorageDeviceReady(device)) {
            ShowDeviceRemoved("LOAD");
            return true;
        }
        // A failed read leaves g_SaveBuffer unchanged because the data went to the separate array.
        if (!CQVEngine::ReadSave(device, index, read.get(), SAVE_BLOCK_SIZE)) {
            const StorageFailure& failure = CQVEngine::GetSaveFailure();
            ShowDeviceChoice();
            ShowInfoOk("UNABLE_TO_LOAD_GAME", StorageTrouble(failure));
            ReportStorageTrouble("the saved games could not be read", failure);
            return false;
        }
        std::memcpy(g_SaveBuffer, read.get(), SAVE_BLOCK_SIZE);
        const uint32_t used = g_SaveBuffer[1];
        // A used count beyond the menu's slots (7 with 6 slots) leaves every slot drawn empty,
        // though the buffer already holds the file.
        if (used > m_Slots.size()) return true;
        for (uint32_t i = 0; i < used; ++i) {
            const uint32_t mission = g_SaveBuffer[SLOT_WORDS_START + i];
            // A zero mission word means the slot was never saved and it stays empty.
            if (mission == 0) continue;
            SaveSlotRecord& slot = m_Slots[i];
            slot.empty = 0;
            char image[32];
            // Mission 12 picks the image resource "Menu_SaveSlot_12".
            std::snprintf(image, sizeof image, "Menu_SaveSlot_%02u", mission);
            UI_SendText(slot.image.target, MSG_SET_RESOURCE, image);
            UI_SendValue(slot.image.target, MSG_SET_UI_SPRITE_COLOR, ColorValue{1.0f, 1.0f, 1.0f, SAVED_SLOT_ALPHA});
            if (loading) UI_SendValue<uint32_t>(slot.button.target, MSG_SET_UI_BUTTON_STATIC, 0);
            slot.mission = mission;
        }
    }
    UI_Send(list, MSG_ACTION_START);
    return true;
}

void CQVSaveGame::SelectSlot(uint32_t slot) {
    // The previous choice and any pending save or load are dropped before this slot is checked, so
    // an early return leaves nothing selected.
    m_SelectedSlot = -1;
    m_SavePending = m_LoadPending = 0;
    uint32_t deviceCount = 0;
    if (!CQVEngine::GetStorageDeviceCount(&deviceCount)) {
        ShowDeviceChoice();
        return;
    }
    // A slot number from a script names a word of the buffer and, where the
    // menu lists its slots or loads (a load takes the slot's mission), one
    // of the slot windows. A menu without a list saves under the mission's
    // own title.
    const bool inBuffer = slot != 0 && SLOT_WORDS_START + slot <= SAVE_BLOCK_WORDS;
    // Slot numbers are 1-based. inBuffer requires 1 to SAVE_BLOCK_WORDS - 2 (4120); listed
    // requires 1 to the slot count. Without a list, a save accepts any slot in the buffer, while a
    // load always needs a listed slot.
    const bool listed = slot != 0 && slot <= m_Slots.size();
    if (!inBuffer || (!listed && (m_GameList.target || m_State == STATE_LOAD))) return;
    m_SelectedSlot = static_cast<int32_t>(slot - 1);
    if (m_State == STATE_LOAD) {
        // Loading needs the yes/no dialog; without it the slot stays selected but nothing follows.
        if (!m_YesNoDialog.target || !m_YesNoText.target) return;
        CQVActor* resume = UI_Find(m_Parent, "Resume");
        // When the parent's Resume button reports static, the load is queued at once; otherwise
        // the player is first asked QUIT_CURRENT_GAME and Answer queues it.
        if (resume && UI_Ask<uint32_t>(resume, MSG_GET_UI_BUTTON_STATIC)) {
            m_LoadPending = 1;
            m_Delay = PENDING_DELAY;
            ShowInfo("LOADING_GAME");
        } else {
            SetText(m_YesNoText.target, "QUIT_CURRENT_GAME");
            UI_Send(m_YesNoDialog.target, MSG_ACTION_START);
            m_QuitQuestion = 1;
        }
        return;
    }
    m_OverwriteQuestion = 0;
    // Overwriting is asked only when a list exists and the slot holds a save; the pending save
    // then comes from Answer.
    if (m_GameList.target && !m_Slots[slot - 1].empty && m_YesNoDialog.target && m_YesNoText.target) {
        SetText(m_YesNoText.target, "OVERWRITE_SAVED_GAME");
        UI_Send(m_YesNoDialog.target, MSG_ACTION_START);
        m_OverwriteQuestion = 1;
        return;
    }
    uint32_t freeBytes = 0, totalBytes = 0;
    CQVEngine::GetStorageDeviceSize(static_cast<uint32_t>(m_SelectedDevice), &freeBytes, &totalBytes);
    // The size query's total is compared with MIN_FREE_BYTES; the message names a memory unit when
    // exactly MEMORY_UNIT_COUNT devices are reported, else the hard disk.
    if (totalBytes < MIN_FREE_BYTES) {
        ShowInfoOk(deviceCount == MEMORY_UNIT_COUNT ? "MU_NOT_ENOUGH_FREE_BLOCKS_FOR_SAVE_GAME"
                                                    : "HARD_DISK_NOT_ENOUGH_FREE_BLOCKS_FOR_SAVE_GAME");
        return;
    }
    // The save itself runs in Update once PENDING_DELAY has passed, after the SAVING_GAME dialog
    // has been drawn.
    m_SavePending = 1;
    m_Delay = PENDING_DELAY;
    ShowInfo("SAVING_GAME");
}

void CQVSaveGame::Answer(uint32_t answer) {
    uint32_t deviceCount = 0;
    if (m_OverwriteQuestion) {
        m_OverwriteQuestion = 0;
        // Only answer 1 goes ahead; any other value just drops the question.
        if (answer != 1) return;
        // The device is checked again because time passed while the question waited; a missing
        // device shows the device page and the removal notice.
        if (CQVEngine::GetStorageDeviceCount(&deviceCount) &&
            CQVEngine::IsStorageDeviceReady(static_cast<uint32_t>(std::max(m_SelectedDevice, 0)))) {
            m_SavePending = 1;
            m_Delay = PENDING_DELAY;
            ShowInfo("SAVING_GAME");
        } else {
            ShowDeviceChoice();
            ShowDeviceRemoved("SAVE");
        }
    } else if (m_QuitQuestion) {
        m_QuitQuestion = 0;
        if (answer != 1) return;
        if (CQVEngine::GetStorageDeviceCount(&deviceCount)) {
            m_LoadPending = 1;
            m_Delay = PENDING_DELAY;
            ShowInfo("LOADING_GAME");
        } else {
            ShowDeviceChoice();
        }
    }
}

void CQVSaveGame::Back() {
    UI_Send(m_DeviceWindow.target, MSG_ACTION_STOP);
    UI_Send(m_GameList.target, MSG_ACTION_STOP);
    // Leaving goes back to the main menu when loading and to the save-or-continue menu when
    // saving.
    UI_Send(UI_Find(m_Parent, m_State == STATE_LOAD ? "MainMenu" : "SaveContinueMenu"), MSG_ACTION_START);
}

int CQVSaveGame::SaveGame() {
    CQVActor* inventory = CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY);
    if (m_SelectedDevice < 0 || m_SelectedSlot < 0 || inventory == nullptr) return 0;
    SaveRecord record{};
    // The Inventory fills the record with its save block and a "Mission N" title; a handler that
    // leaves data null stops the save.
    inventory->HandleMessage(MSG_DESCRIBE_SAVE_BLOCK, Args_Of(&record));
    // The block's first two words are all a save takes from it.
    if (record.data == nullptr || record.size < 2 * sizeof(uint32_t)) return 0;
    uint32_t words[2];
    std::memcpy(words, record.data, sizeof words);
    // For example, the third slot (m_SelectedSlot 2) with mission 7 sets words 4 and 0 to 7 and
    // word 1 to the block's slot count.
    g_SaveBuffer[SLOT_WORDS_START + static_cast<uint32_t>(m_SelectedSlot)] = words[0];
    g_SaveBuffer[0] = words[0];
    g_SaveBuffer[1] = words[1];
    record.title[sizeof record.title - 1] = '\0';
    // With a slot list, all slots share the one SAVE_FILE; a menu without a list writes a file
    // named by the title, such as "Mission 7".
    const char* name = m_GameList.target ? SAVE_FILE : record.title;
    const uint32_t device = static_cast<uint32_t>(m_SelectedDevice);
    const int written = CQVEngine::WriteSave(device, name, g_SaveBuffer, SAVE_BLOCK_SIZE);
    // Device readiness is checked before the write's result, so a device removed during the write
    // is reported as removed, not as a failed write.
    if (!CQVEngine::IsStorageDeviceReady(device)) {
        ShowDeviceChoice();
        ShowDeviceRemoved("SAVE");
        return 0;
    }
    if (!written) {
        const StorageFailure& failure = CQVEngine::GetSaveFailure();
        UI_Send(m_InfoDialog.target, MSG_ACTION_STOP);
        ShowDeviceChoice();
        ShowInfoOk("UNABLE_TO_SAVE_GAME", StorageTrouble(failure));
        ReportStorageTrouble("the game could not be saved", failure);
        return 0;
    }
    // The SAVING_GAME dialog stays up for DIALOG_HOLD_TIME and Update closes it.
    UI_Send(this, MSG_ON_POST_SAVE_GAME);
    // The dialog stays a while; the frames go on meanwhile.
    m_InfoClosing = 1;
    m_InfoCloseWait = DIALOG_HOLD_TIME;
    return 1;
}

int CQVSaveGame::LoadGame() {
    // A load needs a listed slot; the mission is the one BuildGameList stored in that slot.
    if (m_SelectedDevice < 0 || m_SelectedSlot < 0 || static_cast<size_t>(m_SelectedSlot) >= m_Slots.size()) return 0;
    m_LoadMission = m_Slots[static_cast<size_t>(m_SelectedSlot)].mission;
    m_LoadWaiting = 1;
    m_LoadWait = DIALOG_HOLD_TIME;
    return 1;
}

void CQVSaveGame::FinishLoad() {
    // The device is checked again because DIALOG_HOLD_TIME has passed since the slot was chosen.
    if (!CQVEngine::IsStorageDeviceReady(static_cast<uint32_t>(std::max(m_SelectedDevice, 0)))) {
        ShowDeviceChoice();
        ShowDeviceRemoved("LOAD");
        return;
    }
    CQVActor* inventory = CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY);
    if (inventory == nullptr) return;
    // A save whose mission cannot load (no level for its number, a damaged
    // file) is refused while the menu is still there to say so: the world
    // would otherwise be given up for one that never comes.
    if (std::string failedFile; !CQVMissionFlow::CanStart(CQVMissionFlow::IndexOfSaved(m_LoadMission), &failedFile)) {
        UI_Send(m_InfoDialog.target, MSG_ACTION_STOP);
        if (m_InfoOkDialog.target && m_InfoOkText.target) {
            MissionFlow_TellRefused(m_InfoOkText.target, failedFile);
            UI_Send(m_InfoOkDialog.target, MSG_ACTION_START);
        }
        return;
    }
    // Nothing but the mission number comes from the save.
    auto block = std::make_unique<InventorySaveBlock>();
    block->mission = m_LoadMission;
    block->slotCount = DEFAULT_SLOT_COUNT;
    SaveRecord record{};
    record.mission = m_LoadMission;
    record.data = block.get();
    record.size = SAVE_BLOCK_SIZE;
    // MissionFlow's handler answers 1 only when it took the block and the restart went ahead; any
    // other answer leaves the LOADING_GAME dialog open.
    if (inventory->HandleMessage(MSG_TAKE_SAVE_BLOCK, Args_Of(&record)) == 1) {
        UI_Send(this, MSG_ON_POST_LOAD_GAME);
        UI_Send(m_InfoDialog.target, MSG_ACTION_STOP);
    }
}

// Called when the menu is left: a queued load finishes and the info dialog closes at once instead
// of waiting for the timers, which stop counting once the menu is inactive.
void CQVSaveGame::EndWaits() {
    if (m_LoadWaiting) {
        m_LoadWaiting = 0;
        FinishLoad();
    }
    if (m_InfoClosing) {
        m_InfoClosing = 0;
        UI_Send(m_InfoDialog.target, MSG_ACTION_STOP);
    }
}

int CQVSaveGame::HandleMessage(uint32_t id, MessageArgs args) {
    // The message table answers first; only messages it does not end reach the switch below.
    if (const RowResult row = kSaveGameMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_SAVE_GAME_SET_STATE_LOAD:
        m_State = STATE_LOAD;
        break;
    case MSG_SAVE_GAME_SET_STATE_SAVE:
        m_State = STATE_SAVE;
        break;
    case MSG_SAVE_GAME_HILITE_DEVICE:
        // Highlighting keeps the number at 0 or above but sets no upper limit; SelectDevice clamps
        // it to the list.
        m_SelectedDevice = std::max(Args_Get<int32_t>(args), 0);
        break;
    case MSG_SAVE_GAME_SELECT_DEVICE:
        SelectDevice(Args_Get<int32_t>(args));
        break;
    case MSG_SAVE_GAME_SELECT_GAME_LIST_ITEM:
        SelectSlot(Args_Get<uint32_t>(args));
        break;
    case MSG_SAVE_GAME_YES_NO_RESPONS:
        Answer(Args_Get<uint32_t>(args));
        break;
    case MSG_SAVE_GAME_BACK:
        Back();
        break;
    case MSG_PRECALCULATE:
        FindMenuActors();
        break;
    case MSG_ACTION_START: {
        // The base actor starts first, then the menu marks itself active and selects device 1,
        // which the clamp maps to the last listed device.
        const int result = CQVActor::HandleMessage(id, args);
        m_MenuActive = 1;
        m_SelectedDevice = 1;
        int32_t device = 1;
        HandleMessage(MSG_SAVE_GAME_SELECT_DEVICE, Args_Of(&device));
        return result;
    }
    case MSG_ACTION_STOP:
        // A player may leave while a dialog waits out its time; the work
        // then ends here, as it would have before the menu could be left.
        if (m_MenuActive) EndWaits();
        m_MenuActive = 0;
        break;
    // A new copy takes the table's copied fields from its source; a copy of itself is skipped.
    case MSG_CREATE:
        if (auto* source = dynamic_cast<CQVSaveGame*>(Args_Pointer<CQVActor>(id, args)); source && source != this)
            kSaveGameMessages.Copy(*this, *source);
        break;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

void CQVSaveGame::Update() {
    if (!IsOperational()) return;
    // Timers count only while the menu is active.
    if (m_MenuActive) {
        const float dt = UI_RefreshClock(this);
        // Each wait counts down while frames go on being drawn; true when it runs out.
        const auto elapsed = [dt](uint32_t& waiting, float& left) {
            if (!waiting) return false;
            left -= dt;
            if (left >= 0.0f) return false;
            waiting = 0;
            return true;
        };
        // Save and load share m_Delay, since only one of them is queued at a time.
        if (elapsed(m_SavePending, m_Delay)) SaveGame();
        // The else keeps FinishLoad out of the frame in which LoadGame starts the load wait, so it
        // comes at least one frame later.
        if (elapsed(m_LoadPending, m_Delay)) {
            LoadGame();
        } else if (elapsed(m_LoadWaiting, m_LoadWait)) {
            FinishLoad();
        }
        if (elapsed(m_InfoClosing, m_InfoCloseWait)) UI_Send(m_InfoDialog.target, MSG_ACTION_STOP);
        const uint32_t device = static_cast<uint32_t>(std::max(m_SelectedDevice, 0));
        // Checked every frame: when storage is gone and the device is not ready, the player goes
        // back to the device page unless an Ok dialog is already showing.
        if (!CQVEngine::IsStorageAvailable() && !CQVEngine::IsStorageDeviceReady(device) && m_InfoOkDialog.target &&
            !UI_Started(*m_InfoOkDialog.target))
            ShowDeviceChoice();
    }
    CQVActor::Update();
}

int CQVSaveGame::Serialize(CQVActorArchive* archive, uint32_t flags) {
    // Only the window fields and m_Type are written.
    return CQVUIWindow::SerializeWindowFields(this, archive, flags, &m_Type);
}

void CQVSaveGame::RegisterProperties() {
    // The class record is defined with CLASS_BASE and CLASS_SAVE_GAME as its class list, and the
    // table's property sheet is then added to it.
    ClassRecord& record = g_ClassRecords[CLASS_SAVE_GAME];
    record.Define("Save Game", "Save Game", {CLASS_BASE, CLASS_SAVE_GAME});
    kSaveGameMessages.AddSheet(record);
}
