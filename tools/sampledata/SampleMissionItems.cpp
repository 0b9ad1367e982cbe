// What a player finds and uses in the missions: the pistol with its clip,
// a box of ammunition, a medical kit, the chest with the key, the locked
// door, and the exit; their meshes, pictures and materials in the library.

#include "actors/gameplay/Door.h"
#include "actors/gameplay/GameObject.h"
#include "actors/gameplay/Timer.h"
#include "actors/scene/Object.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "tools/content/HudPictures.h"
#include "tools/content/ImageWriter.h"
#include "tools/content/MeshBuild.h"
#include "tools/sampledata/SampleMissionParts.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kOpaqueBucket = 1u << 3;
constexpr uint32_t kShadowBucket = 1u << 4;
// Effect type 12 of an item: health.
constexpr uint32_t kEffectHealth = 12;
// The key of the door's lock group 1.
constexpr uint32_t kLockGroupOne = 1;
// A shot of the pistol takes a third of a body's health, and holds it
// reeling for a moment.
constexpr float kShotDamage = -34.0f;
constexpr float kShotHoldTime = 0.6f;
// "Gethit" ids: n plays the motion of number n - 1.
constexpr uint32_t kFirstMotion = 1;

// Ids at or above this one are the run time's, not the level's.
constexpr uint32_t kFirstRunTimeId = 7000;

MeshGeometry Boxes(std::initializer_list<std::pair<Vector3, Vector3>> boxes) {
    MeshGeometry geometry;
    for (const auto& [min, max] : boxes) geometry.Append(MeshBuild_Box(min, max));
    return geometry;
}

// A square picture of side texels from a function of the texel.
template <typename F>
std::vector<uint32_t> Picture(uint32_t side, F texel) {
    std::vector<uint32_t> pixels(side * side);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) pixels[y * side + x] = texel(x, y);
    }
    return pixels;
}

// An item's own volume, by which the player's body picks it up: marked, so
// that it is on while the item lies in the scene; only the player's body
// meets it.
void AddPickupVolume(CQVActor* item, float half) {
    Mission_AddVolume(item, "Pickup", COLOBJ_ACTIVE | COLOBJ_SENDS | COLOBJ_RECEIVES | COLOBJ_MARKED,
                      Vector3(-half, -half, -half), Vector3(half, half, half), kPlayerOnlyGroup);
}

// A Game Object of the kind, its children kept in the level and its
// "Object" showing the mesh.
CQVActor* Item(SampleLevel& level, const char* name, CQVActor* parent, uint32_t kind, uint32_t mesh,
               const char* meshName, uint32_t material) {
    CQVActor* item = level.Make(CLASS_GAME_OBJECT, name, parent);
    if (item == nullptr) return nullptr;
    Sample_Send(item, MSG_SET_GAMEOBJECT_TYPE_25A, kind);
    Mission_KeepChildren(level, item);
    SampleLevel_Material(material, meshName);
    if (CQVActor* object = CQVActor::FindChildByName(item, "Object")) {
        if (Sample_Send(object, MSG_SET_MESH, SampleLevel_Mesh(mesh, meshName, material, false)) != 1) level.ok = false;
    }
    return item;
}

// Lying in the scene, turning, picked up by a touch of the player; the
// rise and spin into the inventory take the seconds given.
void LayInScene(CQVActor* item, const Vector3& at, float pickupSeconds) {
    Sample_Send(item, MSG_SET_POSITION, at);
    Sample_Send<uint32_t>(item, MSG_SET_STATE_264, ITEM_IN_SCENE);
    Sample_Send(item, MSG_SET_ANIMATION_TIME, pickupSeconds);
    AddPickupVolume(item, 30.0f);
}

// A script the engine would refuse fails the level, with the compiler's reason.
void RefuseScript(SampleLevel& level, const std::string& error) {
    std::fprintf(stderr, "qv_make_sample: %s\n", error.c_str());
    if (level.ok) level.error = error;
    level.ok = false;
}

