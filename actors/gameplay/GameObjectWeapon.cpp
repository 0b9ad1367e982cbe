// The Game Object as a weapon: the state machine of its animation phases
// driven by "Set Weapon State" requests, firing with recoil, muzzle flash,
// a spent shell and rays with spread, the hits' effects, reloading from the
// holding character's ammunition, and the crosshair notice.

#include "actors/characters/Character.h"
#include "actors/gameplay/GameObject.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/Collision.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/SimState.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/FrameTime.h"
#include "kernel/base/Random.h"
#include "services/library/Library.h"
#include "services/render/Render.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace {

// Runs a weapon as a state machine on m_WeaponState. Numbered requests reach Request directly,
// through RequestWeaponState, or later as MSG_SET_WEAPON_STATE messages that RequestLater
// schedules. Each phase makes one child animation the action target, and a follow-up request is
// timed to that child's action time. Fire adds recoil, shows the ammunition's flash, ejects a
// shell clone and casts rays through CastRay, which places trail, impact and hit-effect clones and
// applies the ammunition's effects. The bullet count lives in the ammunition child's
// m_WeaponFlags, and reloads ask the holding character for ammunition of its group.
constexpr uint8_t kWeaponTag = 0xfd;
constexpr uint32_t kTimedOnce = 0x1200;
// Grouped requests carry kWeaponTag, the tag that every CancelTimedMessagesByTag call here
// removes; requests scheduled with kTimedOnce carry a different timing word.
constexpr uint32_t kTimedGrouped = 0x200 | kWeaponTag;
// Used whenever a slot has no child, and as the child's default answer when it gives no action
// time.
constexpr float kDefaultActionTime = 0.1f;
// At or above this frame time a shell gets no collisions; below it a hit also places the shared
// hit-effect clones.
constexpr float kTargetFrameTime = 1.0f / 30.0f;
constexpr int kMaterialKind = 4;

// Pairs a slot index with the child name that FindWeaponSlots or FindAmmoSlots looks up under this
// object.
struct SlotName {
    ItemSlot slot;
    const char* name;
};
// FindWeaponSlots stops each of these after linking it, so only the action that Request later
// chooses plays.
constexpr SlotName kAnimationSlots[] = {
    {SLOT_LOADED, "Loaded"},         {SLOT_IN_WORLD, "InWorld"},    {SLOT_MAG, "Mag"},
    {SLOT_PREFIRE1, "PreFire1"},     {SLOT_CANCEL_FIRE, "CancelFire"}, {SLOT_PREFIRE2, "PreFire2"},
    {SLOT_FIRE, "Fire"},             {SLOT_BULLET_LOAD, "BulletLoad"}, {SLOT_CLIP_UNLOAD, "ClipUnload"},
    {SLOT_NO_CLIP, "NoClip"},        {SLOT_NO_CLIP_FIRE, "NoClipFire"}, {SLOT_CLIP_LOAD, "ClipLoad"},
};
// Marker children read only for their world matrices; FindWeaponSlots links them but never stops
// them.
constexpr SlotName kPositionSlots[] = {
    {SLOT_FLASH_POS, "FlashPos"}, {SLOT_SHELL_EXIT_POS, "ShellExitPos"}, {SLOT_SIGHT_POS, "SightPos"},
    {SLOT_SECONDARY, "Secondary"},
};
// Looked up on the ammunition object by FindAmmoSlots; every one except Impact is stopped after
// linking.
constexpr SlotName kAmmoSlots[] = {
    {SLOT_SHELL, "Shell"}, {SLOT_IMPACT, "Impact"}, {SLOT_FLASH, "Flash"}, {SLOT_VAPOUR_TRAIL, "VapourTrail"},
};

// The crosshair notice {shown, recoil, aim, material library id}: the
// Inventory takes the material by its id.
struct CrosshairNotice {
    uint32_t shown;
    float recoil;
    float aim;
    uint32_t material;
};

bool IsCharacter(const CQVActor* actor) { return actor && actor->m_ClassType == CLASS_CHARACTER; }

// Reads the translation from the matrix's fourth row, m[3][0..2].
Vector3 Translation(const Matrix& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

// The matrix's Z axis serves as the firing direction of the muzzle and the throw direction of the
// shell exit.
Vector3 AxisZ(const Matrix& m) {
    Vector3 axis;
    Mat4_GetAxisZ(&axis, m);
    return axis;
}

// Null-tolerant, so callers can stop an empty slot without checking it first.
void Stop(CQVActor* actor) {
    if (actor) actor->HandleMessage(MSG_ACTION_STOP_PRE, nullptr);
}

}  // namespace

