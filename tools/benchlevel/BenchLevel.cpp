/*
 * Writes a benchmark level into a folder: init.txt, generated textures, meshes and sounds with a
 * library file, a globals file, and a start scene of actors built in an engine object started
 * without a device. BenchLevel_Plan sizes each kind of thing by scaling counts set for 5000
 * actors. BenchLevel_Write runs the steps in a fixed order: folder, init file, plan,
 * Builder::AddItems, library write, StartEngine, class registration, globals save, BuildScene,
 * then saving the actor range. Builder keeps the first failure in error, and later steps check ok,
 * so the first reason is the one reported. Actors take consecutive ids from kFirstId, and that
 * range is what is saved as Start.qva.
 */
#include "tools/benchlevel/BenchLevel.h"

#include "tools/benchlevel/BenchCharacters.h"

#include "actors/scene/Camera.h"
#include "actors/scene/Object.h"
#include "actors/scene/Particle.h"
#include "actors/scene/Sound.h"
#include "apps/game/ActorClasses.h"
#include "kernel/actors/ActorScript.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "platform/graphics/D3D8Types.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "tools/content/ImageWriter.h"
#include "tools/content/LibraryFile.h"
#include "tools/content/MeshBuild.h"
#include "tools/content/WavWriter.h"
#include "tools/sampledata/SampleLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The grid: kColumns x kRows rooms, the camera walking along column kWay
// from the first row to the last.
constexpr uint32_t kColumns = 10, kRows = 10;
constexpr uint32_t kWay = 5;
// Rows 0-2, 3-5 and 6-8 form runs, and row 9 stands alone; a z portal between rows r and r+1 is
// open when r / 3 == (r + 1) / 3, so those between rows 2-3, 5-6 and 8-9 stay shut.
constexpr uint32_t kRun = 3;  // rooms along z joined by open portals
constexpr float kRoom = 800.0f, kHeight = 300.0f;
constexpr float kDoorWidth = 160.0f, kDoorHeight = 220.0f;
constexpr float kCellOverlap = 5.0f;  // the cells overlap at the doorways, so a portal stands in both
// Half the door width, so a portal's sphere spans the doorway.
constexpr float kPortalRadius = 80.0f;

// Fog from a room away to a little over two and a half rooms; the camera
// sees no further.
constexpr float kFogNear = kRoom, kFogFar = kRoom * 2.6f;

// The start scene's ids.
constexpr uint32_t kFirstId = 3000;

// Library ids.
enum : uint32_t {
    ID_DEFAULT_SOUND = 1,
    ID_FALLBACK_MESH = 3,
    ID_FALLBACK_MATERIAL = 4,
    TEX_BRICK = 10,
    TEX_WOOD = 11,
    TEX_STONE = 12,
    TEX_METAL = 13,
    TEX_PARTICLES = 14,
    // AddRoom picks MAT_SHELL + (c + r) % 4, so ids 100 to 103 are taken.
    MAT_SHELL = 100,  // four tints
    MAT_CRATE = 110,
    MAT_COLUMN = 111,
    MAT_BALL = 112,
    MAT_SLAB = 113,
    MAT_PARTICLES = 114,
    MESH_CRATE = 200,
    MESH_COLUMN = 201,
    MESH_BALL = 202,
    MESH_SLAB = 203,
    // The masks run from 0 to 15, so shell meshes take ids 210 to 225.
    MESH_SHELL = 210,  // + the room's doorway mask (16)
    SOUND_HUM = 300,
};

// "Set Light Type" takes the sheet's list index; a box shape collides.
constexpr uint32_t kPointLight = 0;
// Used only as the floor slab's subset shapeType; every other mesh passes 0.
constexpr uint32_t kShapeBox = 2;
constexpr uint32_t kSimStyleSphere = 5;

// Bits of a room's doorway mask, one per wall (the wall numbers of MeshBuild_Room).
constexpr uint32_t kWallBit[4] = {1, 2, 4, 8};

#pragma pack(push, 1)
// Passed through Args_Of with MSG_SET_MATERIAL_1C0; pack(1) leaves no padding between the item
// pointer and the subset index.
struct SetMaterialArgs {
    CQVLibraryItem* item;
    uint32_t subset;
};
#pragma pack(pop)


// Brick-like tiles: every (8 + seed)-th row is a joint, and within each course a vertical joint
// falls every (16 + seed) pixels, shifted by 5 per course. Other pixels get b plus a small ramp.
// With seed 0, rows 0, 8, 16 are joints, and in course 1 (y 8 to 15) the vertical joints are at x
// = 11, 27, 43.
std::vector<uint32_t> Pattern(uint32_t side, uint32_t seed, uint32_t a, uint32_t b) {
    std::vector<uint32_t> pixels(side * side);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const bool joint = y % (8 + seed) == 0 || (x + (y / (8 + seed)) * 5) % (16 + seed) == 0;
            // The ramp adds (x*7 + y*3 + seed) % 8 steps of 2 to each colour byte; x = 1, y = 1,
            // seed 0 gives 10 % 8 = 2, so b + 0x040404.
            pixels[y * side + x] = joint ? a : b + ((x * 7 + y * 3 + seed) % 8) * 0x020202u;
        }
    }
    return pixels;
}

// Soft round spots, the colour full to the edge and the alpha falling off.
std::vector<uint32_t> Spots(uint32_t side) {
    std::vector<uint32_t> pixels(side * side);
    const float centre = (static_cast<float>(side) - 1.0f) * 0.5f;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const float dx = static_cast<float>(x) - centre, dy = static_cast<float>(y) - centre;
            // Divided by side / 2, so d reaches 1 at the middle of an edge; with side 32 the
            // centre is 15.5 and the divisor 16, and corner pixels have d above 1 and so alpha 0.
            const float d = std::sqrt(dx * dx + dy * dy) / (centre + 0.5f);
            const float a = std::clamp(1.0f - d * d, 0.0f, 1.0f);
            // The colour 0xC0E0FF fills the low 24 bits for every pixel, and only the top byte
            // varies; a pixel at d = 0.5 gets alpha 0.75 * 255, which is 191.
            pixels[y * side + x] = 0x00C0E0FFu | static_cast<uint32_t>(a * 255.0f) << 24;
        }
    }
    return pixels;
}

