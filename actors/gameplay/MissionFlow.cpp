#include "actors/gameplay/MissionFlow.h"

#include "actors/characters/CharactersState.h"
#include "actors/gameplay/UISupport.h"
#include "actors/gameplay/UIText.h"
#include "kernel/actors/ActorLink.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ActorSystemHandler.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Path.h"
#include "platform/Time.h"
#include "services/engine/Engine.h"
#include "services/graphics/Graphics.h"
#include "services/input/Input.h"
#include "services/library/Library.h"
#include "services/render/Render.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// "Level Completed" with an index from 1 to 99, except this one, shows the
// save-or-continue menu first.
constexpr uint32_t kMissionWithoutMenu = 25;
constexpr uint32_t kLastMenuMission = 99;
// The index that starts mission 3 again.
constexpr uint32_t kReplayMissionThree = 201;
constexpr uint32_t kMissionThree = 3;
// "Inventory Hack" codes of the mission sequence.
constexpr uint32_t HACK_RESTART_OR_GARDEN = 5;
constexpr uint32_t HACK_REPLAY = 6;
constexpr uint32_t HACK_RESTART = 255;
// Missions from this one on go to the garden level instead of restarting.
constexpr uint32_t kFirstGardenMission = 5;
constexpr const char* kGardenLevel = "data\\SereneGarden.qva";

constexpr float kMenuFadeTime = 0.3f;
constexpr float kMenuLeaveFadeTime = 0.5f;
constexpr float kStartFadeTime = 3.0f;
constexpr float kHoldTime = 2000.0f;
constexpr float kMixerStopTime = 1.8f;
constexpr uint32_t kMixerChannels = 8;
constexpr float kInputStep = 1.0f / 30.0f;

// "New Game 2": {globals file, level file, new-game flag, unused}.
struct NewGameArgs {
    char globals[128];
    char level[128];
    uint32_t flag;
    uint32_t unused;
};

CQVActor* PlayerCharacter() { return Script_GetGAVariable(1); }

// The character lets go of whatever it was doing.
void StopCharacterActions() {
    CQVActor* character = PlayerCharacter();
    UI_Send(character, MSG_CC_RACTION1_STOP);
    UI_Send(character, MSG_CC_RACTION2_STOP);
    UI_Send(character, MSG_CC_LACTION1_STOP);
}

void SettleCharacter() {
    CQVActor* character = PlayerCharacter();
    if (character == nullptr) return;
    UI_SendText(character, MSG_SET_MOTION, "N_Neutral");
    StopCharacterActions();
    UI_SendValue(character, MSG_SET_HOLD_TIME, kHoldTime);
}

CQVActor* SoundMixer() { return CQVActorSystem::FindActorByName("SoundMixer", ACTOR_ID_ANY); }

// Every playing sound of every actor pauses.
void PauseAllSounds() {
    if (!g_ActorSystem) return;
    const MessageArgs none;
    RecursiveCommandArgs recursive{MSG_SOUND_PAUSE_PLAYING_SOUND, &none};
    g_ActorSystem->HandleMessage(MSG_RECURSIVE_COMMAND, Args_Of(&recursive));
}

void RequestNewGame(const char* level, uint32_t flag) {
    if (!g_ActorSystem) return;
    NewGameArgs args{};
    std::snprintf(args.globals, sizeof args.globals, "%s", kMissionGlobalsFile);
    std::snprintf(args.level, sizeof args.level, "%s", level);
    args.flag = flag;
    g_ActorSystem->HandleMessage(MSG_NEW_GAME_2, Args_Of(&args));
}

// The mission's level file, named from the base folder.
std::string MissionLevel(uint32_t mission) {
    char level[128];
    std::snprintf(level, sizeof level, kMissionLevelFormat, mission);
    return level;
}

// A file named from the base folder as the actor system names what it loads.
std::string InBase(const std::string& file) { return g_ActorSystem->m_BaseDirectory + "\\" + file; }

// Whether the actor system already waits to load this mission's level with
// the globals: a start asked for again before that load (a script asking for
// the restart many times in one run) is the same start, not another movie
// and another wait.
bool AlreadyAsked(uint32_t mission) {
    if (!g_ActorSystem || !g_ActorSystem->m_PendingLoad || g_ActorSystem->m_NewGame != 1) return false;
    return g_ActorSystem->m_LoadFileA == InBase(MissionLevel(mission)) &&
           g_ActorSystem->m_LoadFileB == InBase(kMissionGlobalsFile);
}