// Returns the "Ammo" child linked by FindWeaponSlots, but only when it is a game object. Request
// does nothing without it.
CQVGameObject* CQVGameObject::Ammo() const {
    CQVActor* ammo = m_AmmoChild.target;
    return ammo && ammo->m_ClassType == CLASS_GAME_OBJECT ? static_cast<CQVGameObject*>(ammo) : nullptr;
}

// For a secondary weapon this is the primary weapon it hangs under; null when the parent is not a
// game object.
CQVGameObject* CQVGameObject::ParentWeapon() const {
    CQVActor* parent = m_Parent;
    return parent && parent->m_ClassType == CLASS_GAME_OBJECT ? static_cast<CQVGameObject*>(parent) : nullptr;
}

CQVActor* CQVGameObject::WeaponHolder() const {
    // The weapon hangs under a hand node of its character; a secondary
    // weapon hangs one level further down, under its weapon.
    CQVActor* hand = m_IsSecondary && m_Parent ? m_Parent->m_Parent : m_Parent;
    return hand ? hand->m_Parent : nullptr;
}

// Gives the 1-based index of the lowest set bit of the ammunition's m_AmmoGroups, or 0 without
// ammunition or groups. For example, groups 0b1000 gives countr_zero 3, so the result is 4.
uint32_t CQVGameObject::AmmoGroupNumber() const {
    const CQVGameObject* ammo = Ammo();
    const uint32_t groups = ammo ? ammo->m_AmmoGroups : 0;
    return groups ? 1 + static_cast<uint32_t>(std::countr_zero(groups)) : 0;
}

// A null child leaves the current action running. Otherwise the old target is stopped and the new
// one is started with MSG_ACTION_START_PRE, which restarts it when it is the same child. The link
// changes only when the child differs.
void CQVGameObject::SetActionTarget(CQVActor* child) {
    if (child == nullptr) return;
    Stop(m_ActionTarget.target);
    child->HandleMessage(MSG_ACTION_START_PRE, nullptr);
    if (m_ActionTarget.target != child) m_ActionTarget.SetTarget(child);
}

void CQVGameObject::ClearActionTarget() {
    Stop(m_ActionTarget.target);
    m_ActionTarget.Unlink();
}

// Asks the slot's child how long its action lasts; fallback when the slot is empty.
float CQVGameObject::ActionTimeOf(ItemSlot slot, float fallback) {
    CQVActor* child = m_Slots[slot].target;
    return child ? child->AskValue<float>(MSG_GET_ACTION_TIME, fallback) : fallback;
}

// The request travels as the message argument after delay seconds. Grouped ones can be removed by
// requests 1, 9 and 16 and by RequestWeaponState.
void CQVGameObject::RequestLater(uint32_t request, float delay, bool grouped) {
    ScheduleMessage(MSG_SET_WEAPON_STATE, Args_Of(&request), grouped ? kTimedGrouped : kTimedOnce, delay, 0.0f, 0.0f);
}

// Links every named weapon child, then the Ammo child. A weapon named "Secondary" stops there; a
// primary weapon also settles its state through request 15 and looks up its crosshair material.
void CQVGameObject::FindWeaponSlots() {
    for (const SlotName& slot : kAnimationSlots) {
        CQVActor* child = FindChildByName(this, slot.name);
        if (m_Slots[slot.slot].target != child) m_Slots[slot.slot].SetTarget(child);
        Stop(child);
    }
    for (const SlotName& slot : kPositionSlots) {
        CQVActor* child = FindChildByName(this, slot.name);
        if (m_Slots[slot.slot].target != child) m_Slots[slot.slot].SetTarget(child);
    }
    CQVActor* ammo = FindChildByName(this, "Ammo");
    if (m_AmmoChild.target != ammo) m_AmmoChild.SetTarget(ammo);
    m_IsSecondary = m_Name == "Secondary" ? 1 : 0;
    if (m_IsSecondary) return;
    // Request 15 first runs 18, which derives the state from m_State and the bullet count, then
    // starts the matching pose.
    Request(15);
    if (CQVActor* loaded = m_Slots[SLOT_LOADED].target) loaded->HandleMessage(MSG_ACTION_START, nullptr);
    m_CrosshairItem = nullptr;
    // Stays null without a crosshair name; UpdateCrosshair sends this item's library id to the
    // Inventory.
    if (!m_Crosshair.empty()) m_CrosshairItem = CQVLibrary::Get().FindItem(m_Crosshair.c_str(), kMaterialKind);
}

void CQVGameObject::FindAmmoSlots() {
    for (const SlotName& slot : kAmmoSlots) {
        CQVActor* child = FindChildByName(this, slot.name);
        if (m_Slots[slot.slot].target != child) m_Slots[slot.slot].SetTarget(child);
        // Impact is the one ammunition child that is left running.
        if (slot.slot != SLOT_IMPACT) Stop(child);
    }
}

