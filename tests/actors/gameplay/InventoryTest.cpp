// The Inventory actor with a real Character and Player on the game's frame
// step: the save block through a save and a load, the weapon selector's fade
// on a fixed clock, the volume options on the sound groups, the script's
// pause, the fades, and what the HUD queues for the hands and the clock.
// Items are stand-ins of the Game Object class that answer as a weapon with
// its ammunition would.

#include "actors/characters/Character.h"
#include "actors/characters/Player.h"
#include "actors/gameplay/GameObject.h"
#include "actors/gameplay/GameplayState.h"
#include "actors/gameplay/Inventory.h"
#include "kernel/actors/Registries.h"
#include "services/overlay/Overlay.h"
#include "services/sound/SoundService.h"
#include "services/sound/SoundState.h"
#include "tests/actors/gameplay/UITestSupport.h"

#include <cstring>

namespace {

using namespace uitest;


// A weapon, or its "Ammo" child: answers the ammunition and icon messages.
class StandInWeapon : public CQVActor {
public:
    // Reports the Game Object class so that code checking an actor's class treats it as an item;
    // it is built directly and placed in the tree by Adopt, not through the class table.
    StandInWeapon() { m_ClassType = CLASS_GAME_OBJECT; }
    // Both a weapon and its "Ammo" child use this class. The five queries are answered from the
    // fields and return 1; every other id falls through to the base handler.
    int HandleMessage(uint32_t id, MessageArgs args) override {
        switch (id) {
        case MSG_GET_AMMO_AMMOGROUPS: Args_Answer(args, groups); return 1;
        case MSG_GET_AMMO_BULLETS: Args_Answer(args, bullets); return 1;
        case MSG_GET_AMMO_UNLIMITED: Args_Answer(args, unlimited); return 1;
        case MSG_GET_ICON_MATERIAL_LIBID: Args_Answer(args, icon); return 1;
        case MSG_GET_ICON2_MATERIAL_LIBID: Args_Answer(args, icon2); return 1;
        default: return CQVActor::HandleMessage(id, args);
        }
    }
    // A bit mask of ammunition groups; the tests take the lowest set bit as the group whose stock
    // counts, so 0x6 draws on group 2 and 0x0 has no group at all.
    uint32_t groups = 1;
    // The clip: the number the HUD shows before the slash, read from the "Ammo" child.
    uint32_t bullets = 6;
    // Nonzero on the "Ammo" child makes the HUD show no text and light no flash for that hand, per
    // the last ammo case.
    uint32_t unlimited = 0;
    uint32_t icon = 0xFFFFFFFF;
    uint32_t icon2 = 0xFFFFFFFF;
};

// Answers "Get Current Time" and "Get Current Normalized Time" with its value.
class StandInClock : public CQVActor {
public:
    // Both time queries get the same float, so one value sets the mission clock's text and its
    // colour in the clock cases.
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_GET_CURRENT_TIME || id == MSG_GET_CURRENT_NORMALIZED_TIME) {
            Args_Answer(args, value);
            return 1;
        }
        return CQVActor::HandleMessage(id, args);
    }
    // Seconds reported; a negative value is allowed, and the -3 case expects "0:00" in red.
    float value = 0.0f;
};

// An actor placed in the tree and the id table as the factory would place it.
template <typename T>
T* Adopt(T* actor, const char* name, CQVActor* parent) {
    // Takes a free id before growing the table, so the slot written below always exists.
    const uint32_t id = g_ActorSystem->FindFreeActorId(1);
    // Grows the table to id + 1 with new slots null; a free id of 40 in a 32-entry table makes it
    // 41 long.
    if (id >= g_ActorTable.size()) g_ActorTable.resize(id + 1, nullptr);
    g_ActorTable[id] = actor;
    actor->m_Id = id;
    actor->m_Name = name;
    // Both the pointer and the id of the parent are set, so the parent must not be null.
    actor->m_Parent = parent;
    actor->m_ParentId = parent->m_Id;
    // Without this entry the parent's child list misses the actor, and lookups such as
    // FindChild("Ammo") and the Inventory's walk of the "Items" group would not find it.
    parent->m_Children.push_back(actor);
    return actor;
}

