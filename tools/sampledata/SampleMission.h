#pragma once
// The sample game's two missions, played one after the other through the
// Inventory's mission sequence: each starts with its movie ("Mission_%02d")
// and loads its level ("Mission_%02d_Release.qva") with the missions'
// globals ("Globals1_XBox.qva"); the first ends with "Level Completed" into
// the save-or-continue menu, after which the second starts.
//
// Mission one is the four rooms of the sample level with the player's
// skinned Character seen from behind: a companion that follows the player
// in the first room with the pistol, its ammunition and a medical kit; a
// guard patrolling the second room that hears the player and chases; a
// chest in the third room holding the key to the locked door into the
// fourth, where a brawler fights whoever comes in and the exit's trigger
// completes the mission. Mission two is two rooms: a guard asleep by the
// way out, which opens as a timer wakes the guard; stepping onto it then
// completes the game, whose page leads back to the main menu. A mission
// whose clock runs out has failed.

#include "tools/sampledata/SampleLevel.h"

// Where the player starts in mission one: the first room, its back wall
// behind, facing +z down the rooms.
constexpr float kSampleMissionStartX = 0.0f;
constexpr float kSampleMissionStartZ = -200.0f;

// The mission clock: seconds it counts down from at each mission's start.
// When it has run out the mission has failed, as when the player dies.
constexpr float kSampleMissionClock = 900.0f;

// Seconds into mission two when its guard wakes and its way out opens.
constexpr float kSampleMissionTwoWakeTime = 30.0f;

// The library's items of the missions (ids 2200 to 2399), their files and
// the mission movies.
void SampleMission_AddItems(SampleLevel& level);

// The levels, each under the scenery of an actor system of its own; the
// rooms are made here. level.root is the level's root afterwards.
void SampleMission_BuildOne(SampleLevel& level, CQVActor* scenery);
void SampleMission_BuildTwo(SampleLevel& level, CQVActor* scenery);

// The page of the missions' "Menu" that a player's death opens, and the
// seconds its fall shows before it does.
inline constexpr const char* kSampleMissionFailedPage = "/Global/Menu/MissionFailed";
constexpr float kSampleMissionFailedDelay = 2.0f;
// The page that mission two's way out opens: the game is completed, and
// its button leads to the main menu.
inline constexpr const char* kSampleGameCompletedPage = "/Global/Menu/GameCompleted";

// The save-or-continue menu takes these ids of the missions' globals.
inline constexpr uint32_t kSampleMissionMenuFirstId = 2000;
inline constexpr uint32_t kSampleMissionMenuLastId = 2999;

// The missions' globals under "Global" (the system actors and the missions'
// "Menu" are there already): the mission clock and the key actors under the
// Inventory, and the save-or-continue menu under "Menu". The caller sets
// level.nextId inside the globals' id range, below the menus'.
void SampleMission_AddGlobals(SampleLevel& level, CQVActor* global);