// Each request number is one step of the weapon's cycle, and many steps chain into others directly
// or by timer. Non-weapons, killed weapons and weapons without ammunition ignore every request. In
// the inventory only 14, 15 and 18 pass, so 16 is ignored there.
void CQVGameObject::Request(uint32_t request) {
    if (m_Kind != ITEM_WEAPON || (m_Activity & ACTIVITY_KILLED)) return;
    CQVGameObject* ammo = Ammo();
    if (ammo == nullptr) return;
    if (m_WeaponState == WEAPON_IN_INVENTORY && request != 14 && request != 15 && request != 18) return;
    CQVGameObject* parent = m_IsSecondary ? ParentWeapon() : nullptr;
    // A secondary weapon of type 1 puts its primary away while it fires (16) and lets it return
    // (15) afterwards.
    const bool waits = m_IsSecondary && m_SecondaryType == 1;
    uint32_t& bullets = ammo->m_WeaponFlags;
    // Unlimited ammunition never loses bullets, and request 17 never reloads it.
    const bool unlimited = ammo->m_ReverseSpeed != 0;
    switch (request) {
    // Re-check after a shot or a cancel: pending grouped requests are dropped. An empty clip stops
    // here with the state unchanged; otherwise 15 settles the pose.
    case 1:
        CancelTimedMessagesByTag(kWeaponTag);
        if (bullets == 0) return;
        Request(15);
        break;
    // Second pre-fire phase, reached by the timer that request 8 sets for fire-on-release weapons.
    case 4:
        SetActionTarget(m_Slots[SLOT_PREFIRE2].target);
        m_WeaponState = WEAPON_PREFIRE2;
        break;
    // Fires only from READY or PREFIRE2, so a stale request arriving in any other state does
    // nothing.
    case 5:
        if (m_WeaponState == WEAPON_READY || m_WeaponState == WEAPON_PREFIRE2) Fire();
        break;
    // End of a shot: the flash stops and one bullet is spent unless unlimited. At 1 bullet the
    // count becomes 0. The weapon then plays ClipUnload and requests 12 after its time, or shows
    // the NoClip (else Loaded) pose. With bullets left it either cycles a bullet or re-checks at
    // once.
    case 6:
        Stop(ammo->m_Slots[SLOT_FLASH].target);
        if (!unlimited && bullets > 0) --bullets;
        if (bullets == 0) {
            if (CQVActor* unload = m_Slots[SLOT_CLIP_UNLOAD].target) {
                SetActionTarget(unload);
                m_WeaponState = WEAPON_CLIP_UNLOAD;
                RequestLater(12, ActionTimeOf(SLOT_CLIP_UNLOAD, kDefaultActionTime), false);
            } else {
                SetActionTarget(m_Slots[SLOT_NO_CLIP].target ? m_Slots[SLOT_NO_CLIP].target
                                                              : m_Slots[SLOT_LOADED].target);
                m_WeaponState = WEAPON_EMPTY_CLIP;
            }
        } else if (m_WeaponFlags & WEAPON_BULLETLOAD_AFTER_FIRE) {
            SetActionTarget(m_Slots[SLOT_BULLET_LOAD].target);
            m_WeaponState = WEAPON_BULLET_LOAD;
            RequestLater(1, ActionTimeOf(SLOT_BULLET_LOAD, kDefaultActionTime), false);
            // Being grouped, this 7 is dropped if request 1 from the line above runs first and
            // cancels tagged messages.
            RequestLater(7, ammo->m_BulletLoadTime * m_BulletLoadTime, true);
        } else {
            Request(1);
        }
        break;
    case 7: Request(18); break;
    // Trigger pressed. From READY the weapon enters PREFIRE1 when it has that child, or fires at
    // once when it has neither pre-fire child. From an empty clip with NoClipFire it plays the dry
    // fire and then runs 12. In any other state the press is stored as WEAPON_FIRE_WANTED for
    // request 18 to replay.
    case 8:
        if (m_WeaponState == WEAPON_READY) {
            if (waits && parent) parent->Request(16);
            if (m_FireType == WEAPON_FIRE_AUTO) m_AutoFireLatch = 1;
            if (CQVActor* prefire = m_Slots[SLOT_PREFIRE1].target) {
                if (m_WeaponFlags & WEAPON_FIRE_ON_RELEASE) {
                    if (m_WeaponFlags & WEAPON_PREFIRE1_REVERSE) {
                        // Reversal: the pre-fire mesh under PreFire1 gets animation speed 100 and
                        // mesh animation style 0.
                        if (CQVActor* object = FindDescendantByClass(prefire, CLASS_OBJECT)) {
                            object->SendValue(MSG_SET_ANIMATION_SPEED, 100.0f);
                            object->SendValue<uint32_t>(MSG_SET_MESH_ANIMATION_STYLE_1C4, 0);
                        }
                    }
                    RequestLater(4, ActionTimeOf(SLOT_PREFIRE2, kDefaultActionTime), true);
                }
                SetActionTarget(prefire);
                m_WeaponState = WEAPON_PREFIRE1;
            } else if (m_Slots[SLOT_PREFIRE2].target == nullptr) {
                Request(5);
            }
        } else if (m_WeaponState == WEAPON_EMPTY_CLIP && m_Slots[SLOT_NO_CLIP_FIRE].target) {
            SetActionTarget(m_Slots[SLOT_NO_CLIP_FIRE].target);
            RequestLater(12, ActionTimeOf(SLOT_NO_CLIP_FIRE, kDefaultActionTime), false);
        } else {
            m_WeaponFlags |= WEAPON_FIRE_WANTED;
        }
        break;
    // Trigger released. A fire-on-release weapon still in PREFIRE1 loses its pending request 4 and
    // re-checks after the default time; from PREFIRE2 the release fires.
    case 9:
        m_AutoFireLatch = 0;
        m_WeaponFlags &= ~WEAPON_FIRE_WANTED;
        if (m_WeaponState == WEAPON_PREFIRE1 && (m_WeaponFlags & WEAPON_FIRE_ON_RELEASE)) {
            CancelTimedMessagesByTag(kWeaponTag);
            m_WeaponState = WEAPON_FIRE_CANCELLED;
            RequestLater(1, kDefaultActionTime, false);
        } else if (m_WeaponState == WEAPON_PREFIRE2) {
            Request(5);
        }
        break;
    // Clip emptied. A non-manual weapon tries to reload through 17; when that started CLIP_LOAD,
    // its animation is kept instead of the NoClip pose.
    case 12:
        if (waits && parent) parent->Request(15);
        m_WeaponState = WEAPON_EMPTY_CLIP;
        if (m_FireType != WEAPON_FIRE_MANUAL) {
            Request(17);
            if (m_WeaponState == WEAPON_CLIP_LOAD) break;
        }
        SetActionTarget(m_Slots[SLOT_NO_CLIP].target);
        break;
    case 14:
        SetActionTarget(m_Slots[SLOT_IN_WORLD].target);
        m_WeaponState = WEAPON_IN_WORLD;
        break;
    // Settle: 18 derives the state, then the matching pose plays. If 18 has already started a shot
    // through 8, the state matches none of these branches and that shot's animation stays.
    case 15:
        Request(18);
        if (m_WeaponState == WEAPON_READY) {
            SetActionTarget(m_Slots[SLOT_LOADED].target);
        } else if (m_WeaponState == WEAPON_EMPTY_CLIP) {
            SetActionTarget(m_Slots[SLOT_NO_CLIP].target);
            Request(17);
        } else if (m_WeaponState == WEAPON_IN_WORLD) {
            SetActionTarget(m_Slots[SLOT_IN_WORLD].target);
        } else if (m_WeaponState == WEAPON_IN_INVENTORY) {
            ClearActionTarget();
        }
        break;
    // Put away: timers, latch and wish are cleared and no animation remains.
    case 16:
        CancelTimedMessagesByTag(kWeaponTag);
        m_AutoFireLatch = 0;
        m_WeaponFlags &= ~WEAPON_FIRE_WANTED;
        ClearActionTarget();
        m_WeaponState = WEAPON_IN_INVENTORY;
        break;
    // Reload attempt, only from READY or EMPTY_CLIP with limited ammunition. The holder fills
    // ask[1] with its count for the group; a nonzero count starts ClipLoad, and 19 follows after
    // its time.
    case 17: {
        if ((m_WeaponState != WEAPON_READY && m_WeaponState != WEAPON_EMPTY_CLIP) || unlimited) break;
        // Ammunition of no group is no ammunition: nothing to ask for.
        const uint32_t group = AmmoGroupNumber();
        CQVActor* holder = WeaponHolder();
        if (group == 0 || !IsCharacter(holder)) break;
        uint32_t ask[2] = {group, 0};
        holder->HandleMessage(MSG_GET_AMMO_COUNT, Args_Of(ask));
        if (ask[1] != 0) {
            SetActionTarget(m_Slots[SLOT_CLIP_LOAD].target);
            m_WeaponState = WEAPON_CLIP_LOAD;
            RequestLater(19, ActionTimeOf(SLOT_CLIP_LOAD, kDefaultActionTime), true);
        }
        break;
    }
    // Derives the state: in the scene or the inventory first, then by bullet count. A READY weapon
    // replays a latched or wanted shot through 8, or else lets its waiting primary return.
    case 18:
        if (m_State == ITEM_IN_SCENE) {
            m_WeaponState = WEAPON_IN_WORLD;
        } else if (m_State == ITEM_IN_INVENTORY) {
            m_WeaponState = WEAPON_IN_INVENTORY;
        } else if (bullets == 0) {
            m_WeaponState = WEAPON_EMPTY_CLIP;
        } else {
            m_WeaponState = WEAPON_READY;
            if (m_AutoFireLatch || (m_WeaponFlags & WEAPON_FIRE_WANTED)) {
                m_WeaponFlags &= ~WEAPON_FIRE_WANTED;
                Request(8);
            } else if (waits && parent) {
                parent->Request(15);
            }
        }
        break;
    // End of clip load. The holder answers in ask[2] with the bullets given, capped by its own
    // rules at m_MaxBullets. A zero answer leaves the count as it was.
    case 19:
        if (m_WeaponState == WEAPON_CLIP_LOAD) {
            const uint32_t group = AmmoGroupNumber();
            CQVActor* holder = WeaponHolder();
            if (group != 0 && IsCharacter(holder)) {
                uint32_t ask[3] = {group, m_MaxBullets, 0};
                holder->HandleMessage(MSG_REQUEST_AMMO, Args_Of(ask));
                if (ask[2] != 0) bullets = ask[2];
            }
        }
        Request(15);
        break;
    default: break;
    }
}

