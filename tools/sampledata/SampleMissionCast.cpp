// The missions' cast: the player's character, the guards, the companion
// and the brawler, each the skinned figure as a Character's body, told
// apart by the colour of its skin.

#include "actors/characters/Character.h"
#include "actors/characters/Guard.h"
#include "actors/gameplay/SpawnPoint.h"
#include "actors/scene/Object.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "tools/sampledata/SampleCamera.h"
#include "tools/sampledata/SampleFigure.h"
#include "tools/sampledata/SampleMission.h"
#include "tools/sampledata/SampleMissionParts.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHealth = 99.0f;
// Radians a second.
constexpr float kPlayerTurnSpeed = 3.5f;
// Effect type 12 of a hit: health.
constexpr uint32_t kEffectHealth = 12;
// "Gethit" and "Damage" ids: n plays the motion of number n - 1.
constexpr uint32_t kFirstMotion = 1;
// The name the game's start gives the player's copy of its character.
constexpr const char* kPlayerCopy = "GA1_Player";

// The room of the level whose box holds the point; the level root when none does.
CQVActor* RoomAt(const SampleLevel& level, const Vector3& p) {
    for (const SampleRoom& room : level.rooms) {
        if (p.x >= room.min.x && p.x <= room.max.x && p.z >= room.min.z && p.z <= room.max.z) return room.group;
    }
    return level.root;
}

// A box volume of the body about its centre, told only of what touches it
// (of the groups given, when they are not 0). A dying body's volumes all
// turn to walls: the sense goes out as it dies, or the dead body would
// stand in a room-wide box that holds whoever is inside and throws them
// out of the room.
void AddSensor(SampleLevel& level, CQVActor* body, const char* name, float half, uint32_t groups = 0) {
    Mission_AddVolume(body, name, COLOBJ_ACTIVE | COLOBJ_RECEIVES, Vector3(-half, -half, -half), Vector3(half, half, half),
                      groups);
    Mission_Script(level, body, (std::string(name) + " Out").c_str(), MSG_ON_DIE,
                   "this.set_collision_stringlist(\"" + std::string(name) + "\");\nthis.set_collision_active(0);");
}

CQVActor* Marker(SampleLevel& level, const char* name, uint32_t type, const Vector3& at, float heading) {
    CQVActor* marker = level.Make(CLASS_SPAWN_POINT, name, RoomAt(level, at));
    if (marker == nullptr) return nullptr;
    Sample_Send(marker, MSG_SET_SPAWNPOINT_TYPE, type);
    Sample_Send(marker, MSG_SET_POSITION, at + Vector3(0.0f, kSampleBodyRadius, 0.0f));
    Sample_Send(marker, MSG_SET_QUATERNION, Quaternion{0.0f, std::sin(heading / 2), 0.0f, std::cos(heading / 2)});
    return marker;
}

// A place on the store room's floor for the template of number n.
Vector3 StoreSpot(CQVActor* store, int n) {
    Vector3 corner;
    store->HandleMessage(MSG_GET_BOX_MIN, Args_Of(&corner));
    return corner + Vector3(100.0f + 100.0f * static_cast<float>(n), 10.0f, 200.0f);
}

CQVActor* AIPlayer(SampleLevel& level, CQVActor* body) {
    CQVActor* ai = level.Make(CLASS_AI_PLAYER, "AI", body);
    if (ai == nullptr) return nullptr;
    Sample_Send<uint32_t>(ai, MSG_SET_AI_PLAYER_CAN_OPEN_DOOR, 0);
    return ai;
}

}  // namespace