// The index that starts the current mission again.
uint32_t CurrentMissionIndex() { return g_CurrentMission > 0 ? g_CurrentMission - 1 : 0; }

// One black frame presented outside the frame loop.
void PresentBlackFrame() {
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    if (graphics == nullptr || graphics->GetDevice() == nullptr || !graphics->BeginScene()) return;
    graphics->Clear(0xFF000000u);
    graphics->EndScene();
    graphics->Present();
}

}  // namespace

void ScreenFade::Down(float seconds) {
    if (active) return;
    active = 1;
    time = seconds;
    level = 0.0f;
    speed = 1.0f / seconds;
    // No time at all is black at once, not a division by zero.
    if (!(seconds > 0.0f)) {
        time = 0.0f;
        level = 1.0f;
        speed = 0.0f;
    }
}

void ScreenFade::Up(float seconds) {
    if (active) return;
    active = 1;
    time = seconds;
    level = 1.0f;
    speed = -1.0f / seconds;
    if (!(seconds > 0.0f)) {
        time = 0.0f;
        level = 0.0f;
        speed = 0.0f;
    }
}

void ScreenFade::Restart(float seconds) {
    active = 0;
    Down(seconds);
    level = 0.999999f;
}

bool ScreenFade::Advance(float dt) {
    if (!active) return false;
    time -= dt;
    level += dt * speed;
    if (level < 0.0f) level = 0.0f;
    if (level > 1.0f) level = 1.0f;
    if (time >= 0.0f) return false;
    active = 0;
    return true;
}

int CQVMissionFlow::LevelCompleted(CQVActor& inventory, uint32_t index) {
    SlowMotion_Reset();
    SettleCharacter();
    if (CQVActor* mixer = SoundMixer()) {
        for (uint32_t channel = 1; channel <= kMixerChannels; ++channel) {
            struct {
                uint32_t channel;
                float time;
            } stop{channel, kMixerStopTime};
            mixer->HandleMessage(MSG_ASOUND_STOP, Args_Of(&stop));
        }
    }
    PauseAllSounds();
    hudShown = 0;
    pendingMission = static_cast<int32_t>(index);
    saveBlock.mission = index + 1;
    UI_Send(&inventory, MSG_ON_LEVEL_COMPLETED);
    if (index > 0 && index <= kLastMenuMission && index != kMissionWithoutMenu) {
        g_ShowSaveContinueMenu = 1;
        fade.Restart(kMenuFadeTime);
        PauseAllSounds();
        return 1;
    }
    pendingMission = -1;
    const bool started = StartMission(index, 1);
    PauseAllSounds();
    UI_Send(SoundMixer(), MSG_ASOUND_PAUSE);
    return started ? -1 : 0;
}

int CQVMissionFlow::HandleMessage(CQVActor& inventory, uint32_t id, MessageArgs args) {
    switch (id) {
    case MSG_LEVEL_COMPLETED:
        return LevelCompleted(inventory, Args_Get<uint32_t>(args));
    case MSG_TAKE_SAVE_BLOCK: {
        if (!args.Holds(0, sizeof(SaveRecord))) return 0;
        const auto* data = Args_Pointer<const uint8_t>(id, args, offsetof(SaveRecord, data));
        if (data == nullptr) return 1;
        // Only a whole block is taken: its size is the record's word, not ours.
        if (Args_Get<uint32_t>(args, offsetof(SaveRecord, size)) != SAVE_BLOCK_SIZE) return 0;
        std::memcpy(&saveBlock, data, SAVE_BLOCK_SIZE);
        uint32_t index = IndexOfSaved(saveBlock.mission);
        if (inventory.HandleMessage(MSG_LEVEL_COMPLETED, Args_Of(&index)) == 0) return 0;
        g_ShowSaveContinueMenu = 0;
        fade.Restart(kMenuFadeTime);
        return 1;
    }
    case MSG_DESCRIBE_SAVE_BLOCK: {
        if (!args.Holds(0, sizeof(SaveRecord))) break;
        SaveRecord record{};
        std::snprintf(record.title, sizeof record.title, "Mission %u", saveBlock.mission);
        record.mission = saveBlock.mission;
        record.data = &saveBlock;
        record.size = SAVE_BLOCK_SIZE;
        std::memcpy(args.Data(), &record, sizeof record);
        break;
    }
    case MSG_INVENTORY_HACK:
        switch (Args_Get<uint32_t>(args)) {
        case HACK_RESTART_OR_GARDEN:
            SettleCharacter();
            if (g_CurrentMission < kFirstGardenMission) {
                pendingMission = -1;
                StartMission(CurrentMissionIndex(), 0);
            } else {
                RequestNewGame(kGardenLevel, 0);
            }
            break;
        case HACK_RESTART:
            pendingMission = -1;
            StartMission(CurrentMissionIndex(), 0);
            break;
        case HACK_REPLAY: {
            uint32_t index = CurrentMissionIndex();
            inventory.HandleMessage(MSG_LEVEL_COMPLETED, Args_Of(&index));
            g_ShowSaveContinueMenu = 0;
            fade.Restart(kMenuFadeTime);
            break;
        }
        default:
            break;
        }
        break;
    default:
        break;
    }
    return -1;
}

