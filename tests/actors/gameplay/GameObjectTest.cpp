// The Game Object on the game's own classes: its sheet with the per-kind
// sections and the property list request, its accessors, its saved form per
// kind at old and current versions, pick-up, drops, bombs, lights, traps and
// power-ups on the fixed frame clock, and a weapon firing and reloading from
// a real Character's ammunition.

#include "actors/characters/Character.h"
#include "actors/gameplay/GameObject.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/Collision.h"
#include "tests/actors/gameplay/GameplayTestSupport.h"
#include "tests/support/ActorRecordFile.h"

#include <bit>
#include <cstring>

namespace gameplay_test {
namespace {

// Tests of the Game Object class, driven mostly through its message handler on a level that the
// fixture starts. GameObjectTest makes sure an Inventory actor with the fixed inventory id exists
// and records the notices it receives. Item makes an object of a kind, Hero builds a master
// character with Items, LeftHand and RightHand nodes, Touch delivers a collision between the
// shared body and an item, and StateNotices reads back the recorded state notices for one item.
// WeaponTest adds a gun with an ammo child held in the hero's hand. Time advances only through
// Frames; the timings below assume 32 frames per simulated second, as the pick-up and bomb timings
// show.
class GameObjectTest : public GameplayTest {
protected:
    void SetUp() override {
        StartLevel("qv_gameobject_", &ActorClasses_Install);
        // StartLevel reports failures with assertions that only leave that helper, so SetUp has to
        // check and stop here itself.
        if (HasFatalFailure()) return;
        // The level may already hold the Inventory; one is created under the scenery with the
        // fixed id only when it is missing.
        inventory = CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY);
        if (inventory == nullptr) {
            inventory = g_ActorSystem->CreateActor(CLASS_BASE, "Inventory", nullptr, scenery, ACTOR_ID_INVENTORY, 1, 0);
        }
        ASSERT_NE(inventory, nullptr);
        // Only these five messages, and only when received by the Inventory, are recorded for
        // HeardBy and StateNotices to read back.
        Watch({MSG_ITEM_STATE_NOTICE, MSG_TRAP_COLLISION_INFO, MSG_GAMEOBJECT_HIT_CHARACTER, MSG_UNNAMED_233,
               MSG_WEAPON_KILLED_NOTICE},
              {inventory});
        Room();
    }

    CQVGameObject* Item(uint32_t kind, const char* name = "Item", CQVActor* parent = nullptr) {
        // Setting the kind builds that kind's children, and the precalculation that follows binds
        // the slots to them, as the kind test shows for the object slot.
        auto* item = Make<CQVGameObject>(CLASS_GAME_OBJECT, name, parent);
        Send(item, MSG_SET_GAMEOBJECT_TYPE_25A, kind);
        Send(item, MSG_PRECALCULATE);
        return item;
    }
    // The player's character with its inventory node and hands.
    CQVActor* Hero() {
        CQVActor* hero = Make(CLASS_CHARACTER, "Hero");
        // The master flag matters later: the bomb throw and the trap reports concern the master
        // character.
        Send(hero, MSG_SET_MASTER, 1u);
        // Pick-up and the inventory state move items under Items, and the hand states move them
        // under RightHand or LeftHand, so all three nodes must exist before the precalculation.
        Make(CLASS_BASE, "Items", hero);
        Make(CLASS_BASE, "LeftHand", hero);
        Make(CLASS_BASE, "RightHand", hero);
        Send(hero, MSG_PRECALCULATE);
        // The shared body stands for the hero in every Touch, and it takes the same flags the
        // pick-up test gives the item's own collision object.
        body.owner = hero;
        body.flags = COLOBJ_ACTIVE | 0x20;
        return hero;
    }
    void Touch(CQVGameObject* item, const ColObj* own = nullptr) {
        // The first object is the toucher and the second is the item's own; own stays null for
        // items without a collision object, as with the potion.
        const ColObj* pair[2] = {&body, own};
        item->HandleMessage(MSG_COLLISION_EVENT, Args_Of(pair));
    }
    // The states the Inventory was told of for the item, in order: the
    // notice is {item, holder, state}.
    std::vector<uint32_t> StateNotices(uint32_t itemId) const {
        std::vector<uint32_t> states;
        // The Inventory hears notices for every item in the test, so they are filtered by the item
        // id in the first word.
        for (const Heard& heard : HeardBy(inventory->m_Name, {MSG_ITEM_STATE_NOTICE})) {
            if (heard.word == itemId) states.push_back(heard.afterPointer);
        }
        return states;
    }

    // Set in SetUp and never null once SetUp has passed its assertion.
    CQVActor* inventory = nullptr;
    // Owner and flags stay default until Hero sets them, so Touch must not be used before Hero.
    ColObj body;
};

// ---------------------------------------------------------------------------
// The sheet

TEST_F(GameObjectTest, TheSheetHasItsSectionsInOrderAndTheRowsAgreeWithTheirMessages) {
    // The tests on the sheet compare against the last 133 rows, which are the Game Object's own,
    // after any inherited ones.
    const ClassRecord& record = g_ClassRecords[CLASS_GAME_OBJECT];
    EXPECT_EQ(record.name, "Game Object");
    ASSERT_GE(record.properties.size(), 133u);
    // With 200 rows in all, for example, base would be 67 and the Game Object title row would be
    // at 67.
    const size_t base = record.properties.size() - 133;
    // The ten section starts are offsets from base in kind order, and the final 133 marks the end
    // of the bomb section.
    EXPECT_EQ(std::vector<uint32_t>(std::begin(g_GameObjectSections), std::end(g_GameObjectSections)),
              (std::vector<uint32_t>{16, 17, 36, 40, 42, 63, 76, 79, 92, 119, 133}));
    const char* titles[ITEM_KIND_COUNT] = {"Valuable Type Properties", "Trap Setup Properties", "Key Type Properties",
                                           "Light Type Properties", "Weapon Type Properties",
                                           "Throw Object Type Properties", "Trigger Type Properties",
                                           "Power Up Type Properties", "Ammo Type Properties", "Bomb Type Properties"};
    for (uint32_t kind = 0; kind < ITEM_KIND_COUNT; ++kind) {
        // Each kind's offset must land exactly on its title row, so a row added or removed inside
        // one section shifts every later offset.
        const PropertyDesc& title = record.properties[base + g_GameObjectSections[kind]];
        EXPECT_EQ(title.label, titles[kind]);
        EXPECT_EQ(title.kind, PROP_TITLE);
    }
    EXPECT_EQ(record.properties[base].label, "Game Object Properties");
    // Offset 42 plus 4 is the fifth row of the weapon section, a ranged value capped at 360.
    const PropertyDesc& precision = record.properties[base + g_GameObjectSections[ITEM_WEAPON] + 4];
    EXPECT_EQ(precision.label, "Precision|\xB0|");
    EXPECT_EQ(precision.ranged, 1u);
    EXPECT_EQ(precision.max, 360.0f);
    // Row 4 is one of the common rows, offsets 0 to 15 before the first section.
    EXPECT_EQ(record.properties[base + 4].setMessage, MSG_SET_GAMEOBJECT_TYPE_25C) << "the action motion's pair";
    // An empty string means every message row's type agreed; otherwise the returned text names the
    // mismatches.
    EXPECT_EQ(MessageRows_CheckTypes(record.messageRows, record.messageRowCount), "");
}

TEST_F(GameObjectTest, ThePropertyListRequestKeepsTheCommonRowsAndTheKindsSection) {
    const ClassRecord& record = g_ClassRecords[CLASS_GAME_OBJECT];
    const size_t base = record.properties.size() - 133;
    struct Case {
        uint32_t kind;
        size_t kindRows;
        const char* first;
    };
    // Kind row counts follow from the offsets: key runs 36 to 40 for 4 rows, valuable 16 to 17 for
    // 1, bomb 119 to 133 for 14. Kind 12 is past the last kind, so only the common rows remain.
    const Case cases[] = {{ITEM_KEY, 4, "Key Type Properties"},
                          {ITEM_VALUABLE, 1, "Valuable Type Properties"},
                          {ITEM_BOMB, 14, "Bomb Type Properties"},
                          {12, 0, nullptr}};
    auto* item = Make<CQVGameObject>(CLASS_GAME_OBJECT, "Item");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        item->m_Kind = c.kind;
        // The handler trims the record it is handed, so each case works on a fresh copy and the
        // global record stays whole for comparison.
        ClassRecord copy = record;
        ClassRecord* handed = &copy;
        // The message carries a pointer to the pointer, so the handler edits the copy in place.
        item->HandleMessage(MSG_PROPERTY_LIST_REQUEST, Args_Of(&handed));
        // Inherited rows plus the 16 common rows survive, followed by the kind's section alone.
        ASSERT_EQ(copy.properties.size(), base + 16 + c.kindRows);
        for (size_t i = 0; i < base + 16; ++i) EXPECT_EQ(copy.properties[i].label, record.properties[i].label);
        if (c.first) {
            EXPECT_EQ(copy.properties[base + 16].label, c.first);
        }
        // The section table has entries only for real kinds, so the out-of-range case skips the
        // row-by-row check.
        if (c.kind < ITEM_KIND_COUNT) {
            const size_t from = base + g_GameObjectSections[c.kind];
            for (size_t i = 0; i < c.kindRows; ++i) {
                EXPECT_EQ(copy.properties[base + 16 + i].label, record.properties[from + i].label);
            }
        }
    }
}