class InventoryTest : public UIFixture {
protected:
    void SetUp() override {
        // The base fixture builds the engine; after a fatal failure there nothing below may run.
        UIFixture::SetUp();
        if (HasFatalFailure()) return;
        // What a new body's skin starts on.
        auto* mesh = new CQVMeshItem;
        mesh->name = "Fallback Mesh";
        mesh->frameWord = 1;
        mesh->loaded = 1;
        mesh->subsetInfos.resize(1);
        g_Library.SetItem(3, mesh);
        AddMaterial(4, "Fallback Material");
        // dynamic_cast yields null if the actor at the Inventory id is of another class, and the
        // assert then stops the test.
        inventory = dynamic_cast<CQVInventory*>(CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY));
        ASSERT_NE(inventory, nullptr);
    }

    // The player's character with its hands and item group, driven by "MASTERPLAYER".
    void MakeHero() {
        character = dynamic_cast<CQVCharacter*>(Make(CLASS_CHARACTER, "Hero", nullptr));
        ASSERT_NE(character, nullptr);
        // The names "Items", "LeftHand" and "RightHand" matter: the tests place weapons under
        // these children and expect the selector and the HUD to find them there.
        items = Make(CLASS_BASE, "Items", character);
        leftHand = Make(CLASS_BASE, "LeftHand", character);
        rightHand = Make(CLASS_BASE, "RightHand", character);
        auto* player = dynamic_cast<CQVPlayer*>(Make(CLASS_PLAYER, "MASTERPLAYER", nullptr));
        ASSERT_NE(player, nullptr);
        // The player's character link points at the hero, so the player and the hero exist as a
        // pair before Start runs.
        player->m_Character.SetTarget(character);
    }
    // Groups and bullets go on the "Ammo" child, while the weapon keeps its defaults; for example,
    // Weapon("Pistol", rightHand, 0x2, 7) yields the "7" of "7/25".
    StandInWeapon* Weapon(const char* name, CQVActor* parent, uint32_t groups, uint32_t bullets) {
        auto* weapon = Adopt(new StandInWeapon, name, parent);
        auto* ammo = Adopt(new StandInWeapon, "Ammo", weapon);
        ammo->groups = groups;
        ammo->bullets = bullets;
        return weapon;
    }
    // Null if the weapon has no "Ammo" child, or has one of another class.
    StandInWeapon* AmmoOf(CQVActor* weapon) { return dynamic_cast<StandInWeapon*>(weapon->FindChild("Ammo")); }
    // Type and count go as one two-word block; SetAmmo(2, 40) is the stock the rifle with groups
    // 0x6 uses.
    void SetAmmo(uint32_t type, uint32_t count) {
        const uint32_t args[2] = {type, count};
        character->HandleMessage(MSG_SET_AMMO_COUNT, Args_Of(&args));
    }
    // PRECALCULATE is sent before START_GAME, in that order, in every test that starts the game.
    void Start() {
        Send(inventory, MSG_PRECALCULATE);
        Send(inventory, MSG_START_GAME);
    }
    // The key is held for exactly one frame and released on the next, so each tap costs two frames
    // and counts as one press.
    void Tap(SDL_Scancode key) {
        PushKey(key, true);
        Frame();
        PushKey(key, false);
        Frame();
    }
    // 1 while the selector is drawn; the fade test expects it only once the opacity is past half.
    uint32_t Visible() { return Ask<uint32_t>(inventory, MSG_GET_VISIBLE_1C9); }
    // A loaded material item of the library.
    static CQVMaterialItem* AddMaterial(uint32_t id, const char* name) {
        // The library keeps the pointer under the id; marked loaded so it is used as it stands.
        auto* material = new CQVMaterialItem;
        material->name = name;
        material->loaded = 1;
        g_Library.SetItem(id, material);
        return material;
    }
    // The texts the HUD queues in one update step.
    std::vector<OverlayText> HudTexts() {
        OverlayState& overlay = CQVOverlay::Get().State();
        // Texts and quads are both cleared so that the result holds only what this single Update
        // queues; the result is a copy.
        overlay.texts.clear();
        overlay.quads.clear();
        inventory->Update();
        return overlay.texts;
    }

    CQVInventory* inventory = nullptr;
    CQVCharacter* character = nullptr;
    CQVActor* items = nullptr;
    CQVActor* leftHand = nullptr;
    CQVActor* rightHand = nullptr;
};

