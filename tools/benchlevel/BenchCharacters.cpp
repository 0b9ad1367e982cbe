#include "tools/benchlevel/BenchCharacters.h"

#include "actors/characters/Character.h"
#include "actors/characters/PathNode.h"
#include "actors/characters/SkinObject.h"
#include "actors/gameplay/SpawnPoint.h"
#include "actors/scene/Object.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/ColObj.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "tools/content/FigureContent.h"
#include "tools/content/MeshBuild.h"
#include "tools/content/MotBuild.h"
#include "tools/content/MotWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

enum : uint32_t {
    MESH_FIGURE = 400,
    MATERIAL_FIGURE = 401,
    MOTION_FIRST = 410,  // the figure's own motions, then the bench's made from them, then the aim motions
};

const FigureItems kFigure{MESH_FIGURE, MATERIAL_FIGURE, MOTION_FIRST, "Fig", "figure"};

// The physics material of characters: no bounce, no friction.
constexpr uint32_t kCharacterPhysique = 7;

// A motion the controllers ask for that the figure lacks, made from one of
// its own with a root displacement of its own (the figure faces -z).
struct DerivedMotion {
    const char* name;
    const char* source;
    Vector3 displacement;
};

const DerivedMotion kDerived[] = {
    {"S_Neutral", "N_Neutral", {0, 0, 0}},  {"S_Forward", "N_Forward", {0, 0, -80}},
    {"C_Neutral", "N_Neutral", {0, 0, 0}},  {"C_Forward", "N_Forward", {0, 0, -80}},
    {"N_Special6", "N_Neutral", {0, 0, 0}}, {"N_Special7", "N_Forward", {0, 0, -120}},
};

// The aim motions an AI Player 2 scrubs on its skin's layers 2 and 3: over
// their length the spine bends from down to up, and turns from left to right.
constexpr const char* kAimPitch = "U_AimPitch";
constexpr const char* kAimYaw = "U_AimYaw";
constexpr uint32_t kAimBodyPart = 7;  // spine and arms: the head bone is the controller's own
constexpr uint32_t kAimBoneLayer[2] = {1, 3};

// Cross-fades on the motions a body walks, runs and fights in.
const struct {
    const char* motion;
    float blendTime;
} kBlendTimes[] = {{"N_Neutral", 0.2f}, {"N_Forward", 0.2f}, {"R_Forward", 0.2f}, {"M_Forward", 0.2f},
                   {"M_Neutral", 0.2f}};

// The derived motions the figure does not have of its own.
std::vector<DerivedMotion> Derived() {
    const std::vector<std::string> figure = FigureContent_MotionNames();
    std::vector<DerivedMotion> missing;
    for (const DerivedMotion& motion : kDerived) {
        if (std::find(figure.begin(), figure.end(), motion.name) == figure.end()) missing.push_back(motion);
    }
    return missing;
}

// Every motion's name in the order of their item ids from MOTION_FIRST on.
std::vector<std::string> MotionNames() {
    std::vector<std::string> names = FigureContent_MotionNames();
    for (const DerivedMotion& motion : Derived()) names.emplace_back(motion.name);
    names.emplace_back(kAimPitch);
    names.emplace_back(kAimYaw);
    return names;
}

// One second sweeping the bones about the axis from -degrees to +degrees.
MotFile Sweep(const std::vector<const char*>& bones, const Vector3& axis, float degrees) {
    constexpr int kKeys = 9;
    constexpr float kLength = 1.0f;
    MotFile motion;
    for (const char* bone : bones) {
        KeyTrack* track = MotWriter_AddTrack(&motion, bone, kLength);
        for (int k = 0; k < kKeys; ++k) {
            const float t = static_cast<float>(k) / (kKeys - 1);
            Quaternion q;
            Quat_FromAxisAngle(&q, axis, (2.0f * t - 1.0f) * degrees * 3.14159265f / 180.0f);
            track->rotationKeys.push_back({q, t * kLength, 0});
            track->positionKeys.push_back({Vector3(0.0f, 0.0f, 0.0f), t * kLength, 0});
        }
        KeyTrack_ComputeInterpolation(track);
    }
    return motion;
}

