// The missions' globals: the mission clock and the key actors under the
// Inventory, and the pages of the missions' "Menu": the save-or-continue
// page the Inventory opens when a mission is completed ("Save Game" opens a
// save-game menu of its own in its save state, whose "Back" comes back to
// the page; "Continue" leaves the menu, whereupon the next mission starts,
// or the menu's own dialog says that it cannot be loaded), the page a
// failed mission opens (a death, or the clock run out) and the page the
// end of the last mission opens.

#include "actors/gameplay/UISupport.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "tools/sampledata/SampleMenu.h"
#include "tools/sampledata/SampleMenuUi.h"
#include "tools/sampledata/SampleMission.h"
#include "tools/sampledata/SampleMissionParts.h"
#include "tools/sampledata/SampleSaves.h"

#include <string>

namespace {

// A key actor under the Inventory: the Player starts it when its key goes down.
void KeyAction(SampleLevel& level, CQVActor* inventory, const char* name, const char* script) {
    if (CQVActor* key = level.Make(CLASS_BASE, name, inventory)) Mission_Script(level, key, name, MSG_ACTION_START, script);
}

// The save-or-continue page under the missions' menu.
bool SaveContinueMenu(SampleUi& ui, CQVActor* menu) {
    constexpr float centreX = 400.0f, width = 320.0f, height = 48.0f;
    CQVActor* page = ui.Page("SaveContinueMenu", menu);
    CQVActor* saves = SampleSaves_Add(ui, menu, page, "SaveGameContinue");
    if (!ui.ok || saves == nullptr) return false;
    const std::string pagePath = SampleUi::PathOf(page);
    const std::string savesPath = SampleUi::PathOf(saves);
    ui.Picture("Backdrop", page, kMenuBackdrop, 0.0f, 0.0f, 800.0f, 600.0f, false);
    ui.Picture("Plate", page, kMenuDialog, centreX, 300.0f, 560.0f, 300.0f);
    ui.Text("Title", page, "MISSION_COMPLETED", true, centreX, 200.0f, {1.0f, 0.85f, 0.4f, 1.0f});
    ui.Button("Save", page, "SAVE_GAME", centreX, 290.0f, width, height,
              pagePath + ".action_stop();\n" + savesPath + ".save_game_set_state_save();\n" + savesPath +
                  ".action_start();\n");
    ui.Button("Continue", page, "CONTINUE", centreX, 370.0f, width, height,
              pagePath + ".action_stop();\n" + SampleUi::PathOf(menu) + ".ui_system_deactivate();\n");
    // A next mission that cannot load is told of here, and back on the
    // page, Continue tries it again.
    SampleMenu_AddInfoOkDialog(ui, menu, page);
    return ui.ok;
}

// The page a player's death opens over the paused game: "Try Again" (or
// Escape) starts the mission afresh, from its movie, with the Inventory's
// restart; "Quit to the Main Menu" leaves for the start scene, as the pause
// menu's does.
bool MissionFailedMenu(SampleUi& ui, CQVActor* menu) {
    constexpr float centreX = 400.0f, width = 320.0f, height = 48.0f;
    CQVActor* page = ui.Page("MissionFailed", menu);
    // The player's death opens it by this path.
    const std::string pagePath = page != nullptr ? SampleUi::PathOf(page) : std::string();
    if (pagePath != kSampleMissionFailedPage) return false;
    SampleUi::OnStart(page, SampleUi::PathOf(menu) + ".ui_system_activate();\n");
    ui.Picture("Backdrop", page, kMenuBackdrop, 0.0f, 0.0f, 800.0f, 600.0f, false);
    ui.Picture("Plate", page, kMenuDialog, centreX, 300.0f, 560.0f, 300.0f);
    ui.Text("Title", page, "MISSION_FAILED", true, centreX, 200.0f, {1.0f, 0.35f, 0.3f, 1.0f});
    CQVActor* again = ui.Button("TryAgain", page, "TRY_AGAIN", centreX, 290.0f, width, height,
                                pagePath + ".action_stop();\n" + SampleUi::PathOf(menu) + ".ui_system_deactivate();\n" +
                                    "/Global/Inventory.inventory_hack(255);\n");
    // Escape, which goes back to the game from the pause menu, goes back
    // into the mission here too.
    SampleUi::PressedByEscape(again);
    ui.Button("QuitToMenu", page, "QUIT_TO_MENU", centreX, 370.0f, width, height,
              std::string("sys.new_game(\"Data\\") + kSampleGlobalsFile + "\", \"Data\\" + kSampleMenuStartFile + "\");\n");
    return ui.ok;
}

// The page mission two's way out opens over the paused game: the game is
// completed, and "Continue" (or Escape) goes to the main menu, as the pause
// menu's "Quit to the Main Menu" does.
bool GameCompletedMenu(SampleUi& ui, CQVActor* menu) {
    constexpr float centreX = 400.0f, width = 320.0f, height = 48.0f;
    CQVActor* page = ui.Page("GameCompleted", menu);
    if (page == nullptr || SampleUi::PathOf(page) != kSampleGameCompletedPage) return false;
    SampleUi::OnStart(page, SampleUi::PathOf(menu) + ".ui_system_activate();\n");
    ui.Picture("Backdrop", page, kMenuBackdrop, 0.0f, 0.0f, 800.0f, 600.0f, false);
    ui.Picture("Plate", page, kMenuDialog, centreX, 300.0f, 560.0f, 300.0f);
    ui.Text("Title", page, "MISSION_COMPLETED", true, centreX, 200.0f, {1.0f, 0.85f, 0.4f, 1.0f});
    ui.Text("Done", page, "GAME_COMPLETED", false, centreX, 280.0f);
    CQVActor* onward = ui.Button("Continue", page, "CONTINUE", centreX, 370.0f, width, height,
                                 std::string("sys.new_game(\"Data\\") + kSampleGlobalsFile + "\", \"Data\\" +
                                     kSampleMenuStartFile + "\");\n");
    SampleUi::PressedByEscape(onward);
    return ui.ok;
}

}  // namespace