TEST_F(InventoryTest, TheSaveBlockTravelsWholeThroughASaveAndALoad) {
    // Pinning the size makes the byte comparison below cover every field, and the record must
    // report the same size.
    ASSERT_EQ(sizeof(InventorySaveBlock), 16488u);
    InventorySaveBlock& block = inventory->m_Mission.saveBlock;
    EXPECT_EQ(block.slotCount, 6u);
    block.mission = 3;
    // Each reserved word and each data word gets a different value, so a dropped or shifted word
    // shows up in the memcmp.
    for (uint32_t i = 0; i < 24; ++i) block.reserved[i] = 1000 + i;
    for (uint32_t i = 0; i < 4096; ++i) block.words[i] = i * 2654435761u;

    SaveRecord record{};
    inventory->HandleMessage(MSG_DESCRIBE_SAVE_BLOCK, Args_Of(&record));
    const uint32_t size = record.size;
    ASSERT_EQ(size, 16488u);
    std::vector<uint8_t> saved(size);
    // Copied out before the block is reset, because record.data may point at the live block.
    std::memcpy(saved.data(), record.data, size);

    // A default block, so the load alone has to restore every word, slotCount included.
    block = InventorySaveBlock{};
    SaveRecord load{};
    load.data = saved.data();
    load.size = size;
    EXPECT_EQ(inventory->HandleMessage(MSG_TAKE_SAVE_BLOCK, Args_Of(&load)), 1);
    EXPECT_EQ(std::memcmp(&inventory->m_Mission.saveBlock, saved.data(), size), 0) << "every word comes back";
    // The saved mission starts again, without the save-or-continue menu.
    EXPECT_EQ(inventory->m_Mission.pendingMission, 2);
    EXPECT_EQ(g_ShowSaveContinueMenu, 0u);

    // A block of another size is not taken.
    load.size = size - 4;
    // A marker set before the short load: a refused block must return 0 and leave the marker as it
    // was.
    inventory->m_Mission.saveBlock.words[0] = 7;
    EXPECT_EQ(inventory->HandleMessage(MSG_TAKE_SAVE_BLOCK, Args_Of(&load)), 0);
    EXPECT_EQ(inventory->m_Mission.saveBlock.words[0], 7u);
}

