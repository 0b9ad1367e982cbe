// The two missions and their globals, put together from the rooms of the
// sample level and the pieces of SampleMissionCast, SampleMissionItems and
// SampleMissionMenu; and the mission movies, title cards written with the
// content tools' movie writer.

#include "tools/sampledata/SampleMission.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "tools/content/MovieWriter.h"
#include "tools/sampledata/SampleCamera.h"
#include "tools/sampledata/SampleLight.h"
#include "tools/sampledata/SampleMissionParts.h"
#include "tools/sampledata/SampleObject.h"
#include "tools/sampledata/SampleParticle.h"
#include "tools/sampledata/SampleRooms.h"
#include "tools/sampledata/SampleSound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.1415927f;
// Facing +z, down the rooms (a body faces its -z).
constexpr float kDownTheRooms = kPi;

// The store room of the templates of the player and the guards, well away
// from every room.
const Vector3 kStoreRoom(0.0f, 0.0f, -3000.0f);

// A pixel font for the movies' titles: 5 x 7 cells, a row a string, '#' on.
struct Glyph {
    char letter;
    const char* rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
};

// The title in the middle of a dark frame, in a colour dimmed by level.
std::vector<uint32_t> TitleFrame(const std::string& title, uint32_t width, uint32_t height, float level) {
    std::vector<uint32_t> pixels(width * height, 0xFF080A10u);
    constexpr uint32_t kScale = 5, kAdvance = 6 * kScale;
    const uint32_t textWidth = static_cast<uint32_t>(title.size()) * kAdvance;
    const uint32_t left = (width - std::min(width, textWidth)) / 2, top = (height - 7 * kScale) / 2;
    const auto channel = [level](uint32_t full, uint32_t dark) {
        return static_cast<uint32_t>(static_cast<float>(dark) + (static_cast<float>(full) - static_cast<float>(dark)) * level);
    };
    const uint32_t ink = 0xFF000000u | channel(0xE8, 0x08) << 16 | channel(0xC0, 0x0A) << 8 | channel(0x60, 0x10);
    for (size_t i = 0; i < title.size(); ++i) {
        const Glyph* glyph = nullptr;
        for (const Glyph& g : kGlyphs) {
            if (g.letter == title[i]) glyph = &g;
        }
        if (glyph == nullptr) continue;
        for (uint32_t row = 0; row < 7; ++row) {
            for (uint32_t column = 0; column < 5; ++column) {
                if (glyph->rows[row][column] != '#') continue;
                for (uint32_t y = 0; y < kScale; ++y) {
                    for (uint32_t x = 0; x < kScale; ++x) {
                        const uint32_t px = left + static_cast<uint32_t>(i) * kAdvance + column * kScale + x;
                        const uint32_t py = top + row * kScale + y;
                        if (px < width && py < height) pixels[py * width + px] = ink;
                    }
                }
            }
        }
    }
    return pixels;
}

// Two seconds: the title fades in, stands, and fades out, over a low tone.
bool WriteTitleMovie(const std::string& path, const std::string& title, double toneHz, std::string* error) {
    MovieWriteSettings settings;
    settings.width = 320;
    settings.height = 240;
    settings.frameRate = 25;
    constexpr uint32_t kFrames = 50, kFade = 12;
    std::vector<std::vector<uint32_t>> frames;
    for (uint32_t i = 0; i < kFrames; ++i) {
        const float in = static_cast<float>(i) / kFade, out = static_cast<float>(kFrames - 1 - i) / kFade;
        frames.push_back(TitleFrame(title, settings.width, settings.height, std::clamp(std::min(in, out), 0.0f, 1.0f)));
    }
    return MovieWriter_WriteFrames(path, settings, frames, toneHz, error);
}

// The rooms and their scenery, without the tour's camera and its figures.
void BuildRooms(SampleLevel& level, CQVActor* scenery, uint32_t count) {
    level.playerView = true;
    SampleRooms_Build(level, scenery, count);
    if (level.root == nullptr) return;
    SampleObject_AddActors(level);
    SampleLight_AddActors(level);
    SampleParticle_AddActors(level);
    SampleSound_AddActors(level);
    SampleCamera_AddEnvironment(level);
    SampleRooms_AddFloors(level);
    SampleRooms_AddWalls(level);
    level.Make(CLASS_CLASS, "Classes", level.root);
}

CQVActor* Room(const SampleLevel& level, size_t i) { return i < level.rooms.size() ? level.rooms[i].group : nullptr; }

float RoomZ(size_t i) { return static_cast<float>(i) * kSampleRoomSize; }

}  // namespace

void MissionMovies_Write(SampleLevel& level) {
    const struct {
        const char* file;
        const char* title;
        double tone;
    } movies[] = {{"Mission_01.mpg", "MISSION 1", 196.0}, {"Mission_02.mpg", "MISSION 2", 233.1}};
    for (const auto& movie : movies) {
        std::string error;
        if (!WriteTitleMovie((level.data / movie.file).string(), movie.title, movie.tone, &error)) {
            std::fprintf(stderr, "qv_make_sample: %s: %s\n", movie.file, error.c_str());
            level.Written(false, movie.file);
        }
    }
}

