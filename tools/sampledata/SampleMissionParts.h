#pragma once
// The pieces the two missions are made of, shared by the files that make
// them: the library ids of the missions' items, the cast (the player, the
// guards, the companion and the brawler) and the things a player finds and
// uses. Every function makes its actors with level.Make and clears level.ok
// when one cannot be made.

#include "kernel/actors/ColObj.h"
#include "tools/sampledata/SampleLevel.h"

#include <cstdint>
#include <string>

class CQVCharacter;

// Library ids of the missions (2200 to 2399; the menus have 2000 to 2199).
enum : uint32_t {
    MISSION_TEXTURE_KEY = 2200,
    MISSION_TEXTURE_MEDKIT,
    MISSION_TEXTURE_AMMO,
    MISSION_TEXTURE_DOOR,
    MISSION_TEXTURE_CHEST,
    MISSION_TEXTURE_KEY_ICON,
    MISSION_MATERIAL_PISTOL = 2220,
    MISSION_MATERIAL_KEY,
    MISSION_MATERIAL_MEDKIT,
    MISSION_MATERIAL_AMMO,
    MISSION_MATERIAL_DOOR,
    MISSION_MATERIAL_CHEST,
    MISSION_MATERIAL_EXIT,
    MISSION_MATERIAL_GUARD,
    MISSION_MATERIAL_COMPANION,
    MISSION_MATERIAL_BRAWLER,
    MISSION_MATERIAL_PLAYER,
    MISSION_MATERIAL_KEY_ICON,
    MISSION_MESH_PISTOL = 2240,
    MISSION_MESH_KEY,
    MISSION_MESH_MEDKIT,
    MISSION_MESH_AMMO,
    MISSION_MESH_DOOR,
    MISSION_MESH_CHEST,
    MISSION_MESH_EXIT,
};

// Character groups: bit n - 1 is group n.
constexpr uint32_t kGroupPlayer = 0x1;
constexpr uint32_t kGroupCompanion = 0x2;
constexpr uint32_t kGroupFoes = 0x4;
// A low collision group only the player's body carries: the exits' triggers
// receive it alone, so that only the player ends a mission.
constexpr uint32_t kPlayerOnlyGroup = 0x20;

// Items and their files.
void MissionItems_Add(SampleLevel& level);
void MissionMovies_Write(SampleLevel& level);

// The player's character: its template "PlayerCharacter" in the store
// room (the game's start copies it for the player), the "PlayerStart" marker
// where the copy starts, facing along the heading (radians about +y; 0 faces
// -z), and the "DungeonSpawn" a caught player is sent back to.
CQVCharacter* MissionCast_Player(SampleLevel& level, CQVActor* store, const Vector3& at, float heading,
                                 const Vector3& dungeon);
// A skinned Character of the level in the given skin material, standing
// at the place.
CQVCharacter* MissionCast_Body(SampleLevel& level, const char* name, CQVActor* parent, const Vector3& at,
                               uint32_t material, uint32_t groups);
// A room off the level that no portal joins, which a guard's template
// stands in: never drawn, it keeps the template out of every view.
CQVActor* MissionCast_StoreRoom(SampleLevel& level, const Vector3& at);
// A Path Guard in the room patrolling from its place through the nodes
// (offsets from the one before) and back, hearing what is near; `asleep`
// makes it start asleep. Its body's template stands in the store room.
CQVActor* MissionCast_Guard(SampleLevel& level, CQVActor* room, CQVActor* store, const Vector3& at,
                            const std::vector<Vector3>& legs, bool asleep);
// The companion: follows the player once it sees it.
CQVCharacter* MissionCast_Companion(SampleLevel& level, const Vector3& at);
// The brawler: fights the player once it sees it.
CQVCharacter* MissionCast_Brawler(SampleLevel& level, const Vector3& at, float heading);

// The key's picture in the HUD: the Inventory's "KeyInHand", which the key
// shows while it is in the player's hand.
inline constexpr const char* kMissionKeyIcon = "Mission Key Icon";
inline constexpr const char* kMissionKeyInHand = "KeyInHand";

// Things to find and use, in the room given.
void MissionItems_Pistol(SampleLevel& level, CQVActor* room, const Vector3& at);
void MissionItems_Ammunition(SampleLevel& level, CQVActor* room, const Vector3& at);
void MissionItems_Medkit(SampleLevel& level, CQVActor* room, const Vector3& at);
// A chest holding the key of lock group 1.
void MissionItems_ChestWithKey(SampleLevel& level, CQVActor* room, const Vector3& at);
// A single door hinged at the place, its leaf closing the doorway along +x;
// locked to lock group 1.
void MissionItems_LockedDoor(SampleLevel& level, CQVActor* room, const Vector3& hinge);
// The exit: a glowing marker and the trigger around it whose entry by the
// player runs the script, under one actor named kMissionWayOut. One made
// shut shows nothing and feels no one until that actor gets "Action Start".
inline constexpr const char* kMissionWayOut = "WayOut";
CQVActor* MissionItems_Exit(SampleLevel& level, CQVActor* room, const Vector3& at, const std::string& script,
                           bool open = true);

// A collision volume of the actor from min to max in its own frame (a box,
// or the ball round it with COLOBJ_SPHERE) with the flags; groups, when not
// 0, are the only ones it carries and meets.
void Mission_AddVolume(CQVActor* owner, const char* name, uint32_t flags, const Vector3& min, const Vector3& max,
                       uint32_t groups = 0, uint32_t type = COLOBJ_BOX);
// A script of the actor that must compile: a source the engine would refuse
// clears level.ok here, where it is made, with the compiler's reason.
void Mission_Script(SampleLevel& level, CQVActor* actor, const char* name, uint32_t message, const std::string& source);
// A key of the Timer that runs the script when its time line passes the
// time, checked as Mission_Script checks a script.
void Mission_TimerKey(SampleLevel& level, CQVActor* timer, const char* name, float time, const std::string& source);
// Every child that the class made for itself with a run-time id goes, and
// one of the same class and name takes its place with an id of the level,
// so that the level's file keeps it.
void Mission_KeepChildren(SampleLevel& level, CQVActor* actor);
