#pragma once
// The whole-game benchmark's level: a grid of rooms (draw groups joined by
// portals in their doorways) filled with mesh objects, lights, particle
// emitters, simulated bodies and 3D sounds, and a camera riding through it.
// Everything scales with the number of actors asked for, the rooms stay:
// at 5,000 actors the level holds 2,000 mesh objects in 100 rooms, 64
// lights, 20 emitters, 200 bodies and 50 sounds; the rest are markers
// (plain actors that stand for a level's logic and waypoints).
//
// The portals along the camera's way are open in runs of three rooms and
// toward the rooms either side; every other one is closed, so the draw pass
// reaches about nine rooms wherever the camera is.
//
// With characters asked for, squads of skinned Characters under Guard, AI
// Player and AI Player 2 control walk, hunt and fight in the rooms along the
// camera's way (tools/benchlevel/BenchCharacters.h); their actors come out
// of the markers, so the level keeps the number of actors asked for. A crowd
// asked for is spawned at one spot as the level runs, the camera standing
// still before it.
//
// The level's start scene also carries what the benchmark needs to time a
// run: a back-buffer capture as the game starts (the frame after it is the
// level's first) and "Exit Engine" once the frames asked for have run.

#include "tools/sampledata/SampleData.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct BenchLevelCounts {
    uint32_t actors = 0;   // every actor of the start scene
    uint32_t rooms = 0;
    uint32_t meshes = 0;   // mesh objects: room shells, floor slabs, props and the bodies' shapes
    uint32_t lights = 0;
    uint32_t emitters = 0;
    uint32_t bodies = 0;
    uint32_t sounds = 0;
    uint32_t markers = 0;
    uint32_t characters = 0;  // bodies under AI control, the guards' clones included
    uint32_t guards = 0;
    uint32_t aiPlayers = 0;
    uint32_t aiPlayers2 = 0;
    uint32_t characterActors = 0;  // the start scene's actors the characters take
};

// What the level is to be made with.
struct BenchLevelOrder {
    uint32_t actors = 5000;
    uint32_t characters = 0;
    uint32_t frames = 600;        // the game ends after this many frames of 1/60 s
    float captureSeconds = -1.0f; // at or above 0: the game saves the screen as "capture.tga" then
    std::string endFile;          // not empty: the game saves the start scene's actors in this file of
                                  // "Data" as it ends, to show where they got to
    std::string stateFile;        // not empty: the game saves every actor, as "Save Game" does, into this
                                  // file of the folder as it ends (the clones made as it ran too)
    uint32_t crowd = 0;           // characters spawned at one spot, a twentieth of a second apart
    float markSeconds = -1.0f;    // at or above 0: a second small back-buffer read then, from which a
                                  // timer of the frames may count (the first is the level's first frame)
    std::optional<SampleShot> shot;  // the camera held still here instead of riding through the rooms
};

// The counts a level of about `actors` actors with that many characters
// (and that crowd) is made of.
BenchLevelCounts BenchLevel_Plan(uint32_t actors, uint32_t characters = 0, uint32_t crowd = 0);

// Writes the data folder of the game (start file, library, item files,
// start scene) for the level the order asks for. It makes the engine object
// and an actor system in this process and leaves the engine's globals
// behind: call it once, in a process of its own. False with the reason in
// error when a file cannot be written. The capture (to see what the level
// shows) is saved in the folder.
bool BenchLevel_Write(const std::filesystem::path& folder, const BenchLevelOrder& order, BenchLevelCounts* made,
                      std::string* error);