TEST_F(GameObjectTest, AccessorsClampTimesAndAddressKeyGroupsAndTheSelectedEffect) {
    auto* item = Make<CQVGameObject>(CLASS_GAME_OBJECT, "Item");
    // Zero and negative times are both raised to 0.01, shown here for both the animation and the
    // light time.
    Send(item, MSG_SET_ANIMATION_TIME, 0.0f);
    EXPECT_EQ(item->m_AnimationLength, 0.01f);
    Send(item, MSG_SET_LIGHT_TIME, -3.0f);
    EXPECT_EQ(Ask<float>(item, MSG_GET_LIGHT_TIME), 0.01f);

    struct KeyCase {
        uint32_t group;
        uint32_t on;
        uint32_t expected;
    };
    // The cases run in order on one item, so each expectation includes the earlier ones. Group 1
    // sets the lowest bit and 32 the highest; 0 and 33 lie outside 1 to 32 and leave the mask
    // unchanged; the last case clears group 1 again.
    const KeyCase keys[] = {{1, 1, 0x1}, {32, 1, 0x80000001}, {0, 1, 0x80000001}, {33, 1, 0x80000001},
                            {1, 0, 0x80000000}};
    for (const KeyCase& key : keys) {
        const uint32_t block[2] = {key.group, key.on};
        item->HandleMessage(MSG_SET_KEY_GROUP, Args_Of(block));
        EXPECT_EQ(Ask<uint32_t>(item, MSG_GET_KEYGROUP), key.expected) << "group " << key.group;
    }

    // The value goes to the selected effect, and with none selected it writes nothing.
    Send(item, MSG_SET_POWERUP_VALUE, 7.0f);
    EXPECT_TRUE(item->m_Effects.empty()) << "no effect selected";
    // Each add appends an effect and selects it, so two adds leave index 1 selected.
    Send(item, MSG_ADD_POWERUP_EFFECT);
    Send(item, MSG_ADD_POWERUP_EFFECT);
    EXPECT_EQ(item->m_SelectedEffect, 1);
    Send(item, MSG_SET_POWERUP_TYPE, 12u);
    Send(item, MSG_SET_POWERUP_VALUE, 7.0f);
    EXPECT_EQ(item->m_Effects[1].type, 12u);
    EXPECT_EQ(item->m_Effects[1].value, 7.0f);
    // The untouched first effect shows the defaults a new effect gets: value 100 and time 5.
    EXPECT_EQ(item->m_Effects[0].value, 100.0f);
    EXPECT_EQ(item->m_Effects[0].time, 5.0f);
    std::vector<std::string> names;
    std::vector<std::string>* list = &names;
    item->HandleMessage(MSG_GET_POWERUP_LIST, Args_Of(&list));
    EXPECT_EQ(names, (std::vector<std::string>{"Power Up 0", "Power Up 1"}));
    // Selecting by the listed name makes effect 0 current, so the time read is its default 5.
    item->HandleMessage(MSG_SET_POWERUP_LIST, Args_Of("Power Up 0"));
    EXPECT_EQ(Ask<float>(item, MSG_GET_POWERUP_TIME), 5.0f);
    // Deleting removes the selected effect 0, so the type-12 effect moves to index 0 and nothing
    // is selected afterwards.
    Send(item, MSG_DELETE_POWERUP_EFFECT);
    ASSERT_EQ(item->m_Effects.size(), 1u);
    EXPECT_EQ(item->m_Effects[0].type, 12u);
    EXPECT_EQ(item->m_SelectedEffect, -1);
    // This block addresses an effect by index, not by selection: {index, value bits, time bits},
    // with the floats passed as their raw bit patterns.
    uint32_t words[3] = {0, std::bit_cast<uint32_t>(3.0f), std::bit_cast<uint32_t>(4.0f)};
    item->HandleMessage(MSG_SET_POWERUP, Args_Of(words));
    EXPECT_EQ(item->m_Effects[0].value, 3.0f);
    EXPECT_EQ(item->m_Effects[0].time, 4.0f);
    // Index 5 is past the single effect, and the write is dropped without growing the list.
    words[0] = 5;
    item->HandleMessage(MSG_SET_POWERUP, Args_Of(words));
    EXPECT_EQ(item->m_Effects.size(), 1u) << "an index outside the list writes nothing";
}