TEST_F(InventoryTest, TheSelectorFadesInAndOutOverAQuarterSecondAndHandsTheChosenWeapon) {
    MakeHero();
    StandInWeapon* pistol = Weapon("Pistol", items, 0x1, 6);
    StandInWeapon* rifle = Weapon("Rifle", items, 0x6, 30);  // group 2 first
    Weapon("Blank", items, 0x0, 1);                           // no group: no ammunition
    Weapon("Cannon", items, 0x8, 1);                          // group 4, none carried
    Make(CLASS_BASE, "Stone", items);                         // no item at all
    SetAmmo(1, 12);
    SetAmmo(2, 40);
    Start();
    Spy& seen = Watch({character}, {MSG_RIGHT_HAND_GRAB_ITEM, MSG_LEFT_HAND_GRAB_ITEM});
    Frame();
    // One frame fills the selector: Blank has no group, Cannon's group has no stock and Stone is
    // not an item, which leaves the pistol and rifle in the order of the Items children.
    ASSERT_EQ(inventory->m_SelectorCount, 2u);
    EXPECT_EQ(inventory->SelectorItem(0), pistol);
    EXPECT_EQ(inventory->SelectorItem(1), rifle);
    EXPECT_EQ(inventory->m_SelectorOpen, 0u);

    // "Next" opens it on the first weapon; the opacity climbs 4 a second.
    PushKey(SDL_SCANCODE_PAGEDOWN, true);
    Frame();
    PushKey(SDL_SCANCODE_PAGEDOWN, false);
    EXPECT_EQ(inventory->m_SelectorOpen, 1u);
    EXPECT_EQ(inventory->m_SelectorIndex, 0);
    // The opacity's rise per frame, at 4 a second; eight frames take it from 0 to 1.
    const float step = static_cast<float>(4.0 * kFrameStep);
    std::vector<uint32_t> visible{Visible()};
    EXPECT_NEAR(inventory->m_SelectorAlpha, step, 1e-5);
    for (int frame = 2; frame <= 8; ++frame) {
        Frame();
        visible.push_back(Visible());
        // Frame 8 is left out here, since the exact 1.0 is checked after the loop.
        if (frame < 8) {
            EXPECT_NEAR(inventory->m_SelectorAlpha, step * static_cast<float>(frame), 1e-5) << frame;
        }
    }
    EXPECT_EQ(visible, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 1, 1})) << "shown only above half opacity";
    EXPECT_EQ(inventory->m_SelectorAlpha, 1.0f) << "a finished opening shows it whole";

    // Stepping wraps both ways.
    Tap(SDL_SCANCODE_PAGEDOWN);
    EXPECT_EQ(inventory->m_SelectorIndex, 1);
    Tap(SDL_SCANCODE_PAGEDOWN);
    EXPECT_EQ(inventory->m_SelectorIndex, 0);
    Tap(SDL_SCANCODE_PAGEUP);
    EXPECT_EQ(inventory->m_SelectorIndex, 1);

    // "Fire 1" released hands the rifle to the right hand and closes over a quarter second.
    PushButton(true);
    Frame();
    PushButton(false);
    Frame();
    EXPECT_EQ(seen.seen, (std::vector<Seen>{{"Hero", MSG_RIGHT_HAND_GRAB_ITEM}}));
    EXPECT_EQ(inventory->m_SelectorIndex, -1);
    EXPECT_NEAR(inventory->m_SelectorAlpha, 1.0f - step, 1e-5);
    // Seven more steps bring the opacity from 1 - step down to 0, closing the selector.
    Frames(7);
    EXPECT_EQ(inventory->m_SelectorOpen, 0u);
    EXPECT_EQ(inventory->m_SelectorAlpha, 0.0f);
    EXPECT_EQ(Visible(), 0u);
}

TEST_F(InventoryTest, AnEmptySelectorStillOpensAndClosesWithNothingChosen) {
    MakeHero();
    Start();
    Spy& seen = Watch({character}, {MSG_RIGHT_HAND_GRAB_ITEM, MSG_LEFT_HAND_GRAB_ITEM});
    // With nothing to list, Previous still opens the selector, with index -1.
    Tap(SDL_SCANCODE_PAGEUP);
    EXPECT_EQ(inventory->m_SelectorOpen, 1u);
    EXPECT_EQ(inventory->m_SelectorIndex, -1);
    Frames(8);
    PushButton(true);
    Frame();
    PushButton(false);
    // Ten frames are more than the eight a close takes; with nothing chosen, no grab message goes
    // out.
    Frames(10);
    EXPECT_EQ(inventory->m_SelectorOpen, 0u);
    EXPECT_TRUE(seen.seen.empty());
}