// Builds the level in three calls that must come in order: AddItems fills the library file and
// keeps the particle material pointer, StartEngine copies items into the engine's library, and
// BuildScene makes the actors. The library file must outlive BuildScene, because AddEmitter uses
// that pointer.
class Builder {
public:
    // m_Order is kept by reference, so the order must outlive the builder. At this point m_World
    // is null and m_Rooms is empty, so the site given to CrowdSpot carries only the grid sizes,
    // the room side and the cover ids. The crowd shot stands 140 up and 380 back along z from the
    // crowd.
    Builder(const fs::path& folder, const BenchLevelCounts& plan, const BenchLevelOrder& order)
        : m_Data(folder / "Data"), m_Plan(plan), m_Order(order), m_Shot(order.shot ? &*order.shot : nullptr) {
        // The camera stands before a crowd, unless told where to stand.
        if (m_Shot == nullptr && order.crowd > 0) {
            m_CrowdShot.position = CrowdSpot(Site()) + Vector3(0.0f, 140.0f, -380.0f);
            m_Shot = &m_CrowdShot;
        }
    }

    bool HasCharacters() const { return m_Plan.characters > 0; }

    // ok turns false at the first failure and never turns back; error keeps that first message;
    // made counts what was actually made, and it is copied out even when the build fails.
    bool ok = true;
    std::string error;
    BenchLevelCounts made;

    // Only the first failure's message is kept; later calls just keep ok false.
    void Fail(const std::string& what) {
        if (ok) error = what;
        ok = false;
    }

    // Returns its argument, so callers can use the result; the message names the file under Data.
    bool Written(bool written, const std::string& name) {
        if (!written) Fail("cannot write " + (m_Data / name).string());
        return written;
    }

    // Writes each file and registers its item. Items are added to the library file even when a
    // file write fails; only ok and error record the failure.
    void AddItems(LibraryFile& library) {
        const auto image = [&](const char* name, const std::vector<uint32_t>& pixels, uint32_t side, uint32_t bits) {
            TgaWriteOptions options;
            options.bits = bits;
            Written(ImageWriter_Save((m_Data / name).string(), ImageWriter_Tga(pixels.data(), side, side, options)), name);
        };
        // These tiles are saved at 24 bits, with no alpha; spots.tga is saved at 32 bits so its
        // falloff survives.
        image("brick.tga", Pattern(64, 0, 0xFFC8C0B0u, 0xFF8C3A28u), 64, 24);
        image("wood.tga", Pattern(64, 4, 0xFF4A2E16u, 0xFF9A6B3Cu), 64, 24);
        image("stone.tga", Pattern(64, 8, 0xFFB8B4ACu, 0xFF6E6C68u), 64, 24);
        image("metal.tga", Pattern(32, 2, 0xFF708090u, 0xFF8090A0u), 32, 24);
        image("spots.tga", Spots(32), 32, 32);
        library.AddTexture(TEX_BRICK, "Brick", "brick.tga", 64, 64);
        library.AddTexture(TEX_WOOD, "Wood", "wood.tga", 64, 64);
        library.AddTexture(TEX_STONE, "Stone", "stone.tga", 64, 64);
        library.AddTexture(TEX_METAL, "Metal", "metal.tga", 32, 32);
        library.AddTexture(TEX_PARTICLES, "Spots", "spots.tga", 32, 32)->textureType = 4;  // keeps the file's alpha

        // Diffuse and ambient take the same colour with alpha 1. The item is returned so the
        // particle material can be adjusted afterwards.
        const auto material = [&](uint32_t id, const std::string& name, std::vector<uint32_t> textures, float r,
                                  float g, float b) {
            CQVMaterialItem* item = library.AddMaterial(id, name, std::move(textures));
            item->material.Diffuse = {r, g, b, 1.0f};
            item->material.Ambient = {r, g, b, 1.0f};
            return item;
        };
        const float tints[4][3] = {{1.0f, 1.0f, 1.0f}, {0.75f, 0.85f, 1.0f}, {1.0f, 0.9f, 0.65f}, {0.8f, 1.0f, 0.8f}};
        // Shells 1 to 4 get ids 100 to 103, brick with four tints.
        for (uint32_t i = 0; i < 4; ++i)
            material(MAT_SHELL + i, "Shell " + std::to_string(i + 1), {TEX_BRICK}, tints[i][0], tints[i][1], tints[i][2]);
        material(MAT_CRATE, "Crate", {TEX_WOOD}, 1.0f, 1.0f, 1.0f);
        material(MAT_COLUMN, "Column", {TEX_STONE}, 1.0f, 1.0f, 1.0f);
        material(MAT_BALL, "Ball", {TEX_METAL}, 0.9f, 0.9f, 1.0f);
        material(MAT_SLAB, "Slab", {}, 0.5f, 0.5f, 0.5f);
        material(ID_FALLBACK_MATERIAL, "Fallback Material", {}, 0.6f, 0.6f, 0.6f);
        CQVMaterialItem* particles = material(MAT_PARTICLES, "Particles", {TEX_PARTICLES}, 1.0f, 1.0f, 1.0f);
        particles->material.Diffuse.a = 0.99f;  // the vertex alpha (fades) stays in
        particles->blendIndex = 1;
        particles->stateFlagB = 1;  // unlit
        particles->useAlpha = 1;
        particles->bucketMask = 0;  // blended

        // Each mesh is a one-subset rigid file plus a library item with one subset info. shapeType
        // takes the collision shape, and shapeParam takes the material id.
        const auto mesh = [&](uint32_t id, const std::string& name, const std::string& file, const MeshGeometry& geometry,
                              uint32_t materialId, uint32_t shape) {
            Written(Qvm_WriteFile((m_Data / file).string(), MeshBuild_RigidFile({MeshBuild_ToSubset(geometry, false)})),
                    file);
            CQVMeshItem* item = library.AddMesh(id, name, file);
            item->subsetInfos.resize(1);
            item->subsetInfos[0].shapeType = shape;
            item->subsetInfos[0].shapeParam = materialId;
        };
        mesh(MESH_CRATE, "Crate", "crate.qvm", MeshBuild_Box(Vector3(-30, 0, -30), Vector3(30, 60, 30)), MAT_CRATE, 0);
        mesh(MESH_COLUMN, "Column", "column.qvm", MeshBuild_Column(Vector3(0, 0, 0), 20, 200, 12), MAT_COLUMN, 0);
        mesh(MESH_BALL, "Ball", "ball.qvm", MeshBuild_Sphere(Vector3(0, 0, 0), 40, 8, 12), MAT_BALL, 0);
        mesh(MESH_SLAB, "Slab", "slab.qvm",
             MeshBuild_Box(Vector3(-kRoom / 2, -20, -kRoom / 2), Vector3(kRoom / 2, 0, kRoom / 2)), MAT_SLAB, kShapeBox);
        // Writes crate.qvm a second time with the same box, so the crate and the fallback mesh
        // share one file.
        mesh(ID_FALLBACK_MESH, "Fallback Mesh", "crate.qvm", MeshBuild_Box(Vector3(-30, 0, -30), Vector3(30, 60, 30)),
             ID_FALLBACK_MATERIAL, 0);
        // The shells by the walls that have doorways.
        const float half = kRoom / 2;
        // One shell for each combination of walls with doorways. Each door is 160 wide, starting
        // 320 along its 800-long wall, so it sits in the wall's middle, and it is 220 high from
        // the floor.
        for (uint32_t mask = 0; mask < 16; ++mask) {
            std::vector<RoomOpening> doors;
            for (uint32_t wall = 0; wall < 4; ++wall) {
                if (mask & kWallBit[wall]) doors.push_back(RoomOpening{wall, half - kDoorWidth / 2, kDoorWidth, 0.0f, kDoorHeight});
            }
            mesh(MESH_SHELL + mask, "Shell " + std::to_string(mask), "shell" + std::to_string(mask) + ".qvm",
                 MeshBuild_Room(Vector3(-half, 0, -half), Vector3(half, kHeight, half), doors), MAT_SHELL, 0);
        }

        // Mono, 22050 Hz, 16-bit. The hum is a 110 Hz sine and the default sound an 880 Hz sine.
        const WavFormat mono{1, 22050, 16};
        Written(Wav_Write((m_Data / "hum.wav").string(), mono, Wav_Sine(mono, 110.0f, 0.3f, 22050)), "hum.wav");
        Written(Wav_Write((m_Data / "default.wav").string(), mono, Wav_Sine(mono, 880.0f, 0.3f, 1100)), "default.wav");
        library.AddSound(ID_DEFAULT_SOUND, "Default Sound", "default.wav");
        // Whole-file and 3D, matching the 3D looped Sound actors made in AddSound.
        library.AddSound(SOUND_HUM, "Hum", "hum.wav")->flags = CQVSoundItem::SOUND_WHOLE_FILE | CQVSoundItem::SOUND_3D;
        // A pointer into the library file's items, used by AddEmitter in BuildScene.
        m_ParticleMaterial = library.items.At(MAT_PARTICLES);
        std::string problem;
        // The characters' items are written only when the plan has characters. Their error goes
        // through Fail, so it is reported only if nothing failed earlier.
        if (HasCharacters() && !BenchCharacters_AddItems(&library, m_Data, &problem)) Fail(problem);
    }

