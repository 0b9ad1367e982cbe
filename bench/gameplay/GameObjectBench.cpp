// The items of a level on the engine's frame step: 500 Game Objects of
// mixed kinds in one room (lying in the scene and spinning, lights burning
// in a character's hand, armed bombs, traps in containers, items in the
// inventory) and a weapon in the player's hand firing 20 rays a frame at a
// wall. Reports the engine's CPU time per frame (the frame step without
// drawing: timed messages, collision, per-frame and update steps). Target:
// under 1 ms.

#include "actors/gameplay/GameObject.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "apps/game/ActorClasses.h"
#include "apps/game/FrameLoop.h"
#include "kernel/base/Random.h"
#include "services/engine/Engine.h"
#include "tools/fixtures/GameplayLibrary.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

// With ten kinds cycled by i % 10, the 500 items hold 50 of each kind, and they lie on a grid of
// 25 columns by 20 rows.
constexpr uint32_t kItems = 500;
constexpr uint32_t kRays = 20;

// Frame length handed to FrameClock_SetSource: each FrameStep advances the clock by exactly 1/60
// s, whatever the wall-clock time of the step.
double FixedFrame() { return 1.0 / 60.0; }

template <typename T>
void Send(CQVActor* actor, uint32_t id, T value) {
    // The message carries the address of the local copy of value, which lives only for the
    // duration of the call.
    actor->HandleMessage(id, Args_Of(&value));
}
void Send(CQVActor* actor, uint32_t id) { actor->HandleMessage(id, nullptr); }

CQVActor* Make(uint32_t type, const char* name, CQVActor* parent) {
    return g_ActorSystem->CreateActor(type, name, nullptr, parent, ACTOR_ID_ANY, 1, 0);
}

// The item's kind is set by a message right after creation, before any state or position is given.
CQVGameObject* Item(uint32_t kind, const char* name, CQVActor* parent) {
    auto* item = static_cast<CQVGameObject*>(Make(CLASS_GAME_OBJECT, name, parent));
    Send(item, MSG_SET_GAMEOBJECT_TYPE_25A, kind);
    return item;
}

struct Level {
    CQVActor* hero = nullptr;
    CQVGameObject* gun = nullptr;
};