// Clones the ammunition's Shell under the scenery at ShellExitPos with a random turn of 0.5 ×
// Random_SignedUnit per axis. The velocity is the exit's Z axis jittered by 0.1 ×
// Random_SignedUnit per component and scaled by 250 + 80 × Random_Unit(). When the low three
// random bits are all zero, one value in eight, it is also multiplied by 2.8.
void CQVGameObject::EjectShell(CQVGameObject* ammo) {
    CQVActor* exit = m_Slots[SLOT_SHELL_EXIT_POS].target;
    CQVActor* shell = ammo->m_Slots[SLOT_SHELL].target;
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    if (exit == nullptr || shell == nullptr || scenery == nullptr || g_ActorSystem == nullptr) return;
    CQVActor* clone = g_ActorSystem->CloneActor(shell, scenery, 1);
    if (clone == nullptr) return;
    const Matrix place = exit->GetWorldMatrix();
    const float yaw = 0.5f * Random_SignedUnit();
    const float pitch = 0.5f * Random_SignedUnit();
    const float roll = 0.5f * Random_SignedUnit();
    Matrix spin, turned;
    Mat4_RotationYawPitchRoll(&spin, yaw, pitch, roll);
    Mat4_Multiply(&turned, spin, place);
    clone->SendValue(MSG_SET_MATRIX, turned);
    Vector3 velocity = AxisZ(place);
    velocity.x += 0.1f * Random_SignedUnit();
    velocity.y += 0.1f * Random_SignedUnit();
    velocity.z += 0.1f * Random_SignedUnit();
    velocity = velocity * (250.0f + Random_Unit() * 80.0f);
    if ((Random_Next() & 7) == 0) velocity = velocity * 2.8f;
    clone->SendValue(MSG_SET_DELTA_POSITION, velocity);
    {
        DrawGroupLeave leave(clone);
        // A slow frame spends nothing on a shell's collisions.
        if (g_FrameTime >= kTargetFrameTime) {
            clone->m_ColObjs.clear();
        } else {
            clone->EnableMarkedColObjs(true);
            clone->m_Flags |= ACTOR_COLLISION_ENABLED;
        }
    }
    clone->HandleMessage(MSG_START_SIMULATE, nullptr);
    // Writes the float's bytes into sim word 1 without breaking aliasing rules.
    if (SimParams* sim = clone->SimParamsBlock()) {
        const float bounce = 0.8f;
        std::memcpy(&sim->words[1], &bounce, 4);
    }
    clone->HandleMessage(MSG_ACTION_START_PRE, nullptr);
    clone->HandleMessage(MSG_KILL_PRE, nullptr);
}