    // The engine object without a device, with the items actors take while
    // they are made here (the library itself is not loaded in the tool).
    bool StartEngine(const LibraryFile& library) {
        // Only name, file name and flags of the two sounds are copied into g_Library. When SetItem
        // refuses a copy, it is deleted here.
        if (!SampleLevel_StartEngine()) return false;
        // A new Sound takes its library sound when it is made.
        for (uint32_t id : {uint32_t{ID_DEFAULT_SOUND}, uint32_t{SOUND_HUM}}) {
            // The cast holds because both ids were added as sounds in AddItems.
            const auto* made = static_cast<const CQVSoundItem*>(library.items.At(id));
            auto* item = new CQVSoundItem();
            item->name = made->name;
            item->fileName = made->fileName;
            item->flags = made->flags;
            if (!g_Library.SetItem(id, item)) delete item;
        }
        // With no characters the figure's items are not needed, and this succeeds as soon as the
        // engine starts.
        return !HasCharacters() || BenchCharacters_StartItems();
    }

    // Rooms come first, because Room, RoomCentre and Spot all take indexes modulo m_Rooms.size()
    // and need it filled. If the root or the world cannot be made, nothing more is built; later
    // failures only stop the marker loop.
    void BuildScene(CQVActor* scenery) {
        m_Root = Make(CLASS_BASE, "Bench Level", scenery);
        if (m_Root == nullptr) return;
        for (uint32_t r = 0; r < kRows; ++r) {
            for (uint32_t c = 0; c < kColumns; ++c) AddRoom(c, r);
        }
        AddPortals();
        // The world group comes after the rooms, so a point inside a room is
        // filed in the room; every room is an open group, so the draw pass
        // goes on from the camera's room into this one, which carries the
        // camera and the timing actors and is reached every frame.
        m_World = Make(CLASS_DRAW_GROUP, "World", m_Root);
        if (m_World == nullptr) return;
        Sample_Send(m_World, MSG_SET_BOX_MIN, Vector3(-kRoom, -100.0f, -kRoom));
        Sample_Send(m_World, MSG_SET_BOX_MAX, Vector3(kRoom * kColumns, kHeight + 100.0f, kRoom * kRows));
        AddCamera();
        AddTiming();
        Make(CLASS_CLASS, "Classes", m_Root);

        // What stands in the rooms, spread over them in turn.
        for (uint32_t i = 0; i < m_Plan.meshes - 2 * kColumns * kRows - m_Plan.bodies; ++i) AddProp(i);
        for (uint32_t i = 0; i < m_Plan.lights; ++i) AddLight(i);
        for (uint32_t i = 0; i < m_Plan.emitters; ++i) AddEmitter(i);
        for (uint32_t i = 0; i < m_Plan.bodies; ++i) AddBody(i);
        for (uint32_t i = 0; i < m_Plan.sounds; ++i) AddSound(i);
        AddCharacters(scenery);
        // Pads with markers until made.actors reaches the planned total. Because it compares with
        // what was actually made, it also makes up for counting differences, such as the rig not
        // made for a still camera or the optional mark and capture actors.
        while (made.actors < m_Plan.actors && ok) {
            const uint32_t i = made.markers;
            CQVActor* marker = Make(CLASS_BASE, "Marker", Room(i));
            if (marker == nullptr) return;
            Sample_Send(marker, MSG_SET_POSITION, Spot(i, 7, 20.0f));
            ++made.markers;
        }
    }