// Character groups (bit n - 1 is group n).
constexpr uint32_t kGuardGroup = 0x1, kAIPlayerGroup = 0x2, kAIPlayer2Group = 0x4;

constexpr float kBodyRadius = 23.0f;  // the body's centre stands this far above the floor
constexpr float kVisionHalf = 500.0f, kHearingHalf = 300.0f, kSensorHalfHeight = 150.0f;
constexpr uint32_t kSensorFlags = COLOBJ_ACTIVE | COLOBJ_RECEIVES;
constexpr uint32_t kAIPlayerStartFollowOnSight = 2;
constexpr uint32_t kGuardPath = 1;
// The sight rays of the AI Player 2 pass sensors and triggers, as the AI Player's do.
constexpr uint32_t kRayExclude = 0x48010;

// The guards' template stands in the world cell outside the rooms, far
// beyond the fog of the camera's way.
const Vector3 kTemplateAt(-600.0f, kBodyRadius, -600.0f);

// Squads fill the three columns of the camera's way, evenly along it.
constexpr uint32_t kSquadColumns = 3;
constexpr float kGuardSquare = 260.0f;  // half the side of a guard's patrol (less for the second and third)
// The covers stand inside the smallest patrol square, out of the line
// between the places where a squad's AI Player and AI Player 2 start; a
// shelter helper stands in each, so the point behind it lies in the
// cover's shadow from wherever the threat comes.
const Vector3 kCovers[2] = {Vector3(0.0f, 0.0f, 60.0f), Vector3(0.0f, 0.0f, -60.0f)};
// The hunts start within this many seconds after the first second.
constexpr float kHuntSpread = 4.0f;

// The crowd: a Spawn Point in the second room of the camera's way clones
// the brawler every twentieth of a second, from half a second in, all at
// its own place. The brawler itself stands on a floor of its own in the
// world cell, beyond the guards' template.
constexpr uint32_t kCrowdRow = 1;
const Vector3 kBrawlerAt(-600.0f, kBodyRadius, -1200.0f);

uint32_t SquadRooms(uint32_t rows, uint32_t squads) { return std::min(kSquadColumns * rows, squads); }

template <typename T>
int Send(CQVActor* actor, uint32_t message, T value) {
    return actor->HandleMessage(message, Args_Of(&value));
}

ColObj Volume(const char* name, const Vector3& min, const Vector3& max, uint32_t flags, CQVActor* owner) {
    ColObj volume;
    volume.name = name;
    volume.flags = flags;
    volume.boxMin = min;
    volume.boxMax = max;
    volume.owner = owner;
    volume.UpdateDerivedGroups(owner->m_ClassType);
    return volume;
}

ColObj Sensor(const char* name, float half, CQVActor* owner) {
    return Volume(name, Vector3(-half, -kSensorHalfHeight, -half), Vector3(half, kSensorHalfHeight, half), kSensorFlags,
                  owner);
}

class CharacterBuilder {
public:
    CharacterBuilder(const BenchCharacterSite& site, BenchCharacterCounts* made) : m_Site(site), m_Made(*made) {}

    bool ok = true;
    std::string error;

    CQVActor* Make(uint32_t type, const char* name, CQVActor* parent) {
        if (!ok) return nullptr;
        CQVActor* actor = m_Site.make(type, name, parent);
        if (actor == nullptr) {
            ok = false;
            error = std::string("cannot make \"") + name + "\"";
            return nullptr;
        }
        ++m_Made.actors;
        return actor;
    }