void SampleMission_AddItems(SampleLevel& level) {
    MissionItems_Add(level);
    MissionMovies_Write(level);
}

void SampleMission_BuildOne(SampleLevel& level, CQVActor* scenery) {
    BuildRooms(level, scenery, kSampleRoomCount);
    if (level.rooms.size() < kSampleRoomCount) return;
    CQVActor* store = MissionCast_StoreRoom(level, kStoreRoom);
    const Vector3 start(kSampleMissionStartX, 0.0f, kSampleMissionStartZ);
    MissionCast_Player(level, store, start, kDownTheRooms, start + Vector3(0.0f, 0.0f, -80.0f));

    // The first room: the companion waiting by the back wall, the pistol
    // and its ammunition straight ahead, a medical kit on the way.
    MissionCast_Companion(level, Vector3(-190.0f, 0.0f, -300.0f));
    MissionItems_Pistol(level, Room(level, 0), Vector3(0.0f, 30.0f, kSampleMissionStartZ + 90.0f));
    MissionItems_Ammunition(level, Room(level, 0), Vector3(0.0f, 30.0f, kSampleMissionStartZ + 170.0f));
    MissionItems_Medkit(level, Room(level, 0), Vector3(-120.0f, 30.0f, 230.0f));

    // The second room: the guard walks across it and back, on the near side
    // of its columns, where a player coming in runs into its hearing.
    MissionCast_Guard(level, Room(level, 1), store, Vector3(-260.0f, 0.0f, RoomZ(1) - 60.0f),
                      {Vector3(520.0f, 0.0f, 0.0f)}, false);

    // The third room: the chest with the key, and the locked door in the
    // doorway into the fourth.
    MissionItems_ChestWithKey(level, Room(level, 2), Vector3(60.0f, 0.0f, RoomZ(2) + 250.0f));
    MissionItems_LockedDoor(level, Room(level, 2), Vector3(-80.0f, 0.0f, RoomZ(2) + kSampleRoomSize / 2));

    // The fourth room: the brawler waits between the door and the exit.
    MissionCast_Brawler(level, Vector3(0.0f, 0.0f, RoomZ(3) + 60.0f), 0.0f);
    MissionItems_Exit(level, Room(level, 3), Vector3(0.0f, 0.0f, RoomZ(3) + 300.0f),
                      "/Global/Inventory.level_completed(1);");
}

void SampleMission_BuildTwo(SampleLevel& level, CQVActor* scenery) {
    BuildRooms(level, scenery, 2);
    if (level.rooms.size() < 2) return;
    // Night has fallen: a dark violet fog and a dim blue air.
    if (CQVActor* air = CQVActor::FindChildByName(level.root, "Sample Environment")) {
        const float fog[4] = {0.1f, 0.08f, 0.2f, 1.0f}, ambient[4] = {0.1f, 0.11f, 0.2f, 1.0f};
        air->HandleMessage(MSG_SET_FOG_COLOR, Args_Of(fog));
        air->HandleMessage(MSG_SET_AMBIENT_COLOR, Args_Of(ambient));
    }
    CQVActor* store = MissionCast_StoreRoom(level, kStoreRoom);
    const Vector3 start(kSampleMissionStartX, 0.0f, kSampleMissionStartZ);
    MissionCast_Player(level, store, start, kDownTheRooms, start + Vector3(0.0f, 0.0f, -80.0f));
    MissionItems_Medkit(level, Room(level, 0), Vector3(120.0f, 30.0f, 150.0f));
    // A guard asleep by the right column before the way out; a timed event
    // wakes it half a minute in, and it then walks to and fro across the
    // room, between the columns and the crate in the air: the tower by the
    // way out stands off its path.
    const float patrolZ = RoomZ(1) + 50.0f;
    CQVActor* guard = MissionCast_Guard(level, Room(level, 1), store, Vector3(300.0f, 0.0f, patrolZ),
                                        {Vector3(-550.0f, 0.0f, 0.0f)}, true);
    // The way out in the far doorway of the second room opens only as the
    // guard wakes: until then it shows nothing and a player stepping there
    // ends nothing. Stepping onto it once it glows ends the game: the screen
    // goes black and the page of the missions' menu that says so opens.
    const std::string completed = std::string(kSampleGameCompletedPage) + ".timercommand(0.3, action_start());";
    MissionItems_Exit(level, Room(level, 1), Vector3(0.0f, 0.0f, RoomZ(1) + 300.0f),
                      "/Global/Inventory.fade_down();\n" + completed, false);
    CQVActor* alarm = level.Make(CLASS_TIMER, "Alarm", Room(level, 1));
    if (alarm != nullptr && guard != nullptr) {
        Sample_Send(alarm, MSG_SET_TOTAL_TIME, kSampleMissionTwoWakeTime + 1.0f);
        Mission_TimerKey(level, alarm, "Wake The Guard", kSampleMissionTwoWakeTime,
                         std::string("parent/Guard.set_guard_state(1);\nparent/") + kMissionWayOut + ".action_start();");
    }
}