TEST_F(InventoryTest, VolumeOptionsStepTheSoundGroupsAndRewriteTheirRows) {
    CQVTextTable::GetInstance()->SetPairs({{"MUSIC_VOLUME", "Music"}, {"SOUND_EFFECT_VOLUME", "Effects"}});
    CQVActor* musicText = Make(CLASS_UI_TEXT, "Text", Make(CLASS_BASE, "MusicVolume", nullptr));
    CQVActor* effectText = Make(CLASS_UI_TEXT, "Text", Make(CLASS_BASE, "SoundEffectVolume", nullptr));
    CQVActor* sound = Make(CLASS_BASE, "Hum", nullptr);
    Spy& seen = Watch({sound}, {MSG_SOUND_UPDATE_PLAYING_SOUND_PARAMS});
    Send(inventory, MSG_PRECALCULATE);
    // Both groups start at full volume, so the first press wraps to step 1 (0.6); each later press
    // adds 0.1 up to step 5 (1.0), and the sixth wraps again.
    CQVSoundService::Get().SetGroupVolume(0, 1.0f);
    CQVSoundService::Get().SetGroupVolume(1, 1.0f);

    const struct {
        const char* text;
        float volume;
    } steps[] = {{"Music: 1", 0.6f}, {"Music: 2", 0.7f}, {"Music: 3", 0.8f},
                 {"Music: 4", 0.9f}, {"Music: 5", 1.0f}, {"Music: 1", 0.6f}};
    for (const auto& s : steps) {
        Send(inventory, MSG_INVENTORY_HACK, 52u);
        EXPECT_EQ(AskText(musicText, MSG_GET_UI_TEXT_TEXT), s.text);
        EXPECT_NEAR(g_MusicVolume, s.volume, 1e-6);
        // Music is group 1, and g_MusicVolume follows it.
        EXPECT_NEAR(g_SoundState.groupVolumes[1], s.volume, 1e-6) << s.text;
    }
    EXPECT_EQ(g_SoundState.groupVolumes[0], 1.0f) << "music leaves the effects alone";
    // One sound-parameter update per press reaches the "Hum" actor, six in all.
    EXPECT_EQ(seen.seen.size(), 6u) << "every press reaches the playing sounds";

    Send(inventory, MSG_INVENTORY_HACK, 55u);
    EXPECT_EQ(AskText(effectText, MSG_GET_UI_TEXT_TEXT), "Effects: 5") << "the row shows the step without a change";
    Send(inventory, MSG_INVENTORY_HACK, 54u);
    EXPECT_EQ(AskText(effectText, MSG_GET_UI_TEXT_TEXT), "Effects: 1");
    EXPECT_NEAR(g_SoundState.groupVolumes[0], 0.6f, 1e-6);
    // Group 1 is already 0.6 from the last music step, so only group 0 changes here.
    EXPECT_NEAR(g_SoundState.groupVolumes[1], 0.6f, 1e-6);
}

TEST_F(InventoryTest, APauseStandsTheClocksUntilItRunsOutOrJumpIsPressed) {
    Send(inventory, MSG_PRECALCULATE);
    CQVActor* watch = Make(CLASS_BASE, "Watch", nullptr);
    // A quarter-second pause is recorded as pause word 1, with the Inventory as the pausing actor.
    Send(inventory, MSG_INVENTORY_PAUSE, 0.25f);
    EXPECT_EQ(g_ActorSystem->m_PauseWord, 1u);
    EXPECT_EQ(g_ActorSystem->m_PauseActor, inventory);
    Frame();
    const float stood = watch->m_Clock->time;
    int frames = 1;
    // The cap of 20 frames ends the loop even if the pause never runs out.
    while (g_ActorSystem->m_PauseWord == 1 && frames < 20) {
        EXPECT_EQ(watch->m_Clock->time, stood) << "the game stands while paused";
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 8) << "a quarter second of frames";
    Frame();
    EXPECT_GT(watch->m_Clock->time, stood);

    // A long pause still holds after one frame, so only the Jump key can end it here.
    Send(inventory, MSG_INVENTORY_PAUSE, 100.0f);
    Frame();
    EXPECT_EQ(g_ActorSystem->m_PauseWord, 1u);
    PushKey(SDL_SCANCODE_SPACE, true);
    Frame();
    PushKey(SDL_SCANCODE_SPACE, false);
    EXPECT_EQ(g_ActorSystem->m_PauseWord, 0u) << "Jump ends it";

    // Zero seconds never sets the pause word.
    Send(inventory, MSG_INVENTORY_PAUSE, 0.0f);
    EXPECT_EQ(g_ActorSystem->m_PauseWord, 0u) << "no time, no pause";
}