CQVCharacter* MissionCast_Body(SampleLevel& level, const char* name, CQVActor* parent, const Vector3& at,
                               uint32_t material, uint32_t groups) {
    CQVCharacter* body = SampleFigure_MakeBody(level, name, parent);
    if (body == nullptr) return nullptr;
    Sample_Send(body, MSG_SET_POSITION, at + Vector3(0.0f, kSampleBodyRadius, 0.0f));
    Sample_Send(body, MSG_SET_HEALTH, kHealth);
    Sample_Send(body, MSG_SET_CHARACTERGROUP, groups);
    // What shots meet, from the hips to the shoulders: the body's own ball
    // is about its feet, under the rays of a gun held at the hips. The ball
    // neither blocks nor senses anything (shots alone look for it), and a
    // shot starts inside its shooter's own, which a ray from within passes.
    Mission_AddVolume(body, "Chest", COLOBJ_ACTIVE, Vector3(0.0f, 75.0f, 0.0f), Vector3(45.0f, 45.0f, 45.0f), 0,
                      COLOBJ_SPHERE);
    auto* skin = dynamic_cast<CQVObject*>(CQVActor::FindChildByName(body, "Skin"));
    if (skin != nullptr && !skin->m_Entries.empty()) {
        // Its own colour, not the figure mesh's.
        Sample_Send<uint32_t>(skin, MSG_SET_SYNC_MATERIAL, 0);
        skin->m_Entries[0].materialId = material;
    }
    return body;
}

CQVCharacter* MissionCast_Player(SampleLevel& level, CQVActor* store, const Vector3& at, float heading,
                                 const Vector3& dungeon) {
    if (store == nullptr) return nullptr;
    CQVCharacter* body = MissionCast_Body(level, "PlayerCharacter", level.root->m_Parent, StoreSpot(store, 1),
                                          MISSION_MATERIAL_PLAYER, kGroupPlayer);
    if (body == nullptr) return nullptr;
    Sample_Send<uint32_t>(body, MSG_SET_CHARACTER_TYPE, CHARACTER_THIRD_PERSON);
    // It turns at a walker's pace, not the twenty radians a second a body
    // turns at by default: a tap of a turn key eases it round instead of
    // snapping it a quarter turn and more while the camera swings.
    Sample_Send(body, MSG_SET_TURN_SPEED, kPlayerTurnSpeed);
    // A player's character turns with its look: both face along the heading.
    Sample_Send(body, MSG_SET_ROT_Y_3D0, heading);
    Sample_Send(body, MSG_SET_LOOK_ROT_Y, heading);
    body->m_ColObjs.front().groups |= kPlayerOnlyGroup;
    // The hands hold at the figure's hips, a little ahead (it faces -z, its right along -x).
    if (CQVActor* hand = level.Make(CLASS_BASE, "RightHand", body))
        Sample_Send(hand, MSG_SET_POSITION, Vector3(-24.0f, 50.0f, -18.0f));
    if (CQVActor* hand = level.Make(CLASS_BASE, "LeftHand", body))
        Sample_Send(hand, MSG_SET_POSITION, Vector3(24.0f, 50.0f, -18.0f));
    level.Make(CLASS_BASE, "Items", body);
    // What the player uses lies within reach ahead: the "Action" volume, a
    // ball before the chest (the boxes of what it uses meet balls, not
    // boxes), switched on for the frame of a knock.
    Mission_AddVolume(body, "Action", COLOBJ_SENDS | COLOBJ_RECEIVES, Vector3(0.0f, 20.0f, -50.0f),
                      Vector3(45.0f, 45.0f, 45.0f), kPlayerOnlyGroup, COLOBJ_SPHERE);
    // The game's start places the player's copy at its start and turns it
    // to the heading of the marker's +z turned half round: the marker's +z
    // looks where the body's face does.
    // Its death, once the fall has shown, opens the missions' menu on the
    // page that says the mission failed and offers it again.
    char failed[160];
    std::snprintf(failed, sizeof failed, "%s.timercommand(%.1f, action_start());", kSampleMissionFailedPage,
                  kSampleMissionFailedDelay);
    Mission_Script(level, body, "Mission Failed", MSG_ON_DIE, failed);
    Marker(level, "PlayerStart", SPAWN_POINT_PLAYER_START, at, heading + kPi);
    Marker(level, "DungeonSpawn", SPAWN_POINT_PLACEHOLDER, dungeon, heading + kPi);
    SampleCamera_AddPlayerCamera(level, kPlayerCopy);
    return body;
}