void CQVMissionFlow::StartGame(CQVActor& inventory) {
    SlowMotion_Reset();
    hudShown = 1;
    if (g_MissionMapPending && g_CurrentMission != kMissionWithoutHud) {
        g_MissionMapPending = 0;
        char name[32];
        std::snprintf(name, sizeof name, kMissionMapFormat, g_CurrentMission);
        saveBlock.mission = g_CurrentMission;
        if (CQVActor* map = UI_Find(&inventory, name)) {
            UI_SendText(map, MSG_SET_UI_SPRITE_MATERIAL, name);
            UI_Send(map, MSG_ACTION_START);
            UI_Send(map, MSG_ACTION_STOP);
        }
    }
    fade.Up(kStartFadeTime);
    if (g_CurrentMission == kMissionWithoutHud) hudShown = 0;
}

void CQVMissionFlow::ChangeMission(CQVActor&) {
    if (pendingMission == -1) return;
    CQVActor* menu = CQVActorSystem::FindActorByName("Menu", ACTOR_ID_ANY);
    CQVActor* saveContinue = UI_Find(menu, "SaveContinueMenu");
    if (g_ShowSaveContinueMenu && saveContinue) {
        UI_Send(saveContinue, MSG_ACTION_START);
        WaitForMenu(menu);
        g_ShowSaveContinueMenu = 0;
        StopCharacterActions();
        return;
    }
    const auto index = static_cast<uint32_t>(pendingMission);
    pendingMission = -1;
    StartMission(index, 1);
}

void CQVMissionFlow::WaitForMenu(CQVActor* menu) {
    UI_Send(menu, MSG_UI_SYSTEM_ACTIVATE);
    // The menu pauses the game; once it is left, this fade's end starts the mission.
    fade.time = kMenuLeaveFadeTime;
    fade.active = 1;
}

uint32_t CQVMissionFlow::MissionOf(uint32_t index) {
    const uint32_t mission = index + 1;
    return mission == kReplayMissionThree ? kMissionThree : mission;
}

bool CQVMissionFlow::CanStart(uint32_t index, std::string* failedFile) {
    if (!g_ActorSystem) return false;
    // The globals, then the level, as the level change loads them into the
    // world it leaves: a level that fits the world alone but not beside
    // the globals cannot start either.
    const std::vector<std::string> files{InBase(kMissionGlobalsFile), InBase(MissionLevel(MissionOf(index)))};
    size_t failed = 0;
    if (g_ActorSystem->CheckLevelFiles(files, &failed)) return true;
    if (failedFile) *failedFile = files[failed];
    return false;
}

void CQVMissionFlow::RefuseMission(uint32_t index, const std::string& failedFile) {
    CQVActor* menu = CQVActorSystem::FindActorByName("Menu", ACTOR_ID_ANY);
    CQVActor* dialog = menu ? CQVActor::FindChildByName(menu, "InfoOkDialog") : nullptr;
    CQVActor* text = UI_Find(dialog, "Text");
    if (text == nullptr) {
        // No one would see the world that never comes: the game ends, and
        // its exit status and one line say why.
        if (g_ActorSystemServices.endInFailure)
            g_ActorSystemServices.endInFailure("mission start failed: cannot load the actor file", failedFile.c_str(),
                                               g_ActorSystem ? g_ActorSystem->GetError() : "");
        return;
    }
    MissionFlow_TellRefused(text, failedFile);
    UI_Send(dialog, MSG_ACTION_START);
    pendingMission = static_cast<int32_t>(index);
    WaitForMenu(menu);
}

