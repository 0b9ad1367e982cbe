#pragma once
// The characters of the whole-game benchmark's level: skinned figures
// (Characters with a SkinObject body and its motions) under the three AI
// controllers, in squads of three spread over the rooms of the camera's way
// and the columns either side of it, so that about a third of them are in
// view at any time:
//
//   - a Guard patrolling a square of path nodes in the room (its body a
//     clone of one template Character kept outside the rooms); every other
//     guard is sent hunting the squad's AI Player body a few seconds in, the
//     rest hear and see through their body's sensors (a guard notices
//     nothing in its first ten seconds, the run's whole length);
//   - an AI Player whose body hears and sees through sensor volumes: it
//     follows a guard's body it perceives, and every other one fights the
//     AI Player 2 bodies it meets (melee motion queues, attacks, hit tests);
//   - an AI Player 2 with "Vision" and "Hearing" sensor actors on its body,
//     fighting the AI Player bodies: it turns the body, aims the upper body
//     through two aim layers of its skin, turns the head bone, and runs for
//     the cover columns in the middle of the room (shelter helpers) while it
//     fights.
//
// A crowd is one more kind of cast: a brawler (an AI Player fighting its own
// kind) and a Spawn Point in the second room of the camera's way that clones
// it every twentieth of a second, all at one spot, until the crowd is full.
//
// No hit effect is set: fights go on for the whole run and nobody dies.
// The figure and its motions (walking, running, a fighter's steps and
// attacks) come from the content tools; the sneak, crouch and special names
// the AI Player 2 asks for reuse the idle and the walk with their own root
// displacement, and two aim motions sweep the spine.

#include "kernel/base/Maths.h"
#include "tools/content/LibraryFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class CQVActor;

struct BenchCharacterCounts {
    uint32_t characters = 0;  // bodies, the guards' clones included
    uint32_t guards = 0;
    uint32_t aiPlayers = 0;
    uint32_t aiPlayers2 = 0;
    uint32_t actors = 0;      // the start scene's actors they take: bodies, skins, controllers,
                              // sensors, path nodes, helpers, covers, floors and the guards' template
};

// What the level's builder gives the characters' builder.
struct BenchCharacterSite {
    // Makes an actor of the level (the next id) under parent; null when it cannot.
    std::function<CQVActor*(uint32_t classType, const char* name, CQVActor* parent)> make;
    CQVActor* scenery = nullptr;         // the bodies' parent: simulated bodies leave any other
    CQVActor* world = nullptr;           // the cell around the rooms, where the guards' template stands
    std::vector<CQVActor*> rooms;        // column + row x columns
    uint32_t columns = 0, rows = 0;
    uint32_t way = 0;                    // the camera's column
    float room = 0.0f;                   // a room's side; room (c, r) is centred at (c, 0, r) x room
    uint32_t coverMesh = 0, coverMaterial = 0;  // the cover columns' mesh and material
};

// The counts `characters` characters and a crowd of `crowd` come to in a
// level of that many rooms (the crowd's clones are made as the level runs).
BenchCharacterCounts BenchCharacters_Plan(uint32_t characters, uint32_t columns, uint32_t rows, uint32_t crowd = 0);

// Where the crowd is spawned.
Vector3 CrowdSpot(const BenchCharacterSite& site);

// Writes the figure's files into data and adds its items (ids 400 to 499).
// False with the file that could not be written.
bool BenchCharacters_AddItems(LibraryFile* library, const std::filesystem::path& data, std::string* error);

// Puts in-memory copies of the figure's items into the engine's library, so
// that skins can take the mesh and their motions here, where the library is
// not loaded. Call after the engine object exists.
bool BenchCharacters_StartItems();

// Makes the characters and the crowd; false with the reason when an actor
// cannot be made.
bool BenchCharacters_AddActors(const BenchCharacterSite& site, uint32_t characters, uint32_t crowd,
                               BenchCharacterCounts* made, std::string* error);
