#pragma once
// The sample's menus, built from the UI classes (UI System, UI Window, UI
// Button, UI Text, UI Sprite, UI Map Input, Save Game):
//
// - the start scene's main menu, shown when the game starts: New Game
//   (mission one behind the loading screen, through the Inventory's mission
//   sequence, or the menu's own dialog saying that it cannot load), Load
//   Game (the save-game menu's load page), Options (music and effect
//   volumes, and the keys of nine actions, bound through UI Map Input and
//   kept in the start scene, so that the next start keeps them), Quit;
// - the missions' menu in their globals: Escape pauses the game in it
//   (Resume, Save Game, Load Game, Options with the volumes, Quit to the
//   main menu), with the save-game menu saving and loading the mission.
//
// Their pictures and fonts come from MenuPictures, their texts from the
// text table.

#include "kernel/actors/Actor.h"
#include "services/input/Input.h"
#include "tools/content/LibraryFile.h"
#include "tools/sampledata/SampleData.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class SampleUi;

// The start scene that "init.txt" names; its globals (kSampleGlobalsFile)
// hold no menu, so that the start scene loads.
inline constexpr const char* kSampleMenuStartFile = kSampleStartFile;
// Missions the sample has, each with its save slot picture.
inline constexpr uint32_t kSampleMissionCount = 2;
// The missions' menu takes these ids of the globals.
inline constexpr uint32_t kSampleMenuFirstGlobalId = 1000;
inline constexpr uint32_t kSampleMenuLastGlobalId = 1999;
// Where, below the key bindings, the main menu's options page says which
// keys its rows share, and its Back button below that.
inline constexpr float kSampleMenuSharedKeysY = 522.0f;
inline constexpr float kSampleMenuKeysBackY = 563.0f;
// The actions whose keys the options page binds, top to bottom, with the
// text-table keys of their names (the rows' actor names as well). The
// player's third-person character fires with the action key and runs while
// the run key is held; the mouse's own fire action does nothing for it, so
// it has no row.
struct SampleBoundAction {
    uint32_t action;
    const char* name;
};
inline constexpr SampleBoundAction kSampleMenuBoundActions[] = {
    {QVDI_BUTTONFORWARD, "FORWARD"}, {QVDI_BUTTONBACKWARD, "BACKWARD"}, {QVDI_BUTTONLEFT, "LEFT"},
    {QVDI_BUTTONRIGHT, "RIGHT"},     {QVDI_BUTTONO, "RUN"},             {QVDI_BUTTONA, "JUMP"},
    {QVDI_BUTTONC, "CROUCH"},        {QVDI_BUTTONB, "FIRE"},            {QVDI_BUTTOND, "RELOAD"},
};

// The menus' pictures and fonts into the library (their files into the data
// folder), with stand-ins in the engine's library so that the actors made
// next save the items' names. False with the reason when a file cannot be
// written.
bool SampleMenu_AddItems(LibraryFile& library, const std::filesystem::path& data, std::string* error);
// The texts of the menus' keys, for "text.txt".
std::vector<std::pair<std::string, std::string>> SampleMenu_Texts();
// The start scene under "Scenery" (ids from firstId up to 6999): the main
// menu, shown when the game starts. The engine's key bindings are saved
// with it as its key bindings' own. False with the reason when an actor
// cannot be made.
bool SampleMenu_BuildStart(CQVActor* scenery, uint32_t firstId, std::string* error);
// The menu's own dialog with OK ("InfoOkDialog" under the UI System menu,
// over a backdrop of its own), in which the Inventory says that a mission
// chosen in the menu cannot be loaded; OK leads to page.
CQVActor* SampleMenu_AddInfoOkDialog(SampleUi& ui, CQVActor* menu, CQVActor* page);
// The missions' menu "Menu" under "Global" and the Escape key's actor under
// the Inventory; false with the reason when an actor cannot be made. The
// Inventory's save-or-continue menu ("SaveContinueMenu") goes under the
// same "Menu", where the mission sequence looks for it, with a save-game
// menu of its own returning to it (SampleMission_AddGlobals).
bool SampleMenu_BuildInGame(CQVActor* global, std::string* error);