    // The next id to hand out, one past the last actor made.
    uint32_t LastId() const { return m_NextId; }

private:
    // Carries the builder's grid constants and the cover column mesh; make and scenery are left
    // empty here and set by AddCharacters.
    BenchCharacterSite Site() const {
        BenchCharacterSite site;
        site.world = m_World;
        site.rooms = m_Rooms;
        site.columns = kColumns;
        site.rows = kRows;
        site.way = kWay;
        site.room = kRoom;
        site.coverMesh = MESH_COLUMN;
        site.coverMaterial = MAT_COLUMN;
        return site;
    }

    void AddCharacters(CQVActor* scenery) {
        if (!HasCharacters() || !ok) return;
        BenchCharacterSite site = Site();
        // Routing through Make gives the characters' actors the next ids, counts them in
        // made.actors and sends their failures to Fail.
        site.make = [this](uint32_t type, const char* name, CQVActor* parent) { return Make(type, name, parent); };
        site.scenery = scenery;
        BenchCharacterCounts characters;
        std::string problem;
        // The counts are copied even when AddActors fails; they hold whatever it reported.
        if (!BenchCharacters_AddActors(site, m_Order.characters, m_Order.crowd, &characters, &problem))
            Fail(problem);
        made.characters = characters.characters;
        made.guards = characters.guards;
        made.aiPlayers = characters.aiPlayers;
        made.aiPlayers2 = characters.aiPlayers2;
        made.characterActors = characters.actors;
    }

    // The id advances only on success, so the saved ids stay consecutive from kFirstId.
    CQVActor* Make(uint32_t type, const char* name, CQVActor* parent) {
        CQVActor* actor = g_ActorSystem->CreateActor(type, name, nullptr, parent, m_NextId, 1, 0);
        if (actor == nullptr) {
            Fail(std::string("cannot make \"") + name + "\"");
            return nullptr;
        }
        ++m_NextId;
        ++made.actors;
        return actor;
    }

    // Rooms tile with no gap; room (5, 9) is centred at (4000, 0, 7200).
    static Vector3 Centre(uint32_t c, uint32_t r) {
        return Vector3(static_cast<float>(c) * kRoom, 0.0f, static_cast<float>(r) * kRoom);
    }
    // Item i goes to room i % 100. Rooms are pushed row by row, so index r * kColumns + c names
    // room (c, r).
    CQVActor* Room(uint32_t i) const { return m_Rooms[i % m_Rooms.size()]; }
    Vector3 RoomCentre(uint32_t i) const {
        const uint32_t room = static_cast<uint32_t>(i % m_Rooms.size());
        return Centre(room % kColumns, room / kColumns);
    }
    // A place in the room of item i, on a grid of cells that leaves the
    // middle line (the camera's way) free; the k-th kind of thing gets its
    // own offset so kinds do not stand inside each other.
    Vector3 Spot(uint32_t i, uint32_t kind, float y) const {
        // slot counts how many times item i has gone round the rooms. For i = 250: slot 2, x =
        // -(120 + 70) = -190, and z = -300 + ((8 + kind*3) % 9) * 75, which is 300 for kind 0.
        // Room 50 is (0, 5), so the spot is (-190, y, 4300). x stays 120 to 330 off the middle
        // line, and z stays within ±300.
        const uint32_t slot = static_cast<uint32_t>(i / m_Rooms.size());
        const float x = (slot % 2 == 0 ? -1.0f : 1.0f) * (120.0f + static_cast<float>((slot / 2) % 4) * 70.0f);
        const float z = -300.0f + static_cast<float>((slot * 4 + kind * 3) % 9) * 75.0f;
        return RoomCentre(i) + Vector3(x, y, z);
    }

    // Null when Make failed, whose message is already kept, or when the actor is not a CQVObject.
    // The material is set only if the object has a first entry.
    CQVObject* MeshObject(const char* name, CQVActor* parent, uint32_t meshId, uint32_t materialId,
                          const Vector3& position) {
        auto* object = dynamic_cast<CQVObject*>(Make(CLASS_OBJECT, name, parent));
        if (object == nullptr) return nullptr;
        // Taken by id: the mesh loads with the level.
        object->m_MeshId = meshId;
        if (!object->m_Entries.empty()) object->m_Entries[0].materialId = materialId;
        Sample_Send(object, MSG_SET_POSITION, position);
        ++made.meshes;
        return object;
    }