    // A Character at the place with the figure as its skin, in the groups.
    CQVCharacter* Body(const char* name, const Vector3& at, uint32_t groups, CQVSkinObject** madeSkin = nullptr) {
        auto* body = static_cast<CQVCharacter*>(Make(CLASS_CHARACTER, name, m_Site.scenery));
        if (body == nullptr) return nullptr;
        // The skin it made for itself has a run-time id; the level's own one is saved with it.
        if (CQVActor* own = body->Skin()) g_ActorSystem->DeleteActor(own);
        auto* skin = static_cast<CQVSkinObject*>(Make(CLASS_SKINOBJECT, "Skin", body));
        auto* mesh = static_cast<CQVMeshItem*>(CQVLibrary::Get().FindItem("Fig Figure", LIBRARY_MESH));
        if (skin == nullptr || mesh == nullptr) {
            Fail("cannot give a body its skin");
            return nullptr;
        }
        Send(skin, MSG_SET_MESH, mesh);
        Send(skin, MSG_SET_POSITION, Vector3(0.0f, -kBodyRadius, 0.0f));
        skin->HandleMessage(MSG_SET_AUTOASSIGN_NAME, Args_Of(kFigure.prefix.c_str()));
        if (skin->HandleMessage(MSG_AUTOASSIGN_MOTIONS, nullptr) != 1) Fail("the skin takes no motions");
        // Each is selected before its blend time is set, so no cross-fade is left in the saved layers.
        for (const auto& blend : kBlendTimes) {
            skin->HandleMessage(MSG_SET_MOTIONSTRINGLIST_447, Args_Of(blend.motion));
            Send(skin, MSG_SKIN_SET_BLEND_TIME, blend.blendTime);
        }
        skin->HandleMessage(MSG_SET_MOTIONSTRINGLIST_447, Args_Of("N_Neutral"));
        Send(skin, MSG_SET_CURRENT_TIME, 0.0f);
        if (madeSkin) *madeSkin = skin;

        Send<uint32_t>(body, MSG_SET_MASTER, 1);
        Send(body, MSG_SET_POSITION, at);
        Send(body, MSG_SET_HEALTH, 99.0f);
        Send(body, MSG_SET_CHARACTERGROUP, groups);
        return body;
    }

    void Template() {
        CQVActor* floor = Make(CLASS_BASE, "Template Floor", m_Site.world);
        if (floor == nullptr) return;
        floor->m_ColObjs.push_back(Volume("Floor", kTemplateAt + Vector3(-100.0f, -kBodyRadius - 50.0f, -100.0f),
                                          kTemplateAt + Vector3(100.0f, -kBodyRadius, 100.0f),
                                          COLOBJ_ACTIVE | COLOBJ_BLOCKS, floor));
        m_Template = Body("Guard Body", kTemplateAt, kGuardGroup);
        if (m_Template == nullptr) return;
        m_Template->m_ColObjs.push_back(Sensor("Vision", kVisionHalf, m_Template));
        m_Template->m_ColObjs.push_back(Sensor("Hearing", kHearingHalf, m_Template));
    }

    // A guard walking a square about the room's middle: its own place and
    // three nodes, the last one leading back to the guard.
    CQVActor* Guard(CQVActor* room, const Vector3& middle, float half) {
        CQVActor* guard = Make(CLASS_GUARD, "Guard", room);
        if (guard == nullptr || m_Template == nullptr) return guard;
        Send(guard, MSG_SET_POSITION, middle + Vector3(-half, 0.0f, -half));
        // The nodes are the level's own actors, saved with it: made before
        // the type, which then makes no node of its own.
        const Vector3 legs[3] = {Vector3(2 * half, 0, 0), Vector3(0, 0, 2 * half), Vector3(-2 * half, 0, 0)};
        CQVActor* parent = guard;
        for (const Vector3& leg : legs) {
            CQVActor* node = Make(CLASS_PATH_NODE, "Node", parent);
            if (node == nullptr) return guard;
            Send(node, MSG_SET_POSITION, leg);
            parent = node;
        }
        Send<uint32_t>(parent, MSG_SET_PATHNODE_ENDTYPE, PATHNODE_END_LOOP);
        Send<uint32_t>(guard, MSG_SET_GUARD_TYPE, kGuardPath);
        Send<uint32_t>(guard, MSG_SET_GUARD_CHARACTER, m_Template->m_Id);
        ++m_Made.guards;
        ++m_Made.characters;
        return guard;
    }