// Clones source under parent at point, facing against direction, so the effect faces back along
// the ray. Yaw, pitch and roll each take an integer 0..15 from the low four random bits.
void CQVGameObject::PlaceEffectClone(CQVActor* source, CQVActor* parent, const Vector3& point,
                                     const Vector3& direction) {
    if (source == nullptr || parent == nullptr || g_ActorSystem == nullptr) return;
    CQVActor* clone = g_ActorSystem->CloneActor(source, parent, 1);
    if (clone == nullptr) return;
    Quaternion facing;
    Quat_FromDirection(&facing, direction * -1.0f, Vector3(0.0f, 1.0f, 0.0f));
    Matrix matrix, spin, turned;
    Mat4_FromQuaternion(&matrix, facing);
    Mat4_RotationYawPitchRoll(&spin, static_cast<float>(Random_Next() & 15), static_cast<float>(Random_Next() & 15),
                              static_cast<float>(Random_Next() & 15));
    Mat4_Multiply(&turned, spin, matrix);
    turned.m[3][0] = point.x;
    turned.m[3][1] = point.y;
    turned.m[3][2] = point.z;
    clone->SendValue(MSG_SET_MATRIX, turned);
    clone->HandleMessage(MSG_INVALIDATE_OLDPOSITION, nullptr);
    clone->HandleMessage(MSG_ACTION_START_PRE, nullptr);
    clone->HandleMessage(MSG_KILL_PRE, nullptr);
}