void AddEffect(CQVActor* item, uint32_t type, float value) {
    item->HandleMessage(MSG_ADD_POWERUP_EFFECT, nullptr);
    Sample_Send(item, MSG_SET_POWERUP_TYPE, type);
    Sample_Send(item, MSG_SET_POWERUP_VALUE, value);
    Sample_Send(item, MSG_SET_POWERUP_TIME, 0.0f);
}

}  // namespace

void Mission_AddVolume(CQVActor* owner, const char* name, uint32_t flags, const Vector3& min, const Vector3& max,
                       uint32_t groups, uint32_t type) {
    ColObj volume;
    volume.name = name;
    volume.type = type;
    volume.flags = flags;
    if (groups != 0) volume.groups = volume.groupsReceive = groups;
    volume.boxMin = min;
    volume.boxMax = max;
    volume.owner = owner;
    owner->m_ColObjs.push_back(volume);
}

void Mission_Script(SampleLevel& level, CQVActor* actor, const char* name, uint32_t message, const std::string& source) {
    Sample_AddScript(actor, name, message, source);
    std::string error;
    if (!Sample_ScriptWorks(actor, actor->m_Scripts.back(), &error)) RefuseScript(level, error);
}

void Mission_TimerKey(SampleLevel& level, CQVActor* timer, const char* name, float time, const std::string& source) {
    auto* owner = dynamic_cast<CQVTimer*>(timer);
    if (owner == nullptr) return;
    TimerKey key;
    key.script.name = name;
    key.script.boundMessage = MSG_TIMER_CALLBACK;
    key.script.source = source;
    key.script.owner = owner;
    key.time = time;
    std::string error;
    if (!Sample_SourceWorks(owner, key.script, &error)) RefuseScript(level, error);
    owner->m_Keys.push_back(std::move(key));
}

void Mission_KeepChildren(SampleLevel& level, CQVActor* actor) {
    const std::vector<CQVActor*> children = actor->m_Children;
    for (CQVActor* child : children) {
        if (child == nullptr || child->m_Id < kFirstRunTimeId) continue;
        const uint32_t type = child->m_ClassType;
        const std::string name = child->m_Name;
        g_ActorSystem->DeleteActor(child);
        level.Make(type, name.c_str(), actor);
    }
}

