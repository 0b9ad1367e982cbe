#include "tools/sampledata/SampleMenu.h"

#include "actors/gameplay/UIMapInput.h"
#include "actors/gameplay/UISupport.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "services/input/Input.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "tools/content/MenuPictures.h"
#include "tools/sampledata/SampleLevel.h"
#include "tools/sampledata/SampleMenuUi.h"
#include "tools/sampledata/SampleSaves.h"

#include <string>

namespace {

constexpr uint32_t kSceneLastId = 6999;
constexpr float kCentreX = 400.0f;
constexpr SampleUiColour kTitleColour{1.0f, 0.85f, 0.4f, 1.0f};
constexpr SampleUiColour kWarningColour{1.0f, 0.6f, 0.25f, 1.0f};
constexpr float kButtonWidth = 320.0f, kButtonHeight = 48.0f;
// The Inventory's volume options: a step of the music or the effects, or
// only their text rewritten.
constexpr uint32_t kMusicStep = 52, kMusicText = 53, kEffectStep = 54, kEffectText = 55;
constexpr const char* kInventory = "/Global/Inventory";

std::string Stop(const CQVActor* actor) { return SampleUi::PathOf(actor) + ".action_stop();\n"; }
std::string Start(const CQVActor* actor) { return SampleUi::PathOf(actor) + ".action_start();\n"; }
std::string Hack(uint32_t code) { return std::string(kInventory) + ".inventory_hack(" + std::to_string(code) + ");\n"; }

void Backdrop(SampleUi& ui, CQVActor* page) { ui.Picture("Backdrop", page, kMenuBackdrop, 0.0f, 0.0f, 800.0f, 600.0f, false); }

// One row of the key bindings: the action's name left of a frame in which
// the element shows the keys bound to it; the frame glows under the cursor
// and turns orange while the element waits for a key.
void KeyRow(SampleUi& ui, CQVActor* page, const SampleBoundAction& bound, float y) {
    CQVActor* element = ui.Make(CLASS_UI_MAP_INPUT, bound.name, page);
    if (element == nullptr) return;
    // The children it made for itself have run-time ids, which the scene
    // does not keep: it gets its own.
    while (!element->m_Children.empty()) g_ActorSystem->DeleteActor(element->m_Children.back());
    Sample_Send<uint32_t>(element, MSG_SET_UI_MAPINPUT_MAP, bound.action);
    Sample_Send(element, MSG_SET_POSITION, Vector3(kCentreX, y, 0.0f));
    constexpr float frameLeft = 10.0f, frameWidth = 230.0f, frameHeight = 26.0f;
    CQVActor* frame = ui.Picture("Frame", element, kMenuKeyFrame, frameLeft, 0.0f, frameWidth, frameHeight, false);
    Sample_Send(frame, MSG_SET_UI_SPRITE_ALIGN_Y, UI_ALIGN_CENTRE);
    ui.Text("Text", element, "", false, frameLeft + frameWidth / 2.0f, 0.0f);
    CQVActor* label = ui.Text("Label", element, bound.name, false, -frameLeft, 0.0f, {0.8f, 0.85f, 1.0f, 1.0f});
    Sample_Send(label, MSG_SET_UI_TEXT_ALIGN_X, UI_ALIGN_END);
    const float centre = frameLeft + frameWidth / 2.0f;
    CQVActor* over = ui.Make(CLASS_BASE, "On_Input_Over", element);
    SampleUi::KeepFromParent(over);
    ui.Picture("Glow", over, kMenuGlow, centre, 0.0f, frameWidth + 6.0f, frameHeight + 6.0f);
    CQVActor* focus = ui.Make(CLASS_BASE, "On_Input_Focus", element);
    SampleUi::KeepFromParent(focus);
    ui.Picture("Wait", focus, kMenuKeyWait, centre, 0.0f, frameWidth, frameHeight);
}

// The options page: the two volumes (the Inventory writes their texts) and,
// in the main menu, the keys; its Back button is the caller's.
CQVActor* OptionsPage(SampleUi& ui, CQVActor* menu, bool keys) {
    CQVActor* options = ui.Page("Options", menu);
    Backdrop(ui, options);
    ui.Text("Title", options, "OPTIONS", true, kCentreX, 60.0f, kTitleColour);
    // The Inventory finds the rows by these names and rewrites their "Text".
    ui.Button("MusicVolume", options, "MUSIC_VOLUME", kCentreX, 125.0f, 360.0f, 40.0f, Hack(kMusicStep));
    ui.Button("SoundEffectVolume", options, "SOUND_EFFECT_VOLUME", kCentreX, 175.0f, 360.0f, 40.0f, Hack(kEffectStep));
    if (!keys) ui.Text("Keys", options, "KEYS_IN_MAIN_MENU", false, kCentreX, 260.0f, {0.8f, 0.85f, 1.0f, 1.0f});
    if (keys) {
        ui.Text("Keys", options, "KEYS", false, kCentreX, 225.0f, kTitleColour);
        float y = 258.0f;
        for (const SampleBoundAction& bound : kSampleMenuBoundActions) {
            KeyRow(ui, options, bound, y);
            y += 30.0f;
        }
        // A key bound here stays on the other actions it drives: the rows
        // write under them which keys they share.
        ui.Text(CQVUIMapInput::SHARED_KEYS_TEXT, options, "", false, kCentreX, kSampleMenuSharedKeysY, kWarningColour);
    }
    return options;
}

// Opening the options page shows the volumes as they are.
std::string OpenOptions(const CQVActor* from, const CQVActor* options) {
    return Stop(from) + Start(options) + Hack(kMusicText) + Hack(kEffectText);
}

std::string OpenSaves(const CQVActor* from, const CQVActor* saves, bool saving) {
    const std::string path = SampleUi::PathOf(saves);
    return Stop(from) + path + (saving ? ".save_game_set_state_save();\n" : ".save_game_set_state_load();\n") +
           path + ".action_start();\n";
}

bool Finish(const SampleUi& ui, std::string* error) {
    if (!ui.ok && error) *error = ui.error;
    return ui.ok;
}

}  // namespace