    // Each room makes three actors: its draw group, its shell and its floor slab. The group's box
    // reaches 5 past each wall and 10 below and above, so doorway portals fall inside both rooms.
    void AddRoom(uint32_t c, uint32_t r) {
        const std::string name = "Room " + std::to_string(c) + "," + std::to_string(r);
        CQVActor* group = Make(CLASS_DRAW_GROUP, name.c_str(), m_Root);
        if (group == nullptr) return;
        const Vector3 centre = Centre(c, r);
        const float half = kRoom / 2;
        Sample_Send(group, MSG_SET_BOX_MIN, centre + Vector3(-half - kCellOverlap, -10.0f, -half - kCellOverlap));
        Sample_Send(group, MSG_SET_BOX_MAX, centre + Vector3(half + kCellOverlap, kHeight + 10.0f, half + kCellOverlap));
        Sample_Send<uint32_t>(group, MSG_SET_OPEN_DRAWGROUP, 1);
        m_Rooms.push_back(group);
        ++made.rooms;

        // A bit is set for each wall that has a neighbour: wall 0 toward lower r, 1 toward higher
        // c, 2 toward higher r, 3 toward lower c. Room (0, 0) gets bits 1 and 2, mask 6, so it
        // uses shell mesh 216.
        uint32_t mask = 0;
        if (r > 0) mask |= kWallBit[0];
        if (c + 1 < kColumns) mask |= kWallBit[1];
        if (r + 1 < kRows) mask |= kWallBit[2];
        if (c > 0) mask |= kWallBit[3];
        MeshObject("Shell", group, MESH_SHELL + mask, MAT_SHELL + (c + r) % 4, centre);
        // The floor the bodies land on: a collision box under the shell's floor, not drawn.
        if (CQVObject* slab = MeshObject("Floor Slab", group, MESH_SLAB, MAT_SLAB, centre)) {
            Sample_Send<uint32_t>(slab, MSG_SET_VISIBLE, 0);
            Sample_Send<uint32_t>(slab, MSG_SET_COLLISION_ENABLE, 1);
        }
    }

    // at is the doorway's point on the floor; the portal is raised to half the door height, 110.
    // Only open portals get MSG_OPEN_CONNACTOR.
    void Portal(const Vector3& at, bool open) {
        CQVActor* portal = Make(CLASS_DRAW_GROUP_CONNECTOR, "Doorway", m_Root);
        if (portal == nullptr) return;
        Sample_Send(portal, MSG_SET_POSITION, at + Vector3(0.0f, kDoorHeight / 2, 0.0f));
        Sample_Send(portal, MSG_SET_RADIUS, kPortalRadius);
        if (open) portal->HandleMessage(MSG_OPEN_CONNACTOR, nullptr);
    }

    // Each room adds one portal on its higher-z wall and one on its higher-x wall, so each shared
    // wall gets exactly one: 90 + 90 = 180, the count BenchLevel_Plan uses.
    void AddPortals() {
        const float half = kRoom / 2;
        for (uint32_t r = 0; r < kRows; ++r) {
            for (uint32_t c = 0; c < kColumns; ++c) {
                // Along z: open within a run of rooms. Along x: open only
                // between the camera's way and the rooms either side of it.
                if (r + 1 < kRows) Portal(Centre(c, r) + Vector3(0.0f, 0.0f, half), r / kRun == (r + 1) / kRun);
                // Only the x portals between columns 4-5 and 5-6 open, the two sides of the
                // camera's column.
                if (c + 1 < kColumns) Portal(Centre(c, r) + Vector3(half, 0.0f, 0.0f), c + 1 == kWay || c == kWay);
            }
        }
    }

    // The kind changes with each round of the rooms: the first 100 props are crates, the next 100
    // columns, then balls, and so on. Balls are raised by their radius of 40 so they rest on the
    // floor.
    void AddProp(uint32_t i) {
        static const struct {
            const char* name;
            uint32_t mesh, material;
        } kinds[] = {{"Crate", MESH_CRATE, MAT_CRATE}, {"Column", MESH_COLUMN, MAT_COLUMN}, {"Ball", MESH_BALL, MAT_BALL}};
        const auto& kind = kinds[(i / m_Rooms.size()) % 3];
        MeshObject(kind.name, Room(i), kind.mesh, kind.material, Spot(i, 0, kind.mesh == MESH_BALL ? 40.0f : 0.0f));
    }

    // Room index is i * rooms / lights, taken in 64 bits. With 64 lights the first rooms are 0, 1,
    // 3, 4, 6, and each lamp hangs 60 below the ceiling.
    void AddLight(uint32_t i) {
        // The lights go to rooms spread over the whole level.
        const uint32_t room = static_cast<uint32_t>((static_cast<uint64_t>(i) * m_Rooms.size()) / m_Plan.lights);
        CQVActor* lamp = Make(CLASS_LIGHT, "Lamp", Room(room));
        if (lamp == nullptr) return;
        static const D3DCOLORVALUE colours[] = {
            {1.0f, 0.85f, 0.6f, 1.0f}, {0.9f, 0.95f, 1.0f, 1.0f}, {1.0f, 0.7f, 0.45f, 1.0f}, {0.8f, 1.0f, 0.8f, 1.0f}};
        Sample_Send(lamp, MSG_SET_LIGHT_TYPE, kPointLight);
        Sample_Send(lamp, MSG_SET_POSITION, RoomCentre(room) + Vector3(0.0f, kHeight - 60.0f, 0.0f));
        Sample_Send(lamp, MSG_SET_DIFFUSE_COLOR, colours[i % 4]);
        Sample_Send(lamp, MSG_SET_AMBIENT_COLOR, D3DCOLORVALUE{0.08f, 0.07f, 0.06f, 1.0f});
        Sample_Send(lamp, MSG_SET_RADIUS, kRoom * 0.75f);
        Sample_Send(lamp, MSG_SET_ATTENUATION_OFFSET, 1.0f);
        Sample_Send(lamp, MSG_SET_ATTENUATION_STRENGTH, 1.5f);
        Sample_Send(lamp, MSG_SET_ATTENUATION_STYLE, 0.7f);
        ++made.lights;
    }