// Setup must run in this order: the engine, the library defaults and the actor classes come before
// any CreateActor call. The fixed frame source and Random_Seed(1) make every run step the same
// times and draws.
Level BuildLevel(const std::filesystem::path& folder) {
    CQVEngine::Create();
    GameplayLibrary_AddDefaults(folder, 22050);
    ActorClasses_Install();
    RegisterActorClasses();
    FrameClock_SetSource(&FixedFrame);
    Random_Seed(1);
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    CQVActor* room = Make(CLASS_DRAW_GROUP, "Room", scenery);
    room->SendValue(MSG_SET_BOX_MIN, Vector3(-5000.0f, -5000.0f, -5000.0f));
    room->SendValue(MSG_SET_BOX_MAX, Vector3(5000.0f, 5000.0f, 5000.0f));
    // Read after the room's box is set. Every actor that joins the room later sends this id with
    // MSG_SET_DRAWGROUP.
    const uint32_t group = static_cast<CQVDrawGroupBase*>(room)->m_DrawGroupId;

    Level level;
    level.hero = Make(CLASS_CHARACTER, "Hero", scenery);
    Send(level.hero, MSG_SET_MASTER, 1u);
    // The three child actors are created before MSG_PRECALCULATE is sent to the hero.
    Make(CLASS_BASE, "Items", level.hero);
    Make(CLASS_BASE, "LeftHand", level.hero);
    Make(CLASS_BASE, "RightHand", level.hero);
    Send(level.hero, MSG_SET_DRAWGROUP, group);
    Send(level.hero, MSG_PRECALCULATE);
    CQVActor* chest = Make(CLASS_BASE, "Chest", scenery);

    // The wall the rays hit.
    CQVActor* wall = Make(CLASS_BASE, "Wall", scenery);
    Send(wall, MSG_SET_DRAWGROUP, group);
    {
        DrawGroupLeave leave(wall);
        ColObj box;
        box.type = COLOBJ_BOX;
        // The box is 4000 by 4000 and 20 deep about the wall's origin. With the wall moved to z =
        // 1000, its slab spans z 990 to 1010.
        box.boxMin = Vector3(-2000.0f, -2000.0f, -10.0f);
        box.boxMax = Vector3(2000.0f, 2000.0f, 10.0f);
        box.flags = COLOBJ_ACTIVE | COLOBJ_BLOCKS;
        box.owner = wall;
        // Derived groups are computed from the owner's class before the box is pushed into the
        // wall's list.
        box.UpdateDerivedGroups(wall->m_ClassType);
        wall->m_ColObjs.push_back(box);
    }
    wall->m_Position = Vector3(0.0f, 0.0f, 1000.0f);
    wall->InvalidateTransform();

    const uint32_t kinds[] = {ITEM_VALUABLE, ITEM_KEY, ITEM_POWER_UP, ITEM_AMMO, ITEM_LIGHT,
                              ITEM_BOMB,     ITEM_TRAP, ITEM_THROW_OBJECT, ITEM_TRIGGER, ITEM_WEAPON};
    for (uint32_t i = 0; i < kItems; ++i) {
        // For example, i = 37 takes kinds[7], ITEM_THROW_OBJECT.
        const uint32_t kind = kinds[i % std::size(kinds)];
        const std::string name = "Item" + std::to_string(i);
        CQVGameObject* item = Item(kind, name.c_str(), scenery);
        // x = (i % 25) * 150 - 1800 spans -1800..1800, and z = (i / 25) * 150 - 1500 spans
        // -1500..1350. For i = 37 that gives x = 0 and z = -1350.
        item->m_Position = Vector3(static_cast<float>(i % 25) * 150.0f - 1800.0f, 0.0f,
                                   static_cast<float>(i / 25) * 150.0f - 1500.0f);
        Send(item, MSG_SET_DRAWGROUP, group);
        Send(item, MSG_PRECALCULATE);
        const uint32_t holder = level.hero->m_Id;
        // States follow i % 5. Cases 0 and 1 lie in the scene, case 3 goes into the chest, and
        // case 4 goes into the hero's inventory. Bombs (i % 10 == 5) always fall in case 0.
        switch (i % 5) {
        case 0:
        case 1: Send(item, MSG_SET_STATE_SCENE, ACTOR_ID_NONE); break;
        case 2:
            if (kind == ITEM_LIGHT) {
                Send(item, MSG_SET_LIGHT_TIME, 1.0e6f);
                const uint32_t hand[2] = {holder, 0};
                item->HandleMessage(MSG_SET_STATE_HAND_C, Args_Of(hand));
            } else {
                Send(item, MSG_SET_STATE_SCENE, ACTOR_ID_NONE);
            }
            break;
        case 3: Send(item, MSG_SET_STATE_CONTAINER, chest->m_Id); break;
        default: Send(item, MSG_SET_STATE_INVENTORY, holder); break;
        }
        if (kind == ITEM_BOMB) {
            item->m_BombArmed = 1;
            // A timer of 1.0e6 lies far beyond what a run steps: at 1/60 s a frame it would take
            // 60 million frames.
            item->m_BombTimer = 1.0e6f;
        }
    }

    level.gun = Item(ITEM_WEAPON, "Gun", scenery);
    // The ammo is a child of the gun. Unlimited ammo keeps a shot available on every frame, and
    // each shot casts kRays rays.
    CQVGameObject* ammo = Item(ITEM_AMMO, "Ammo", level.gun);
    Send(ammo, MSG_SET_AMMO_UNLIMITED, 1u);
    Send(ammo, MSG_SET_AMMO_RAY_COUNT, kRays);
    Send(ammo, MSG_SET_AMMO_RAYCOLLISION_GROUP_EXCLUDE, 0x4040000u);
    Make(CLASS_BASE, "Impact", ammo);
    Make(CLASS_BASE, "FlashPos", level.gun);
    Send(ammo, MSG_PRECALCULATE);
    Send(level.gun, MSG_PRECALCULATE);
    // The gun goes into the hero's hand with slot value 2, after the ammo and the gun are
    // precalculated.
    const uint32_t hand[2] = {level.hero->m_Id, 2};
    level.gun->HandleMessage(MSG_SET_STATE_HAND_C, Args_Of(hand));
    {
        DrawGroupLeave leave(level.hero);
        // Once the gun is in hand, the hero's collision objects get their derived groups
        // recomputed as a character.
        for (ColObj& object : level.hero->m_ColObjs) object.UpdateDerivedGroups(CLASS_CHARACTER);
    }
    // Ten untimed frames run before the benchmark loop starts.
    for (int i = 0; i < 10; ++i) FrameStep(g_ActorSystem);
    return level;
}

void BM_ItemsAndWeaponFrame(benchmark::State& state) {
    // Folder for the library defaults; it is removed when the run ends.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_bench_gameobject";
    std::filesystem::create_directories(folder);
    Level level = BuildLevel(folder);
    for (auto _ : state) {
        // Ready again and fire: one shot of 20 rays every frame.
        level.gun->CancelTimedMessages(MSG_SET_WEAPON_STATE);
        level.gun->m_WeaponState = WEAPON_READY;
        Send(level.gun, MSG_SET_WEAPON_STATE, 5u);
        FrameStep(g_ActorSystem);
    }
    state.counters["items"] = kItems;
    state.counters["rays_per_frame"] = kRays;
    // The actor system is deleted and nulled. The error_code overload of remove_all keeps a failed
    // removal from throwing.
    delete g_ActorSystem;
    g_ActorSystem = nullptr;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}
// Each run lasts at least 2 seconds.
BENCHMARK(BM_ItemsAndWeaponFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