TEST_F(InventoryTest, FadesOfNoTimeReachTheirLevelAtOnce) {
    Send(inventory, MSG_PRECALCULATE);
    // Zero time sets the level at once; the next frame only clears the active flag.
    Send(inventory, MSG_FADE_DOWN, 0.0f);
    EXPECT_EQ(inventory->m_Mission.fade.level, 1.0f);
    Frame();
    EXPECT_EQ(inventory->m_Mission.fade.active, 0u);
    EXPECT_EQ(inventory->m_Mission.fade.level, 1.0f) << "black stays";
    Send(inventory, MSG_FADE_UP, 0.0f);
    EXPECT_EQ(inventory->m_Mission.fade.level, 0.0f);
    Frame();
    EXPECT_EQ(inventory->m_Mission.fade.active, 0u);

    Send(inventory, MSG_FADE_DOWN, 0.5f);
    Send(inventory, MSG_FADE_UP, 0.5f);
    // A 0.5 s fade runs at 1 / 0.5 = 2 per second, and the Fade Up sent during it leaves that
    // speed in place.
    EXPECT_EQ(inventory->m_Mission.fade.speed, 2.0f) << "a running fade is not replaced";
}

TEST_F(InventoryTest, TotalScoreMessagesKeepTheGlobalScore) {
    Send(inventory, MSG_SET_TOTAL_SCORE, 10.0f);
    Send(inventory, MSG_ADD_TOTAL_SCORE, 2.5f);
    Send(inventory, MSG_SUB_TOTAL_SCORE, 1.0f);
    // 10 + 2.5 - 1 = 11.5; the Inventory's answer and g_TotalScore must agree.
    EXPECT_EQ(Ask<float>(inventory, MSG_GET_TOTAL_SCORE), 11.5f);
    EXPECT_EQ(g_TotalScore, 11.5f);
    Send(inventory, MSG_CLEAR_TOTAL_SCORE);
    EXPECT_EQ(g_TotalScore, 0.0f);
}

// The text for a stock, and the flash a shot lights an eighth of a second
// after it (it falls by four a second).
struct AmmoTextCase {
    // The stock of group 2, set on the character through SetAmmo.
    uint32_t count;
    // Set on the weapon's "Ammo" child.
    uint32_t unlimited;
    const char* text;  // "" for none
    float flash;
};

class InventoryAmmoText : public InventoryTest, public testing::WithParamInterface<AmmoTextCase> {};

TEST_P(InventoryAmmoText, TheRightHandShowsClipAndStock) {
    MakeHero();
    StandInWeapon* weapon = Weapon("Pistol", rightHand, 0x2, 7);
    AmmoOf(weapon)->unlimited = GetParam().unlimited;
    SetAmmo(2, GetParam().count);
    Start();
    // Clock and soul texts are off, so the only text queued is the right hand's.
    inventory->m_ShowMissionTime = 0;
    inventory->m_ShowSouls = 0;
    std::vector<std::string> texts;
    for (const OverlayText& text : HudTexts()) texts.push_back(text.text);
    if (*GetParam().text) {
        EXPECT_EQ(texts, std::vector<std::string>{GetParam().text});
    } else {
        EXPECT_TRUE(texts.empty());
    }
    // The clip drops from 7 to 6, so the next update sees a change and sets the flash to 1.
    AmmoOf(weapon)->bullets = 6;
    HudTexts();
    // A clock step set by hand: the flash falls 4 × 0.125 = 0.5, from 1 to the expected 0.5.
    inventory->m_Clock->dt = 0.125f;
    HudTexts();
    EXPECT_FLOAT_EQ(inventory->m_RightFlash, GetParam().flash);
}