TEST_F(GameObjectTest, TheKindBuildsItsChildrenAndTheWeaponAndAmmoDefaults) {
    struct Case {
        uint32_t kind;
        std::vector<std::string> children;
    };
    const Case cases[] = {{ITEM_VALUABLE, {"Object", "Sound"}},
                          {ITEM_TRAP, {"Object", "Sound", "Trap"}},
                          {ITEM_LIGHT, {"Object", "Sound", "Light"}},
                          {ITEM_WEAPON, {"Object", "Sound"}}};
    for (const Case& c : cases) {
        CQVGameObject* item = Item(c.kind);
        std::vector<std::string> names;
        for (CQVActor* child : item->m_Children) names.push_back(child->m_Name);
        EXPECT_EQ(names, c.children) << "kind " << c.kind;
    }
    // Switching a built trap to a key removes the Trap child, leaving Object and Sound.
    CQVGameObject* trap = Item(ITEM_TRAP);
    Send(trap, MSG_SET_GAMEOBJECT_TYPE_25A, static_cast<uint32_t>(ITEM_KEY));
    EXPECT_EQ(trap->m_Children.size(), 2u) << "the children of the old kind are gone";
    EXPECT_EQ(trap->m_Slots[SLOT_TRAP].target, nullptr) << "the slot let go of the deleted child";
    // A new precalculation is what binds the object slot again, here to the first remaining child.
    Send(trap, MSG_PRECALCULATE);
    EXPECT_EQ(trap->m_Slots[SLOT_OBJECT].target, trap->m_Children[0]);

    // The weapon defaults come from setting the kind alone, with no file or property involved.
    CQVGameObject* weapon = Item(ITEM_WEAPON);
    EXPECT_EQ(weapon->m_Precision, 3.0f);
    EXPECT_EQ(weapon->m_Range, 50.0f);
    EXPECT_EQ(weapon->m_BulletLoadTime, 0.1f);
    EXPECT_EQ(weapon->m_WeaponFlags, WEAPON_BULLETLOAD_AFTER_CLIPLOAD | WEAPON_BULLETLOAD_AFTER_FIRE);
    EXPECT_EQ(Ask<float>(weapon, MSG_GET_WEAPON_PREFIRE1_REVERSESPEED), 1.0f);
    EXPECT_EQ(Ask<uint32_t>(weapon, MSG_GET_WEAPON_2CB), 6u);
    CQVGameObject* ammo = Item(ITEM_AMMO);
    EXPECT_EQ(Ask<uint32_t>(ammo, MSG_GET_AMMO_BULLETS), 6u);
    EXPECT_EQ(Ask<uint32_t>(ammo, MSG_GET_AMMO_RAY_COUNT), 1u);
    // These ray masks are the values that pre-51 files also load with, as Check expects.
    EXPECT_EQ(Ask<uint32_t>(ammo, MSG_GET_AMMO_RAYCOLLISION_GROUP_RECEIVE), 0x4000001u);
    EXPECT_EQ(Ask<uint32_t>(ammo, MSG_GET_AMMO_RAYCOLLISION_GROUP_EXCLUDE), 0x40000u);
}

// ---------------------------------------------------------------------------
// The saved form

void Fill(CQVGameObject* item) {
    // Every saved field gets a distinct value, including fields of other kinds, so Check can tell
    // which of them a kind's saved form carries at each version.
    item->m_AnimationType = 2;
    item->m_AnimationLength = 1.5f;
    item->m_State = ITEM_IN_SCENE;
    item->m_Icon1 = 9;
    item->m_Icon2 = 11;
    item->m_Weight = 2.5f;
    item->m_Price = 3.5f;
    item->m_PriceId = 0x30;
    item->m_Droppable = 1;
    item->m_ActionMotion = "Swing";
    item->m_RotateInScene = 0;
    item->m_GethitId = 3;
    item->m_DamageId = 4;
    item->m_CharacterHoldTime = 6.0f;
    item->m_TrapSetupMin = 1.5f;
    item->m_TrapSetupMax = 2.5f;
    item->m_TrapTriggerMin = 0.5f;
    item->m_TrapTriggerMax = 0.75f;
    item->m_TrapFunctionalDelay = 9.0f;
    item->m_Effects = {HitEffect{12, 25.0f, 3.0f}, HitEffect{0, 2.0f, 1.0f}};
    item->m_KeyGroups = 0x5;
    item->m_KeyDeleteAfterUse = 1;
    item->m_KeyTime = 4.5f;
    item->m_LightDuration = 44.0f;
    item->m_BombTimer = 7.0f;
    item->m_TriggerContainer = 1234;
    item->m_Recoil = 2.0f;
    item->m_BulletLoadTime = 0.25f;
    item->m_ClipLoadTime = 1.25f;
    item->m_Precision = 4.0f;
    item->m_Range = 60.0f;
    item->m_AmmoGroups = 0x6;
    item->m_FireType = 2;
    item->m_WeaponFlags = 0x3F;
    // An ammo item reuses the weapon fields as plain words: reverse speed holds the unlimited
    // flag, while a weapon keeps the bit pattern of the float 2.5 here.
    item->m_ReverseSpeed = item->m_Kind == ITEM_AMMO ? 1 : std::bit_cast<uint32_t>(2.5f);
    item->m_Prefire2Timeout = 2;
    item->m_SecondaryType = 5;
    item->m_MaxBullets = 8;
    // For ammo this field holds one of the ray masks, so it gets a plain mask rather than a float
    // pattern.
    item->m_WeaponFov = item->m_Kind == ITEM_AMMO ? 0x7 : std::bit_cast<uint32_t>(70.0f);
    item->m_WeaponState = 12;
    item->m_Crosshair = "Cross";
}

void ExpectEffects(const CQVGameObject* item) {
    // Only the two effects written by Fill are checked; the assert stops before out-of-range
    // indexing.
    ASSERT_EQ(item->m_Effects.size(), 2u);
    EXPECT_EQ(item->m_Effects[0].type, 12u);
    EXPECT_EQ(item->m_Effects[0].value, 25.0f);
    EXPECT_EQ(item->m_Effects[1].time, 1.0f);
}

void ExpectHitFields(const CQVGameObject* item) {
    EXPECT_EQ(item->m_GethitId, 3u);
    EXPECT_EQ(item->m_DamageId, 4u);
    EXPECT_EQ(item->m_CharacterHoldTime, 6.0f);
}