void SampleMission_AddGlobals(SampleLevel& level, CQVActor* global) {
    CQVActor* inventory = CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY);
    CQVActor* menu = global ? CQVActor::FindChildByName(global, "Menu") : nullptr;
    if (inventory == nullptr || menu == nullptr) {
        if (level.ok) level.error = "the missions' globals have no Inventory or no \"Menu\"";
        level.ok = false;
        return;
    }
    // The mission clock the HUD shows: fifteen minutes counting down from
    // the start of each mission (the time line runs backwards), its last
    // minute blinking red.
    CQVActor* clock = level.Make(CLASS_TIMER, "MissionTime", inventory);
    if (clock != nullptr) {
        Sample_Send(clock, MSG_SET_TOTAL_TIME, kSampleMissionClock);
        Sample_Send(clock, MSG_SET_TIMER_START_TIME, kSampleMissionClock);
        Sample_Send(clock, MSG_SET_TIMER_MULTIPLIER, -1.0f);
    }
    // The key's picture in the HUD, hidden until the key is in the hand: at
    // the left hand's place, left of the weapon's icon.
    SampleLevel_Material(MISSION_MATERIAL_KEY_ICON, kMissionKeyIcon);
    if (CQVActor* icon = level.Make(CLASS_UI_SPRITE, kMissionKeyInHand, inventory)) {
        UI_SendText(icon, MSG_SET_UI_SPRITE_MATERIAL, kMissionKeyIcon);
        UI_SendValue(icon, MSG_SET_POSITION, Vector3(635.0f, 555.0f, 0.0f));
        UI_SendValue(icon, MSG_SET_UI_SPRITE_WIDTH, 70.0f);
        UI_SendValue(icon, MSG_SET_UI_SPRITE_HEIGHT, 70.0f);
        UI_SendValue(icon, MSG_SET_UI_SPRITE_ALIGN_X, UI_ALIGN_CENTRE);
        UI_SendValue(icon, MSG_SET_UI_SPRITE_ALIGN_Y, UI_ALIGN_CENTRE);
        SampleUi::KeepFromParent(icon);
        icon->m_Activity &= ~ACTIVITY_ENABLED;
    }
    // Return and the right mouse button use what is within reach ahead: a
    // knock opens the character's "Action" volume for a frame. R reloads
    // the weapon in hand.
    KeyAction(level, inventory, "Return", "[ga]GA1.cc_knock();");
    KeyAction(level, inventory, "RMouseButton", "[ga]GA1.cc_knock();");
    KeyAction(level, inventory, "pow2", "[ga]GA1.cc_reload();");

    SampleUi ui(kSampleMissionMenuFirstId, kSampleMissionMenuLastId);
    if (!SaveContinueMenu(ui, menu) || !MissionFailedMenu(ui, menu) || !GameCompletedMenu(ui, menu)) {
        if (level.ok) level.error = ui.error.empty() ? "cannot make the save-or-continue menu" : ui.error;
        level.ok = false;
        return;
    }
    // When the clock reaches 0:00 the mission has failed: the page a death
    // opens says so and offers the mission again.
    Mission_TimerKey(level, clock, "Time Is Up", 0.0f, std::string(kSampleMissionFailedPage) + ".action_start();");
}
