/*
 * Implements the item actor. A constexpr message table binds each editor sheet row's set and get
 * messages to a field, and HandleMessage tries that table first, then its own cases, then
 * HandleItemMessage, then the base actor. RegisterProperties appends the table's labelled rows to
 * the class record and fills g_GameObjectSections from kSectionSizes; TrimPropertyList later uses
 * that table to show only the common rows plus the item kind's section. Serialize writes a common
 * part gated by file version, then a per-kind record whose field order must match existing files.
 * Update spins items lying in the scene and runs the base update only in the active states.
 */
#include "actors/gameplay/GameObject.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Archive.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

// Cumulative row counts filled by RegisterProperties. Until then every entry is zero, and
// TrimPropertyList leaves any list it is given unchanged.
uint32_t g_GameObjectSections[ITEM_KIND_COUNT + 1];

namespace {

// The character effect block of the Trap, Throw Object, Power Up, Ammo and
// Bomb sections: twelve rows under three labels of the section.
#define GAME_OBJECT_EFFECT_BLOCK(animation, management, effect)                                                    \
    SheetRow(animation, PROP_SEPARATOR),                                                                           \
        FieldRow<&CQVGameObject::m_GethitId>(MSG_SET_TRAP_CHARACTER_GETHIT_ID, MSG_GET_TRAP_CHARACTER_GETHIT_ID,   \
                                             kHitGethitList, PROP_CHOICE),                                            \
        FieldRow<&CQVGameObject::m_DamageId>(MSG_SET_TRAP_CHARACTER_DAMAGE_ID, MSG_GET_TRAP_CHARACTER_DAMAGE_ID,   \
                                             kHitDamageList, PROP_CHOICE),                                            \
        FieldRow<&CQVGameObject::m_CharacterHoldTime>(MSG_SET_TRAP_CHARACTER_HOLD_TIME,                            \
                                                      MSG_GET_TRAP_CHARACTER_HOLD_TIME, "Character Hold Time",     \
                                                      PROP_TIME),                                                  \
        SheetRow(management, PROP_SEPARATOR),                                                                      \
        PickerRow<&CQVGameObject::EffectNames, &CQVGameObject::m_SelectedEffect>(                                  \
            MSG_SET_POWERUP_LIST, MSG_GET_POWERUP_LIST, "Effect", PROP_PICKER),                                    \
        SheetRow("Add Effect|Add|", PROP_BUTTON, MSG_ADD_POWERUP_EFFECT),                                          \
        SheetRow("Delete Effect|Delete|", PROP_BUTTON, MSG_DELETE_POWERUP_EFFECT),                                 \
        SheetRow(effect, PROP_SEPARATOR),                                                                          \
        FieldRow<&CQVGameObject::SelectedEffect, &HitEffect::type>(MSG_SET_POWERUP_TYPE, MSG_GET_POWERUP_TYPE,     \
                                                                   kHitEffectList, PROP_CHOICE),                      \
        FieldRow<&CQVGameObject::SelectedEffect, &HitEffect::value>(MSG_SET_POWERUP_VALUE, MSG_GET_POWERUP_VALUE,  \
                                                                    "Value", PROP_REAL),                           \
        FieldRow<&CQVGameObject::SelectedEffect, &HitEffect::time>(MSG_SET_POWERUP_TIME, MSG_GET_POWERUP_TIME,     \
                                                                   "Time", PROP_TIME)


// The row order is part of the layout. kSectionSizes, kWeaponPrecisionRow and the static_assert
// below all count positions in this array, so adding or moving a labelled row means updating all
// three. The Ammo rows reuse weapon fields under other meanings (see the field notes in the
// header), so each Ammo row writes the same member as the matching Weapon row.
constexpr MessageRow kGameObjectRows[] = {
    // Common rows.
    SheetRow("Game Object Properties", PROP_TITLE),
    FieldRow<&CQVGameObject::m_Kind>(MSG_SET_GAMEOBJECT_TYPE_25A, MSG_GET_GAMEOBJECT_TYPE_25B,
                                     "Type:|Valuable|0|Trap|1|Key|2|Light|3|Weapon|4|Throw Object|5|Trigger|6|"
                                     "Power Up|7|Ammo|8|Bomb|9|",
                                     PROP_CHOICE)
        .Then<&CQVGameObject::RebuildChildren>(),
    FieldRow<&CQVGameObject::m_Icon1>(MSG_SET_ICON_MATERIAL_LIBID, MSG_GET_ICON_MATERIAL_LIBID, "Icon 1:", PROP_ICON),
    FieldRow<&CQVGameObject::m_Icon2>(MSG_SET_ICON2_MATERIAL_LIBID, MSG_GET_ICON2_MATERIAL_LIBID, "Icon 2:",
                                      PROP_ICON),
    FieldRow<&CQVGameObject::m_ActionMotion>(MSG_SET_GAMEOBJECT_TYPE_25C, MSG_GET_GAMEOBJECT_TYPE_25D,
                                             "On Action CharacterMotion:", PROP_STRING),
    BoolRow<&CQVGameObject::m_RotateInScene>(MSG_SET_ROTATE_IN_SCENE, MSG_GET_ROTATE_IN_SCENE, "Rotate In Scene:",
                                             PROP_CHECK),
    BoolRow<&CQVGameObject::m_Droppable>(MSG_SET_DROPPABLE, MSG_GET_DROPPABLE, "Droppable:", PROP_CHECK),
    SheetRow("Initial State", PROP_SEPARATOR),
    FieldRow<&CQVGameObject::m_State>(MSG_SET_STATE_264, MSG_GET_STATE_265,
                                      "State:|In Container|0|In Scene|2|In Inventory|3|In Hand|4|", PROP_CHOICE),
    FieldRow<&CQVGameObject::m_Price>(MSG_SET_PRICE, MSG_GET_PRICE, "Price:", PROP_REAL),
    FieldRow<&CQVGameObject::m_PriceId>(MSG_SET_PRICE_ID, MSG_GET_PRICE_ID, "Price ID:", PROP_GROUP_MASK),
    FieldRow<&CQVGameObject::m_Weight>(MSG_SET_WEIGHT, MSG_GET_WEIGHT, "Weight:", PROP_REAL),
    SheetRow("Pick Up Effect", PROP_TITLE),
    SheetRow("Animation Effect, Length...", PROP_SEPARATOR),
    FieldRow<&CQVGameObject::m_AnimationType>(MSG_SET_GAMEOBJECT_ANIMATION_TYPE, MSG_GET_GAMEOBJECT_ANIMATION_TYPE,
                                              "Animation:|No Animation|0|Spin|1|Spin Jump|2|", PROP_CHOICE),
    FieldRow<&CQVGameObject::m_AnimationLength>(MSG_SET_ANIMATION_TIME, MSG_GET_ANIMATION_TIME, "Animation Length:",
                                                PROP_TIME)
        .Then<&CQVGameObject::ClampAnimationLength>(),
    // Valuable.
    SheetRow("Valuable Type Properties", PROP_TITLE),
    // Trap.
    SheetRow("Trap Setup Properties", PROP_TITLE),
    FieldRow<&CQVGameObject::m_TrapSetupMin>(MSG_SET_TRAP_SETUP_TIME_MIN, MSG_GET_TRAP_SETUP_TIME_MIN,
                                             "Min Setup Time", PROP_TIME),
    FieldRow<&CQVGameObject::m_TrapSetupMax>(MSG_SET_TRAP_SETUP_TIME_MAX, MSG_GET_TRAP_SETUP_TIME_MAX,
                                             "Max Setup Time", PROP_TIME),
    FieldRow<&CQVGameObject::m_TrapTriggerMin>(MSG_SET_TRAP_TRIGGER_TIME_MIN, MSG_GET_TRAP_TRIGGER_TIME_MIN,
                                               "Min Trigger Time", PROP_TIME),
    FieldRow<&CQVGameObject::m_TrapTriggerMax>(MSG_SET_TRAP_TRIGGER_TIME_MAX, MSG_GET_TRAP_TRIGGER_TIME_MAX,
                                               "Max Trigger Time", PROP_TIME),
    FieldRow<&CQVGameObject::m_TrapFunctionalDelay>(MSG_SET_TRAP_FUNCTIONAL_DELAY, MSG_GET_TRAP_FUNCTIONAL_DELAY,
                                                    "Functional Deleay", PROP_TIME),
    SheetRow("Trap Effect Management", PROP_TITLE),
    GAME_OBJECT_EFFECT_BLOCK("Character Animation Effect", "Power Up Effect Management", "Power Up Effect"),
    // Key.
    SheetRow("Key Type Properties", PROP_TITLE),
    FieldRow<&CQVGameObject::m_KeyGroups>(MSG_SET_KEYGROUP, MSG_GET_KEYGROUP, "Set Keygroups", PROP_GROUP_MASK),
    BoolRow<&CQVGameObject::m_KeyDeleteAfterUse>(MSG_SET_KEY_DELETE_AFTER_USE, MSG_GET_KEY_DELETE_AFTER_USE,
                                                 "Delete Key After Use", PROP_CHECK),
    FieldRow<&CQVGameObject::m_KeyTime>(MSG_SET_KEY_TIME, MSG_GET_KEY_TIME, "Key Time Multiplyer", PROP_TIME),
    // Light.
    SheetRow("Light Type Properties", PROP_TITLE),
    FieldRow<&CQVGameObject::m_LightDuration>(MSG_SET_LIGHT_TIME, MSG_GET_LIGHT_TIME, "Duration Time:", PROP_TIME)
        .Then<&CQVGameObject::ClampLightDuration>(),
    // Weapon.
    SheetRow("Weapon Type Properties", PROP_TITLE),
    FieldRow<&CQVGameObject::m_Recoil>(MSG_SET_WEAPON_RECOIL, MSG_GET_WEAPON_RECOIL, "Recoil", PROP_REAL),
    FieldRow<&CQVGameObject::m_BulletLoadTime>(MSG_SET_WEAPON_LOADTIME_BULLET, MSG_GET_WEAPON_LOADTIME_BULLET,
                                               "Bullet Load Time", PROP_TIME),
    FieldRow<&CQVGameObject::m_ClipLoadTime>(MSG_SET_WEAPON_LOADTIME_CLIP, MSG_GET_WEAPON_LOADTIME_CLIP,
                                             "Clip Load Time", PROP_TIME),
    FieldRow<&CQVGameObject::m_Precision>(MSG_SET_WEAPON_PRECISION, MSG_GET_WEAPON_PRECISION, "Precision|\xB0|",
                                          PROP_REAL),
    FieldRow<&CQVGameObject::m_Range>(MSG_SET_WEAPON_RANGE, MSG_GET_WEAPON_RANGE, "Range", PROP_REAL),
    FieldRow<&CQVGameObject::m_AmmoGroups>(MSG_SET_WEAPON_AMMOGROUPS, MSG_GET_WEAPON_AMMOGROUPS, "Ammo Groups",
                                           PROP_GROUP_MASK),
    FieldRow<&CQVGameObject::m_FireType>(MSG_SET_WEAPON_AUTOTYPE_2B6, MSG_GET_WEAPON_AUTOTYPE_2B7,
                                         "Type:|Manual|0|Semi Auto|1|Auto|2|", PROP_CHOICE),
    SheetRow("Weapon Type Properties2", PROP_TITLE),
    FlagRow<&CQVGameObject::m_WeaponFlags>(MSG_SET_WEAPON_2B8, MSG_GET_WEAPON_2B9, WEAPON_FIRE_ON_RELEASE,
                                           "Fire On Release", PROP_CHECK),
    FlagRow<&CQVGameObject::m_WeaponFlags>(MSG_SET_WEAPON_PREFIRE1_REVERSE, MSG_GET_WEAPON_PREFIRE1_REVERSE,
                                           WEAPON_PREFIRE1_REVERSE, "- Prefire1 Reverse", PROP_CHECK),
    FieldRow<&CQVGameObject::m_ReverseSpeed>(MSG_SET_WEAPON_PREFIRE1_REVERSESPEED,
                                             MSG_GET_WEAPON_PREFIRE1_REVERSESPEED, "- Prefire1 ReverseSpeed",
                                             PROP_REAL)
        .As<float>(),
    FieldRow<&CQVGameObject::m_Prefire2Timeout>(MSG_SET_WEAPON_AUTOTYPE_2BE, MSG_GET_WEAPON_AUTOTYPE_2BF,
                                                "PreFire2 TimeOut:|Hold|0|Fire|1|CancelFire|2|", PROP_CHOICE),
    FlagRow<&CQVGameObject::m_WeaponFlags>(MSG_SET_WEAPON_2C0, MSG_GET_WEAPON_2C1, WEAPON_BULLETLOAD_AFTER_CLIPLOAD,
                                           "BulletLoad After ClipLoad", PROP_CHECK),
    FlagRow<&CQVGameObject::m_WeaponFlags>(MSG_SET_WEAPON_2C2, MSG_GET_WEAPON_2C3, WEAPON_BULLETLOAD_AFTER_FIRE,
                                           "BulletLoad After Fire", PROP_CHECK),
    FlagRow<&CQVGameObject::m_WeaponFlags>(MSG_SET_WEAPON_2C4, MSG_GET_WEAPON_2C5, WEAPON_PARTIAL_CLIPLOAD,
                                           "Partial ClipLoad", PROP_CHECK),
    FieldRow<&CQVGameObject::m_SecondaryType>(MSG_SET_WEAPON_AUTOTYPE_2C6, MSG_GET_WEAPON_AUTOTYPE_2C7,
                                              "Secondary Type:|Separate|0|Wait|1|", PROP_CHOICE),
    FlagRow<&CQVGameObject::m_WeaponFlags>(MSG_SET_WEAPON_2C8, MSG_GET_WEAPON_2C9, WEAPON_RELOAD_SECONDARY,
                                           "Reload Secondary", PROP_CHECK),
    FieldRow<&CQVGameObject::m_MaxBullets>(MSG_SET_WEAPON_2CA, MSG_GET_WEAPON_2CB, "Max Bullets In Clip", PROP_UINT),
    FieldRow<&CQVGameObject::m_Crosshair>(MSG_SET_WEAPON_CROSSHAIR, MSG_GET_WEAPON_CROSSHAIR, "CrossHair Material",
                                          PROP_STRING),
    FieldRow<&CQVGameObject::m_WeaponFov>(MSG_SET_WEAPON_FOV, MSG_GET_WEAPON_FOV, "Weapon FOV", PROP_REAL)
        .As<float>(),
    // Throw Object.
    SheetRow("Throw Object Type Properties", PROP_TITLE),
    GAME_OBJECT_EFFECT_BLOCK("Object Hit Character Animation Effect", "Object Hit Character Effect Management",
                             "Object Hit Character Effect"),
    // Trigger.
    SheetRow("Trigger Type Properties", PROP_TITLE),
    SheetRow("Select Trigger Container...", PROP_SEPARATOR),
    FieldRow<&CQVGameObject::m_TriggerContainer>(MSG_SET_TRIGGER_CONTAINERID, MSG_GET_TRIGGER_CONTAINERID,
                                                 "Pick Container:", PROP_CONTAINER)
        .Then<&CQVGameObject::LookUpTriggerContainer>(),
    // Power Up.
    SheetRow("Power Up Type Properties", PROP_TITLE),
    GAME_OBJECT_EFFECT_BLOCK("Power Up Character Animation Effect", "Power Up Character Effect Management",
                             "Power Up Character Effect"),
    // Ammo.
    SheetRow("Ammo Type Properties", PROP_TITLE),
    FieldRow<&CQVGameObject::m_Recoil>(MSG_SET_AMMO_RECOIL, MSG_GET_AMMO_RECOIL, "Recoil", PROP_REAL),
    FieldRow<&CQVGameObject::m_BulletLoadTime>(MSG_SET_AMMO_LOADTIME_BULLET, MSG_GET_AMMO_LOADTIME_BULLET,
                                               "Bullet Load Time", PROP_REAL),
    FieldRow<&CQVGameObject::m_ClipLoadTime>(MSG_SET_AMMO_LOADTIME_CLIP, MSG_GET_AMMO_LOADTIME_CLIP,
                                             "Clip Load Time", PROP_REAL),
    FieldRow<&CQVGameObject::m_Precision>(MSG_SET_AMMO_PRECISION, MSG_GET_AMMO_PRECISION, "Precision", PROP_REAL),
    FieldRow<&CQVGameObject::m_Range>(MSG_SET_AMMO_RANGE, MSG_GET_AMMO_RANGE, "Range", PROP_REAL),
    FieldRow<&CQVGameObject::m_WeaponFlags>(MSG_SET_AMMO_BULLETS, MSG_GET_AMMO_BULLETS, "Bullets in Clip", PROP_UINT),
    BoolRow<&CQVGameObject::m_ReverseSpeed>(MSG_SET_AMMO_UNLIMITED, MSG_GET_AMMO_UNLIMITED, "Unlimited", PROP_CHECK),
    FieldRow<&CQVGameObject::m_Prefire2Timeout>(MSG_SET_AMMO_RAY_COUNT, MSG_GET_AMMO_RAY_COUNT, "RayCount",
                                                PROP_UINT),
    FieldRow<&CQVGameObject::m_AmmoGroups>(MSG_SET_AMMO_AMMOGROUPS, MSG_GET_AMMO_AMMOGROUPS, "Ammo Groups",
                                           PROP_GROUP_MASK),
    FieldRow<&CQVGameObject::m_SecondaryType>(MSG_SET_AMMO_RAYCOLLISION_GROUP, MSG_GET_AMMO_RAYCOLLISION_GROUP,
                                              "Col Groups", PROP_GROUP_MASK),
    FieldRow<&CQVGameObject::m_MaxBullets>(MSG_SET_AMMO_RAYCOLLISION_GROUP_RECEIVE,
                                           MSG_GET_AMMO_RAYCOLLISION_GROUP_RECEIVE, "Col Groups Receive",
                                           PROP_GROUP_MASK),
    FieldRow<&CQVGameObject::m_WeaponFov>(MSG_SET_AMMO_RAYCOLLISION_GROUP_EXCLUDE,
                                          MSG_GET_AMMO_RAYCOLLISION_GROUP_EXCLUDE, "Col Groups Exclude",
                                          PROP_GROUP_MASK),
    FieldRow<&CQVGameObject::m_FireType>(MSG_SET_AMMO_GLOBALHITEFFECTGROUP, MSG_GET_AMMO_GLOBALHITEFFECTGROUP,
                                         "Hit Effect Groups", PROP_GROUP_MASK),
    SheetRow("Ammo Type Character Effect Properties", PROP_TITLE),
    GAME_OBJECT_EFFECT_BLOCK("Ammo Hit Character Animation Effect", "Ammo Hit Character Effect Management",
                             "Ammo Hit Character Effect"),
    // Bomb.
    SheetRow("Bomb Type Properties", PROP_TITLE),
    FieldRow<&CQVGameObject::m_BombTimer>(MSG_SET_BOMB_TIMER, MSG_GET_BOMB_TIMER, "Bomb Timer", PROP_TIME),
    GAME_OBJECT_EFFECT_BLOCK("Object Hit Character Animation Effect", "Object Hit Character Effect Management",
                             "Object Hit Character Effect"),
    // Pairs without a sheet row. Only a weapon has a weapon state.
    FieldRow<&CQVGameObject::m_WeaponState>(MSG_SET_WEAPON_STATE, MSG_GET_WEAPON_STATE)
        .StoredBy<&CQVGameObject::RequestWeaponState>()
        .OnlyWhen<&CQVGameObject::IsWeapon>(),
};

#undef GAME_OBJECT_EFFECT_BLOCK

// Rows per section: the common rows, then the kinds in order.
constexpr uint32_t kSectionSizes[ITEM_KIND_COUNT + 1] = {16, 1, 19, 4, 2, 21, 13, 3, 13, 27, 14};
// Counts only rows with a label, which are the ones the sheet shows. The trailing weapon state
// pair has none, so it is excluded. The total must equal the sum of kSectionSizes:
// 16+1+19+4+2+21+13+3+13+27+14 = 133.
static_assert(std::count_if(std::begin(kGameObjectRows), std::end(kGameObjectRows),
                            [](const MessageRow& row) { return row.label != nullptr; }) == 133,
              "the sheet has 133 rows");
// Counted from the Weapon title row: title 0, Recoil 1, Bullet Load Time 2, Clip Load Time 3,
// Precision 4.
constexpr uint32_t kWeaponPrecisionRow = 4; // within the Weapon section

// What no row binds, or a row binds through a block.
constexpr MessageTable kGameObjectMessages{
    kGameObjectRows,
    CopiedFields<&CQVGameObject::m_SpinRates, &CQVGameObject::m_JumpSpeed, &CQVGameObject::m_Holder,
                 &CQVGameObject::m_PreviousHolder, &CQVGameObject::m_BombElapsed, &CQVGameObject::m_BombArmed,
                 &CQVGameObject::m_PickupTime, &CQVGameObject::m_ActivateTime, &CQVGameObject::m_TouchDelay,
                 &CQVGameObject::m_TrapTouchDelay, &CQVGameObject::m_ActionDelay, &CQVGameObject::m_AutoFireLatch,
                 &CQVGameObject::m_IsSecondary, &CQVGameObject::m_WeaponFlags, &CQVGameObject::m_RecoilAccumulator,
                 &CQVGameObject::m_CrosshairItem, &CQVGameObject::m_Effects, &CQVGameObject::m_SelectedEffect,
                 &CQVGameObject::m_FlightTime, &CQVGameObject::m_FlightActive, &CQVGameObject::m_LoadVersion>()};

// The floor the animation length and light duration clamps enforce. An edited value of 0 or any
// negative becomes 0.01.
constexpr float kLeastTime = 0.01f;
// Ammo loaded from a file older than this version gets the ray defaults below on MSG_INIT_LOAD.
constexpr uint32_t kCurrentVersionForAmmoRays = 51;
// Written into m_SecondaryType, the word an Ammo item uses for its rays' collision group.
constexpr uint32_t kAmmoRayGroup = 1;
// Written into m_MaxBullets, the Ammo rays' receive mask.
constexpr uint32_t kAmmoRayReceive = 0x4000001;
// Written into m_WeaponFov, the Ammo rays' exclude mask.
constexpr uint32_t kAmmoRayExclude = 0x40000;

// Writes or reads the effect list as a count followed by one record per effect. The caller's case
// in Serialize fixes where the list sits within each kind's record.
void SerializeEffects(CQVActorArchive* archive, std::vector<HitEffect>* effects) {
    // When writing, the live size is saved. When reading, this value is overwritten by the count
    // from the file.
    uint32_t count = static_cast<uint32_t>(effects->size());
    // A count the rest of the file cannot hold is not believed.
    archive->SerializeCount(&count, 16);
    // Reading replaces the list with `count` default effects, which the loop then fills. A count
    // of zero leaves the list empty and the loop reads nothing.
    if (archive->direction == ARCHIVE_READING) effects->resize(count, HitEffect{});
    for (HitEffect& effect : *effects) {
        // Each effect takes four dwords on file: type, value, time, then a zero word. The fourth
        // word is discarded when read. So each record is 16 bytes, though HitEffect itself is 12.
        uint32_t reserved = 0;
        archive->SerializeDword(&effect.type);
        archive->SerializeDword(&effect.value);
        archive->SerializeDword(&effect.time);
        archive->SerializeDword(&reserved);
    }
}

// Writes `count` zero words, or reads and discards them, to keep the file layout. The buffer holds
// four, and every caller passes 1 to 4.
void SerializeReserved(CQVActorArchive* archive, uint32_t count) {
    uint32_t reserved[4] = {};
    archive->SerializeDwords(reserved, count);
}

// A bool kept in a word, saved as the integer 0 or 1.
void SerializeBit(CQVActorArchive* archive, uint32_t* word, uint32_t mask) {
    // Example: mask 4 with word 0b0101 saves 1. Reading 0 back clears that bit and leaves the
    // other bits of the word as they were.
    uint32_t value = (*word & mask) ? 1 : 0;
    archive->SerializeDword(&value);
    // Only the one bit changes on reading, so several SerializeBit calls can share m_WeaponFlags
    // in any order.
    if (archive->direction == ARCHIVE_READING) *word = value ? (*word | mask) : (*word & ~mask);
}

// Three dwords shared by Trap, Throw Object, Power Up, Ammo and Bomb. The kinds differ in whether
// these come before or after the effect list.
void SerializeHitFields(CQVActorArchive* archive, CQVGameObject* item) {
    archive->SerializeDword(&item->m_GethitId);
    archive->SerializeDword(&item->m_DamageId);
    archive->SerializeDword(&item->m_CharacterHoldTime);
}

// The firing fields a weapon and its ammunition both keep, in the order of
// both records.
void SerializeFiringFields(CQVActorArchive* archive, CQVGameObject* item) {
    // Five floats followed by two words, seven dwords in all. Weapon and Ammo records both begin
    // their firing data this way.
    for (float* field : {&item->m_Recoil, &item->m_BulletLoadTime, &item->m_ClipLoadTime, &item->m_Precision,
                         &item->m_Range})
        archive->SerializeDword(field);
    archive->SerializeDword(&item->m_AmmoGroups);
    archive->SerializeDword(&item->m_FireType);
}

}  // namespace