void Check(const CQVGameObject* item, uint32_t version) {
    // A default-built object supplies the values expected for fields that an older file does not
    // carry.
    const CQVGameObject fresh;
    EXPECT_EQ(item->m_AnimationType, 2u);
    EXPECT_EQ(item->m_AnimationLength, 1.5f);
    EXPECT_EQ(item->m_State, static_cast<uint32_t>(ITEM_IN_SCENE));
    EXPECT_EQ(item->m_Icon1, 9u);
    EXPECT_EQ(item->m_Weight, 2.5f);
    EXPECT_EQ(item->m_Price, 3.5f);
    EXPECT_EQ(item->m_PriceId, 0x30u);
    EXPECT_EQ(item->m_Droppable, 1u);
    // Below version 36 the second icon comes back as 4 rather than the written 11.
    EXPECT_EQ(item->m_Icon2, version >= 36 ? 11u : 4u);
    EXPECT_EQ(item->m_ActionMotion, version >= 26 ? "Swing" : "");
    // Files before version 54 do not carry the flag, and it loads as 1.
    EXPECT_EQ(item->m_RotateInScene, version >= 54 ? 0u : 1u);
    // Version 14 is the threshold for the later weapon fields and for the ammo fields that share
    // them.
    const bool v14 = version >= 14;
    switch (item->m_Kind) {
    case ITEM_TRAP:
        ExpectHitFields(item);
        EXPECT_EQ(item->m_TrapSetupMax, 2.5f);
        EXPECT_EQ(item->m_TrapTriggerMax, 0.75f);
        EXPECT_EQ(item->m_TrapFunctionalDelay, 9.0f);
        ExpectEffects(item);
        break;
    case ITEM_KEY:
        EXPECT_EQ(item->m_KeyGroups, 0x5u);
        EXPECT_EQ(item->m_KeyDeleteAfterUse, 1u);
        EXPECT_EQ(item->m_KeyTime, 4.5f);
        break;
    case ITEM_LIGHT:
        EXPECT_EQ(item->m_LightDuration, 44.0f);
        EXPECT_EQ(item->m_KeyTime, 44.0f) << "the key time holds the duration as loaded";
        break;
    case ITEM_WEAPON:
        EXPECT_EQ(item->m_Recoil, 2.0f);
        EXPECT_EQ(item->m_Range, 60.0f);
        EXPECT_EQ(item->m_AmmoGroups, 0x6u);
        EXPECT_EQ(item->m_FireType, 2u);
        // Files older than 14 leave these weapon fields at their fresh defaults.
        EXPECT_EQ(item->m_WeaponFlags, v14 ? 0x3Fu : fresh.m_WeaponFlags);
        EXPECT_EQ(item->ReverseSpeed(), v14 ? 2.5f : fresh.ReverseSpeed());
        EXPECT_EQ(item->m_Prefire2Timeout, v14 ? 2u : fresh.m_Prefire2Timeout);
        EXPECT_EQ(item->m_SecondaryType, v14 ? 5u : fresh.m_SecondaryType);
        EXPECT_EQ(item->m_MaxBullets, v14 ? 8u : fresh.m_MaxBullets);
        EXPECT_EQ(item->WeaponFov(), v14 ? 70.0f : fresh.WeaponFov());
        EXPECT_EQ(item->m_WeaponState, v14 ? 12u : fresh.m_WeaponState);
        EXPECT_EQ(item->m_Crosshair, version >= 26 ? "Cross" : "");
        break;
    case ITEM_THROW_OBJECT:
    case ITEM_POWER_UP:
        ExpectEffects(item);
        ExpectHitFields(item);
        break;
    case ITEM_TRIGGER: EXPECT_EQ(item->m_TriggerContainer, 1234u); break;
    case ITEM_AMMO:
        ExpectEffects(item);
        ExpectHitFields(item);
        EXPECT_EQ(item->m_Precision, 4.0f);
        EXPECT_EQ(item->m_FireType, 2u) << "the hit-effect group";
        // The ammo reads these shared weapon fields under its own meanings, as the streamed
        // messages name them.
        EXPECT_EQ(item->m_WeaponFlags, v14 ? 0x3Fu : fresh.m_WeaponFlags) << "the bullets";
        EXPECT_EQ(item->m_ReverseSpeed, v14 ? 1u : fresh.m_ReverseSpeed) << "unlimited";
        EXPECT_EQ(item->m_Prefire2Timeout, v14 ? 2u : fresh.m_Prefire2Timeout) << "ray count";
        // Files before the rays' own masks get the defaults when loaded.
        EXPECT_EQ(item->m_SecondaryType, version >= 51 ? 5u : 1u);
        // Below 51 the three masks come back as the ammo defaults, 1, 0x4000001 and 0x40000, not
        // as Fill's 5, 8 and 7.
        EXPECT_EQ(item->m_MaxBullets, version >= 51 ? 8u : 0x4000001u);
        EXPECT_EQ(item->m_WeaponFov, version >= 51 ? 0x7u : 0x40000u);
        break;
    case ITEM_BOMB:
        ExpectEffects(item);
        ExpectHitFields(item);
        EXPECT_EQ(item->m_BombTimer, 7.0f);
        break;
    // A valuable has no fields beyond the common ones checked above.
    default: break;
    }
}

TEST_F(GameObjectTest, EveryKindLoadsBackWithTheFieldsOfItsVersion) {
    ActorRecordFile file;
    for (uint32_t kind = 0; kind < ITEM_KIND_COUNT; ++kind) {
        // Each version sits just below one threshold that Check tests (14, 26, 36, 51, 54), and 70
        // is past them all.
        for (uint32_t version : {13u, 25u, 35u, 50u, 53u, 70u}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " v" << version);
            auto* item = Make<CQVGameObject>(CLASS_GAME_OBJECT, "Written");
            item->m_Kind = kind;
            Fill(item);
            // The written actor must not remain, so the load has to produce exactly one new actor
            // under the name.
            ASSERT_TRUE(file.WriteAndForget(item, version));
            ASSERT_EQ(file.Load(), 1);
            // The load yields a new actor, so it is found again by its name and class.
            auto* loaded = static_cast<CQVGameObject*>(CQVActorSystem::FindActorByName("Written", CLASS_GAME_OBJECT));
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->m_Kind, kind);
            Check(loaded, version);
            // Deleting the loaded actor keeps the name unique for the next lookup.
            g_ActorSystem->DeleteActor(loaded);
        }
    }
}

TEST_F(GameObjectTest, AnEffectCountBeyondTheFileIsNotBelieved) {
    ActorRecordFile file;
    auto* trap = Make<CQVGameObject>(CLASS_GAME_OBJECT, "Written");
    trap->m_Kind = ITEM_TRAP;
    // One default effect makes the tail of the trap's record predictable for the patch below.
    trap->m_Effects.resize(1);
    ASSERT_TRUE(file.WriteAndForget(trap, 70));
    std::vector<char> bytes = file.Bytes();
    // The count stands before the one effect (4 words) and the last reserved word.
    const size_t at = bytes.size() - 4 - 16 - 4;
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(bytes.data() + at, &huge, 4);
    file.Rewrite(bytes);
    file.Load();
    // The load may refuse the damaged actor, so the test asks only that a loaded one holds no more
    // than the one effect written.
    if (auto* loaded = static_cast<CQVGameObject*>(CQVActorSystem::FindActorByName("Written", CLASS_GAME_OBJECT))) {
        EXPECT_LE(loaded->m_Effects.size(), 1u);
    }
}

TEST_F(GameObjectTest, ACopyTakesEveryFieldAndTheDestructorTellsTheInventory) {
    auto* source = Make<CQVGameObject>(CLASS_GAME_OBJECT, "Source");
    source->m_Kind = ITEM_AMMO;
    Fill(source);
    source->m_Holder = 77;
    // Passing the source as the template makes a copy of it under the scenery.
    CQVActor* copy = g_ActorSystem->CreateActor(CLASS_GAME_OBJECT, "Copy", source, scenery, ACTOR_ID_ANY, 1, 0);
    ASSERT_NE(copy, nullptr);
    auto* item = static_cast<CQVGameObject*>(copy);
    EXPECT_EQ(item->m_Kind, static_cast<uint32_t>(ITEM_AMMO));
    // A copy has to match the current form in every field, so it is checked as version 70.
    Check(item, 70);
    const uint32_t id = item->m_Id;
    g_ActorSystem->DeleteActor(item);
    // The copy sent no state notice before its deletion, and only the destroyed notice follows it.
    EXPECT_EQ(StateNotices(id), (std::vector<uint32_t>{ITEM_DESTROYED}));
}

