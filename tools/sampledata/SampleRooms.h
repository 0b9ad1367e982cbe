#pragma once
// The sample level's layout: rooms in a row along +z, each a draw group with
// its own shell mesh (floor, ceiling and brick walls with door openings),
// joined by open portals in the doorways. The other pieces of the level
// stand in these rooms.

#include "tools/sampledata/SampleLevel.h"

constexpr uint32_t kSampleRoomCount = 4;
constexpr float kSampleRoomSize = 800.0f;   // along x and z
constexpr float kSampleRoomHeight = 300.0f;

// The shells' meshes and materials.
void SampleRooms_AddItems(SampleLevel& level);
// The level root under parent, the first count rooms, their shells and the
// portals (the last room's far doorway then leads out of the level).
void SampleRooms_Build(SampleLevel& level, CQVActor* parent, uint32_t count = kSampleRoomCount);
// A box under every room that bodies stand on, its top at y = 0.
void SampleRooms_AddFloors(SampleLevel& level);
// Boxes along every room's walls that bodies cannot pass, open in the
// doorways, and over its ceiling.
void SampleRooms_AddWalls(SampleLevel& level);