// Links in every slot, the ammo child and the action target are given this item as owner, so they
// report to it.
CQVGameObject::CQVGameObject() {
    m_ClassType = CLASS_GAME_OBJECT;
    // Items are created movable and outside the second draw group option, whatever the base
    // actor's defaults set.
    m_Flags &= ~(ACTOR_STATIC | ACTOR_DRAWGROUP_OPTION2);
    for (ActorLink& link : m_Slots) link.SetOwner(this);
    m_AmmoChild.SetOwner(this);
    m_ActionTarget.SetOwner(this);
}

// Leaving the world on destruction runs OnDepart below, which notifies the Inventory.
CQVGameObject::~CQVGameObject() { Depart(); }

void CQVGameObject::OnDepart() {
    // The state is set before the notice so the item already reads as destroyed to anything that
    // queries it.
    m_State = ITEM_DESTROYED;
    // The notice is three words: this item's id, its current holder, and the new state.
    const uint32_t notice[3] = {m_Id, m_Holder, ITEM_DESTROYED};
    CQVActorSystem::SendMessage(ACTOR_ID_INVENTORY, MSG_ITEM_STATE_NOTICE, Args_Of(notice));
    CQVActor::OnDepart();
}

// The same word holds float bits for a Weapon and the unlimited flag for Ammo. These accessors
// reinterpret it; for example 1.0f is stored as 0x3F800000.
float CQVGameObject::ReverseSpeed() const { return std::bit_cast<float>(m_ReverseSpeed); }
void CQVGameObject::SetReverseSpeed(float speed) { m_ReverseSpeed = std::bit_cast<uint32_t>(speed); }
float CQVGameObject::WeaponFov() const { return std::bit_cast<float>(m_WeaponFov); }
void CQVGameObject::SetWeaponFov(float fov) { m_WeaponFov = std::bit_cast<uint32_t>(fov); }