// ---------------------------------------------------------------------------
// States, pick-up and use

// Touched by the player's character, an item rises and spins for its
// animation length and then reaches the inventory; a character held by a
// hit cannot pick it up, and a drop keeps touches off for two seconds.
TEST_F(GameObjectTest, APickUpTakesTheAnimationLengthAndADropKeepsTouchesOffForTwoSeconds) {
    CQVActor* hero = Hero();
    CQVGameObject* item = Item(ITEM_VALUABLE);
    // The item gets its own active collision object, so Touch can pass both sides.
    item->m_ColObjs.push_back(ColObj{});
    item->m_ColObjs.back().flags = COLOBJ_ACTIVE | 0x20;
    item->m_ColObjs.back().owner = item;
    Send(item, MSG_SET_ANIMATION_TIME, 1.0f);
    Send(item, MSG_SET_DROPPABLE, 1u);
    // No holder is given; this produces the first of the three notices checked below.
    Send(item, MSG_SET_STATE_SCENE, ACTOR_ID_NONE);
    // A hold time on the character blocks the pick-up, and clearing it lets the next touch
    // succeed.
    Send(hero, MSG_SET_HOLD_TIME, 5.0f);
    Touch(item, &item->m_ColObjs[0]);
    EXPECT_EQ(item->m_State, static_cast<uint32_t>(ITEM_IN_SCENE)) << "a held character picks nothing up";
    Send(hero, MSG_SET_HOLD_TIME, 0.0f);
    Touch(item, &item->m_ColObjs[0]);
    EXPECT_EQ(item->m_State, static_cast<uint32_t>(ITEM_PICKUP));
    EXPECT_EQ(item->m_Holder, hero->m_Id);
    // A 1.0 s animation is 32 frames, so after 31 the item is still rising, at 60 × 31/32 =
    // 58.125.
    Frames(31);
    EXPECT_EQ(item->m_State, static_cast<uint32_t>(ITEM_PICKUP));
    EXPECT_NEAR(item->m_Position.y, 60.0f * 31.0f / 32.0f, 1e-3f);
    // The 32nd frame ends the pick-up: the item moves under Items with its height reset to 0.
    Frames(1);
    EXPECT_EQ(item->m_State, static_cast<uint32_t>(ITEM_IN_INVENTORY));
    EXPECT_EQ(item->m_Parent->m_Name, "Items");
    EXPECT_EQ(item->m_Position.y, 0.0f);
    EXPECT_EQ(StateNotices(item->m_Id), (std::vector<uint32_t>{ITEM_IN_SCENE, ITEM_PICKUP, ITEM_IN_INVENTORY}));

    // The hero is the holder, so the drop goes through and sets the touch delay to 2 s, or 64
    // frames.
    Send(item, MSG_SET_STATE_DROP_ON_GROUND, hero->m_Id);
    EXPECT_EQ(item->m_State, static_cast<uint32_t>(ITEM_IN_SCENE));
    EXPECT_EQ(item->m_TouchDelay, 2.0f);
    // After 63 frames the touch is still ignored; two more frames put it past the delay.
    Frames(63);
    Touch(item, &item->m_ColObjs[0]);
    EXPECT_EQ(item->m_State, static_cast<uint32_t>(ITEM_IN_SCENE)) << "within two seconds of the drop";
    Frames(2);
    Touch(item, &item->m_ColObjs[0]);
    EXPECT_EQ(item->m_State, static_cast<uint32_t>(ITEM_PICKUP));
}

TEST_F(GameObjectTest, RefusedDropsLeaveTheItemAsItWas) {
    CQVActor* hero = Hero();
    struct Case {
        const char* what;
        uint32_t kind;
        uint32_t droppable;
        uint32_t state;
        uint32_t weaponState;
    };
    // Each case is a different reason for refusing; every one is set on a fresh item held by the
    // hero.
    const Case cases[] = {
        {"not droppable", ITEM_KEY, 0, ITEM_IN_HAND, 0},
        {"a throw object", ITEM_THROW_OBJECT, 1, ITEM_IN_HAND, 0},
        {"a trigger", ITEM_TRIGGER, 1, ITEM_IN_HAND, 0},
        {"a bomb in the inventory", ITEM_BOMB, 1, ITEM_IN_INVENTORY, 0},
        {"a firing weapon", ITEM_WEAPON, 1, ITEM_IN_HAND, WEAPON_FIRING},
        {"a reloading weapon", ITEM_WEAPON, 1, ITEM_IN_HAND, WEAPON_CLIP_LOAD},
    };
    for (const Case& c : cases) {
        CQVGameObject* item = Item(c.kind, c.what);
        item->m_Droppable = c.droppable;
        item->m_State = c.state;
        item->m_Holder = hero->m_Id;
        item->m_WeaponState = c.weaponState;
        Send(item, MSG_SET_STATE_DROP_ON_GROUND, hero->m_Id);
        EXPECT_EQ(item->m_State, c.state) << c.what;
        // A refused drop sends no state notice at all.
        EXPECT_TRUE(StateNotices(item->m_Id).empty()) << c.what;
    }
    CQVGameObject* gun = Item(ITEM_WEAPON, "Ready gun");
    gun->m_Droppable = 1;
    // Only the firing and clip-loading states block a weapon's drop, and an empty clip does not.
    gun->m_WeaponState = WEAPON_EMPTY_CLIP;
    Send(gun, MSG_SET_STATE_DROP_ON_GROUND, hero->m_Id);
    // A drop that goes through announces the drop first and then the item lying in the scene.
    EXPECT_EQ(StateNotices(gun->m_Id), (std::vector<uint32_t>{ITEM_DROP_ON_GROUND, ITEM_IN_SCENE}));
}