// A character holding a weapon aims by its look direction (the second one when the hand's name
// starts with 'L'). A shooter character aims at what the camera centre hits up to 100000 away. An
// aim pointing behind the muzzle falls back to its axis. Spread adds m_Precision / 90 per
// component; for example, precision 9 gives ±0.1 times Random_SignedUnit.
void CQVGameObject::CastRay(CQVGameObject* ammo, CQVActor* holder, const Vector3& origin, const Vector3& axis) {
    const RayFilter filter{ammo->m_SecondaryType, ammo->m_MaxBullets, ammo->m_WeaponFov};
    Vector3 aim = axis;
    const bool shooter = IsCharacter(holder);
    if (shooter) {
        if (!(static_cast<CQVCharacter*>(holder)->m_StateFlags & CHAR_SHOOTER)) {
            const bool left = m_Parent && !m_Parent->m_Name.empty() && m_Parent->m_Name[0] == 'L';
            aim = holder->AskValue(left ? MSG_CHAR_GET_LOOKDIRECTION2_SM : MSG_GET_LOOKDIRECTIONSM, axis);
        } else {
            const CQVRender& render = CQVRender::Get();
            Vector3 direction;
            render.GetCameraDirection(&direction);
            const Vector3 eye = *render.GetCameraPosition();
            Vector3 target = eye + direction * 100000.0f, normal;
            // On a miss the far point is used again, whatever the cast left in target.
            if (g_ActorSystem->RayCast(filter, eye, target, &target, &normal) == nullptr) target = eye + direction * 100000.0f;
            if (Vec3_LengthSq(target - origin) > 0.0f) aim = Vec3_Normalized(target - origin);
        }
        if (Vec3_Dot(aim, axis) < 0.0f) aim = axis;
    }
    const float spread = m_Precision * (1.0f / 90.0f);
    Vector3 direction = aim;
    direction.x += spread * Random_SignedUnit();
    direction.y += spread * Random_SignedUnit();
    direction.z += spread * Random_SignedUnit();
    // A character's ray starts 50 units behind the muzzle along the aim; the end is range × 100
    // along the unnormalised, spread direction.
    const Vector3 start = shooter ? origin - aim * 50.0f : origin;
    const Vector3 end = origin + direction * (m_Range * 100.0f);
    Vector3 hit, normal;
    ColObj* struck = g_ActorSystem->RayCast(filter, start, end, &hit, &normal);
    // A miss, or a collision object without owner, places no trail, impact or effect.
    if (struck == nullptr || struck->owner == nullptr) return;
    CQVActor* target = struck->owner;
    const uint32_t targetId = target->m_Id;
    const uint32_t hitEffects = struck->hitEffectGroup;
    const Vector3 ray = end - start;
    // Falls back to the muzzle axis for a zero-length ray so Quat_FromDirection gets a usable
    // direction.
    const Vector3 along = Vec3_LengthSq(ray) > 0.0f ? Vec3_Normalized(ray) : axis;
    // The trail goes under the target's draw-group actor when there is one, else under the target.
    // It is stretched along Z by the muzzle-to-hit distance × 0.01, so 500 units gives 5.
    if (CQVActor* trail = ammo->m_Slots[SLOT_VAPOUR_TRAIL].target) {
        CQVActor* group = CQVActorSystem::GetActorById(target->m_DrawGroupId);
        if (CQVActor* clone = g_ActorSystem->CloneActor(trail, group ? group : target, 1)) {
            Quaternion facing;
            Quat_FromDirection(&facing, along, Vector3(0.0f, 1.0f, 0.0f));
            Matrix matrix, scale, scaled;
            Mat4_FromQuaternion(&matrix, facing);
            Mat4_Scaling(&scale, 1.0f, 1.0f, Vec3_Length(hit - origin) * 0.01f);
            Mat4_Multiply(&scaled, scale, matrix);
            scaled.m[3][0] = origin.x;
            scaled.m[3][1] = origin.y;
            scaled.m[3][2] = origin.z;
            clone->SendValue(MSG_SET_MATRIX, scaled);
            clone->HandleMessage(MSG_ACTION_START_PRE, nullptr);
            clone->HandleMessage(MSG_KILL_PRE, nullptr);
        }
    }
    ammo->RunScriptsBoundTo(MSG_ON_AMMO_HIT, target);
    // The script may have deleted what it hit.
    target = CQVActorSystem::GetActorById(targetId);
    if (target == nullptr) return;
    // Only characters other than the holder lose their hold time and take the ammunition's
    // effects.
    if (IsCharacter(target) && target != holder) {
        target->SendValue(MSG_SET_HOLD_TIME, 0.0f);
        ammo->ApplyEffects(target, false);
    }
    PlaceEffectClone(ammo->m_Slots[SLOT_IMPACT].target, target, hit, along);
    // Bit n shared by the ammunition's m_FireType and the struck object's hitEffectGroup places
    // child "GHE{n+1}"; shared 0b101 places GHE1 and GHE3.
    if (g_FrameTime < kTargetFrameTime) {
        const uint32_t shared = ammo->m_FireType & hitEffects;
        CQVActor* definitions = shared ? CQVActorSystem::FindActorByPath("Global/Definition/GHE", nullptr) : nullptr;
        for (uint32_t n = 0; definitions && n < 32; ++n) {
            if (!(shared & (1u << n))) continue;
            char name[16];
            std::snprintf(name, sizeof name, "GHE%u", n + 1);
            PlaceEffectClone(FindChildByName(definitions, name), target, hit, along);
        }
    }
}