void MissionItems_Add(SampleLevel& level) {
    const auto image = [&](uint32_t id, const char* name, const char* file, const std::vector<uint32_t>& pixels,
                           uint32_t side) {
        level.Written(ImageWriter_Save((level.data / file).string(), ImageWriter_Tga(pixels.data(), side, side, {})),
                      file);
        level.library->AddTexture(id, name, file, side, side);
    };
    // Brass, lighter along its edges.
    image(MISSION_TEXTURE_KEY, "Mission Brass", "mission_brass.tga", Picture(16, [](uint32_t x, uint32_t y) {
              return x == 0 || y == 0 || x == 15 || y == 15 ? 0xFFF8E080u : 0xFFC89830u;
          }), 16);
    // A white case with a red cross.
    image(MISSION_TEXTURE_MEDKIT, "Mission Medkit", "mission_medkit.tga", Picture(32, [](uint32_t x, uint32_t y) {
              const bool cross = (x >= 12 && x < 20 && y >= 6 && y < 26) || (y >= 12 && y < 20 && x >= 6 && x < 26);
              return cross ? 0xFFD01818u : 0xFFF0F0F0u;
          }), 32);
    // Olive drab with a yellow stripe.
    image(MISSION_TEXTURE_AMMO, "Mission Ammo", "mission_ammo.tga", Picture(32, [](uint32_t, uint32_t y) {
              return y >= 12 && y < 18 ? 0xFFE0C030u : 0xFF4E5A2Au;
          }), 32);
    // Dark panelled wood.
    image(MISSION_TEXTURE_DOOR, "Mission Door", "mission_door.tga", Picture(64, [](uint32_t x, uint32_t y) {
              const bool frame = x < 4 || x >= 60 || y < 4 || y >= 60 || (y >= 30 && y < 34);
              const uint32_t grain = ((x * 5 + y * 3) % 6) * 0x020100u;
              return frame ? 0xFF3A2212u : 0xFF6A4226u + grain;
          }), 64);
    // Planks bound with iron bands.
    image(MISSION_TEXTURE_CHEST, "Mission Chest", "mission_chest.tga", Picture(64, [](uint32_t x, uint32_t y) {
              if ((x >= 8 && x < 14) || (x >= 50 && x < 56)) return 0xFF505458u;
              return y % 16 == 0 ? 0xFF3C2410u : 0xFF8A5A2Cu + ((x * 7 + y) % 5) * 0x020200u;
          }), 64);

    // The key as the HUD shows it: a brass key on nothing, its bow left.
    image(MISSION_TEXTURE_KEY_ICON, kMissionKeyIcon, "mission_key_icon.tga", Picture(64, [](uint32_t x, uint32_t y) {
              const int dx = static_cast<int>(x) - 18, dy = static_cast<int>(y) - 32;
              const int ring = dx * dx + dy * dy;
              const bool bow = ring <= 13 * 13 && ring >= 6 * 6;
              const bool shank = x >= 30 && x < 59 && y >= 29 && y < 36;
              const bool bits = (x >= 45 && x < 50 && y >= 36 && y < 45) || (x >= 53 && x < 58 && y >= 36 && y < 42);
              return bow || shank || bits ? 0xFFE8B440u : 0x00000000u;
          }), 64);

    const auto material = [&](uint32_t id, const char* name, std::vector<uint32_t> textures, D3DCOLORVALUE colour,
                              bool shadow) {
        CQVMaterialItem* item = level.library->AddMaterial(id, name, std::move(textures));
        if (item == nullptr) {
            level.ok = false;
            return item;
        }
        item->material.Diffuse = colour;
        item->material.Ambient = colour;
        if (shadow) item->bucketMask = kOpaqueBucket | kShadowBucket;
        return item;
    };
    material(MISSION_MATERIAL_PISTOL, "Mission Pistol", {12}, {0.35f, 0.37f, 0.42f, 1.0f}, false);
    material(MISSION_MATERIAL_KEY, "Mission Key", {MISSION_TEXTURE_KEY}, {1.0f, 1.0f, 1.0f, 1.0f}, false)
        ->material.Emissive = {0.35f, 0.28f, 0.05f, 1.0f};
    material(MISSION_MATERIAL_MEDKIT, "Mission Medkit", {MISSION_TEXTURE_MEDKIT}, {1.0f, 1.0f, 1.0f, 1.0f}, false);
    material(MISSION_MATERIAL_AMMO, "Mission Ammo", {MISSION_TEXTURE_AMMO}, {1.0f, 1.0f, 1.0f, 1.0f}, false);
    material(MISSION_MATERIAL_DOOR, "Mission Door", {MISSION_TEXTURE_DOOR}, {1.0f, 1.0f, 1.0f, 1.0f}, true);
    material(MISSION_MATERIAL_CHEST, "Mission Chest", {MISSION_TEXTURE_CHEST}, {1.0f, 1.0f, 1.0f, 1.0f}, true);
    // Unlit, and see-through where its picture is, as the HUD's own pictures are.
    if (CQVMaterialItem* icon = material(MISSION_MATERIAL_KEY_ICON, kMissionKeyIcon, {MISSION_TEXTURE_KEY_ICON},
                                         {1.0f, 1.0f, 1.0f, 1.0f}, false)) {
        icon->stateFlagB = 1;
        icon->blendIndex = 1;
    }
    // The exit glows whatever the light.
    material(MISSION_MATERIAL_EXIT, "Mission Exit", {}, {0.2f, 0.6f, 0.3f, 1.0f}, false)->material.Emissive = {
        0.1f, 0.7f, 0.3f, 1.0f};
    // The cast's skins: the player's orange, the guard's dark blue, the
    // companion's green, the brawler's red; each glows a little of its own
    // colour, so that a body seen against the light keeps it.
    const struct {
        uint32_t id;
        const char* name;
        D3DCOLORVALUE colour;
    } skins[] = {{MISSION_MATERIAL_PLAYER, "Mission Player", {0.9f, 0.5f, 0.2f, 1.0f}},
                 {MISSION_MATERIAL_GUARD, "Mission Guard", {0.25f, 0.3f, 0.7f, 1.0f}},
                 {MISSION_MATERIAL_COMPANION, "Mission Companion", {0.25f, 0.7f, 0.3f, 1.0f}},
                 {MISSION_MATERIAL_BRAWLER, "Mission Brawler", {0.8f, 0.15f, 0.12f, 1.0f}}};
    for (const auto& skin : skins) {
        if (CQVMaterialItem* item = material(skin.id, skin.name, {}, skin.colour, false)) {
            item->material.Emissive = {skin.colour.r * 0.45f, skin.colour.g * 0.45f, skin.colour.b * 0.45f, 1.0f};
        }
    }

    // A solid mesh's item holds the box about it: bodies are stopped by the
    // chest and by the door's leaf, closed or swung open.
    const auto mesh = [&](uint32_t id, const char* name, const char* file, const MeshGeometry& geometry,
                          uint32_t meshMaterial, bool solid) {
        const QvmFile qvm = MeshBuild_RigidFile({MeshBuild_ToSubset(geometry, false)});
        level.Written(Qvm_WriteFile((level.data / file).string(), qvm), file);
        SampleLevel_AddMeshItem(level, id, name, file, meshMaterial, 1,
                                solid ? std::optional<Box>(MeshBuild_Bounds(qvm)) : std::nullopt);
    };
    // The pistol points along -z, the way its holder faces: barrel, slide and grip.
    mesh(MISSION_MESH_PISTOL, "Mission Pistol", "mission_pistol.qvm",
         Boxes({{Vector3(-2.5f, 2, -26), Vector3(2.5f, 7, 0)}, {Vector3(-3.5f, 5, -18), Vector3(3.5f, 10, 2)},
                {Vector3(-3, -12, -2), Vector3(3, 5, 5)}}),
         MISSION_MATERIAL_PISTOL, false);
    // The key: a bow, a shank and a bit.
    mesh(MISSION_MESH_KEY, "Mission Key", "mission_key.qvm",
         Boxes({{Vector3(-7, -7, -1.5f), Vector3(7, 7, 1.5f)}, {Vector3(-1.5f, -32, -1.5f), Vector3(1.5f, -7, 1.5f)},
                {Vector3(1.5f, -32, -1.5f), Vector3(8, -24, 1.5f)}}),
         MISSION_MATERIAL_KEY, false);
    mesh(MISSION_MESH_MEDKIT, "Mission Medkit", "mission_medkit.qvm",
         MeshBuild_Box(Vector3(-18, -10, -13), Vector3(18, 10, 13)), MISSION_MATERIAL_MEDKIT, false);
    mesh(MISSION_MESH_AMMO, "Mission Ammunition", "mission_ammo.qvm",
         MeshBuild_Box(Vector3(-14, -9, -9), Vector3(14, 9, 9)), MISSION_MATERIAL_AMMO, false);
    // The door's leaf hangs from its hinge at x = 0 and closes a doorway
    // 160 wide and 220 high along +x.
    mesh(MISSION_MESH_DOOR, "Mission Door", "mission_door.qvm", MeshBuild_Box(Vector3(0, 0, -6), Vector3(160, 220, 6)),
         MISSION_MATERIAL_DOOR, true);
    mesh(MISSION_MESH_CHEST, "Mission Chest", "mission_chest.qvm",
         Boxes({{Vector3(-50, 0, -32), Vector3(50, 48, 32)}, {Vector3(-52, 48, -34), Vector3(52, 58, 34)}}),
         MISSION_MATERIAL_CHEST, true);
    // A glowing pad on the floor and a ball of light above it.
    mesh(MISSION_MESH_EXIT, "Mission Exit", "mission_exit.qvm",
         Boxes({{Vector3(-60, 0, -60), Vector3(60, 2, 60)}}), MISSION_MATERIAL_EXIT, false);
    MeshGeometry beacon = MeshBuild_Sphere(Vector3(0, 110, 0), 16, 8, 12);
    level.Written(Qvm_WriteFile((level.data / "mission_beacon.qvm").string(),
                                MeshBuild_RigidFile({MeshBuild_ToSubset(beacon, false)})),
                  "mission_beacon.qvm");
    SampleLevel_AddMeshItem(level, MISSION_MESH_EXIT + 1, "Mission Beacon", "mission_beacon.qvm", MISSION_MATERIAL_EXIT);
}