    // The same spread, shifted by two rooms; with 20 emitters the rooms are 2, 7, 12 up to 97.
    void AddEmitter(uint32_t i) {
        const uint32_t room = static_cast<uint32_t>((static_cast<uint64_t>(i) * m_Rooms.size()) / m_Plan.emitters + 2);
        CQVActor* fountain = Make(CLASS_PARTICLE, "Fountain", Room(room));
        if (fountain == nullptr) return;
        Sample_Send(fountain, MSG_SET_POSITION, RoomCentre(room) + Vector3(-90.0f, 60.0f, 120.0f));
        // The library item added in AddItems, applied to subset 0.
        SetMaterialArgs material{m_ParticleMaterial, 0};
        fountain->HandleMessage(MSG_SET_MATERIAL_1C0, Args_Of(&material));
        Sample_Send(fountain, MSG_SET_PARTICLE_TYPE, 14u);  // Water
        Sample_Send(fountain, MSG_SET_PARTICLE_TYPE_OVERRIDE, PARTICLE_FULL_OVERRIDE);
        Sample_Send(fountain, MSG_SET_PARTICLE_MAX_PARTICLES, 200u);                        // Max Particles
        Sample_Send(fountain, MSG_SET_PARTICLE_EMIT_FLOW_SPEED, 120.0f);                      // EmitFlowSpeed
        Sample_Send(fountain, MSG_SET_PARTICLE_EMIT_SPEED, 60.0f);                       // EmitSpeed
        Sample_Send(fountain, MSG_SET_PARTICLE_EMIT_SPEED_V, 0.5f);                        // EmitSpeedV
        Sample_Send(fountain, MSG_SET_PARTICLE_LIFE, 1.5f);                        // Life
        Sample_Send(fountain, MSG_SET_PARTICLE_SIZE, 5.0f);                        // Size
        Sample_Send(fountain, MSG_SET_PARTICLE_GRAVITY_MUL, 1.0f);                        // GravityMul
        Sample_Send(fountain, MSG_SET_PARTICLE_MOVEMENT, Vector3(0.0f, 300.0f, 0.0f)); // Movement
        Sample_Send(fountain, MSG_SET_PARTICLE_MOVEMENT_V, Vector3(0.0f, 0.25f, 0.0f));  // MovementV
        Sample_Send(fountain, MSG_SET_PARTICLE_OPACITY, 0.85f);                       // Opacity
        Sample_Send(fountain, MSG_SET_PARTICLE_FADE_OUT_TIME, 0.5f);                        // FadeOutTime
        ++made.emitters;
    }

    // A ball that starts falling at its own time within the run, bounces on
    // the floor and comes to rest.
    void AddBody(uint32_t i) {
        // A simulated sphere with a ball mesh child at its own origin; the child counts among the
        // meshes.
        CQVActor* body = Make(CLASS_SIMULATION, "Body", Room(i));
        if (body == nullptr) return;
        // Starts 160 to 280 above the floor in steps of 30, at its own kind-4 spot.
        Sample_Send(body, MSG_SET_POSITION, Spot(i, 4, 160.0f + static_cast<float>(i % 5) * 30.0f));
        Sample_Send(body, MSG_SET_SIM_STYLE, kSimStyleSphere);
        MeshObject("Body Shape", body, MESH_BALL, MAT_BALL, Vector3(0.0f, 0.0f, 0.0f));
        const float seconds = static_cast<float>(m_Order.frames) / 60.0f;
        // Start times wrap within the first 80% of the run, and at least within half a second.
        // With 600 frames, seconds = 10 and the window is 8 s, so body 30 starts at 11.1 mod 8 =
        // 3.1 s.
        const float start = std::fmod(static_cast<float>(i) * 0.37f, std::max(0.5f, seconds * 0.8f));
        body->ScheduleMessage(MSG_ACTION_START, nullptr, TIMED_SAVED_FLAG | (TIMED_MODE_ONCE << 8), start, 0.0f, 0.0f);
        ++made.bodies;
    }

    void AddSound(uint32_t i) {
        // Spread like the lights, shifted by one room; 50 sounds go to rooms 1, 3, 5 and so on.
        const uint32_t room = static_cast<uint32_t>((static_cast<uint64_t>(i) * m_Rooms.size()) / m_Plan.sounds + 1);
        CQVActor* sound = Make(CLASS_SOUND, "Hum", Room(room));
        if (sound == nullptr) return;
        // Named after the "Hum" sound item, which StartEngine put into g_Library.
        sound->HandleMessage(MSG_SET_RESOURCE, Args_Of("Hum"));
        Sample_Send(sound, MSG_SET_SOUND_TYPE, uint32_t{SOUND_TYPE_3D});
        Sample_Send(sound, MSG_SET_SOUND_PLAY_STYLE, uint32_t{SOUND_PLAY_LOOP});
        Sample_Send(sound, MSG_SET_SOUND_RADIUS, 700.0f);
        Sample_Send(sound, MSG_SET_SOUND_MIN_RADIUS, 100.0f);
        Sample_Send(sound, MSG_SET_VOLUME, 0.5f);
        static_cast<CQVSound*>(sound)->m_StartPlaying = 1;  // plays while its room is drawn
        Sample_Send(sound, MSG_SET_WSPOSITION, RoomCentre(room) + Vector3(300.0f, 150.0f, 0.0f));
        ++made.sounds;
    }