    CQVCharacter* AIPlayer(const Vector3& at, uint32_t fightGroup, const char* name = "AI Player Body") {
        CQVCharacter* body = Body(name, at, kAIPlayerGroup);
        if (body == nullptr) return nullptr;
        body->m_ColObjs.push_back(Sensor("Vision", kVisionHalf, body));
        body->m_ColObjs.push_back(Sensor("Hearing", kHearingHalf, body));
        CQVActor* ai = Make(CLASS_AI_PLAYER, "AI Player", body);
        if (ai == nullptr) return body;
        Send<uint32_t>(ai, MSG_SET_AI_PLAYER_START_FOLLOW_TYPE, kAIPlayerStartFollowOnSight);
        Send<uint32_t>(ai, MSG_SET_AI_PLAYER_FOLLOW_GROUP_5B3, kGuardGroup);
        Send<uint32_t>(ai, MSG_SET_AI_PLAYER_FIGHT_GROUP_5BC, fightGroup);
        ++m_Made.aiPlayers;
        ++m_Made.characters;
        return body;
    }

    // The brawler, an AI Player that fights its own kind, and the Spawn
    // Point that clones it count - 1 times at one spot.
    void Crowd(uint32_t count) {
        CQVActor* floor = Make(CLASS_BASE, "Brawler Floor", m_Site.world);
        if (floor == nullptr) return;
        floor->m_ColObjs.push_back(Volume("Floor", kBrawlerAt + Vector3(-100.0f, -kBodyRadius - 50.0f, -100.0f),
                                          kBrawlerAt + Vector3(100.0f, -kBodyRadius, 100.0f),
                                          COLOBJ_ACTIVE | COLOBJ_BLOCKS, floor));
        CQVCharacter* brawler = AIPlayer(kBrawlerAt, kAIPlayerGroup, "Crowd Brawler");
        if (brawler == nullptr || count < 2) return;
        CQVActor* room = m_Site.rooms[m_Site.way + kCrowdRow * m_Site.columns];
        CQVActor* spawner = Make(CLASS_SPAWN_POINT, "Crowd Spawn", room);
        if (spawner == nullptr) return;
        Send(spawner, MSG_SET_POSITION, CrowdSpot(m_Site));
        Send<uint32_t>(spawner, MSG_SET_SPAWNPOINT_TYPE, SPAWN_POINT_SPAWN);
        Send<uint32_t>(spawner, MSG_SET_SPAWN_MAX_COUNT, count - 1);
        struct {
            CQVActor* actor;
            char name[64];
        } reference{brawler, {}};
        std::snprintf(reference.name, sizeof reference.name, "%s", CQVActorSystem::GetActorPath(brawler, nullptr));
        spawner->HandleMessage(MSG_SPAWN_ADD_ENTRY, Args_Of(&reference));
        constexpr float kEvery = 0.05f, kFrom = 0.5f;
        // Sent every twentieth of a second until a little after the last clone is due.
        spawner->ScheduleMessage(MSG_SPAWN, nullptr, TIMED_SAVED_FLAG | (uint32_t{4} << 8), kFrom,
                                 kFrom + kEvery * static_cast<float>(count + 1), kEvery);
        m_Made.characters += count - 1;
        m_Made.aiPlayers += count - 1;
    }