CQVActor* MissionCast_StoreRoom(SampleLevel& level, const Vector3& at) {
    CQVActor* store = level.Make(CLASS_DRAW_GROUP, "Store Room", level.root);
    if (store == nullptr) return nullptr;
    Sample_Send(store, MSG_SET_BOX_MIN, at - Vector3(200.0f, 10.0f, 200.0f));
    Sample_Send(store, MSG_SET_BOX_MAX, at + Vector3(200.0f, 300.0f, 200.0f));
    CQVActor* floor = level.Make(CLASS_BASE, "Store Floor", store);
    if (floor == nullptr) return store;
    Mission_AddVolume(floor, "Floor", COLOBJ_ACTIVE | COLOBJ_BLOCKS, at - Vector3(200.0f, 50.0f, 200.0f),
                      at + Vector3(200.0f, 0.0f, 200.0f));
    return store;
}

CQVActor* MissionCast_Guard(SampleLevel& level, CQVActor* room, CQVActor* store, const Vector3& at,
                            const std::vector<Vector3>& legs, bool asleep) {
    if (store == nullptr || legs.empty()) return nullptr;
    CQVCharacter* body = MissionCast_Body(level, "Guard Body", level.root->m_Parent, StoreSpot(store, 0),
                                          MISSION_MATERIAL_GUARD, kGroupFoes);
    if (body == nullptr) return nullptr;
    // It hears a running player (noise 1) across most of a room, a walking
    // one (0.5) half as far, and one standing still hardly at all; it sees
    // an empty-handed player near by, one holding something (a key, a gun)
    // as far as it hears. It senses the player alone: a guard notices any
    // body its senses meet, and would hunt and catch the companion that
    // follows the player, and send it on its third catch to where the player
    // is sent, into the player's body.
    AddSensor(level, body, "Hearing", 500.0f, kPlayerOnlyGroup);
    AddSensor(level, body, "Vision", 500.0f, kPlayerOnlyGroup);

    CQVActor* guard = level.Make(CLASS_GUARD, "Guard", room);
    if (guard == nullptr) return nullptr;
    Sample_Send(guard, MSG_SET_POSITION, at);
    // The nodes are the level's own actors, saved with it: made before the
    // type, which then makes no node of its own.
    CQVActor* node = guard;
    for (const Vector3& leg : legs) {
        node = level.Make(CLASS_PATH_NODE, "Node", node);
        if (node == nullptr) return nullptr;
        Sample_Send(node, MSG_SET_POSITION, leg);
    }
    Sample_Send<uint32_t>(guard, MSG_SET_GUARD_TYPE, GUARD_PATH);
    Sample_Send<uint32_t>(guard, MSG_SET_GUARD_STATE, asleep ? GUARD_SLEEP : GUARD_PATROL);
    Sample_Send<uint32_t>(guard, MSG_SET_GUARD_CHARACTER, body->m_Id);
    Sample_Send(guard, MSG_SET_GUARD_HIT_DISTANCE, 70.0f);
    // A catch: the player reels and stands held a second and a half, and loses health.
    Sample_Send(guard, MSG_SET_GUARD_HIT_GETHIT_ID, kFirstMotion);
    Sample_Send(guard, MSG_SET_GUARD_HIT_HOLD_TIME, 1.5f);
    guard->HandleMessage(MSG_ADD_GUARD_HIT_EFFECT, nullptr);
    Sample_Send(guard, MSG_SET_GUARD_HIT_EFFECT_TYPE, kEffectHealth);
    Sample_Send(guard, MSG_SET_GUARD_HIT_EFFECT_VALUE, -10.0f);
    Sample_Send(guard, MSG_SET_GUARD_HIT_EFFECT_TIME, 0.0f);
    return guard;
}

