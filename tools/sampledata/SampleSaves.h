#pragma once
// The save-game menu of the sample's menus: a Save Game actor under a menu's
// UI System with the windows it drives, found by their names: the page of
// six save slots ("SavedGameSlots" with "SaveSlot_01" ... and their "Img"),
// the device page, and the three dialogs (news, news with OK, a yes-or-no
// question). The slot buttons' scripts choose their slot, the dialogs'
// buttons answer, and "Back" (or, while saving, "Continue") returns to the
// page the menu was opened from. After a load the menu closes, so that the
// loaded mission starts.

#include "tools/sampledata/SampleMenuUi.h"

// Slots of the page.
inline constexpr uint32_t kSampleSaveSlots = 6;

// A Save Game actor (named `name`, "SaveGame" unless given) under menu
// (the UI System); returnPage is the page that Back and Continue start
// again, so that a menu may hold one for each page it is opened from (the
// pause menu's, the save-or-continue menu's). Null when it cannot be made.
CQVActor* SampleSaves_Add(SampleUi& ui, CQVActor* menu, CQVActor* returnPage, const char* name = "SaveGame");
// Where each slot's button stands, in reference units.
void SampleSaves_SlotCentre(uint32_t slot, float* x, float* y);