void MissionItems_Pistol(SampleLevel& level, CQVActor* room, const Vector3& at) {
    CQVActor* pistol = Item(level, "Pistol", room, ITEM_WEAPON, MISSION_MESH_PISTOL, "Mission Pistol",
                            MISSION_MATERIAL_PISTOL);
    if (pistol == nullptr) return;
    const HudPictureIds hud;
    Sample_Send(pistol, MSG_SET_ICON_MATERIAL_LIBID, HudPictures_WeaponIcon(hud));
    Sample_Send(pistol, MSG_SET_ICON2_MATERIAL_LIBID, HudPictures_WeaponIcon(hud));
    LayInScene(pistol, at, 0.6f);
    // The muzzle, where the shots leave: the barrel's end, its +z axis (the
    // way a weapon fires) turned half round to run down the barrel, the
    // pistol's -z. Left along the pistol's +z it would point back at the
    // shooter, and every shot would go behind the player.
    if (CQVActor* muzzle = level.Make(CLASS_BASE, "FlashPos", pistol)) {
        Sample_Send(muzzle, MSG_SET_POSITION, Vector3(0.0f, 4.5f, -27.0f));
        Sample_Send(muzzle, MSG_SET_QUATERNION, Quaternion{0.0f, 1.0f, 0.0f, 0.0f});
    }
    // Its clip: six bullets, each shot taking a third of a body's health.
    CQVActor* clip = Item(level, "Ammo", pistol, ITEM_AMMO, MISSION_MESH_AMMO, "Mission Ammunition",
                          MISSION_MATERIAL_AMMO);
    if (clip == nullptr) return;
    // The clip sits inside the grip: nothing of it shows.
    if (CQVActor* object = CQVActor::FindChildByName(clip, "Object")) g_ActorSystem->DeleteActor(object);
    Sample_Send(clip, MSG_SET_AMMO_BULLETS, 6u);
    AddEffect(clip, kEffectHealth, kShotDamage);
    // A hit body reels and stands a moment, not the ten seconds an item
    // holds its victim unless told otherwise.
    Sample_Send(clip, MSG_SET_TRAP_CHARACTER_GETHIT_ID, kFirstMotion);
    Sample_Send(clip, MSG_SET_TRAP_CHARACTER_HOLD_TIME, kShotHoldTime);
    // Picked up, it goes from the inventory into the right hand.
    Mission_Script(level, pistol, "Into The Hand", MSG_ON_PICKUP, "[ga]GA1.timercommand(0.1, right_hand_equip(\"Pistol\"));");
}