// Dropped from the master character's hand a bomb is thrown along the look
// and goes off through its "Explosion" child when its timer has run.
TEST_F(GameObjectTest, ABombDroppedFromTheHandIsThrownAndGoesOffAfterItsTimer) {
    CQVActor* hero = Hero();
    CQVGameObject* bomb = Item(ITEM_BOMB, "Bomb");
    CQVActor* explosion = Make(CLASS_BASE, "Explosion", bomb);
    // The explosion's starts, the hero's movements and the bomb's kill and move messages are
    // recorded.
    Watch({MSG_ACTION_START_PRE}, {explosion});
    Watch({MSG_SET_MOVEMENT_34D}, {hero});
    Watch({MSG_KILL_PRE, MSG_SET_DELTA_POSITION}, {bomb});
    Send(bomb, MSG_SET_DROPPABLE, 1u);
    Send(bomb, MSG_SET_BOMB_TIMER, 1.0f);
    const uint32_t hand[2] = {hero->m_Id, 2};
    // The block is {holder id, 2}; with 2 the bomb goes under RightHand.
    bomb->HandleMessage(MSG_SET_STATE_HAND_C, Args_Of(hand));
    EXPECT_EQ(bomb->m_Parent->m_Name, "RightHand");
    // The look direction is read before the drop so the throw velocity can be compared with it.
    const Vector3 look = hero->AskValue(MSG_GET_LOOKDIRECTION, Vector3(0.0f, 0.0f, 0.0f));
    Send(bomb, MSG_SET_STATE_DROP_ON_GROUND, hero->m_Id);
    EXPECT_EQ(bomb->m_BombArmed, 1u);
    const std::vector<Heard> thrown = HeardBy("Hero", {MSG_SET_MOVEMENT_34D});
    ASSERT_EQ(thrown.size(), 1u);
    EXPECT_EQ(thrown[0].text, "Throw");
    const std::vector<Heard> moves = HeardBy("Bomb", {MSG_SET_DELTA_POSITION});
    ASSERT_FALSE(moves.empty());
    // The thrown move is 300 times the look direction on x and z; y is not checked.
    EXPECT_NEAR(moves.back().vector.x, 300.0f * look.x, 1e-3f);
    EXPECT_NEAR(moves.back().vector.z, 300.0f * look.z, 1e-3f);
    // The timer starts counting at the frame of the drop.
    const uint32_t armedAt = g_FrameNumber;
    // One second is 32 frames; the explosion starts on the 33rd frame after arming, along with the
    // bomb's kill.
    Frames(32);
    EXPECT_TRUE(HeardBy("Explosion").empty()) << "one second has not passed it";
    Frames(1);
    const std::vector<Heard> exploded = HeardBy("Explosion");
    ASSERT_EQ(exploded.size(), 1u);
    EXPECT_EQ(exploded[0].frame, armedAt + 33);
    EXPECT_EQ(HeardBy("Bomb", {MSG_KILL_PRE}).size(), 1u);
    EXPECT_EQ(bomb->m_BombArmed, 0u);
}

// A light in hand burns down: its last 30 seconds shrink its light's radius
// by 8 a second, and it is gone when the time is out.
TEST_F(GameObjectTest, ALightInHandDimsOverItsLastThirtySecondsAndIsDeleted) {
    CQVActor* hero = Hero();
    CQVGameObject* torch = Item(ITEM_LIGHT, "Torch");
    // Setting the light kind built a Light child, and the precalculation bound it to the light
    // slot.
    CQVActor* light = torch->m_Slots[SLOT_LIGHT].target;
    ASSERT_NE(light, nullptr);
    Send(light, MSG_SET_RADIUS, 100.0f);
    Send(torch, MSG_SET_LIGHT_TIME, 31.0f);
    const uint32_t hand[2] = {hero->m_Id, 3};
    // The block is {holder id, 3}.
    torch->HandleMessage(MSG_SET_STATE_HAND_C, Args_Of(hand));
    EXPECT_EQ(torch->m_Parent->m_Name, "LeftHand") << "a light goes to the left hand";
    // After one second 30 s remain; the radius holds until the time drops below 30.
    Frames(32);
    EXPECT_NEAR(torch->m_LightDuration, 30.0f, 1e-4f);
    EXPECT_NEAR(Ask<float>(light, MSG_GET_RADIUS), 100.0f, 1e-3f) << "still above 30 seconds";
    Frames(32);
    // One more second at 8 per second takes the radius to about 92, with a tolerance for the frame
    // steps.
    EXPECT_NEAR(Ask<float>(light, MSG_GET_RADIUS), 100.0f - 8.0f * 32.0f / 32.0f, 0.3f);
    const uint32_t id = torch->m_Id;
    // The full 31 s is 992 frames. 64 have passed and these 926 bring the total to 990, so the
    // torch still exists; three more pass 992 and it is deleted.
    Frames(32 * 28 + 30);
    EXPECT_NE(CQVActorSystem::GetActorById(id), nullptr);
    Frames(3);
    EXPECT_EQ(CQVActorSystem::GetActorById(id), nullptr);
    EXPECT_EQ(StateNotices(id).back(), static_cast<uint32_t>(ITEM_DESTROYED));
}

// A trap set in a container reports the master character touching it at
// most every half second, once the container's four seconds have passed.
TEST_F(GameObjectTest, ATrapInAContainerReportsATouchingCharacterEveryHalfSecond) {
    Hero();
    CQVActor* chest = Make(CLASS_BASE, "Chest");
    CQVGameObject* trap = Item(ITEM_TRAP, "Trap");
    trap->m_ColObjs.push_back(ColObj{});
    // A sphere collision object with boxMax.x of 30 gives the trap a touchable shape.
    trap->m_ColObjs.back().type = COLOBJ_SPHERE;
    trap->m_ColObjs.back().boxMax.x = 30.0f;
    trap->m_ColObjs.back().owner = trap;
    // The chest is a plain actor; its id becomes the container the reports name.
    Send(trap, MSG_SET_STATE_CONTAINER, chest->m_Id);
    // The hero touches the trap on every frame for 192 frames, four seconds plus two more.
    for (int frame = 0; frame < 4 * 32 + 64; ++frame) {
        Touch(trap, &trap->m_ColObjs[0]);
        Frames(1);
    }
    const std::vector<Heard> reports = HeardBy(inventory->m_Name, {MSG_TRAP_COLLISION_INFO});
    // No report comes in the first 128 frames; after that reports are 17 frames apart, just over
    // half a second. A first report at 128 allows 145, 162 and 179 before the loop ends.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].word, chest->m_Id);
    EXPECT_GE(reports[0].frame, 4u * 32u);
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_EQ(reports[i].frame - reports[i - 1].frame, 17u);
}

// A power-up reaching the inventory applies its effects to the character
// and is gone; an effect type past the last sends nothing.
TEST_F(GameObjectTest, APowerUpIsConsumedOnReachingTheInventory) {
    CQVActor* hero = Hero();
    Watch({MSG_CHANGE_CPHEALTH, MSG_CHANGE_CPSPEED, MSG_SET_MOVEMENT_34D, MSG_SET_NEXT_MOVEMENT, MSG_SET_HOLD_TIME},
          {hero});
    CQVGameObject* potion = Item(ITEM_POWER_UP, "Potion");
    // Three effects are given, but only two effect messages reach the hero below.
    potion->m_Effects = {HitEffect{12, 25.0f, 3.0f}, HitEffect{20, 1.0f, 1.0f}, HitEffect{0, 2.0f, 4.0f}};
    // With a get-hit id of 2, the movement the hero is sent is named "Gethit1".
    potion->m_GethitId = 2;
    potion->m_CharacterHoldTime = 0.5f;
    const uint32_t id = potion->m_Id;
    Send(potion, MSG_SET_STATE_SCENE, ACTOR_ID_NONE);
    Send(potion, MSG_SET_ANIMATION_TIME, 0.25f);
    // The potion has no collision object of its own, so only the hero's body is passed.
    Touch(potion);
    EXPECT_EQ(potion->m_State, static_cast<uint32_t>(ITEM_PICKUP));
    // A 0.25 s animation is 8 frames, and the ninth lets the potion reach the inventory and be
    // consumed.
    Frames(9);
    EXPECT_EQ(CQVActorSystem::GetActorById(id), nullptr);
    const std::vector<Heard> told = HeardBy("Hero");
    // Four messages arrive in order: the get-hit movement, the hold time, then the two effect
    // messages.
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[0].text, "Gethit1");
    EXPECT_EQ(told[1].id, MSG_SET_HOLD_TIME);
    EXPECT_EQ(told[1].real, 0.5f);
    EXPECT_EQ(told[2].id, MSG_CHANGE_CPHEALTH);
    EXPECT_EQ(told[2].real, 25.0f);
    EXPECT_EQ(told[3].id, MSG_CHANGE_CPSPEED) << "the effect of no known type sent nothing";
    const std::vector<Heard> hits = HeardBy(inventory->m_Name, {MSG_GAMEOBJECT_HIT_CHARACTER});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].word, id);
}