    void AIPlayer2(const Vector3& at) {
        CQVSkinObject* skin = nullptr;
        CQVCharacter* body = Body("AI Player 2 Body", at, kAIPlayer2Group, &skin);
        if (body == nullptr || skin == nullptr) return;
        for (const auto& [name, half] : {std::pair{"Vision", kVisionHalf}, {"Hearing", kHearingHalf}}) {
            CQVActor* sensor = Make(CLASS_BASE, name, body);
            if (sensor == nullptr) return;
            sensor->m_ColObjs.push_back(Sensor(name, half, sensor));
        }
        // The aim layers: the controller sets their times, the motions sweep the spine.
        for (uint32_t i = 0; i < 2; ++i) {
            Send<uint32_t>(skin, MSG_SET_CURRENT_LAYER, 2 + i);
            Send<uint32_t>(skin, MSG_SET_LAYER_MASK, kAimBodyPart);
            Send<uint32_t>(skin, MSG_SET_LAYER_DEST_BONE_LAYER, kAimBoneLayer[i]);
            skin->HandleMessage(MSG_SET_MOTION, Args_Of(i == 0 ? kAimPitch : kAimYaw));
        }
        Send<uint32_t>(skin, MSG_SET_CURRENT_LAYER, 0);
        CQVActor* ai = Make(CLASS_AI_PLAYER_2, "AI Player 2", body);
        if (ai == nullptr) return;
        Send<uint32_t>(ai, MSG_SET_AI_PLAYER2_FIGHT_GROUP_607, kAIPlayerGroup);
        Send<uint32_t>(ai, MSG_SET_AI_PLAYER2_RAY_GROUP, 0xFFFFFFFFu);
        Send<uint32_t>(ai, MSG_SET_AI_PLAYER2_RAY_GROUP_RECIVE, 0xFFFFFFFFu);
        Send<uint32_t>(ai, MSG_SET_AI_PLAYER2_RAY_GROUP_EXCLUDE, kRayExclude);
        Send(ai, MSG_SET_AI_PLAYER2_PRE_FIGHT_TIME, 0.5f);
        ++m_Made.aiPlayers2;
        ++m_Made.characters;
    }

    // The floor the bodies walk on in every room: a box of the room's own,
    // since the shell's slab takes its collision from its mesh, which loads
    // only once the room is first seen, and a body may walk anywhere.
    void Floors() {
        const float half = m_Site.room * 0.5f;
        for (uint32_t i = 0; i < m_Site.rooms.size() && ok; ++i) {
            CQVActor* floor = Make(CLASS_BASE, "Floor", m_Site.rooms[i]);
            if (floor == nullptr) return;
            const Vector3 middle = Middle(i % m_Site.columns, i / m_Site.columns);
            floor->m_ColObjs.push_back(Volume("Floor", middle + Vector3(-half, -50.0f, -half),
                                              middle + Vector3(half, 0.0f, half), COLOBJ_ACTIVE | COLOBJ_BLOCKS, floor));
        }
    }

    Vector3 Middle(uint32_t column, uint32_t row) const {
        return Vector3(static_cast<float>(column) * m_Site.room, 0.0f, static_cast<float>(row) * m_Site.room);
    }

    // Two cover columns, each with a shelter helper.
    void Furnish(CQVActor* room, const Vector3& middle) {
        for (const Vector3& at : kCovers) {
            auto* cover = dynamic_cast<CQVObject*>(Make(CLASS_OBJECT, "Cover", room));
            if (cover == nullptr) return;
            cover->m_MeshId = m_Site.coverMesh;
            if (!cover->m_Entries.empty()) cover->m_Entries[0].materialId = m_Site.coverMaterial;
            Send(cover, MSG_SET_POSITION, middle + at);
            cover->m_ColObjs.push_back(Volume("Cover", Vector3(-20.0f, 0.0f, -20.0f), Vector3(20.0f, 200.0f, 20.0f),
                                              COLOBJ_ACTIVE | COLOBJ_BLOCKS, cover));
            CQVActor* helper = Make(CLASS_AI_HELPER, "Shelter", room);
            if (helper == nullptr) return;
            Send(helper, MSG_SET_POSITION, middle + at);
            Send(helper, MSG_SET_AI_HELPER_RADIUS, 40.0f);
        }
    }