void MissionItems_Ammunition(SampleLevel& level, CQVActor* room, const Vector3& at) {
    CQVActor* box = Item(level, "Ammunition", room, ITEM_AMMO, MISSION_MESH_AMMO, "Mission Ammunition",
                         MISSION_MATERIAL_AMMO);
    if (box == nullptr) return;
    Sample_Send(box, MSG_SET_AMMO_BULLETS, 12u);
    LayInScene(box, at, 0.5f);
    // Its twelve bullets join the player's ammunition of group 1, the pistol's.
    Mission_Script(level, box, "Into The Pouch", MSG_ON_PICKUP, "[ga]GA1.add_ammo(1, 12);");
}

void MissionItems_Medkit(SampleLevel& level, CQVActor* room, const Vector3& at) {
    CQVActor* kit = Item(level, "Medkit", room, ITEM_POWER_UP, MISSION_MESH_MEDKIT, "Mission Medkit",
                         MISSION_MATERIAL_MEDKIT);
    if (kit == nullptr) return;
    // A power-up gives its effects as it reaches the inventory, and goes;
    // it does not hold the player still.
    AddEffect(kit, kEffectHealth, 40.0f);
    Sample_Send(kit, MSG_SET_TRAP_CHARACTER_HOLD_TIME, 0.0f);
    LayInScene(kit, at, 0.5f);
}