void CQVGameObject::ClampAnimationLength() { m_AnimationLength = std::max(m_AnimationLength, kLeastTime); }
void CQVGameObject::ClampLightDuration() { m_LightDuration = std::max(m_LightDuration, kLeastTime); }

// Called after the trigger container id is set; the lookup's result is not kept.
void CQVGameObject::LookUpTriggerContainer() { (void)CQVActorSystem::GetActorById(m_TriggerContainer); }

// The names the editor lists the effects by, in one list shared by every
// item and made again on each call.
const std::vector<std::string>& CQVGameObject::EffectNames() const {
    // Static, so the returned reference is shared by every item and is refilled by the next call
    // on any item. Names run "Power Up 0", "Power Up 1", up to the effect count minus one.
    static std::vector<std::string> names;
    names.clear();
    for (size_t i = 0; i < m_Effects.size(); ++i) names.push_back("Power Up " + std::to_string(i));
    return names;
}

// Returns null when nothing is selected (-1) or the index is past the end, for example after the
// list shrinks below the selection.
HitEffect* CQVGameObject::SelectedEffect() {
    if (m_SelectedEffect < 0 || static_cast<size_t>(m_SelectedEffect) >= m_Effects.size()) return nullptr;
    return &m_Effects[static_cast<size_t>(m_SelectedEffect)];
}