    void Squads(uint32_t characters) {
        const uint32_t squads = (characters + 2) / 3;
        const uint32_t rooms = SquadRooms(m_Site.rows, squads);
        std::vector<bool> covered(m_Site.rooms.size(), false);
        for (uint32_t s = 0; s < squads && ok; ++s) {
            const uint32_t place = (s % rooms) * (kSquadColumns * m_Site.rows) / rooms;
            const uint32_t slot = s / rooms;
            const uint32_t column = m_Site.way - 1 + place % kSquadColumns, row = place / kSquadColumns;
            const uint32_t index = column + row * m_Site.columns;
            CQVActor* room = m_Site.rooms[index];
            const Vector3 middle = Middle(column, row);
            if (!covered[index]) {
                Furnish(room, middle);
                covered[index] = true;
            }
            const float z = -150.0f + 150.0f * static_cast<float>(slot % 3);
            CQVActor* guard = Guard(room, middle, kGuardSquare - 40.0f * static_cast<float>(slot % 3));
            CQVCharacter* prey = nullptr;
            if (3 * s + 1 < characters)
                prey = AIPlayer(middle + Vector3(-120.0f, kBodyRadius, z), s % 2 == 1 ? kAIPlayer2Group : 0u);
            if (3 * s + 2 < characters) AIPlayer2(middle + Vector3(120.0f, kBodyRadius, z));
            // Every other guard is sent after the squad's AI Player body a few seconds in.
            if (guard && prey && s % 2 == 0) {
                const uint32_t id = prey->m_Id;
                const float at = 1.0f + std::fmod(static_cast<float>(s) * 0.37f, kHuntSpread);
                guard->ScheduleMessage(MSG_GUARD_NETWORKHUNT, Args_Of(&id), TIMED_SAVED_FLAG | (TIMED_MODE_ONCE << 8),
                                       at, 0.0f, 0.0f);
            }
        }
    }

    void Fail(const std::string& what) {
        if (ok) error = what;
        ok = false;
    }

private:
    const BenchCharacterSite& m_Site;
    BenchCharacterCounts& m_Made;
    CQVCharacter* m_Template = nullptr;
};

}  // namespace

Vector3 CrowdSpot(const BenchCharacterSite& site) {
    return Vector3(static_cast<float>(site.way) * site.room, kBodyRadius,
                   static_cast<float>(kCrowdRow) * site.room);
}

BenchCharacterCounts BenchCharacters_Plan(uint32_t characters, uint32_t columns, uint32_t rows, uint32_t crowd) {
    BenchCharacterCounts plan;
    if (crowd > 0) {
        // The brawler's floor, its body, skin and controller, the Spawn Point;
        // the rest are clones made as the level runs.
        plan.characters = crowd;
        plan.aiPlayers = crowd;
        plan.actors = 4 + (crowd > 1 ? 1 : 0);
    }
    if (characters == 0) {
        if (crowd > 0) plan.actors += 3 + columns * rows;  // the guards' template and the floors
        return plan;
    }
    plan.characters += characters;
    plan.guards = (characters + 2) / 3;
    plan.aiPlayers += (characters + 1) / 3;
    plan.aiPlayers2 = characters / 3;
    const uint32_t squads = plan.guards;
    // The template's floor, body and skin; a floor in every room; a guard
    // and its three nodes; a body, its skin and its controller (and two
    // sensors); two covers and two shelter helpers in every room with a squad.
    plan.actors += 3 + columns * rows + 4 * plan.guards + 3 * ((characters + 1) / 3) + 5 * plan.aiPlayers2 +
                   4 * SquadRooms(rows, squads);
    return plan;
}