    // With a shot, no rig is made: the room holding the shot's position (or the world group)
    // becomes the parent, and AddLens places the camera.
    void AddCamera() {
        // The rig walks the camera's way from the first row to the last in
        // the run's frames (half a sine), looking left and right; a camera
        // held still stands in the room it looks from.
        CQVActor* rig = m_Shot ? RoomAt(m_Shot->position) : Make(CLASS_MATRIX_ANIMATION, "Camera Rig", m_World);
        if (rig == nullptr) return;
        if (m_Shot) {
            AddLens(rig);
            return;
        }
        const float x = static_cast<float>(kWay) * kRoom;
        // startZ = -250 and endZ = 9.5 * 800 - 250 = 7350, so the path is centred at 3550 with a
        // half-length of 3800; x = 4000, the middle of column 5.
        const float startZ = -kRoom / 2 + 150.0f, endZ = (static_cast<float>(kRows) - 0.5f) * kRoom - 250.0f;
        // At least one second, so a run of zero frames does not divide by zero.
        const float seconds = std::max(1.0f, static_cast<float>(m_Order.frames) / 60.0f);
        Sample_Send(rig, MSG_SET_MA_POSITION, Vector3(x, 160.0f, (startZ + endZ) * 0.5f));
        rig->HandleMessage(MSG_MA_ADD_LAYER, nullptr);
        // The sine settings below come after selecting the layer just added.
        rig->HandleMessage(MSG_MA_SELECT_LAYER, Args_Of("Layer 0"));
        Sample_Send(rig, MSG_SET_MA_POSITION_SIN_MUL, Vector3(0.0f, 6.0f, (endZ - startZ) * 0.5f));
        // The z term is mid + 3800 * sin(pi t / T - pi / 2): at t = 0 it gives startZ, and at t =
        // T it gives endZ. The y term bobs by 6.
        Sample_Send(rig, MSG_SET_MA_POSITION_SIN_FREQ, Vector3(1.0f, 1.3f, 3.14159265f / seconds));
        Sample_Send(rig, MSG_SET_MA_POSITION_SIN_OFF, Vector3(0.0f, 0.0f, -1.5707964f));
        // The rotation's y sine has amplitude 0.5, which makes the camera look left and right.
        Sample_Send(rig, MSG_SET_MA_ROTATION_SIN_MUL, Vector3(0.0f, 0.5f, 0.0f));
        Sample_Send(rig, MSG_SET_MA_ROTATION_SIN_FREQ, Vector3(1.0f, 0.6f, 1.0f));

        AddLens(rig);
    }

    // Edges count as inside, so a point on a shared wall goes to the lower index. A point outside
    // every room goes to the world group.
    CQVActor* RoomAt(const Vector3& p) const {
        const float half = kRoom / 2;
        for (size_t i = 0; i < m_Rooms.size(); ++i) {
            const Vector3 centre = Centre(static_cast<uint32_t>(i % kColumns), static_cast<uint32_t>(i / kColumns));
            if (std::fabs(p.x - centre.x) <= half && std::fabs(p.z - centre.z) <= half) return m_Rooms[i];
        }
        return m_World;
    }

    // With a shot, the camera takes its position and a yaw and pitch turn with no roll; without
    // one, it sits at the rig's origin.
    void AddLens(CQVActor* rig) {
        CQVActor* camera = Make(CLASS_CAMERA, "Bench Camera", rig);
        if (camera == nullptr) return;
        if (m_Shot) {
            Quaternion turn;
            Quat_FromYawPitchRoll(&turn, m_Shot->yaw, m_Shot->pitch, 0.0f);
            Sample_Send(camera, MSG_SET_POSITION, m_Shot->position);
            Sample_Send(camera, MSG_SET_QUATERNION, turn);
        }
        Sample_Send(camera, MSG_SET_CAMERA_TYPE, static_cast<uint32_t>(CAMERA_FREE));
        Sample_Send(camera, MSG_SET_CAMERA_ACTIVE, 1u);
        const std::string far = std::to_string(kFogFar);
        // The far plane is kFogFar (2080) as text, the same distance at which the fog below is
        // full.
        Sample_AddScript(camera, "Lens", MSG_START_GAME, "this.set_fov(1.2);\nthis.set_near(5.0);\nthis.set_far(" + far + ");");

        CQVActor* environment = Make(CLASS_ENVIRONMENT, "Bench Environment", m_World);
        if (environment == nullptr) return;
        const float ambient[4] = {0.3f, 0.3f, 0.32f, 1.0f};
        const float fog[4] = {0.35f, 0.42f, 0.55f, 1.0f};
        Sample_Send(environment, MSG_SET_AMBIENT_COLOR, ambient);
        Sample_Send(environment, MSG_SET_FOG_ENABLE, 1u);
        Sample_Send(environment, MSG_SET_FOG_COLOR, fog);
        Sample_Send(environment, MSG_SET_FOG_NEAR, kFogNear);
        Sample_Send(environment, MSG_SET_FOG_FAR, kFogFar);
        // The fog runs from one room (800) to 2080 and matches the camera's far plane, so nothing
        // beyond full fog is drawn.
        Sample_AddScript(environment, "On", MSG_START_GAME, "this.activate_environment_params();");
    }

    // The clock's "End" script saves the scenery file and the game state when they are named, then
    // exits the engine. It fires once, scheduled for just before the last frame.
    void AddTiming() {
        CQVActor* clock = Make(CLASS_BASE, "Bench Clock", m_World);
        if (clock == nullptr) return;
        // A small back-buffer read as the game starts marks where the
        // level's frames begin for the frame timer.
        Sample_AddScript(clock, "Mark", MSG_START_GAME, "sys.capture_backbuffer((8, 8));");
        std::string save = m_Order.endFile.empty() ? "" : "/Scenery.save_file(\"" + m_Order.endFile + "\");\n";
        if (!m_Order.stateFile.empty()) save += "sys.save_game(\"" + m_Order.stateFile + "\");\n";
        // The save lines come before exit_engine, so they run first.
        Sample_AddScript(clock, "End", MSG_ACTION_START, save + "sys.exit_engine();");
        // The mark and the capture are optional; a negative time leaves each out.
        if (m_Order.markSeconds >= 0.0f) {
            CQVActor* mark = Make(CLASS_BASE, "Bench Mark", m_World);
            if (mark == nullptr) return;
            Sample_AddScript(mark, "Mark", MSG_ACTION_START, "sys.capture_backbuffer((8, 8));");
            mark->ScheduleMessage(MSG_ACTION_START, nullptr, TIMED_SAVED_FLAG | (TIMED_MODE_ONCE << 8),
                                  m_Order.markSeconds, 0.0f, 0.0f);
        }
        // Half a frame early, so that the last frame is the one asked for.
        const float end = (static_cast<float>(m_Order.frames) - 0.5f) / 60.0f;
        clock->ScheduleMessage(MSG_ACTION_START, nullptr, TIMED_SAVED_FLAG | (TIMED_MODE_ONCE << 8), end, 0.0f, 0.0f);
        if (m_Order.captureSeconds < 0.0f) return;
        CQVActor* camera = Make(CLASS_BASE, "Bench Capture", m_World);
        if (camera == nullptr) return;
        Sample_AddScript(camera, "Capture", MSG_ACTION_START,
                  "sys.capture_backbuffer((800, 600));\nsys.capture_save(\"capture.tga\");");
        camera->ScheduleMessage(MSG_ACTION_START, nullptr, TIMED_SAVED_FLAG | (TIMED_MODE_ONCE << 8), m_Order.captureSeconds,
                                0.0f, 0.0f);
    }