// Expects Ammo() to be non-null, as Request checks before reaching here. The accumulator gains 4 ×
// m_Recoil, and the holder gets the summed recoil clamped at 0. The ammunition's m_Prefire2Timeout
// gives the ray count, so zero casts none. Request 6 ends the shot after Fire's action time.
void CQVGameObject::Fire() {
    CQVGameObject* ammo = Ammo();
    CQVActor* holder = WeaponHolder();
    m_RecoilAccumulator += 4.0f * m_Recoil;
    if (IsCharacter(holder)) holder->SendValue(MSG_RECOIL, std::max(m_Recoil + ammo->m_Recoil, 0.0f));
    SetActionTarget(m_Slots[SLOT_FIRE].target);
    CQVActor* muzzle = m_Slots[SLOT_FLASH_POS].target;
    if (CQVActor* flash = ammo->m_Slots[SLOT_FLASH].target; flash && muzzle) {
        flash->SendValue(MSG_SET_MATRIX, muzzle->GetWorldMatrix());
        flash->HandleMessage(MSG_ACTION_START_PRE, nullptr);
    }
    m_WeaponState = WEAPON_FIRING;
    EjectShell(ammo);
    if (muzzle && g_ActorSystem) {
        const Matrix place = muzzle->GetWorldMatrix();
        const Vector3 origin = Translation(place);
        const Vector3 axis = AxisZ(place);
        const uint32_t holderId = holder ? holder->m_Id : ACTOR_ID_NONE;
        const uint32_t ammoId = ammo->m_Id;
        for (uint32_t i = 0; i < ammo->m_Prefire2Timeout; ++i) {
            // A hit's script may delete the ammunition or the shooter.
            if (CQVActorSystem::GetActorById(ammoId) != ammo) break;
            // The holder is looked up again for each ray, as a script may have deleted it; a
            // deleted holder becomes null.
            holder = holderId == ACTOR_ID_NONE ? nullptr : CQVActorSystem::GetActorById(holderId);
            CastRay(ammo, holder, origin, axis);
        }
    }
    RequestLater(6, ActionTimeOf(SLOT_FIRE, kDefaultActionTime), false);
}