void MissionItems_ChestWithKey(SampleLevel& level, CQVActor* room, const Vector3& at) {
    CQVActor* chest = level.Make(CLASS_GAME_CONTAINER, "Chest", room);
    if (chest == nullptr) return;
    Sample_Send<uint32_t>(chest, MSG_SET_CONTAINER_TYPE, 0);
    Mission_KeepChildren(level, chest);
    Sample_Send(chest, MSG_SET_POSITION, at);
    // Opened at once by the player's hand, which alone reaches its volume.
    Sample_Send(chest, MSG_SET_SEARCH_TIME, 0.0f);
    if (!chest->m_ColObjs.empty()) {
        ColObj& volume = chest->m_ColObjs.front();
        volume.groups = kPlayerOnlyGroup;
        volume.groupsReceive = kPlayerOnlyGroup;
        volume.boxMin = Vector3(-60.0f, 0.0f, -45.0f);
        volume.boxMax = Vector3(60.0f, 80.0f, 45.0f);
    }
    SampleLevel_Material(MISSION_MATERIAL_CHEST, "Mission Chest");
    if (CQVActor* object = CQVActor::FindChildByName(chest, "Object")) {
        if (Sample_Send(object, MSG_SET_MESH, SampleLevel_Mesh(MISSION_MESH_CHEST, "Mission Chest", MISSION_MATERIAL_CHEST)) != 1)
            level.ok = false;
    }
    // A container puts what a player's hand offers into its spawn point
    // when it is empty: without one, Return at the emptied chest does not
    // take the key back out of the player's hand. The key lies in the chest
    // itself, where the chest finds its content.
    if (CQVActor* spawn = CQVActor::FindChildByName(chest, "Spawn")) g_ActorSystem->DeleteActor(spawn);
    CQVActor* key = Item(level, "Key", chest, ITEM_KEY, MISSION_MESH_KEY, "Mission Key", MISSION_MATERIAL_KEY);
    if (key == nullptr) return;
    Sample_Send<uint32_t>(key, MSG_SET_STATE_264, ITEM_IN_CONTAINER);
    Sample_Send(key, MSG_SET_KEYGROUP, kLockGroupOne);
    Sample_Send(key, MSG_SET_ICON_MATERIAL_LIBID, static_cast<uint32_t>(MISSION_MATERIAL_KEY_ICON));
    Sample_Send(key, MSG_SET_ICON2_MATERIAL_LIBID, static_cast<uint32_t>(MISSION_MATERIAL_KEY_ICON));
    Sample_Send(key, MSG_SET_ANIMATION_TIME, 0.8f);
    // Taken out of the chest, an item holds its taker still for its hold
    // time, which a key's file does not keep: its start sets a short one.
    Mission_Script(level, key, "Taken Quickly", MSG_START_GAME, "this.set_trap_character_hold_time(0.4);");
    // Out of the chest and into the inventory ("Items"), the key goes into
    // the left hand, which the doors read the key from. Each move of the key
    // in the tree asks for it; only a key lying among the items is taken.
    Mission_Script(level, key, "Into The Hand", MSG_CALLBACK_MOVED_IN_TREE,
                   "[ga]GA1.timercommand(0.1, left_hand_equip(\"Key\"));");
    // The HUD shows a left-hand item only with ammunition of its own: the
    // key's picture beside it is the Inventory's, shown while the key is in
    // the hand.
    const std::string shown = std::string("/Global/Inventory/") + kMissionKeyInHand;
    Mission_Script(level, key, "Shown In The HUD", MSG_ON_EQUIPPED, shown + ".action_start();");
    Mission_Script(level, key, "Gone From The HUD", MSG_ON_UNEQUIPPRE, shown + ".action_stop();");
}