// ---------------------------------------------------------------------------
// Weapons

class WeaponTest : public GameObjectTest {
protected:
    void SetUp() override {
        // The base SetUp returns early on a fatal failure, and the check stops this one too.
        GameObjectTest::SetUp();
        if (HasFatalFailure()) return;
        hero = Hero();
        gun = Make<CQVGameObject>(CLASS_GAME_OBJECT, "Gun");
        Send(gun, MSG_SET_GAMEOBJECT_TYPE_25A, static_cast<uint32_t>(ITEM_WEAPON));
        ammo = Make<CQVGameObject>(CLASS_GAME_OBJECT, "Ammo", gun);
        Send(ammo, MSG_SET_GAMEOBJECT_TYPE_25A, static_cast<uint32_t>(ITEM_AMMO));
        // The clip starts with two bullets, so two shots empty it.
        Send(ammo, MSG_SET_AMMO_BULLETS, 2u);
        // An impact lasts a second after its "Kill Pre".
        Make(CLASS_BASE, "Impact", ammo)->m_KillDelay = 1.0f;
        // The script bound to the ammo-hit message is the one each ray hit runs; its runs are read
        // from g_ScriptRuns.
        CQVScript script;
        script.name = "Hit";
        script.boundMessage = MSG_ON_AMMO_HIT;
        script.owner = ammo;
        ammo->m_Scripts.push_back(script);
        // FlashPos becomes the muzzle slot that Wall and the rays start from.
        Make(CLASS_BASE, "FlashPos", gun);
        Make(CLASS_BASE, "ClipUnload", gun);
        // The ammo is precalculated before the gun that holds it.
        Send(ammo, MSG_PRECALCULATE);
        Send(gun, MSG_PRECALCULATE);
        const uint32_t hand[2] = {hero->m_Id, 2};
        // {hero id, 2} puts the gun in the hero's hand, which leaves it ready.
        gun->HandleMessage(MSG_SET_STATE_HAND_C, Args_Of(hand));
        // Recorded from here on, so messages sent to the hero while the fixture was built do not
        // count.
        Watch({MSG_RECOIL, MSG_GET_AMMO_COUNT, MSG_REQUEST_AMMO}, {hero});
    }
    // A wall 400 units ahead of the muzzle, which the rays hit.
    CQVActor* Wall() {
        CQVActor* wall = Make(CLASS_BASE, "Wall");
        PutInRoom(wall);
        ColObj box;
        box.type = COLOBJ_BOX;
        box.boxMin = Vector3(-500.0f, -500.0f, -10.0f);
        box.boxMax = Vector3(500.0f, 500.0f, 10.0f);
        box.flags = COLOBJ_ACTIVE | COLOBJ_BLOCKS;
        box.groups = 1;
        box.groupsReceive = 1;
        box.owner = wall;
        // The derived groups are computed after groups and receive are set, and for the wall's own
        // class.
        box.UpdateDerivedGroups(wall->m_ClassType);
        {
            // The collision object is added inside a DrawGroupLeave scope, as is done for the hero
            // in the ray test.
            DrawGroupLeave leave(wall);
            wall->m_ColObjs.push_back(box);
        }
        const Matrix& muzzle = gun->m_Slots[SLOT_FLASH_POS].target->GetWorldMatrix();
        // The third row of the muzzle's world matrix is used as its forward axis.
        const Vector3 axis(muzzle.m[2][0], muzzle.m[2][1], muzzle.m[2][2]);
        // Placed 400 units along that axis, well inside the 50-unit default range times the rays'
        // reach, the wall's 1000-wide box catches every ray.
        wall->m_Position = gun->m_Slots[SLOT_FLASH_POS].target->GetWorldPosition() + axis * 400.0f;
        // The position is written directly, so the cached transform must be invalidated.
        wall->InvalidateTransform();
        return wall;
    }
    void SetAmmo(uint32_t group, uint32_t count) {
        // The block is {ammo group, count}.
        const uint32_t block[2] = {group, count};
        hero->HandleMessage(MSG_SET_AMMO_COUNT, Args_Of(block));
    }
    uint32_t AmmoOf(uint32_t group) {
        uint32_t block[2] = {group, 0};
        // The count comes back in the second word of the same block.
        hero->HandleMessage(MSG_GET_AMMO_COUNT, Args_Of(block));
        return block[1];
    }
    void Pull() {
        // A start followed at once by a stop is a single trigger pull.
        Send(gun, MSG_PERFORM_ACTION_START_27D);
        Send(gun, MSG_PERFORM_ACTION_STOP_27E);
    }

    CQVActor* hero = nullptr;
    CQVGameObject* gun = nullptr;
    CQVGameObject* ammo = nullptr;
};

// Two shots empty the clip; the emptied clip is reloaded from the
// character's ammunition after the clip-load time.
TEST_F(WeaponTest, AWeaponFiresTwoShotsAndReloadsFromTheCharactersAmmunition) {
    ASSERT_EQ(gun->m_WeaponState, static_cast<uint32_t>(WEAPON_READY));
    // Ten spare rounds in group 1 back the two-bullet clip.
    SetAmmo(1, 10);
    Pull();
    EXPECT_EQ(gun->m_WeaponState, static_cast<uint32_t>(WEAPON_FIRING));
    // After the first shot the accumulator holds 4, while the hero is sent a recoil of 2.
    EXPECT_EQ(gun->m_RecoilAccumulator, 4.0f);
    const std::vector<Heard> recoil = HeardBy("Hero", {MSG_RECOIL});
    ASSERT_EQ(recoil.size(), 1u);
    EXPECT_EQ(recoil[0].real, 2.0f) << "the weapon's and the ammunition's recoil";
    Pull();
    EXPECT_EQ(gun->m_WeaponState, static_cast<uint32_t>(WEAPON_FIRING)) << "a pull while firing waits";
    // A shot takes four frames, after which the clip drops from 2 to 1 and the bullet load begins.
    Frames(4);
    EXPECT_EQ(Ask<uint32_t>(ammo, MSG_GET_AMMO_BULLETS), 1u);
    EXPECT_EQ(gun->m_WeaponState, static_cast<uint32_t>(WEAPON_BULLET_LOAD));
    // The 0.1 s bullet load is about 3.2 frames, so four frames return the gun to ready.
    Frames(4);
    EXPECT_EQ(gun->m_WeaponState, static_cast<uint32_t>(WEAPON_READY));
    Pull();
    EXPECT_EQ(gun->m_WeaponState, static_cast<uint32_t>(WEAPON_FIRING));
    Frames(4);
    EXPECT_EQ(Ask<uint32_t>(ammo, MSG_GET_AMMO_BULLETS), 0u);
    // After the empty clip the reload starts within two frames and asks the hero once for its
    // ammunition.
    Frames(2);
    EXPECT_EQ(gun->m_WeaponState, static_cast<uint32_t>(WEAPON_CLIP_LOAD));
    EXPECT_EQ(HeardBy("Hero", {MSG_GET_AMMO_COUNT}).size(), 1u);
    Frames(4);
    EXPECT_EQ(gun->m_WeaponState, static_cast<uint32_t>(WEAPON_READY));
    EXPECT_EQ(Ask<uint32_t>(ammo, MSG_GET_AMMO_BULLETS), 6u) << "a full clip";
    // The reload took a full six from the spare ten, leaving four.
    EXPECT_EQ(AmmoOf(1), 4u);
}