CQVCharacter* MissionCast_Companion(SampleLevel& level, const Vector3& at) {
    CQVCharacter* body =
        MissionCast_Body(level, "Companion", level.root->m_Parent, at, MISSION_MATERIAL_COMPANION, kGroupCompanion);
    if (body == nullptr) return nullptr;
    AddSensor(level, body, "Vision", 400.0f);
    CQVActor* ai = AIPlayer(level, body);
    if (ai == nullptr) return nullptr;
    // Follows the player from the moment it sees it, keeping some way behind,
    // out of the view of the camera over the player's shoulder: a follower
    // walks the player's own track and stops within half its distance, so
    // half of it lies beyond the camera's 310 (nearer, it would stop right
    // before the lens, filling the screen).
    Sample_Send(ai, MSG_SET_AI_PLAYER_FOLLOW_GROUP_5B3, kGroupPlayer);
    Sample_Send<uint32_t>(ai, MSG_SET_AI_PLAYER_START_FOLLOW_TYPE, 2);
    Sample_Send(ai, MSG_SET_AI_PLAYER_FOLLOW_DISTANCE, 900.0f);
    // It fights no one (an AI Player fights group 1, the player's, unless told otherwise).
    Sample_Send(ai, MSG_SET_AI_PLAYER_FIGHT_GROUP_5BC, 0u);
    return body;
}

CQVCharacter* MissionCast_Brawler(SampleLevel& level, const Vector3& at, float heading) {
    CQVCharacter* body =
        MissionCast_Body(level, "Brawler", level.root->m_Parent, at, MISSION_MATERIAL_BRAWLER, kGroupFoes);
    if (body == nullptr) return nullptr;
    Sample_Send(body, MSG_SET_ROT_Y_3D0, heading);
    AddSensor(level, body, "Vision", 380.0f);
    CQVActor* ai = AIPlayer(level, body);
    if (ai == nullptr) return nullptr;
    Sample_Send(ai, MSG_SET_AI_PLAYER_FIGHT_GROUP_5BC, kGroupPlayer);
    // It runs at the player until within reach of its blows.
    Sample_Send(ai, MSG_SET_AI_PLAYER_FIGHT_DISTANCE, 120.0f);
    Sample_Send(ai, MSG_SET_AI_PLAYER_FIGHT_HIT_DISTANCE, 90.0f);
    // Four blows drawn by weight: the punches often, the kick and the
    // swing down less often and harder. Each is judged a moment into its swing.
    const struct {
        uint32_t weight;
        float multiplier, delay;
    } attacks[] = {{3, 1.0f, 0.25f}, {3, 1.0f, 0.25f}, {2, 1.5f, 0.3f}, {1, 2.0f, 0.35f}};
    for (const auto& attack : attacks) {
        ai->HandleMessage(MSG_ADD_AI_PLAYER_ATTACK_PARAM, nullptr);
        Sample_Send(ai, MSG_SET_AI_PLAYER_ATTACK_PARAM_RAND_WEIGHT, attack.weight);
        Sample_Send(ai, MSG_SET_AI_PLAYER_ATTACK_PARAM_EFFECT_MUL, attack.multiplier);
        Sample_Send(ai, MSG_SET_AI_PLAYER_ATTACK_PARAM_EVAL_DELAY, attack.delay);
    }
    Sample_Send(ai, MSG_SET_AI_PLAYER_HIT_GETHIT_ID, kFirstMotion);
    Sample_Send(ai, MSG_SET_AI_PLAYER_HIT_HOLD_TIME, 0.4f);
    ai->HandleMessage(MSG_ADD_AI_PLAYER_HIT_EFFECT, nullptr);
    Sample_Send(ai, MSG_SET_AI_PLAYER_HIT_EFFECT_TYPE, kEffectHealth);
    Sample_Send(ai, MSG_SET_AI_PLAYER_HIT_EFFECT_VALUE, -6.0f);
    Sample_Send(ai, MSG_SET_AI_PLAYER_HIT_EFFECT_TIME, 0.0f);
    return body;
}