bool CQVMissionFlow::StartMission(uint32_t index, uint32_t newGameFlag) {
    const uint32_t mission = MissionOf(index);
    if (AlreadyAsked(mission)) return true;
    // Asked for, a level that cannot be read would leave the globals alone
    // in a black world: the player is told while the world is still there.
    if (std::string failedFile; !CanStart(index, &failedFile)) {
        RefuseMission(index, failedFile);
        return false;
    }
    CQVLibrary& library = CQVLibrary::Get();
    StopCharacterActions();
    UI_Send(SoundMixer(), MSG_ASOUND_PAUSE);
    PauseAllSounds();
    // The sounds come to rest before the movie takes the screen.
    Platform_Sleep(50);
    Platform_Sleep(50);
    CQVEngine::UpdateInput(kInputStep, 1);
    CQVEngine::UpdateInput(kInputStep, 1);
    CQVRender::Get().SetClearColor(0xFF000000u);
    PresentBlackFrame();
    char movie[32];
    std::snprintf(movie, sizeof movie, kMissionMovieFormat, mission);
    library.PlayMovie(movie);
    Platform_Sleep(200);
    while (library.UpdateMovie()) {
        Input_FeedWindowInput();
        CQVEngine::UpdateInput(kInputStep, 1);
        if (CQVEngine::WasActionPressed(QVDI_BUTTONA, 0) || CQVEngine::WasActionPressed(QVDI_BUTTONSTART, 0) ||
            CQVEngine::IsActionDown(QVDI_BUTTONA, 0))
            library.StopMovie();
    }
    Platform_Sleep(50);
    RequestNewGame(MissionLevel(mission).c_str(), newGameFlag);
    // The mission's start is made whole or not at all: the level change
    // ends the game when the files do not load whole after all, or the
    // start cannot be made for want of room.
    if (g_ActorSystem && g_ActorSystem->m_PendingLoad) g_ActorSystem->m_MissionStart = 1;
    g_CurrentMission = mission;
    g_MissionMapPending = 1;
    return true;
}

std::string MissionFlow_NameInGameFolder(const std::string& disk) {
    const std::string base = g_ActorSystem ? CQVFilePath(g_ActorSystem->m_BaseDirectory).Resolve() : std::string();
    const bool inBase = !base.empty() && disk.size() > base.size() + 1 && disk.compare(0, base.size(), base) == 0 &&
                        disk[base.size()] == '/';
    return inBase ? disk.substr(base.size() + 1) : disk;
}

void MissionFlow_TellRefused(CQVActor* text, const std::string& failedFile) {
    const std::string disk = CQVFilePath(failedFile).Resolve();
    const std::string shown = MissionFlow_NameInGameFolder(disk);
    std::error_code error;
    const bool missing = std::filesystem::status(disk, error).type() == std::filesystem::file_type::not_found;
    const std::string line = missing ? UI_TranslateOr("MISSION_FILE_MISSING", "Its mission file is missing:\n%s")
                                     : UI_TranslateOr("MISSION_FILE_REFUSED", "Its mission file cannot be loaded:\n%s");
    UI_SendText(text, MSG_SET_UI_TEXT_TEXT, "UNABLE_TO_LOAD_GAME");
    UI_SendText(text, MSG_UI_TEXT_NEWLINE_ADD_TEXT, UI_FillText(line, {shown}).c_str());
    if (g_ActorSystemServices.reportFailure == nullptr) return;
    if (missing) {
        g_ActorSystemServices.reportFailure("the game could not be loaded: its mission file", disk.c_str(), "missing");
    } else {
        g_ActorSystemServices.reportFailure("the game could not be loaded: cannot load its mission file", disk.c_str(),
                                            g_ActorSystem ? g_ActorSystem->GetError() : "");
    }
}

void MissionFlow_Reset() { Gameplay_Reset(); }