// The base actor's fields are copied first, then the item fields the message table knows: its rows
// plus the CopiedFields list.
void CQVGameObject::CopyFrom(const CQVGameObject& source) {
    CQVActor::CopyFrom(source);
    CopyItemFields(source);
}

void CQVGameObject::CopyItemFields(const CQVGameObject& source) { kGameObjectMessages.Copy(*this, source); }

// Assumes the class's rows were appended last. The list is the parent rows, then the 133 sheet
// rows. Example for a Weapon: sections[4]=42 and sections[5]=63, so the list is cut to base+63,
// rows base+42..62 move to base+16, and the result is cut to base+37. A list shorter than the
// sheet is left untouched.
void CQVGameObject::TrimPropertyList(std::vector<PropertyDesc>* rows, uint32_t kind) {
    const uint32_t* sections = g_GameObjectSections;
    const size_t total = sections[ITEM_KIND_COUNT];
    if (rows->size() < total) return;
    const size_t base = rows->size() - total;
    if (kind >= ITEM_KIND_COUNT) {
        // No kind's section belongs to the item: the common rows stay.
        rows->resize(base + sections[0]);
        return;
    }
    // Dropping everything after the kind's section first means the move below only shifts the
    // section's own rows.
    rows->resize(base + sections[kind + 1]);
    // The first kind's section already follows the common rows.
    if (sections[kind] != sections[0]) {
        const auto first = rows->begin() + static_cast<std::ptrdiff_t>(base + sections[kind]);
        std::move(first, rows->end(), rows->begin() + static_cast<std::ptrdiff_t>(base + sections[0]));
    }
    // The final size is the common rows plus the kind's section size. For a Valuable this is 16+1.
    rows->resize(base + sections[0] + (sections[kind + 1] - sections[kind]));
}