bool SampleMenu_AddItems(LibraryFile& library, const std::filesystem::path& data, std::string* error) {
    const MenuPictureIds ids;
    if (!MenuPictures_Add(library, data, kSampleMissionCount, ids)) {
        if (error)
            *error = library.Error().empty() ? "cannot write the menu pictures into " + data.string()
                                             : std::string(LIBRARY_FILE_NAME) + ": " + library.Error();
        return false;
    }
    // Stand-ins of the same names, so that sprites and texts find their
    // items by name and save it; the tool loads nothing.
    for (uint32_t id = ids.firstMaterial; id < ids.titleFont; ++id) {
        const CQVLibraryItem* item = library.items.At(id);
        if (item == nullptr || item->kind != LIBRARY_MATERIAL) continue;
        auto* material = new CQVMaterialItem;
        material->name = item->name;
        material->loaded = 1;
        g_Library.SetItem(id, material);
    }
    for (uint32_t id : {ids.titleFont, ids.labelFont}) {
        auto* font = new CQVFontItem;
        font->name = library.items.At(id)->name;
        font->loaded = 1;
        g_Library.SetItem(id, font);
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> SampleMenu_Texts() {
    return {
        {"MENU_TITLE", "QV ENGINE SAMPLE"},
        {"NEW_GAME", "New Game"},
        {"LOAD_GAME", "Load Game"},
        {"SAVE_GAME", "Save Game"},
        {"OPTIONS", "Options"},
        {"QUIT", "Quit"},
        {"PAUSED", "Paused"},
        {"RESUME", "Resume"},
        {"QUIT_TO_MENU", "Quit to the Main Menu"},
        {"BACK", "Back"},
        {"OK", "OK"},
        {"YES", "Yes"},
        {"NO", "No"},
        {"MUSIC_VOLUME", "Music volume"},
        {"SOUND_EFFECT_VOLUME", "Effects volume"},
        {"KEYS", "Keys (click one, then press a key)"},
        {"KEYS_IN_MAIN_MENU", "The keys are set in the main menu's options."},
        {"FORWARD", "Forward"},
        {"BACKWARD", "Backward"},
        {"LEFT", "Left"},
        {"RIGHT", "Right"},
        {"RUN", "Run (hold)"},
        {"JUMP", "Jump"},
        {"CROUCH", "Crouch"},
        {"FIRE", "Fire"},
        {"RELOAD", "Reload"},
        {"KEY_SHARED", "%s does %s at once."},
        {"KEYS_SHARED_TOO", " Shared too: %s."},
        // Names of keys shown in the bindings.
        {"QVI_UP", "Up"},
        {"QVI_DOWN", "Down"},
        {"QVI_LEFT", "Left"},
        {"QVI_RIGHT", "Right"},
        {"QVI_SPACE", "Space"},
        {"QVI_RCTRL", "Right Ctrl"},
        {"QVI_LCTRL", "Left Ctrl"},
        {"QVI_RSHIFT", "Right Shift"},
        {"QVI_LSHIFT", "Left Shift"},
        {"QVI_PAD0", "Pad 0"},
        {"QVI_MOUSEL", "Left Button"},
        {"QVI_MOUSER", "Right Button"},
        {"QVI_ESC", "Esc"},
        {"QVI_TAB", "Tab"},
        {"QVI_RETURN", "Enter"},
        // The save-game menu.
        {"LOAD_GAME_MENU", "Load a Game"},
        {"SAVE_GAME_MENU", "Save the Game"},
        {"CHOOSE_DEVICE", "Where are the games kept?"},
        {"SAVE_FOLDER", "In the folder SaveGames of the game's folder,\nbeside init.txt."},
        {"HARD_DISC", "Hard Disc"},
        {"LOADING_GAME", "Loading the game ..."},
        {"SAVING_GAME", "Saving the game ..."},
        {"DONT_TURN_OFF_COMPUTER", "Please wait."},
        {"QUIT_CURRENT_GAME", "Leave the mission you are playing?"},
        {"OVERWRITE_SAVED_GAME", "Save over the game in this slot?"},
        {"THIS_MU_IS_FULL", "The disc is full."},
        {"THIS_MU_IS_UNUSABLE", "The disc cannot be used."},
        {"MU_NOT_ENOUGH_FREE_BLOCKS_FOR_SAVE_GAME", "There is no room for the game."},
        {"HARD_DISK_NOT_ENOUGH_FREE_BLOCKS_FOR_SAVE_GAME", "There is no room on the disc for the game."},
        {"UNABLE_TO_LOAD_GAME", "The game could not be loaded."},
        {"UNABLE_TO_SAVE_GAME", "The game could not be saved."},
        // Why, on a line under either.
        {"SAVE_FOLDER_MISSING", "There is no folder %s\nin the game's folder: make one."},
        {"SAVE_FOLDER_NOT_A_FOLDER", "%s in the game's folder\nis not a folder: put one there."},
        {"SAVE_FOLDER_NOT_WRITABLE", "The game may not write into\nthe folder %s."},
        {"SAVE_FILE_DAMAGED", "The file %s\ncannot be read."},
        {"MISSION_FILE_MISSING", "Its mission file is missing:\n%s"},
        {"MISSION_FILE_REFUSED", "Its mission file cannot be loaded:\n%s"},
        {"MU_REMOVED_DURING_USE", "%s went away during the %s."},
        {"LOAD", "load"},
        {"SAVE", "save"},
        // The save-or-continue menu after a mission.
        {"MISSION_COMPLETED", "Mission Completed"},
        {"CONTINUE", "Continue"},
        // The page a death opens.
        {"MISSION_FAILED", "Mission Failed"},
        {"TRY_AGAIN", "Try Again"},
        // The page at the end of the last mission.
        {"GAME_COMPLETED", "Both missions are done: the game is won."},
    };
}

bool SampleMenu_BuildStart(CQVActor* scenery, uint32_t firstId, std::string* error) {
    // Its key bindings save the engine's: the game's own at its start, the
    // keys a player reaches for first shown first (W, A, S and D, Space,
    // Left Shift), and the left mouse button beside E on the action key,
    // which is what fires the weapon in a third-person character's hand
    // (the mouse's own fire action does nothing for it). Binding a key that
    // is an action's second makes it the first.
    Input_BindDefaultKeys();
    const std::pair<uint32_t, uint32_t> firstKeys[] = {
        {QVDI_BUTTONFORWARD, 'W'}, {QVDI_BUTTONBACKWARD, 'S'}, {QVDI_BUTTONLEFT, 'A'}, {QVDI_BUTTONRIGHT, 'D'},
        {QVDI_BUTTONA, QVI_SPACE}, {QVDI_BUTTONO, QVI_LSHIFT}, {QVDI_BUTTONB, QVI_MOUSEL}, {QVDI_BUTTONB, 'E'}};
    for (const auto& [action, key] : firstKeys) Input_BindKey(action, key, 0);
    SampleUi ui(firstId, kSceneLastId);
    CQVActor* starter = ui.Make(CLASS_BASE, "MenuStart", scenery);
    CQVActor* menu = ui.Make(CLASS_UI_SYSTEM, "Menu", scenery);
    CQVActor* main = ui.Page("MainMenu", menu);
    CQVActor* options = OptionsPage(ui, menu, true);
    CQVActor* saves = SampleSaves_Add(ui, menu, main);
    if (!ui.ok) return Finish(ui, error);

    Backdrop(ui, main);
    ui.Text("Title", main, "MENU_TITLE", true, kCentreX, 130.0f, kTitleColour);
    // New Game leaves the menu and has the Inventory start mission one: its
    // movie, then its level and globals behind the loading screen. A
    // mission that cannot load is told of in the menu's own dialog, which
    // leads back to this page.
    ui.Button("NewGame", main, "NEW_GAME", kCentreX, 260.0f, kButtonWidth, kButtonHeight,
              Stop(main) + SampleUi::PathOf(menu) + ".ui_system_deactivate();\n" + kInventory + ".level_completed(0);\n");
    ui.Button("LoadGame", main, "LOAD_GAME", kCentreX, 330.0f, kButtonWidth, kButtonHeight, OpenSaves(main, saves, false));
    ui.Button("OptionsButton", main, "OPTIONS", kCentreX, 400.0f, kButtonWidth, kButtonHeight, OpenOptions(main, options));
    ui.Button("Quit", main, "QUIT", kCentreX, 470.0f, kButtonWidth, kButtonHeight, "sys.exit_engine();\n");
    // The bindings are the start scene's: leaving the options writes it
    // again, with them, for the next start.
    SampleUi::PressedByEscape(ui.Button("Back", options, "BACK", kCentreX, kSampleMenuKeysBackY, 220.0f, 44.0f,
                                        Stop(options) + Start(main) + "/Scenery.save_file(\"" + kSampleMenuStartFile +
                                            "\");\n"));
    // No game runs behind the main menu: a load asks nothing first.
    Sample_Send<uint32_t>(ui.Make(CLASS_UI_BUTTON, "Resume", menu), MSG_SET_UI_BUTTON_STATIC, 1);
    SampleMenu_AddInfoOkDialog(ui, menu, main);
    ui.Cursor(menu);
    Sample_AddScript(starter, "Open", MSG_START_GAME, SampleUi::PathOf(menu) + ".ui_system_activate();\n" + Start(main));
    return Finish(ui, error);
}

CQVActor* SampleMenu_AddInfoOkDialog(SampleUi& ui, CQVActor* menu, CQVActor* page) {
    CQVActor* dialog = ui.Dialog("InfoOkDialog", menu, true);
    ui.OkButton(dialog, Stop(dialog) + Start(page));
    return dialog;
}

bool SampleMenu_BuildInGame(CQVActor* global, std::string* error) {
    SampleUi ui(kSampleMenuFirstGlobalId, kSampleMenuLastGlobalId);
    CQVActor* inventory = CQVActor::FindChildByName(global, "Inventory");
    CQVActor* menu = ui.Make(CLASS_UI_SYSTEM, "Menu", global);
    CQVActor* pause = ui.Page("PauseMenu", menu);
    CQVActor* options = OptionsPage(ui, menu, false);
    CQVActor* saves = SampleSaves_Add(ui, menu, pause);
    if (!ui.ok) return Finish(ui, error);

    Backdrop(ui, pause);
    ui.Picture("Plate", pause, kMenuDialog, kCentreX, 310.0f, 400.0f, 430.0f);
    ui.Text("Title", pause, "PAUSED", true, kCentreX, 140.0f, kTitleColour);
    // "Resume" is the name the save-game menu asks: a game runs behind this
    // menu, so a load asks first whether to leave it.
    CQVActor* resume = ui.Button("Resume", pause, "RESUME", kCentreX, 215.0f, kButtonWidth, 44.0f,
                                 Stop(pause) + SampleUi::PathOf(menu) + ".ui_system_deactivate();\n");
    // Escape, which opened the menu, resumes as well.
    SampleUi::PressedByEscape(resume);
    ui.Button("Save", pause, "SAVE_GAME", kCentreX, 275.0f, kButtonWidth, 44.0f, OpenSaves(pause, saves, true));
    ui.Button("Load", pause, "LOAD_GAME", kCentreX, 335.0f, kButtonWidth, 44.0f, OpenSaves(pause, saves, false));
    ui.Button("OptionsButton", pause, "OPTIONS", kCentreX, 395.0f, kButtonWidth, 44.0f, OpenOptions(pause, options));
    ui.Button("QuitToMenu", pause, "QUIT_TO_MENU", kCentreX, 455.0f, kButtonWidth, 44.0f,
              std::string("sys.new_game(\"Data\\") + kSampleGlobalsFile + "\", \"Data\\" + kSampleMenuStartFile + "\");\n");
    SampleUi::PressedByEscape(ui.Button("Back", options, "BACK", kCentreX, 545.0f, 220.0f, 44.0f, Stop(options) + Start(pause)));
    ui.Cursor(menu);

    // The Player starts "Esc" when Escape is pressed in a mission.
    CQVActor* escape = inventory ? ui.Make(CLASS_BASE, "Esc", inventory) : nullptr;
    if (escape == nullptr) {
        if (error) *error = ui.ok ? "the globals have no Inventory for the Escape key" : ui.error;
        return false;
    }
    SampleUi::OnStart(escape, SampleUi::PathOf(menu) + ".ui_system_activate();\n" + Start(pause));
    return Finish(ui, error);
}