void MissionItems_LockedDoor(SampleLevel& level, CQVActor* room, const Vector3& hinge) {
    CQVActor* door = level.Make(CLASS_DOOR, "Door", room);
    if (door == nullptr) return;
    Sample_Send(door, MSG_SET_POSITION, hinge);
    Sample_Send<uint32_t>(door, MSG_SET_DOOR_TYPE, DOOR_SINGLE);
    // The leaf alone: no frame, no sounds.
    const std::vector<CQVActor*> made = door->m_Children;
    for (CQVActor* child : made) g_ActorSystem->DeleteActor(child);
    SampleLevel_Material(MISSION_MATERIAL_DOOR, "Mission Door");
    if (!SampleLevel_PlaceMesh(level, door, "Door_1", SampleLevel_Mesh(MISSION_MESH_DOOR, "Mission Door", MISSION_MATERIAL_DOOR),
                               Vector3(0.0f, 0.0f, 0.0f)))
        return;
    Sample_Send<uint32_t>(door, MSG_SET_DOOR_AUTOCLOSE, 0);
    Sample_Send<uint32_t>(door, MSG_SET_DOOR_OPEN_AWAY_FROM_OPENER, 1);
    Sample_Send(door, MSG_SET_DOOR_OPEN_TIME, 1.2f);
    Sample_Send(door, MSG_SET_LOCKGROUP, kLockGroupOne);
    Sample_Send<uint32_t>(door, MSG_SET_LOCK_LOCKED, 1);
    // Without the key its lock gives only to twenty seconds of working at it.
    Sample_Send(door, MSG_SET_LOCK_TIME, 20.0f);
    // What the player's hand touches to use it: the doorway, on both sides.
    Mission_AddVolume(door, "Door", COLOBJ_ACTIVE | COLOBJ_SENDS | COLOBJ_RECEIVES, Vector3(0.0f, 0.0f, -40.0f),
                      Vector3(160.0f, 220.0f, 40.0f), kPlayerOnlyGroup);
}

CQVActor* MissionItems_Exit(SampleLevel& level, CQVActor* room, const Vector3& at, const std::string& script,
                           bool open) {
    // The pad, the beacon and the trigger under one actor, which an "Action
    // Start" opens whole: the objects show, the trigger feels again.
    CQVActor* exit = level.Make(CLASS_BASE, kMissionWayOut, room);
    if (exit == nullptr) return nullptr;
    Sample_Send(exit, MSG_SET_POSITION, at);
    SampleLevel_Material(MISSION_MATERIAL_EXIT, "Mission Exit");
    CQVObject* pad = SampleLevel_PlaceMesh(
        level, exit, "Exit Pad", SampleLevel_Mesh(MISSION_MESH_EXIT, "Mission Exit", MISSION_MATERIAL_EXIT, false),
        Vector3(0.0f, 0.0f, 0.0f));
    CQVObject* beacon = SampleLevel_PlaceMesh(
        level, exit, "Exit Beacon", SampleLevel_Mesh(MISSION_MESH_EXIT + 1, "Mission Beacon", MISSION_MATERIAL_EXIT, false),
        Vector3(0.0f, 0.0f, 0.0f));
    CQVActor* trigger = level.Make(CLASS_TRIGGER, "Exit", exit);
    if (trigger == nullptr) return nullptr;
    Sample_Send(trigger, MSG_SET_POSITION, Vector3(0.0f, 40.0f, 0.0f));
    Sample_Send(trigger, MSG_SET_TRIGGER_RADIUS, 70.0f);
    if (!trigger->m_ColObjs.empty()) trigger->m_ColObjs.front().groupsReceive = kPlayerOnlyGroup;
    // Its own empty script makes way for the exit's.
    trigger->m_Scripts.clear();
    Mission_Script(level, trigger, "Out", MSG_ON_TRIGGER_ENTER_FIRST, script);
    if (!open) {
        // Shut: no glow, and a player stepping on the place ends nothing.
        for (CQVActor* shown : {static_cast<CQVActor*>(pad), static_cast<CQVActor*>(beacon)}) {
            if (shown != nullptr) Sample_Send<uint32_t>(shown, MSG_SET_VISIBLE, 0);
        }
        Sample_Send<uint32_t>(trigger, MSG_SET_COLLISION_ENABLE, 0);
    }
    return exit;
}