// A stock up to 10000 is shown after the slash; 10001 drops it and leaves "7"; an unlimited clip
// shows nothing and never flashes.
INSTANTIATE_TEST_SUITE_P(Table, InventoryAmmoText,
                         testing::Values(AmmoTextCase{25, 0, "7/25", 0.5f}, AmmoTextCase{10000, 0, "7/10000", 0.5f},
                                         AmmoTextCase{10001, 0, "7", 0.5f}, AmmoTextCase{25, 1, "", 0.0f}));

TEST_F(InventoryTest, AClipThatChangesFlashesAndTheLeftHandShowsItsClip) {
    MakeHero();
    StandInWeapon* right = Weapon("Pistol", rightHand, 0x1, 6);
    StandInWeapon* left = Weapon("Knife", leftHand, 0x0, 3);
    Start();
    inventory->m_ShowMissionTime = 0;
    inventory->m_ShowSouls = 0;
    std::vector<OverlayText> texts = HudTexts();
    ASSERT_EQ(texts.size(), 2u);
    // Group 1 with no stock set shows "6/0"; the Knife has no group, so only its clip, "3",
    // appears.
    EXPECT_EQ(texts[0].text, "6/0");
    EXPECT_EQ(texts[1].text, "3");
    EXPECT_EQ(inventory->m_RightFlash, 0.0f) << "the first showing does not flash";
    AmmoOf(right)->bullets = 5;
    AmmoOf(left)->bullets = 2;
    HudTexts();
    // A change in either clip sets that hand's flash to 1 on the very update that sees it.
    EXPECT_EQ(inventory->m_RightFlash, 1.0f);
    EXPECT_EQ(inventory->m_LeftFlash, 1.0f);
}

// The character asks the items in its hands for their crosshairs; a held
// weapon sends its own to the Inventory, which queues it as a square at the
// screen's centre: here the muzzle points along the look, so the square is
// half again the texture's height.
TEST_F(InventoryTest, AHeldWeaponsCrosshairIsQueuedAtTheScreensCentre) {
    auto* texture = new CQVTextureItem;
    texture->name = "CrossTexture";
    texture->height = 32;
    // A texture height of 32 makes the expected side 1.5 × 32 = 48.
    g_Library.SetItem(90, texture);
    CQVMaterialItem* cross = AddMaterial(91, "Cross");
    cross->textureIds = {90};
    MakeHero();
    auto* gun = static_cast<CQVGameObject*>(Make(CLASS_GAME_OBJECT, "Gun", rightHand));
    Send(gun, MSG_SET_GAMEOBJECT_TYPE_25A, static_cast<uint32_t>(ITEM_WEAPON));
    SendText(gun, MSG_SET_WEAPON_CROSSHAIR, "Cross");
    Send(Make(CLASS_GAME_OBJECT, "Ammo", gun), MSG_SET_GAMEOBJECT_TYPE_25A, static_cast<uint32_t>(ITEM_AMMO));
    // The look runs along -z: so does the muzzle, turned half a turn.
    Make(CLASS_BASE, "FlashPos", gun)->m_Rotation = Quaternion{0.0f, 1.0f, 0.0f, 0.0f};
    Send(gun, MSG_PRECALCULATE);
    Send(character, MSG_PRECALCULATE);
    Start();

    OverlayState& overlay = CQVOverlay::Get().State();
    overlay.quads.clear();
    // MSG_UNNAMED_419 is the message after which the character's hands queue the crosshair.
    Send(character, MSG_UNNAMED_419);
    const OverlayQuad* queued = nullptr;
    for (const OverlayQuad& quad : overlay.quads)
        if (quad.material == cross) queued = &quad;
    ASSERT_NE(queued, nullptr) << "the crosshair reached the HUD";
    const float side = 48.0f;
    // The first vertex sits half the side (24) up and left of the centre given by m_HalfW and
    // m_HalfH.
    EXPECT_EQ(queued->vertices[0].x, static_cast<float>(inventory->m_HalfW) - side / 2.0f);
    EXPECT_EQ(queued->vertices[0].y, static_cast<float>(inventory->m_HalfH) - side / 2.0f);
    EXPECT_EQ(queued->vertices[3].x - queued->vertices[0].x, side);
}