// Each call divides the recoil by 1 + 7·dt, about 1.23 at dt 1/30. Aim is clamp(3·dot(look, muzzle
// Z), 0, 1) × 0.5 × value, so a dot of 0.2 gives 0.3 × value. The notice goes to the Inventory,
// which draws it as a zoom quad.
void CQVGameObject::UpdateCrosshair(float value) {
    if (CQVActor* secondary = m_Slots[SLOT_SECONDARY].target) secondary->SendValue(MSG_UNNAMED_2EE, value);
    RefreshClock(this);
    m_RecoilAccumulator = m_RecoilAccumulator / (7.0f * m_Clock->dt + 1.0f);
    CQVActor* holder = WeaponHolder();
    const Vector3 look = holder ? holder->AskValue(MSG_GET_LOOKDIRECTION, Vector3(0.0f, 0.0f, 0.0f))
                                : Vector3(0.0f, 0.0f, 0.0f);
    float aim = 0.0f;
    if (CQVActor* muzzle = m_Slots[SLOT_FLASH_POS].target) {
        aim = std::clamp(3.0f * Vec3_Dot(look, AxisZ(muzzle->GetWorldMatrix())), 0.0f, 1.0f) * 0.5f * value;
    }
    const CrosshairNotice notice{1, m_RecoilAccumulator, aim,
                                 Library_GetItemId(static_cast<const CQVLibraryItem*>(m_CrosshairItem))};
    CQVActorSystem::SendMessage(ACTOR_ID_INVENTORY, MSG_UNNAMED_233, Args_Of(&notice));
}

// Runs only on moving under "Items". It releases the trigger, finishes a shot in progress and
// stops the animation outside the world. The final cancel also removes whatever requests 9 and 6
// have just scheduled.
void CQVGameObject::MovedInTree() {
    if (m_Parent == nullptr || m_Parent->m_Name != "Items") return;
    if ((m_WeaponFlags & WEAPON_FIRE_WANTED) || m_AutoFireLatch) Request(9);
    if (m_WeaponState == WEAPON_FIRING) Request(6);
    if (m_WeaponState != WEAPON_IN_WORLD) ClearActionTarget();
    CancelTimedMessages(MSG_SET_WEAPON_STATE);
}

// For request 1 with an empty, not-killed, not-stowed clip, pending grouped requests are cancelled
// and the message ends here without Request; otherwise it passes on after Request.
int CQVGameObject::RequestWeaponState(uint32_t request) {
    // A clip without bullets ends a re-check at once.
    const CQVGameObject* ammo = Ammo();
    if (request == 1 && ammo && ammo->m_WeaponFlags == 0 && !(m_Activity & ACTIVITY_KILLED) &&
        m_WeaponState != WEAPON_IN_INVENTORY) {
        CancelTimedMessagesByTag(kWeaponTag);
        return 1;
    }
    Request(request);
    return ROW_PASS_ON;
}

// Maps action messages onto requests, forwards secondary fire to the Secondary child as state 8 or
// 9, and clears scheduled requests on kill. Only MSG_ACTION_START marks the message handled and
// returns 1.
int CQVGameObject::HandleWeaponMessage(uint32_t id, MessageArgs args, bool* handled) {
    switch (id) {
    case MSG_PERFORM_ACTION_START_27D: Request(8); break;
    case MSG_PERFORM_ACTION_STOP_27E: Request(9); break;
    case MSG_PERFORM_ACTION_START_27F:
        // The secondary fires when its primary is of type 0, or while the primary is ready or
        // empty.
        if (auto* secondary = static_cast<CQVGameObject*>(m_Slots[SLOT_SECONDARY].target);
            secondary && (m_SecondaryType == 0 || m_WeaponState == WEAPON_READY ||
                          m_WeaponState == WEAPON_EMPTY_CLIP)) {
            secondary->SendValue<uint32_t>(MSG_SET_WEAPON_STATE, 8);
        }
        break;
    case MSG_PERFORM_ACTION_STOP_280:
        if (CQVActor* secondary = m_Slots[SLOT_SECONDARY].target) secondary->SendValue<uint32_t>(MSG_SET_WEAPON_STATE, 9);
        break;
    case MSG_UNNAMED_2EE: UpdateCrosshair(Args_Get<float>(args)); break;
    case MSG_ACTION_START:
        // Re-enters this actor's own handler so the start takes the same path as a direct 27D
        // message.
        HandleMessage(MSG_PERFORM_ACTION_START_27D, nullptr);
        *handled = true;
        return 1;
    case MSG_ACTION_STOP: HandleMessage(MSG_PERFORM_ACTION_STOP_27E, nullptr); break;
    case MSG_KILL:
        CQVActorSystem::SendMessage(ACTOR_ID_INVENTORY, MSG_WEAPON_KILLED_NOTICE,
                                    MessageArgs(static_cast<CQVActor*>(this), sizeof(CQVActor)));
        CancelTimedMessages(MSG_SET_WEAPON_STATE);
        break;
    case MSG_CALLBACK_MOVED_IN_TREE:
    case MSG_CALLBACK_RELPARENT_MOVED_IN_TREE: MovedInTree(); break;
    default: break;
    }
    return 0;
}