// Nothing runs while the actor is not operational, including the spin and the base update.
void CQVGameObject::Update() {
    if (!IsOperational()) return;
    // Weapons and throw objects never spin, even with Rotate In Scene set.
    if (m_RotateInScene && m_State == ITEM_IN_SCENE && m_Kind != ITEM_WEAPON && m_Kind != ITEM_THROW_OBJECT) {
        RefreshClock(this);
        Quaternion turn, turned;
        // Adds a yaw of twice the frame's dt each frame. For example, dt 0.016 gives 0.032. The
        // turn is applied after the current rotation, then the transform is marked stale.
        Quat_FromYawPitchRoll(&turn, 2.0f * m_Clock->dt, 0.0f, 0.0f);
        Quat_Multiply(&turned, m_Rotation, turn);
        m_Rotation = turned;
        InvalidateTransform();
    }
    // The base actor updates only while the item is being activated, lying in the scene, held in
    // hand or being picked up. Items in a container or inventory, and destroyed ones, stay frozen.
    switch (m_State) {
    case ITEM_ACTIVATE:
    case ITEM_IN_SCENE:
    case ITEM_IN_HAND:
    case ITEM_PICKUP: CQVActor::Update(); break;
    default: break;
    }
}

int CQVGameObject::HandleMessage(uint32_t id, MessageArgs args) {
    // Table rows answer their own set and get messages. When a row ends the message, nothing below
    // sees it.
    if (const RowResult row = kGameObjectMessages.Apply(*this, id, args); row.Ends()) return row.result;
    // Each case below breaks rather than returns, so these messages still reach HandleItemMessage
    // and possibly the base actor.
    switch (id) {
    case MSG_CREATE: {
        const CQVActor* source = Args_Pointer<CQVActor>(id, args);
        // Copying from itself or from a non-item source is skipped, leaving the defaults.
        if (source && source != this && source->m_ClassType == CLASS_GAME_OBJECT) {
            CopyItemFields(static_cast<const CQVGameObject&>(*source));
        }
        break;
    }
    case MSG_SET_KEY_GROUP: {
        // Groups count from 1: 0 or a group above 32 names no bit.
        const uint32_t group = Args_Get<uint32_t>(args);
        if (group >= 1 && group <= 32) {
            // Example: group 3 gives bit 4. A nonzero second argument, at offset 4, sets that bit
            // and zero clears it; other groups keep their bits.
            const uint32_t bit = 1u << (group - 1);
            m_KeyGroups = Args_Get<uint32_t>(args, 4) ? (m_KeyGroups | bit) : (m_KeyGroups & ~bit);
        }
        break;
    }
    case MSG_ADD_POWERUP_EFFECT:
        m_Effects.push_back(HitEffect{});
        // The new effect becomes the selection, so the sheet's effect rows edit it at once.
        m_SelectedEffect = static_cast<int32_t>(m_Effects.size() - 1);
        break;
    case MSG_DELETE_POWERUP_EFFECT:
        // Deleting clears the selection even when nothing valid was selected.
        if (SelectedEffect()) m_Effects.erase(m_Effects.begin() + m_SelectedEffect);
        m_SelectedEffect = -1;
        break;
    case MSG_SET_POWERUP: {
        // Arguments are an index, a value at offset 4 and a time at offset 8. The effect's type is
        // left as it was, and an index past the end is ignored.
        const uint32_t index = Args_Get<uint32_t>(args);
        if (index < m_Effects.size()) {
            m_Effects[index].value = Args_Get<float>(args, 4);
            m_Effects[index].time = Args_Get<float>(args, 8);
        }
        break;
    }
    case MSG_PROPERTY_LIST_REQUEST:
        // Cuts the editor's row list to this item's current kind. Changing the kind runs
        // RebuildChildren through the Type row.
        if (auto* record = Args_Pointer<ClassRecord>(id, args)) TrimPropertyList(&record->properties, m_Kind);
        break;
    case MSG_INIT_LOAD:
        // Files before the rays had their own collision masks.
        if (m_Kind == ITEM_AMMO && m_LoadVersion != 0 && m_LoadVersion < kCurrentVersionForAmmoRays) {
            m_SecondaryType = kAmmoRayGroup;
            m_MaxBullets = kAmmoRayReceive;
            m_WeaponFov = kAmmoRayExclude;
        }
        break;
    default:
        break;
    }
    bool handled = false;
    // HandleItemMessage reports through `handled` whether it took the message; only messages it
    // does not take reach the base actor.
    const int result = HandleItemMessage(id, args, &handled);
    if (handled) return result;
    return CQVActor::HandleMessage(id, args);
}

