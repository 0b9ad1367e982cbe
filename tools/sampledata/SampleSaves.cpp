#include "tools/sampledata/SampleSaves.h"

#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "tools/sampledata/SampleLevel.h"

#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

constexpr float kCentreX = 400.0f, kCentreY = 300.0f;
constexpr float kSlotWidth = 140.0f, kSlotHeight = 88.0f;
constexpr float kGlowMargin = 8.0f;
constexpr SampleUiColour kTitleColour{1.0f, 0.85f, 0.4f, 1.0f};

std::string Stop(const CQVActor* actor) { return SampleUi::PathOf(actor) + ".action_stop();\n"; }
std::string Start(const CQVActor* actor) { return SampleUi::PathOf(actor) + ".action_start();\n"; }

// Buttons that the menu starts apart from their page (which of them shows
// depends on the menu's state) are not stopped with it either: the page
// stops them when it stops itself, so that none stays shown should the
// page get focus again as the window focus returns to.
void StopWithPage(CQVActor* page, std::initializer_list<const CQVActor*> buttons) {
    std::string script;
    for (const CQVActor* button : buttons) script += Stop(button);
    Sample_AddScript(page, "Close", MSG_ACTION_STOP, script);
}

}  // namespace

void SampleSaves_SlotCentre(uint32_t slot, float* x, float* y) {
    const uint32_t index = slot - 1;
    *x = 240.0f + 160.0f * static_cast<float>(index % 3);
    *y = 250.0f + 130.0f * static_cast<float>(index / 3);
}

CQVActor* SampleSaves_Add(SampleUi& ui, CQVActor* menu, CQVActor* returnPage, const char* name) {
    CQVActor* saveGame = ui.Make(CLASS_SAVE_GAME, name, menu);
    if (saveGame == nullptr) return nullptr;
    const std::string saves = SampleUi::PathOf(saveGame);

    CQVActor* list = ui.Page("SavedGameSlots", saveGame);
    ui.Picture("Backdrop", list, kMenuBackdrop, 0.0f, 0.0f, 800.0f, 600.0f, false);
    ui.Picture("Plate", list, kMenuDialog, kCentreX, kCentreY, 600.0f, 460.0f);
    ui.Text("Info", list, "LOAD_GAME_MENU", true, kCentreX, 125.0f, kTitleColour);
    for (uint32_t slot = 1; slot <= kSampleSaveSlots; ++slot) {
        char name[32];
        std::snprintf(name, sizeof name, "SaveSlot_%02u", slot);
        float x = 0.0f, y = 0.0f;
        SampleSaves_SlotCentre(slot, &x, &y);
        CQVActor* button = ui.Make(CLASS_UI_BUTTON, name, list);
        if (button == nullptr) return nullptr;
        Sample_Send(button, MSG_SET_POSITION, Vector3(x, y, 0.0f));
        // The picture is the button's hot rectangle. No text stands on the
        // page's middle, where the dialogs open: texts are drawn over every
        // picture, the dialogs' plates included.
        ui.Picture("Img", button, kMenuSaveSlot, 0.0f, 0.0f, kSlotWidth, kSlotHeight);
        CQVActor* over = ui.Make(CLASS_BASE, "On_Input_Over", button);
        SampleUi::KeepFromParent(over);
        ui.Picture("Glow", over, kMenuGlow, 0.0f, 0.0f, kSlotWidth + kGlowMargin, kSlotHeight + kGlowMargin);
        CQVActor* up = ui.Make(CLASS_BASE, "On_Input_Up", button);
        SampleUi::KeepFromParent(up);
        SampleUi::OnStart(up, saves + ".save_game_select_game_list_item(" + std::to_string(slot) + ");");
    }
    // Loading shows "Back", saving "Continue": the menu starts the one it
    // wants, so neither starts with the page. Both lead back to the page the
    // menu was opened from, as its other pages' Back does, and say so.
    const std::string leave = Stop(list) + Stop(saveGame) + Start(returnPage);
    CQVActor* back = ui.Button("Back", list, "BACK", kCentreX, 490.0f, 220.0f, 44.0f, leave);
    CQVActor* done = ui.Button("Continue", list, "BACK", kCentreX, 490.0f, 220.0f, 44.0f, leave);
    if (!ui.ok) return nullptr;
    SampleUi::KeepFromParent(back);
    SampleUi::KeepFromParent(done);
    StopWithPage(list, {back, done});
    // Escape leaves the page as they do: it presses whichever of them shows.
    SampleUi::PressedByEscape(back);
    SampleUi::PressedByEscape(done);

    // The device page shows only when the storage cannot be used, with the
    // news of what failed over its middle: as on the slots' page, its texts
    // stand above and below where the dialogs open. "Hard Disc" tries the
    // storage again.
    CQVActor* device = ui.Page("Device", saveGame);
    ui.Picture("Backdrop", device, kMenuBackdrop, 0.0f, 0.0f, 800.0f, 600.0f, false);
    ui.Picture("Plate", device, kMenuDialog, kCentreX, kCentreY, 600.0f, 460.0f);
    ui.Text("Text", device, "CHOOSE_DEVICE", true, kCentreX, 125.0f, kTitleColour);
    ui.Text("Where", device, "SAVE_FOLDER", false, kCentreX, 178.0f);
    ui.Button("HardDisc", device, "HARD_DISC", kCentreX, 430.0f, 260.0f, 44.0f, saves + ".save_game_select_device(0);");
    CQVActor* deviceBack =
        ui.Button("Back", device, "BACK", kCentreX, 490.0f, 220.0f, 44.0f, Stop(device) + Stop(saveGame) + Start(returnPage));
    if (!ui.ok) return nullptr;
    SampleUi::KeepFromParent(deviceBack);
    StopWithPage(device, {deviceBack});
    SampleUi::PressedByEscape(deviceBack);

    // "Saving the game ..." or "Loading the game ...", and "Please wait."
    ui.Notice("InfoDialog", saveGame);
    CQVActor* infoOk = ui.Dialog("InfoOkDialog", saveGame);
    ui.OkButton(infoOk, Stop(infoOk));
    CQVActor* yesNo = ui.Dialog("YesNoDialog", saveGame);
    // The question goes before the answer is given, which may open the next dialog.
    ui.Button("Yes", yesNo, "YES", kCentreX - 90.0f, kCentreY + 40.0f, 150.0f, 40.0f,
              Stop(yesNo) + saves + ".save_game_yes_no_respons(1);");
    // Escape answers No, which keeps the saved game and the running mission.
    SampleUi::PressedByEscape(ui.Button("No", yesNo, "NO", kCentreX + 90.0f, kCentreY + 40.0f, 150.0f, 40.0f,
                                        Stop(yesNo) + saves + ".save_game_yes_no_respons(0);"));

    // A saved game shows in its slot at once: the page is read again.
    Sample_AddScript(saveGame, "Saved", MSG_ON_POST_SAVE_GAME, saves + ".save_game_select_device(0);");
    // A loaded mission starts once the menu has let the game go on.
    Sample_AddScript(saveGame, "Loaded", MSG_ON_POST_LOAD_GAME,
                     Stop(list) + SampleUi::PathOf(menu) + ".ui_system_deactivate();");
    return ui.ok ? saveGame : nullptr;
}