bool BenchCharacters_AddItems(LibraryFile* library, const fs::path& data, std::string* error) {
    if (!FigureContent_Add(library, data, kFigure, error)) return false;
    CQVMaterialItem* material = library->AddMaterial(MATERIAL_FIGURE, "Bench Figure", {});
    if (material == nullptr) return false;
    material->material.Diffuse = {0.8f, 0.5f, 0.3f, 1.0f};
    material->material.Ambient = material->material.Diffuse;
    material->collisionMaterial = kCharacterPhysique;

    const std::vector<NamedMotion> figure = MotBuild_FigureMotions(MeshBuild_Figure(2).bones);
    std::vector<NamedMotion> made;
    for (const DerivedMotion& derived : Derived()) {
        const auto source = std::find_if(figure.begin(), figure.end(),
                                         [&](const NamedMotion& m) { return m.name == derived.source; });
        if (source == figure.end()) {
            if (error) *error = std::string("the figure has no motion ") + derived.source;
            return false;
        }
        NamedMotion motion{derived.name, source->file};
        motion.file.rootDisplacement = derived.displacement;
        made.push_back(std::move(motion));
    }
    made.push_back({kAimPitch, Sweep({"Spine2", "Spine3"}, Vector3(1.0f, 0.0f, 0.0f), 25.0f)});
    made.push_back({kAimYaw, Sweep({"Spine1"}, Vector3(0.0f, 1.0f, 0.0f), 60.0f)});
    uint32_t id = MOTION_FIRST + static_cast<uint32_t>(figure.size());
    for (const NamedMotion& motion : made) {
        const std::string file = kFigure.fileStem + "_" + motion.name + ".mot";
        if (MotWriter_Write((data / file).c_str(), motion.file) != 1 ||
            library->AddMotion(id++, kFigure.prefix + "_" + motion.name, file) == nullptr) {
            if (error) *error = "cannot write " + (data / file).string();
            return false;
        }
    }
    return true;
}

bool BenchCharacters_StartItems() {
    auto* mesh = new CQVMeshItem;
    mesh->name = kFigure.prefix + " Figure";
    mesh->loaded = 1;
    mesh->subsetInfos.resize(1);
    mesh->subsetInfos[0].shapeParam = MATERIAL_FIGURE;
    if (!g_Library.SetItem(MESH_FIGURE, mesh)) {
        delete mesh;
        return false;
    }
    auto* material = new CQVMaterialItem;
    material->name = "Bench Figure";
    material->loaded = 1;
    material->collisionMaterial = kCharacterPhysique;
    if (!g_Library.SetItem(MATERIAL_FIGURE, material)) {
        delete material;
        return false;
    }
    const std::vector<std::string> names = MotionNames();
    for (size_t i = 0; i < names.size(); ++i) {
        auto* item = new CQVMotionItem;
        item->name = kFigure.prefix + "_" + names[i];
        item->loaded = 1;
        if (!g_Library.SetItem(MOTION_FIRST + static_cast<uint32_t>(i), item)) {
            delete item;
            return false;
        }
    }
    return true;
}

bool BenchCharacters_AddActors(const BenchCharacterSite& site, uint32_t characters, uint32_t crowd,
                               BenchCharacterCounts* made, std::string* error) {
    *made = BenchCharacterCounts{};
    if (characters == 0 && crowd == 0) return true;
    if (site.way == 0 || site.way + 1 >= site.columns || site.rooms.size() != site.columns * site.rows) {
        if (error) *error = "the characters need the camera's way and a column either side of it";
        return false;
    }
    CharacterBuilder builder(site, made);
    builder.Template();
    builder.Floors();
    builder.Squads(characters);
    if (crowd > 0) builder.Crowd(crowd);
    if (!builder.ok && error) *error = builder.error;
    return builder.ok;
}