int CQVGameObject::Serialize(CQVActorArchive* archive, uint32_t flags) {
    // The base actor's part comes first in the file; if it fails, nothing of the item is read or
    // written.
    if (!CQVActor::Serialize(archive, flags)) return 0;
    const uint32_t version = archive->version;
    const bool loading = archive->direction == ARCHIVE_READING;
    // Remembered for MSG_INIT_LOAD, which upgrades old Ammo after loading.
    if (loading) m_LoadVersion = version;
    // Nine common words plus three reserved. Several of these fields are floats written as single
    // dwords.
    if (version >= 1) {
        archive->SerializeDword(&m_Kind);
        archive->SerializeDword(&m_AnimationType);
        archive->SerializeDword(&m_AnimationLength);
        archive->SerializeDword(&m_State);
        archive->SerializeDword(&m_Icon1);
        archive->SerializeDword(&m_Weight);
        archive->SerializeDword(&m_Price);
        archive->SerializeDword(&m_PriceId);
        archive->SerializeDword(&m_Droppable);
        SerializeReserved(archive, 3);
    }
    // Fields added in later versions follow the common block, each gated on the version that
    // introduced it.
    if (version >= 36) archive->SerializeDword(&m_Icon2);
    if (version >= 26) archive->SerializeString(m_ActionMotion);
    if (version >= 54) archive->SerializeDword(&m_RotateInScene);
    // A version-0 file carries no item data, so the item keeps its defaults.
    if (version < 1) return 1;
    // The kind read above selects the per-kind record, so the kind must be loaded before this
    // switch.
    switch (m_Kind) {
    case ITEM_VALUABLE: SerializeReserved(archive, 2); break;
    case ITEM_TRAP:
        SerializeHitFields(archive, this);
        archive->SerializeDword(&m_TrapSetupMin);
        archive->SerializeDword(&m_TrapSetupMax);
        archive->SerializeDword(&m_TrapTriggerMin);
        archive->SerializeDword(&m_TrapTriggerMax);
        archive->SerializeDword(&m_TrapFunctionalDelay);
        SerializeEffects(archive, &m_Effects);
        SerializeReserved(archive, 1);
        break;
    case ITEM_KEY:
        archive->SerializeDword(&m_KeyGroups);
        archive->SerializeDword(&m_KeyDeleteAfterUse);
        archive->SerializeDword(&m_KeyTime);
        SerializeReserved(archive, 2);
        break;
    case ITEM_LIGHT:
        archive->SerializeDword(&m_LightDuration);
        // A light's duration is also copied into m_KeyTime on loading.
        if (loading) m_KeyTime = m_LightDuration;
        SerializeReserved(archive, 2);
        break;
    case ITEM_WEAPON:
        SerializeFiringFields(archive, this);
        // Each flag goes out as its own dword in this fixed order. Reserved words pad the block,
        // and files before version 14 hold only the firing fields.
        if (version >= 14) {
            SerializeBit(archive, &m_WeaponFlags, WEAPON_FIRE_ON_RELEASE);
            SerializeBit(archive, &m_WeaponFlags, WEAPON_PREFIRE1_REVERSE);
            archive->SerializeDword(&m_ReverseSpeed);
            archive->SerializeDword(&m_Prefire2Timeout);
            SerializeBit(archive, &m_WeaponFlags, WEAPON_BULLETLOAD_AFTER_CLIPLOAD);
            SerializeBit(archive, &m_WeaponFlags, WEAPON_BULLETLOAD_AFTER_FIRE);
            SerializeBit(archive, &m_WeaponFlags, WEAPON_PARTIAL_CLIPLOAD);
            archive->SerializeDword(&m_SecondaryType);
            SerializeBit(archive, &m_WeaponFlags, WEAPON_RELOAD_SECONDARY);
            archive->SerializeDword(&m_MaxBullets);
            archive->SerializeDword(&m_WeaponFov);
            archive->SerializeDword(&m_WeaponState);
            SerializeReserved(archive, 2);
        }
        if (version >= 26) archive->SerializeString(m_Crosshair);
        break;
    case ITEM_THROW_OBJECT:
        SerializeEffects(archive, &m_Effects);
        SerializeHitFields(archive, this);
        break;
    case ITEM_TRIGGER:
        archive->SerializeDword(&m_TriggerContainer);
        SerializeReserved(archive, 4);
        break;
    case ITEM_POWER_UP:
        SerializeHitFields(archive, this);
        SerializeEffects(archive, &m_Effects);
        SerializeReserved(archive, 4);
        break;
    // Ammo keeps its whole flag word, which counts the bullets in the clip, and the reused words
    // for unlimited, ray count and ray masks. Unlike the Weapon's, these are written whole rather
    // than bit by bit.
    case ITEM_AMMO:
        SerializeEffects(archive, &m_Effects);
        SerializeHitFields(archive, this);
        SerializeFiringFields(archive, this);
        if (version >= 14) {
            archive->SerializeDword(&m_WeaponFlags);
            archive->SerializeDword(&m_ReverseSpeed);
            archive->SerializeDword(&m_Prefire2Timeout);
            archive->SerializeDword(&m_SecondaryType);
            archive->SerializeDword(&m_MaxBullets);
            archive->SerializeDword(&m_WeaponFov);
            SerializeReserved(archive, 1);
        }
        break;
    case ITEM_BOMB:
        SerializeEffects(archive, &m_Effects);
        SerializeHitFields(archive, this);
        // The Bomb record ends with its timer and has no reserved padding.
        archive->SerializeDword(&m_BombTimer);
        break;
    default:
        break;
    }
    return 1;
}

// Must run before any TrimPropertyList call, since it fills the section table that trimming reads.
void CQVGameObject::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_GAME_OBJECT];
    record.Define("Game Object", "Game Object", {CLASS_BASE, CLASS_GAME_OBJECT});
    // The sheet's rows start at this index, after the rows the class already had from its parents.
    const size_t base = record.properties.size();
    kGameObjectMessages.AddSheet(record);
    uint32_t at = 0;
    // Running sums of kSectionSizes: entry 0 is 16, the end of the common rows; entry 4 is 42, the
    // first Weapon row; entry 10 is 133.
    for (uint32_t k = 0; k <= ITEM_KIND_COUNT; ++k) {
        at += kSectionSizes[k];
        g_GameObjectSections[k] = at;
    }
    // Index base+42+4, the Weapon section's Precision row, is limited to the range 0 to 360. The
    // Ammo Precision row keeps no range.
    PropertyDesc& precision = record.properties[base + g_GameObjectSections[ITEM_WEAPON] + kWeaponPrecisionRow];
    precision.ranged = 1;
    precision.min = 0.0f;
    precision.max = 360.0f;
}
