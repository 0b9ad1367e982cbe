// The HUD's own CPU per frame: the Inventory's update step with every part
// shown (both hands, the selector, gauges, clock, film grain, light sensor,
// a half-spent endurance row and a running fade), queueing its overlays;
// the queues are emptied outside the timing, the drawing is the overlay
// benchmark's.

#include "actors/characters/Character.h"
#include "actors/characters/Player.h"
#include "actors/gameplay/Inventory.h"
#include "bench/support/OffscreenBench.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "apps/game/ActorClasses.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "services/overlay/Overlay.h"

#include <benchmark/benchmark.h>

namespace {

// Materials of the HUD's names, without textures, as the library would hold them.
void AddHudMaterials() {
    const char* names[] = {"Black",        "AmmoFlare",  "SoulIcon",     "SoulIcon02",     "SoulIconFill",
                           "FilmGrain",    "LightSensor", "LightSensor2", "endurance_back", "endurance_mark",
                           "Icon_Pistol"};
    // The eleven names get consecutive ids 900 to 910 in list order, each marked loaded.
    uint32_t id = 900;
    for (const char* name : names) {
        auto* material = new CQVMaterialItem;
        material->name = name;
        material->loaded = 1;
        g_Library.SetItem(id++, material);
    }
}

CQVInventory* MakeHudScene() {
    AddHudMaterials();
    ActorClasses_Install();
    // A failed registration returns nullptr, which the benchmark reports as "no actor system".
    if (RegisterActorClasses() != 1) return nullptr;
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    const auto make = [](uint32_t type, const char* name, CQVActor* parent) {
        return g_ActorSystem->CreateActor(type, name, nullptr, parent, ACTOR_ID_ANY, 1, 0);
    };
    CQVActor* character = make(CLASS_CHARACTER, "Hero", scenery);
    CQVActor* items = make(CLASS_BASE, "Items", character);
    // Each hand holds a "Pistol" game object with an "Ammo" child, and eight "Spare" objects with
    // ammo sit under "Items".
    for (CQVActor* hand : {make(CLASS_BASE, "RightHand", character), make(CLASS_BASE, "LeftHand", character)})
        make(CLASS_BASE, "Ammo", make(CLASS_GAME_OBJECT, "Pistol", hand));
    for (int i = 0; i < 8; ++i) make(CLASS_BASE, "Ammo", make(CLASS_GAME_OBJECT, "Spare", items));
    auto* player = static_cast<CQVPlayer*>(make(CLASS_PLAYER, "MASTERPLAYER", scenery));
    player->m_Character.SetTarget(character);
    auto* inventory = static_cast<CQVInventory*>(CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY));
    inventory->HandleMessage(MSG_PRECALCULATE, nullptr);
    // The inventory is precalculated and started before its "MissionTime" timer child exists. The
    // timer is then found by name and bound.
    inventory->HandleMessage(MSG_START_GAME, nullptr);
    make(CLASS_TIMER, "MissionTime", inventory);
    inventory->m_MissionTimeActor.SetTarget(CQVActor::FindDescendantByName(inventory, "MissionTime"));
    static_cast<CQVCharacter*>(character)->m_Capacity = 0.5f;
    // The selector is opened at full alpha so that it is drawn every update.
    inventory->m_SelectorOpen = 1;
    inventory->m_SelectorAlpha = 1.0f;
    return inventory;
}

void BM_InventoryHudUpdate(benchmark::State& state) {
    // The engine must be started before the scene is built. Without a device the benchmark is
    // skipped.
    if (!Bench_StartEngine()) return state.SkipWithError("no device");
    CQVInventory* inventory = MakeHudScene();
    if (inventory == nullptr) return state.SkipWithError("no actor system");
    OverlayState& overlay = CQVOverlay::Get().State();
    size_t queued = 0;
    for (auto _ : state) {
        inventory->Update();
        // The queue sizes are read and both queues are emptied outside the timing, so each timed
        // Update starts from empty queues. queued keeps the last iteration's count.
        state.PauseTiming();
        queued = overlay.quads.size() + overlay.texts.size();
        overlay.quads.clear();
        overlay.texts.clear();
        state.ResumeTiming();
    }
    state.counters["overlays"] = static_cast<double>(queued);
}
BENCHMARK(BM_InventoryHudUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

// Startup and benchmark running are left to Bench_OffscreenMain.
int main(int argc, char** argv) { return Bench_OffscreenMain(argc, argv); }