    fs::path m_Data;
    BenchLevelCounts m_Plan;
    const BenchLevelOrder& m_Order;
    // Points either into m_Order's shot or at this builder's own m_CrowdShot, so a copy of a
    // Builder would point at the original's member.
    const SampleShot* m_Shot;
    SampleShot m_CrowdShot;
    // Every actor id comes from here, starting at kFirstId; BenchLevel_Write saves from kFirstId
    // to LastId().
    uint32_t m_NextId = kFirstId;
    CQVActor* m_Root = nullptr;
    CQVActor* m_World = nullptr;
    std::vector<CQVActor*> m_Rooms;
    CQVLibraryItem* m_ParticleMaterial = nullptr;
};

// Binary mode keeps the "\r\n" line ends as written. The result is false if the stream failed on
// opening or on writing.
bool WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

// Each count scales from its value at 5000 actors and is at least 1, so the spreads in AddLight,
// AddEmitter and AddSound never divide by zero. With 1000 actors: lights 13 (12.8 rounded),
// emitters 4, bodies 40, sounds 10, meshes max(400, 340) = 400.
BenchLevelCounts BenchLevel_Plan(uint32_t actors, uint32_t characters, uint32_t crowd) {
    const double scale = static_cast<double>(actors) / 5000.0;
    const auto scaled = [scale](double atFiveThousand, uint32_t least) {
        return std::max(least, static_cast<uint32_t>(std::lround(atFiveThousand * scale)));
    };
    BenchLevelCounts plan;
    plan.rooms = kColumns * kRows;
    plan.lights = scaled(64, 1);
    plan.emitters = scaled(20, 1);
    plan.bodies = scaled(200, 1);
    plan.sounds = scaled(50, 1);
    // Shells and floor slabs first, the bodies' shapes, the rest props.
    plan.meshes = std::max(scaled(2000, 0), 2 * plan.rooms + plan.bodies + plan.rooms);
    const uint32_t portals = (kColumns - 1) * kRows + kColumns * (kRows - 1);
    // Root, world group, camera rig, camera, environment, clock, class manager.
    const uint32_t fixed = 7 + plan.rooms + portals;
    const BenchCharacterCounts cast = BenchCharacters_Plan(characters, kColumns, kRows, crowd);
    plan.characters = cast.characters;
    plan.guards = cast.guards;
    plan.aiPlayers = cast.aiPlayers;
    plan.aiPlayers2 = cast.aiPlayers2;
    plan.characterActors = cast.actors;
    const uint32_t things =
        fixed + plan.meshes + plan.lights + plan.emitters + plan.bodies + plan.sounds + plan.characterActors;
    // The asked total is raised when the planned things need more, and markers fill the rest. With
    // 5000 actors and no characters, the things come to 287 + 2000 + 64 + 20 + 200 + 50 = 2621,
    // leaving 2379 markers.
    plan.actors = std::max(actors, things);
    plan.markers = plan.actors - things;
    return plan;
}

bool BenchLevel_Write(const fs::path& folder, const BenchLevelOrder& order, BenchLevelCounts* made,
                      std::string* error) {
    std::error_code failed;
    // Also creates the folder itself; the error code is used instead of an exception.
    fs::create_directories(folder / "Data", failed);
    if (failed) {
        if (error) *error = "cannot create " + folder.string() + ": " + failed.message();
        return false;
    }
    // Base folder, start scene, no globals file, window title.
    if (!WriteText(folder / "init.txt", ".\r\nStart.qva\r\nGlobals.qva\r\nBench Level\r\n")) {
        if (error) *error = "cannot write " + (folder / "init.txt").string();
        return false;
    }
    // The builder keeps a copy of this plan, so it does not depend on the local.
    const BenchLevelCounts plan = BenchLevel_Plan(order.actors, order.characters, order.crowd);
    Builder builder(folder, plan, order);
    LibraryFile library;
    builder.AddItems(library);
    if (builder.ok && !library.Write((folder / LIBRARY_FILE_NAME).string()))
        builder.Fail("cannot write " + (folder / LIBRARY_FILE_NAME).string());
    // Runs only after the library is written, because StartEngine reads the items from the
    // LibraryFile.
    if (builder.ok && !builder.StartEngine(library)) builder.Fail("cannot start the engine object");
    ActorClasses_Install();
    if (builder.ok && !RegisterActorClasses()) builder.Fail("cannot register the actor classes");
    if (builder.ok) {
        g_ActorSystem->m_BaseDirectory = folder.string();
        // The globals hold the system actors start-up made below "Global".
        if (!CQVActorSystem::SendMessage(ACTOR_ID_GLOBAL, MSG_SAVE_FILE, Args_Of("Globals.qva")))
            builder.Fail(std::string("cannot write the globals file: ") + g_ActorSystem->GetError());
    }
    if (builder.ok) builder.BuildScene(CQVActorSystem::GetActorById(ACTOR_ID_SCENERY));
    if (builder.ok) {
        const std::string start = (folder / "Data" / "Start.qva").string();
        // Saves the ids from kFirstId to one past the last made; anything other than 1 counts as a
        // failure.
        if (g_ActorSystem->SaveActors(start.c_str(), kFirstId, builder.LastId(), 0) != 1)
            builder.Fail("cannot write " + start + ": " + g_ActorSystem->GetError());
    }
    // Reached on every path after the init file, whether or not the build succeeded.
    delete g_ActorSystem;
    // Counts are copied out even when the build failed, showing how far it got.
    if (made) *made = builder.made;
    if (!builder.ok && error) *error = builder.error;
    return builder.ok;
}