// A reload of a clip not yet empty puts in a full new clip: the bullets
// left in the old one are dropped with it, not kept.
TEST_F(WeaponTest, AReloadReplacesAClipThatStillHoldsBullets) {
    SetAmmo(1, 12);
    Send(ammo, MSG_SET_AMMO_BULLETS, 4u);
    // The state is set by message and the weapon reports the clip-load state right away.
    Send(gun, MSG_SET_WEAPON_STATE, 17u);
    EXPECT_EQ(gun->m_WeaponState, static_cast<uint32_t>(WEAPON_CLIP_LOAD));
    Frames(8);
    EXPECT_EQ(gun->m_WeaponState, static_cast<uint32_t>(WEAPON_READY));
    EXPECT_EQ(Ask<uint32_t>(ammo, MSG_GET_AMMO_BULLETS), 6u);
    // Twelve spare minus the six of the new clip leaves six.
    EXPECT_EQ(AmmoOf(1), 6u) << "the new clip's six came from the spare twelve; the old clip's four are gone";
}

TEST_F(WeaponTest, AnEmptyClipStaysEmptyWithoutAmmunitionOfItsGroup) {
    struct Case {
        const char* what;
        uint32_t groups;
        uint32_t owned;
    };
    const Case cases[] = {{"the character has none", 0x1, 0}, {"the ammunition has no group", 0x0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Recorded messages are cleared so each case counts only its own.
        g_Heard.clear();
        SetAmmo(1, c.owned);
        ammo->m_AmmoGroups = c.groups;
        // For ammo these flags hold the bullets, so this empties the clip.
        ammo->m_WeaponFlags = 0;
        // The weapon is put in the clip-unload state before the message moves it on.
        gun->m_WeaponState = WEAPON_CLIP_UNLOAD;
        Send(gun, MSG_SET_WEAPON_STATE, 12u);
        EXPECT_EQ(gun->m_WeaponState, static_cast<uint32_t>(WEAPON_EMPTY_CLIP));
        // The hero is asked for ammunition only when the ammo has a group to ask for.
        EXPECT_EQ(HeardBy("Hero", {MSG_GET_AMMO_COUNT}).size(), c.groups ? 1u : 0u);
        Frames(8);
        EXPECT_EQ(Ask<uint32_t>(ammo, MSG_GET_AMMO_BULLETS), 0u);
        // In neither case is more ammunition requested, and the clip stays at 0 over eight frames.
        EXPECT_TRUE(HeardBy("Hero", {MSG_REQUEST_AMMO}).empty());
    }
}

// Each shot casts the ammunition's rays from the muzzle: every ray that hits
// runs the ammunition's hit script with what it hit and leaves an impact.
TEST_F(WeaponTest, EveryRayThatHitsRunsTheHitScriptAndLeavesAnImpact) {
    CQVActor* wall = Wall();
    Send(ammo, MSG_SET_AMMO_RAY_COUNT, 5u);
    // The rays start behind the shooter: here they pass characters.
    Send(ammo, MSG_SET_AMMO_RAYCOLLISION_GROUP_EXCLUDE, 0x4040000u);
    {
        DrawGroupLeave leave(hero);
        // The hero's collision objects are given derived groups for the character class, so the
        // ray mask above can leave them out.
        for (ColObj& object : hero->m_ColObjs) object.UpdateDerivedGroups(CLASS_CHARACTER);
    }
    Frames(1);
    Pull();
    size_t hits = 0;
    // Only hit runs whose caller is the wall are counted, one for each of the five rays.
    for (const ScriptRun& run : g_ScriptRuns) {
        if (run.bound == MSG_ON_AMMO_HIT && run.caller == "Wall") ++hits;
    }
    EXPECT_EQ(hits, 5u);
    size_t impacts = 0;
    // Impacts are left as children of what the ray hit.
    for (CQVActor* child : wall->m_Children) impacts += child->m_Name == "Impact" ? 1 : 0;
    EXPECT_EQ(impacts, 5u);
}

TEST_F(WeaponTest, UnlimitedAmmunitionNeverRunsEmptyAndAnAutoWeaponKeepsFiring) {
    // Unlimited ammunition leaves the clip at two bullets however many shots are fired.
    Send(ammo, MSG_SET_AMMO_UNLIMITED, 1u);
    Send(gun, MSG_SET_WEAPON_AUTOTYPE_2B6, WEAPON_FIRE_AUTO);
    Send(gun, MSG_PERFORM_ACTION_START_27D);
    // Holding the trigger for one second gives at least five shots.
    Frames(32);
    const size_t shots = HeardBy("Hero", {MSG_RECOIL}).size();
    EXPECT_GE(shots, 5u) << "the held trigger fires again after each re-check";
    EXPECT_EQ(Ask<uint32_t>(ammo, MSG_GET_AMMO_BULLETS), 2u);
    Send(gun, MSG_PERFORM_ACTION_STOP_27E);
    // Sixteen frames let a shot already under way finish before the count is taken.
    Frames(16);
    const size_t after = HeardBy("Hero", {MSG_RECOIL}).size();
    Frames(16);
    EXPECT_EQ(HeardBy("Hero", {MSG_RECOIL}).size(), after) << "released";
}

TEST_F(WeaponTest, AWeaponInTheInventoryIgnoresTheTriggerUntilItIsTakenInHand) {
    // Moving the gun to the inventory changes both its weapon state and its parent.
    Send(gun, MSG_SET_STATE_INVENTORY, hero->m_Id);
    EXPECT_EQ(gun->m_WeaponState, static_cast<uint32_t>(WEAPON_IN_INVENTORY));
    EXPECT_EQ(gun->m_Parent->m_Name, "Items");
    Pull();
    // Eight frames are enough for a shot to show, yet the hero hears no recoil.
    Frames(8);
    EXPECT_TRUE(HeardBy("Hero", {MSG_RECOIL}).empty());
    const uint32_t hand[2] = {hero->m_Id, 2};
    // Taking the gun in hand again makes it ready, and the next pull fires.
    gun->HandleMessage(MSG_SET_STATE_HAND_C, Args_Of(hand));
    EXPECT_EQ(gun->m_WeaponState, static_cast<uint32_t>(WEAPON_READY));
    Pull();
    EXPECT_EQ(HeardBy("Hero", {MSG_RECOIL}).size(), 1u);
}

}  // namespace
}  // namespace gameplay_test