struct ClockCase {
    float seconds;
    const char* text;
    bool red;
};

class InventoryClock : public InventoryTest, public testing::WithParamInterface<ClockCase> {};

TEST_P(InventoryClock, TheMissionClockBlinksRedInItsLastMinute) {
    Start();
    inventory->m_ShowSouls = 0;
    StandInClock clock;
    clock.value = GetParam().seconds;
    // The Inventory is pointed at a stack clock and unlinked before the clock goes out of scope,
    // so no link to a dead actor remains.
    inventory->m_MissionTimeActor.SetTarget(&clock);
    const std::vector<OverlayText> texts = HudTexts();
    inventory->m_MissionTimeActor.SetTarget(nullptr);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, GetParam().text);
    // Red is a green channel of 0 at alpha 0.8; otherwise green and alpha are both 1.
    EXPECT_EQ(texts[0].color[1], GetParam().red ? 0.0f : 1.0f);
    EXPECT_EQ(texts[0].color[3], GetParam().red ? 0.8f : 1.0f);
    // The text's left edge is 90 units in from the view's right side.
    EXPECT_EQ(texts[0].x, static_cast<float>(inventory->m_ViewW) - 90.0f);
}

// 125.25 s gives 2 min 5 s. 60.2 is not yet the last minute. Within it, 59.25 falls in the red
// half second and 59.75 does not. -3 shows as "0:00", red.
INSTANTIATE_TEST_SUITE_P(Table, InventoryClock,
                         testing::Values(ClockCase{125.25f, "2:05", false}, ClockCase{60.2f, "1:00", false},
                                         ClockCase{59.25f, "0:59", true}, ClockCase{59.75f, "0:59", false},
                                         ClockCase{-3.0f, "0:00", true}));

TEST_F(InventoryTest, EnduranceMarksFollowTheCapacityAndAFullReserveStillShowsOneClearMark) {
    OverlayState& overlay = CQVOverlay::Get().State();
    const CQVMaterialItem* mark = AddMaterial(80, "endurance_mark");
    const CQVMaterialItem* back = AddMaterial(81, "endurance_back");
    MakeHero();
    Start();
    ASSERT_EQ(inventory->m_EnduranceShown, 1u);
    inventory->m_Mission.hudShown = 0;
    const struct {
        float capacity;
        size_t marks;
        float lastAlpha;
    } cases[] = {{1.0f, 1, 0.0f}, {0.5f, 9, 0.0f}, {0.25f + 1.0f / 64.0f, 12, 0.75f}};
    for (const auto& c : cases) {
        character->m_Capacity = c.capacity;
        overlay.quads.clear();
        inventory->Update();
        std::vector<OverlayQuad> marks;
        for (const OverlayQuad& quad : overlay.quads)
            if (quad.material == mark) marks.push_back(quad);
        ASSERT_EQ(marks.size(), c.marks) << c.capacity;
        // Opacity is the colour's top byte, rounded; 0.75 × 255 + 0.5 gives 191.
        EXPECT_EQ(marks.back().vertices[0].color >> 24, static_cast<uint32_t>(c.lastAlpha * 255.0f + 0.5f)) << c.capacity;
        // The background quad is the last one queued.
        EXPECT_EQ(overlay.quads.back().material, back);
    }
}

}  // namespace
