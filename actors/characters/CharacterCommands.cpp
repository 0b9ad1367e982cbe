// The Character's messages with behaviour: the command queue, motion
// requests and the motion queue, health and death, parameters, items and
// hands, ammunition, suspension, the light sensor and the binding to its
// children at "Precalculate".

#include "actors/characters/Character.h"

#include "actors/scene/Object.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/Collision.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/SimState.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/FrameTime.h"
#include "kernel/base/Random.h"
#include "services/mesh/Skeleton.h"
#include "services/render/Material.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Timed-message flags: once after the delay; the same, kept with the actor;
// periodic; the degeneration's, periodic and kept, tag 252.
constexpr uint32_t FLAGS_ONCE = 0x200;
constexpr uint32_t FLAGS_ONCE_SAVED = 0x1200;
constexpr uint32_t FLAGS_PERIODIC = 0x300;
constexpr uint32_t FLAGS_DEGENERATION = 0x1BFC;
constexpr uint8_t TAG_DEGENERATION = 252;
// Precalculate schedules MSG_PROCESS with these every-frame flags on channel 2, and only when no
// live Process message is already queued.
constexpr uint32_t FLAGS_EVERY_FRAME = 0x100;
constexpr uint8_t PROCESS_CHANNEL = 2;

// MSG_CPHEALTH_DEGENERATION carries a step of -1 health every 0.5 s while health is above
// m_HealthMax. The step goes through ChangeHealth, so Constitution 2 makes each step -0.5.
constexpr float kDegenerationStep = -1.0f;
constexpr float kDegenerationPeriod = 0.5f;
// MSG_ON_INVALID_DRAWGROUP sends this as a health change. With Constitution 1 it takes any health
// below 1, which makes a local body die.
constexpr float kOffTheLevel = -90000000.0f;
// Die locks the input for this many seconds, and the dead lock then keeps SetHoldTime from
// shortening it.
constexpr float kDeadHoldTime = 100000000.0f;
// A push locks the input for 4 s. MSG_DRTYR sets CHAR_PUSH_READY again only after 5 s, so a body
// takes at most one push per 5 s.
constexpr float kPushHoldTime = 4.0f;
constexpr float kPushRearm = 5.0f;
// The seconds between a grab and the scheduled grab move that puts the item into the hand.
constexpr float kGrabDelay = 0.5666667f;
// MSG_SLEEP suspends the body only after this delay; a WakeUp in between cancels the pending
// MSG_SLEEP_ORG.
constexpr float kSleepDelay = 3.0f;
// The sensor is read every half second. AnswerSensorColor's factor of 2 assumes exactly this
// period.
constexpr float kSensorPeriod = 0.5f;
// While jump is held, each stuck contact lifts the body 12 units. Steps run while m_PushCount is 0
// to 10, so 11 in all: 1.04^11 grows the body volume about 1.54 times, and 0.96^11 shrinks the
// chest to about 0.64. The sizes come back 0.5 s after the last step.
constexpr float kClimbLift = 12.0f;
constexpr uint32_t kClimbSteps = 10;
constexpr float kClimbGrow = 1.04f;
constexpr float kClimbShrink = 0.96f;
constexpr float kClimbRestore = 0.5f;
// A weapon is carried in the right hand: item kinds 4 and 5.
constexpr uint32_t kItemWeaponKinds[] = {4, 5};
// Flags an "On Die" gives every collision volume.
constexpr uint32_t kDeadVolumeFlags = 0x0400025C;
// ApplyCharacterType sets bit 19 on every shooter volume except "pushchar", which loses bit 26.
constexpr uint32_t kVolumeBit19 = 1u << 19;
constexpr uint32_t kVolumeBit26 = 1u << 26;
// Precalculate writes this into every volume's scaleFactor.
constexpr float kCollisionMaterialFloat = 10.0f;
// A queued request is index << 8 | letter. A back-pushed half request carries one of these top
// bits, and ForceNextMotion completes it from the motion playing when it leaves the queue.
constexpr uint32_t kMarkerLetterOnly = 1u << 31;   // keep the base motion, change the letter
constexpr uint32_t kMarkerIndexOnly = 1u << 30;    // keep the letter, change the base motion

// The item a hand holds is the first child of the hand actor. The result is null for an unlinked
// hand or an empty one.
CQVActor* FirstChild(const ActorLink& link) {
    CQVActor* actor = link.target;
    return actor && !actor->m_Children.empty() ? actor->m_Children.front() : nullptr;
}

// Sends one word as the message block; a null actor gets nothing.
void Tell(CQVActor* actor, uint32_t id, uint32_t value) {
    if (actor) actor->HandleMessage(id, Args_Of(&value));
}

// Packs a motion request. For example, Request(4, 'R') is 0x400 | 0x52 = 0x452, which is
// "R_Forward".
uint32_t Request(uint32_t index, char letter) { return index << 8 | static_cast<uint8_t>(letter); }

// True for "Attack_01", so Activate can fall back to the child "Attack".
bool EndsInUnderscoreAndTwoDigits(const std::string& name) {
    const size_t n = name.size();
    return n >= 3 && name[n - 3] == '_' && std::isdigit(static_cast<unsigned char>(name[n - 2])) &&
           std::isdigit(static_cast<unsigned char>(name[n - 1]));
}

// The sphere's radius, or a box's first extent: the size a climb changes.
float& VolumeSize(ColObj& volume) { return volume.boxMax.x; }

// Sets both the first and the second extent. A null volume is skipped, so a body without that
// volume resizes nothing.
void SetVolumeSize(ColObj* volume, float size) {
    if (volume == nullptr) return;
    VolumeSize(*volume) = size;
    volume->boxMax.y = size;
}

void SetBit(uint32_t* word, uint32_t mask, bool on) { *word = on ? (*word | mask) : (*word & ~mask); }

}  // namespace

// ---------------------------------------------------------------------------
// The messages with behaviour

int CQVCharacter::HandleCommand(uint32_t id, MessageArgs args) {
    // OnControllerCommand always answers ROW_PASS_ON, so the CC messages still reach the rest of
    // the handling.
    if (id >= MSG_CC_JUMP && id <= MSG_CC_UNLOCKHANDS) return OnControllerCommand(id);
    // The change ids come in two runs. Speed to Gamma B Add map to indices 0 to 11, and Jump Force
    // to Fall Damage1 Mul map to 12 to 15.
    if ((id >= MSG_CHANGE_CPSPEED && id <= MSG_CHANGE_CPGAMMABADD) ||
        (id >= MSG_CHAR_CHANGE_CPJUMPFORCE && id <= MSG_CHAR_CHANGE_CPFALLDAMAGE1_MUL)) {
        // The later changes start again at Jump Force.
        const uint32_t index = id <= MSG_CHANGE_CPGAMMABADD ? id - MSG_CHANGE_CPSPEED
                                                            : id - MSG_CHAR_CHANGE_CPJUMPFORCE + CP_JUMP_FORCE;
        ChangeParam(index, args);
        return ROW_PASS_ON;
    }
    // Handled cases mostly break to the final ROW_PASS_ON, as unhandled ids do. Only the cases
    // that return 1 or a helper's result answer differently.
    switch (id) {
    case MSG_SET_STATEANDMOVEMENT:
        ApplyMotionRequest(Args_Get<uint32_t>(args));
        break;
    case MSG_SET_MOTION:
        OnSetMotion(Args_Text(args), args);
        break;
    // Empty text leaves m_StateLetter as it was; otherwise its first letter becomes the grounded
    // letter to come back to.
    case MSG_SET_CURRENT_STATE: {
        const std::string text = Args_TextOr(args);
        SendSelfText(MSG_SET_STATE_349, text.c_str());
        if (!text.empty()) m_StateLetter = text[0];
        break;
    }
    // Replaces the whole motion queue with this one entry. Clear and push are both refused anyway
    // while the input is locked.
    case MSG_SET_NEXT_MOVEMENT:
        if (!InputLocked()) {
            const std::string text = Args_TextOr(args);
            SendSelf(MSG_MOTIONQUEUE_CLEAR);
            SendSelfText(MSG_MOTIONQUEUE_PUSH_BACK, text.c_str());
        }
        break;
    // Answered with 1 and nothing changed.
    case MSG_SET_MOVEMENT_362:
        return 1;
    case MSG_MOTIONQUEUE_PUSH_BACK:
    case MSG_MOTIONQUEUE_PUSH_FRONT:
        PushMotion(Args_Text(args), id == MSG_MOTIONQUEUE_PUSH_FRONT);
        break;
    case MSG_MOTIONQUEUE_CLEAR:
        if (!InputLocked()) m_MotionQueue.clear();
        break;
    case MSG_MOTIONQUEUE_FORCE_NEXT:
        ForceNextMotion();
        break;
    case MSG_MOTIONQUEUE_LOCK:
        m_StateFlags |= CHAR_MOTION_QUEUE_LOCKED;
        break;
    case MSG_MOTIONQUEUE_UNLOCK:
        m_StateFlags &= ~CHAR_MOTION_QUEUE_LOCKED;
        break;
    case MSG_CALLBACK_SKINLOOPING:
        // Only answers 0 and 1 advance the queue, and only on the master body while it is not
        // airborne.
        if (Args_Get<uint32_t>(args) < 2 && IsLocal() && !(m_StateFlags & CHAR_MOTION_LOCKED))
            SendSelf(MSG_MOTIONQUEUE_FORCE_NEXT);
        break;
    // Starts the Activate child that matches the new motion before the name is stored as current.
    case MSG_CALLBACK_MOTION_SET: {
        const std::string name = Args_TextOr(args);
        SendSelfText(MSG_CHARACTER_ACTIVATE, name.c_str());
        m_CurrentMotionName = name;
        break;
    }
    case MSG_CHARACTER_ACTIVATE:
        Activate(Args_TextOr(args));
        break;
    case MSG_GET_MOTION_VECTOR:
    case MSG_SET_CURRENT_TIME:
        if (CQVActor* skin = Skin()) skin->HandleMessage(id, args);
        break;
    // Drops the cached bones so they are looked up again on the newly found skin.
    case MSG_RESYNC_SKIN:
        m_Skin.SetTarget(FindChildByName(this, "Skin"));
        ClearBones();
        break;

    case MSG_CHANGE_CPHEALTH:
        ChangeHealth(Args_Get<float>(args));
        break;
    case MSG_HURT:
        SendSelfReal(MSG_CHANGE_CPHEALTH, -Args_Get<float>(args));
        break;
    // The block is {damage, die index}. The index picks "N_Die<n>" and "N_Dead<n>" if this hit
    // kills.
    case MSG_HURT_AREA: {
        const float damage = Args_Get<float>(args);
        m_DieIndex = Args_Get<uint32_t>(args, 4);
        SendSelfReal(MSG_CHANGE_CPHEALTH, -damage);
        break;
    }
    // The change stops at the ceiling most. With most 100: health 80 and add 30 gives 20, health
    // 50 gives 30, and health 120 gives 0. ChangeHealth then divides the change by Constitution.
    case MSG_HEAL: {
        const float add = Args_Get<float>(args), most = Args_Get<float>(args, 4);
        float change = most - m_Health;
        if (most <= m_Health) {
            change = 0.0f;
        } else if (m_Health + add <= most) {
            change = add;
        }
        SendSelfReal(MSG_CHANGE_CPHEALTH, change);
        break;
    }
    // Above the ceiling, each period applies the step. The step that takes health below the
    // ceiling cancels the schedule and is still applied. For example, max 99 and health 99.5 with
    // step -1 cancels and ends at 98.5. At or below the ceiling the schedule is just cancelled.
    case MSG_CPHEALTH_DEGENERATION: {
        const float step = Args_Get<float>(args);
        if (m_Health > m_HealthMax) {
            if (m_Health + step < m_HealthMax) CancelTimedMessagesByTag(TAG_DEGENERATION);
            SendSelfReal(MSG_CHANGE_CPHEALTH, step);
        } else {
            CancelTimedMessagesByTag(TAG_DEGENERATION);
        }
        break;
    }
    case MSG_ON_INVALID_DRAWGROUP:
        SendSelfReal(MSG_CHANGE_CPHEALTH, kOffTheLevel);
        break;
    case MSG_CHARACTERPUSH:
        Push();
        break;
    case MSG_DRTYR:
        // The rearm message scheduled by Push: the body can be pushed again.
        m_StateFlags |= CHAR_PUSH_READY;
        break;
    case MSG_CHARACTER_FORCEBACK:
        Forceback(Args_Get<float>(args), Args_Get<float>(args, 4));
        break;
    case MSG_CHAR_DROP_ITEMS:
        DropItems(Args_Get<float>(args));
        break;
    // The alertness message drives the endurance reserve, kept between 0.05 and 1.0 by
    // ChangeCapacity.
    case MSG_CHANGE_CPALERTNESS:
        ChangeCapacity(Args_Get<float>(args));
        break;
    case MSG_CHAR_VISIBILITY:
        Args_Answer(args, Visibility());
        break;

    // Each equip message grabs through its own hand's grab-move id.
    case MSG_RIGHT_HAND_EQUIP:
    case MSG_LEFT_HAND_EQUIP:
        Equip(id == MSG_RIGHT_HAND_EQUIP ? MSG_RIGHT_HAND_GRAB_ITEM_MOVE : MSG_LEFT_HAND_GRAB_ITEM_MOVE,
              Args_TextOr(args));
        break;
    case MSG_RIGHT_HAND_GRAB_ITEM:
    case MSG_LEFT_HAND_GRAB_ITEM:
        Grab(id == MSG_RIGHT_HAND_GRAB_ITEM, Args_Pointer<CQVActor>(id, args));
        break;
    case MSG_RIGHT_HAND_GRAB_ITEM_MOVE:
    case MSG_LEFT_HAND_GRAB_ITEM_MOVE:
        GrabMove(id == MSG_RIGHT_HAND_GRAB_ITEM_MOVE, Args_Pointer<CQVActor>(id, args));
        break;
    // Sends the value 1.0 to the item in each hand, right hand first; an empty hand is skipped.
    case MSG_UNNAMED_419: {
        const float held = 1.0f;
        for (ActorLink* hand : {&m_RightHand, &m_LeftHand}) {
            if (CQVActor* item = FirstChild(*hand)) item->HandleMessage(MSG_UNNAMED_2EE, Args_Of(&held));
        }
        break;
    }
    // The pair carries the type before the count: no row binds a keyed value.
    case MSG_ADD_AMMO:
        AddAmmo(args);
        break;
    case MSG_REQUEST_AMMO:
        RequestAmmo(args);
        break;
    case MSG_SET_CHARACTER_GROUP: {
        // Groups count from 1: a group outside 1 to 32 names no bit.
        const uint32_t group = Args_Get<uint32_t>(args);
        // Group 3 sets or clears bit 2 (value 4), depending on whether the second word is nonzero.
        if (group >= 1 && group <= 32) SetBit(&m_CharacterGroups, 1u << (group - 1), Args_Get<uint32_t>(args, 4) != 0);
        break;
    }

    case MSG_SLEEP:
        // Kept with the actor, so a save taken within the 3 s still suspends the body after
        // loading.
        ScheduleMessage(MSG_SLEEP_ORG, nullptr, FLAGS_ONCE_SAVED, kSleepDelay, 0.0f, 0.0f);
        break;
    case MSG_SLEEP_ORG:
        Sleep();
        break;
    case MSG_WAKEUP:
        WakeUp();
        break;
    case MSG_CHARUPDATESENSOR:
        UpdateSensor();
        break;
    case MSG_GET_COLOR:
        AnswerSensorColor(args);
        break;
    case MSG_HJFHHDT:
        // This is the climb's restore message. Resetting m_PushCount lets the next stuck contact
        // start a new climb, with a new restore scheduled from the sizes it finds.
        ResizeVolumes(Args_Get<float>(args), Args_Get<float>(args, 4));
        m_PushCount = 0;
        break;
    case MSG_COLLISION_STUCK:
        return ClimbAssist(id, args);
    case MSG_COLLISION_EVENT:
        return ActionContact(id, args);

    // A loaded body measures falls from where it was loaded. Its pitch target and smoothed pitch
    // both start at 0.
    case MSG_INIT_LOAD:
        m_StartPosition = m_Position;
        m_LookRotX = m_LookRotXSM = 0.0f;
        break;
    case MSG_INIT_COPY:
        m_StartPosition = m_Position;
        break;
    case MSG_SET_POSITION:
        // The fall start moves with the body. A suspended body, which Sleep took out of
        // simulation, has its draw group updated here.
        m_StartPosition = Args_Get<Vector3>(args);
        CQVActor::HandleMessage(id, args);
        if (IsSuspended() && g_ActorSystem) g_ActorSystem->UpdateDrawGroup(this);
        return 1;
    case MSG_INVALIDATE_OLDPOSITION:
        // The smoothed angles jump to their targets, so smoothing after a position jump starts
        // from them instead of sweeping across.
        m_LookRotXSM = m_LookRotX;
        m_LookRotYSM = m_LookRotY;
        m_RotYOld = m_RotY;
        break;
    case MSG_SET_MATRIX: {
        // A block shorter than a matrix is taken and ignored. The position comes from the fourth
        // row and the heading from the third (z) row plus pi. With direction behaviour 1 the look
        // yaw snaps to the same heading.
        if (!args.Holds(0, sizeof(Matrix))) return 1;
        const Matrix m = Args_Get<Matrix>(args);
        m_Position = m_StartPosition = Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
        InvalidateTransform();
        const float heading = Vec3_GetHeading(Vector3(m.m[2][0], m.m[2][1], m.m[2][2])) + 3.1415927f;
        m_RotY = m_RotYOld = heading;
        if (m_DirectionBehaviour == 1) m_LookRotY = m_LookRotYSM = heading;
        return 1;
    }
    case MSG_ON_ENTER_DRAWGROUP:
    case MSG_ON_EXIT_DRAWGROUP: {
        const uint32_t group = Args_Get<uint32_t>(args);
        // Only shooter bodies report, and only for a valid group. The draw group actor hears them
        // as local-player enter and exit.
        if ((m_StateFlags & CHAR_SHOOTER) && group != DRAWGROUP_NONE) {
            if (CQVActor* drawGroup = group < DRAWGROUP_LIST_COUNT ? DrawGroups_Get(group) : nullptr) {
                drawGroup->HandleMessage(id == MSG_ON_ENTER_DRAWGROUP ? MSG_LOCALPLAYER_ENTER_DRAWGROUP
                                                                      : MSG_LOCALPLAYER_EXIT_DRAWGROUP,
                                         nullptr);
            }
        }
        break;
    }
    case MSG_CALLBACK_RELCHILD_ADDED: {
        CQVActor* child = Args_Pointer<CQVActor>(id, args);
        const CQVActor* parent = Args_Pointer<CQVActor>(id, args, sizeof(CQVActor*));
        // Each child added under "RightHand" sets or clears the weapon flag. Only a game object of
        // kind 4 or 5 sets it; any other child, game object or not, clears it.
        if (parent && parent->m_Name == "RightHand") {
            uint32_t kind = 0;
            if (child && child->m_ClassType == CLASS_GAME_OBJECT)
                child->HandleMessage(MSG_GET_GAMEOBJECT_TYPE_25B, Args_Of(&kind));
            const bool weapon = child && child->m_ClassType == CLASS_GAME_OBJECT &&
                                std::find(std::begin(kItemWeaponKinds), std::end(kItemWeaponKinds), kind) !=
                                    std::end(kItemWeaponKinds);
            SetBit(&m_StateFlags, CHAR_RIGHT_HAND_WEAPON, weapon);
        }
        break;
    }
    case MSG_CALLBACK_CHILD_REMOVED:
    case MSG_CALLBACK_RELCHILD_REMOVED:
        OnChildRemoved(Args_Pointer<CQVActor>(id, args), Args_Pointer<CQVActor>(id, args, sizeof(CQVActor*)),
                       id == MSG_CALLBACK_RELCHILD_REMOVED);
        break;
    case MSG_INVALID_ACTORPOINTER:
        // Only the skin's link drops the bones; other invalidated links are left to the base
        // handler.
        if (Args_Pointer<ActorLink>(id, args) == &m_Skin) ClearBones();
        break;
    case MSG_PRECALCULATE:
        return Precalculate(id, args);
    case MSG_CREATE:
        // The cast yields null for a source that is not a character, and then nothing is copied.
        if (auto* source = dynamic_cast<CQVCharacter*>(Args_Pointer<CQVActor>(id, args))) CopyCharacter(*source);
        break;
    case MSG_LOAD_RESOURCES:
    case MSG_UNLOAD_RESOURCES:
        return 1;
    case MSG_GET_CENTER_POINT:
        // A sphere keeps its centre in boxMin; other volumes use the box midpoint. A missing or
        // inactive chest falls through with no answer.
        if (ColObj* chest = VolumeAt(m_ChestCol); chest && (chest->flags & COLOBJ_ACTIVE)) {
            Vector3 centre = chest->boxMin;
            if (chest->type != COLOBJ_SPHERE) centre = (chest->boxMin + chest->boxMax) * 0.5f;
            Vector3 world;
            Vec3_TransformPoint(&world, centre, GetWorldMatrix());
            Args_Answer(args, world);
            return 1;
        }
        break;
    case MSG_GET_VISION_POINT: {
        Vector3 point = GetWorldPosition();
        CQVActor* skin = Skin();
        Matrix head;
        // Bone 5 is "Head". Its translation is scaled by the skin's x scale and offset by the
        // skin's position. Without a skin or head bone, the answer is the body's world position.
        if (skin && m_Bones.size() > 5 && m_Bones[5] && Bone_GetMatrix(m_Bones[5], &head)) {
            point += Vector3(head.m[3][0], head.m[3][1], head.m[3][2]) * skin->m_Scale.x;
            point += skin->m_Position;
        }
        Args_Answer(args, point);
        return 1;
    }
    case MSG_ON_DIE:
        // The dead flags are ORed in; bits a volume already has stay set.
        for (ColObj& volume : m_ColObjs) volume.flags |= kDeadVolumeFlags;
        break;
    default:
        return ROW_PASS_ON;
    }
    return ROW_PASS_ON;
}

// ---------------------------------------------------------------------------
// The command queue

int CQVCharacter::OnControllerCommand(uint32_t id) {
    // Motion and jump commands need unlocked input. Hand actions also need unlocked hands. The
    // stops are always queued, so a held action can still end while input or hands are locked.
    const bool input = !InputLocked();
    const bool hands = input && !(m_HandFlags & HAND_LOCKED);
    switch (id) {
    case MSG_CC_JUMP:
    case MSG_CC_JUMP_STOP:
    case MSG_CC_STATE_CROUCH:
    case MSG_CC_STATE_NEUTRAL:
    case MSG_CC_STATE_RUN:
    case MSG_CC_FORWARD:
        if (input) m_CommandQueue.push_back(id);
        break;
    case MSG_CC_RACTION1_START:
    case MSG_CC_RACTION1:
    case MSG_CC_RACTION2_START:
    case MSG_CC_RACTION2:
    case MSG_CC_LACTION1_START:
    case MSG_CC_LACTION1:
    case MSG_CC_RELOAD:
    case MSG_CC_RDROP:
    case MSG_CC_LDROP:
    case MSG_CC_KNOCK:
        if (hands) m_CommandQueue.push_back(id);
        break;
    case MSG_CC_RACTION1_STOP:
    case MSG_CC_RACTION2_STOP:
    case MSG_CC_LACTION1_STOP:
        m_CommandQueue.push_back(id);
        break;
    case MSG_CC_LOCKHANDS:
        m_HandFlags |= HAND_LOCKED;
        break;
    case MSG_CC_UNLOCKHANDS:
        m_HandFlags &= ~HAND_LOCKED;
        break;
    default:  // "CC Left", "CC Right" and "CC Back" are the controller's own
        break;
    }
    return ROW_PASS_ON;
}

int CQVCharacter::SetHoldTime(float time) {
    // Under the dead lock, hold times are ignored and the queue is kept.
    if (m_StateFlags & CHAR_DEAD_LOCK) return ROW_PASS_ON;
    m_HoldTime = time;
    // Zero or less unlocks: MSG_ON_UNLOCK_INPUT fires only on a real change, and a shooter gets
    // CHAR_IDLE_ALLOWED back. A positive time locks, firing MSG_ON_LOCK_INPUT once.
    if (time <= 0.0f) {
        if (InputLocked()) {
            m_StateFlags &= ~CHAR_INPUT_LOCKED;
            SendSelf(MSG_ON_UNLOCK_INPUT);
            if (m_StateFlags & CHAR_SHOOTER_IDLE) m_StateFlags |= CHAR_IDLE_ALLOWED;
        }
    } else if (!InputLocked()) {
        m_StateFlags |= CHAR_INPUT_LOCKED;
        SendSelf(MSG_ON_LOCK_INPUT);
    }
    // Every accepted call empties the command queue, even when the lock state does not change.
    m_CommandQueue.clear();
    return ROW_PASS_ON;
}

void CQVCharacter::AfterDeadLock() {
    // Lifts the input lock unless the body is dead-locked.
    if (!(m_StateFlags & CHAR_DEAD_LOCK)) SendSelfReal(MSG_SET_HOLD_TIME, 0.0f);
}

// ---------------------------------------------------------------------------
// Motion requests and the motion queue

void CQVCharacter::ApplyMotionRequest(uint32_t request) {
    CQVActor* skin = Skin();
    const uint32_t index = request >> 8;
    // An index past the table (an unknown name, a marker) names no motion.
    if (skin == nullptr || index >= kBaseMotionCount) return;
    const char oldLetter = m_MotionLetter;
    const uint32_t oldIndex = m_MotionIndex;
    // m_RequestedLetter keeps the asked letter even when the fallback below plays 'N'.
    m_MotionLetter = m_RequestedLetter = static_cast<char>(request & 0xFF);
    m_MotionIndex = index;
    const std::string name = Character_MotionName(m_MotionLetter, index);
    // A nonzero answer from the skin is taken as played. For example, 'C' with Forward tries
    // "C_Forward", then "N_Forward", and leaves letter 'N', requested 'C'. If neither plays, the
    // old letter and index come back.
    if (skin->HandleMessage(MSG_SET_MOTION, Args_Of(name.c_str())) != 0) return;
    const std::string neutral = Character_MotionName('N', index);
    if (skin->HandleMessage(MSG_SET_MOTION, Args_Of(neutral.c_str())) != 0) {
        m_MotionLetter = 'N';
    } else {
        m_MotionIndex = oldIndex;
        m_MotionLetter = oldLetter;
    }
}

void CQVCharacter::OnSetMotion(const char* name, MessageArgs args) {
    if (m_StateFlags & (CHAR_INPUT_LOCKED | CHAR_MOTION_LOCKED)) return;
    // The base motion is read from the third character on: a shorter name names none.
    if (name == nullptr || std::strlen(name) < 3) return;
    // For "R_Forward" the lookup reads "Forward" and the letter is 'R'. Only a differing letter or
    // base motion is applied, but a valid name is always replicated.
    const uint32_t index = Character_FindBaseMotion(name + 2);
    if (index >= kBaseMotionCount) return;
    if (index != m_MotionIndex || name[0] != m_MotionLetter) SendSelfWord(MSG_SET_STATEANDMOVEMENT, Request(index, name[0]));
    Replicate(MSG_SET_MOTION, args);
}

void CQVCharacter::RequestState(std::string text) {
    if ((m_StateFlags & (CHAR_INPUT_LOCKED | CHAR_MOTION_LOCKED)) || text.empty()) return;
    // Changes only the letter and keeps the base motion playing.
    if (text[0] != m_MotionLetter) SendSelfWord(MSG_SET_STATEANDMOVEMENT, Request(m_MotionIndex, text[0]));
    Replicate(MSG_SET_STATE_349, Args_Of(text.c_str()));
}

void CQVCharacter::RequestMovement(std::string name) {
    if (InputLocked()) return;
    const uint32_t index = Character_FindBaseMotion(name.c_str());
    if (index >= kBaseMotionCount) return;
    // Uses the requested letter, not the one playing. After a fallback to 'N', the same base
    // motion is sent again with the asked letter.
    if (index != m_MotionIndex || m_RequestedLetter != m_MotionLetter)
        SendSelfWord(MSG_SET_STATEANDMOVEMENT, Request(index, m_RequestedLetter));
    Replicate(MSG_SET_MOVEMENT_34D, Args_Of(name.c_str()));
}

void CQVCharacter::PushMotion(const char* text, bool front) {
    // Accepts three forms: "R" (letter only), "R_Forward" (both) and "Forward" (base only). An
    // unknown base name gives index 65, which ApplyMotionRequest ignores.
    if ((m_StateFlags & (CHAR_INPUT_LOCKED | CHAR_MOTION_QUEUE_LOCKED)) || text == nullptr || *text == '\0') return;
    const size_t length = std::strlen(text);
    const char letter = text[0];
    uint32_t request;
    if (length == 1) {
        // A front entry plays next, so it is completed now from the current motion. A back entry
        // is marked and completed when it is taken off the queue.
        request = front ? Request(m_MotionIndex, letter) : (static_cast<uint8_t>(letter) | kMarkerLetterOnly);
    } else if (text[1] == '_') {
        request = Request(Character_FindBaseMotion(text + 2), letter);
    } else {
        const uint32_t index = Character_FindBaseMotion(text);
        request = front ? Request(index, m_MotionLetter) : (index << 8 | kMarkerIndexOnly);
    }
    if (front) {
        m_MotionQueue.push_front(request);
    } else {
        m_MotionQueue.push_back(request);
    }
}

void CQVCharacter::ForceNextMotion() {
    if ((m_StateFlags & CHAR_MOTION_QUEUE_LOCKED) || m_MotionQueue.empty()) return;
    uint32_t request = m_MotionQueue.front();
    m_MotionQueue.pop_front();
    // Completes a half request from the current motion. For example, a back-pushed "Forward" (4 <<
    // 8 plus the index-only bit) taken while 'C' plays becomes 0x400 + 0x43 = 0x443.
    if (request & kMarkerLetterOnly) {
        request = Request(m_MotionIndex, static_cast<char>(request & 0xFF));
    } else if (request & kMarkerIndexOnly) {
        // The mask keeps the index bits and drops the marker bit before the letter is added.
        request = (request & 0xFFFF00) + static_cast<uint8_t>(m_MotionLetter);
    }
    SendSelfWord(MSG_SET_STATEANDMOVEMENT, request);
    Replicate(MSG_SET_STATEANDMOVEMENT, Args_Of(&request));
    // Fires MSG_CHAR_MOTION_QUEUE_EMPTY after taking the last entry; an already empty queue fires
    // nothing.
    if (m_MotionQueue.empty()) SendSelf(MSG_CHAR_MOTION_QUEUE_EMPTY);
}

void CQVCharacter::Activate(const char* text) {
    CQVActor* group = m_ActivateGroup.target;
    if (group == nullptr) return;
    const std::string name = text ? text : "";
    // The old target is stopped even when the same child is found again, so re-activating restarts
    // it.
    if (CQVActor* old = m_ActiveTarget.target) old->HandleMessage(MSG_ACTION_STOP_PRE, nullptr);
    // Lookup order: the exact motion name, then the name without a trailing "_NN", then the base
    // motion's name. If none is found, the active target is cleared.
    CQVActor* found = FindChildByName(group, name.c_str());
    if (found == nullptr && EndsInUnderscoreAndTwoDigits(name))
        found = FindChildByName(group, name.substr(0, name.size() - 3).c_str());
    if (found == nullptr && m_MotionIndex < kBaseMotionCount)
        found = FindChildByName(group, g_BaseMotionNames[m_MotionIndex]);
    if (found != m_ActiveTarget.target) m_ActiveTarget.SetTarget(found);
    if (found) found->HandleMessage(MSG_ACTION_START_PRE, nullptr);
}

// ---------------------------------------------------------------------------
// Health and death

void CQVCharacter::ChangeHealth(float change) {
    // A dead body takes no more changes.
    if (m_Health == 0.0f) return;
    // A Constitution of 0 leaves the change as it is; Constitution 2 turns -10 into -5.
    const float constitution = m_CpEffective[CP_CONSTITUTION];
    if (constitution != 0.0f) change /= constitution;
    const float old = m_Health;
    if (m_Health + change <= m_HealthMax) {
        m_Health += change;
    } else {
        // Above the ceiling a gain shrinks the further it lies above it.
        if (change > 0.0f && m_Health > m_HealthMax) change /= (m_Health - m_HealthMax) * 0.05f + 1.0f;
        m_Health += change;
        // The tag lookup keeps a single degeneration schedule running.
        if (m_Health > m_HealthMax && FindTimedMessageByTag(TAG_DEGENERATION) == nullptr) {
            const float step = kDegenerationStep;
            ScheduleMessage(MSG_CPHEALTH_DEGENERATION, Args_Of(&step), FLAGS_DEGENERATION, kDegenerationPeriod, 0.0f,
                            kDegenerationPeriod);
        }
    }
    // These fire only when health crosses the ceiling in either direction.
    if (old <= m_HealthMax && m_HealthMax < m_Health) SendSelf(MSG_ON_CHARACTER_HEALTH_ABOVE_100_START);
    if (old > m_HealthMax && m_HealthMax >= m_Health) SendSelf(MSG_ON_CHARACTER_HEALTH_ABOVE_100_STOP);
    // Only the master body dies, and any health under 1 counts. Die sets health to 0, and the
    // check at the top then refuses every later change.
    if (IsLocal() && m_Health < 1.0f) Die();
}

void CQVCharacter::Die() {
    CancelTimedMessagesByTag(TAG_DEGENERATION);
    // Lifts the input lock first, since the queue clear and the motion request below are refused
    // under a lock.
    SendSelfReal(MSG_SET_HOLD_TIME, 0.0f);
    m_Health = 0.0f;
    SendSelf(MSG_ON_DIE);
    // The airborne lock goes too; otherwise OnSetMotion would refuse the die motion.
    m_StateFlags &= ~(CHAR_INPUT_LOCKED | CHAR_MOTION_LOCKED);
    SendSelf(MSG_MOTIONQUEUE_CLEAR);
    // For m_DieIndex 2 this plays "N_Die2" and queues "N_Dead2" after it.
    const char digit = static_cast<char>('0' + static_cast<char>(m_DieIndex));
    std::string die = "N_Die0", dead = "N_Dead0";
    die.back() = digit;
    dead.back() = digit;
    SendSelfText(MSG_SET_MOTION, die.c_str());
    SendSelfText(MSG_MOTIONQUEUE_PUSH_BACK, dead.c_str());
    // The long lock is set before CHAR_DEAD_LOCK, since SetHoldTime ignores every call once the
    // dead lock is set.
    SendSelfReal(MSG_SET_HOLD_TIME, kDeadHoldTime);
    m_StateFlags |= CHAR_DEAD_LOCK;
    // The stops are queued even under the lock, so any held action ends.
    SendSelf(MSG_CC_RACTION1_STOP);
    SendSelf(MSG_CC_RACTION2_STOP);
    SendSelf(MSG_CC_LACTION1_STOP);
}

void CQVCharacter::Push() {
    if (!(m_StateFlags & CHAR_PUSH_READY) || !IsLocal()) return;
    // The queued next movement needs unlocked input, so it is sent before the 4 s hold. The 5 s
    // rearm below then sets CHAR_PUSH_READY again.
    SendSelfText(MSG_SET_MOVEMENT_34D, "Gethit0");
    SendSelfText(MSG_SET_NEXT_MOVEMENT, "Damage0");
    SendSelfReal(MSG_SET_HOLD_TIME, kPushHoldTime);
    m_StateFlags &= ~CHAR_PUSH_READY;
    ScheduleMessage(MSG_DRTYR, nullptr, FLAGS_ONCE, kPushRearm, 0.0f, 0.0f);
}

void CQVCharacter::Forceback(float strength, float spread) {
    const Matrix& world = GetWorldMatrix();
    Vector3 d;
    // The body's z axis, normalized and then raised by 0.1 without normalizing again.
    Vec3_Normalize(&d, Vector3(world.m[2][0], world.m[2][1], world.m[2][2]));
    d.y += 0.1f;
    // r is 0 to 9999. Strength 2, spread 0.5 and r 5000 give a length of about 10 x 2 x 0.75 = 15.
    const float r = static_cast<float>(Random_Next() % 10000);
    m_Forceback = d * (10.0f * strength * (1.0f - r * 0.0001f * spread));
}

// ---------------------------------------------------------------------------
// Parameters

void CQVCharacter::ChangeParam(uint32_t index, MessageArgs args) {
    if (index >= CP_COUNT) return;
    const float percent = Args_Get<float>(args), seconds = Args_Get<float>(args, 4);
    // Up to Fov the target is relative to the base value: base 1.0 and 150 percent give 1.5. The
    // later parameters take the percent as is: 50 gives 0.5.
    m_CpChangeTarget[index] = index <= CP_FOV ? m_CpBase[index] * percent * 0.01f : percent * 0.01f;
    m_CpChangeProgress[index] = 0.0f;
    // A change of no duration lasts one step instead of dividing by zero.
    m_CpChangeRate[index] = seconds > 0.0f ? 0.1f / seconds : 1.0f;
}

void CQVCharacter::DropItems(float percent) {
    CQVActor* items = m_ItemsGroup.target;
    if (items == nullptr) {
        // Without an Items group one item is due. With 10 items and 30 percent, the count is 1 + 3
        // = 4.
        m_DropCount = 1;
    } else {
        // Held to a count the group could hold, so the truncation stays defined.
        const float share = std::clamp(static_cast<float>(items->m_Children.size()) * percent * 0.01f, -1.0e6f, 1.0e6f);
        m_DropCount = 1 + static_cast<int32_t>(share);
    }
    m_DropTimer = -1.5f;
}

float CQVCharacter::Visibility() {
    float value;
    // A standing body is least visible: crouched 0.15, otherwise 0.2. Moving, running shows most
    // at 0.8.
    if (m_MotionIndex == BASE_MOTION_NEUTRAL) {
        value = m_MotionLetter == 'C' ? 0.15f : 0.2f;
    } else {
        switch (m_MotionLetter) {
        case 'C': value = 0.35f; break;
        case 'R': value = 0.8f; break;
        case 'S': value = 0.25f; break;
        default: value = 0.5f; break;
        }
    }
    if (m_LightSensor.target) {
        float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        SendSelf(MSG_GET_COLOR, Args_Of(color));
        // The light scales the stance value by the mean of red, green and blue. Running (0.8)
        // under (0.6, 0.3, 0.3) gives 1.2 x 0.8 / 3 = 0.32.
        value = (color[0] + color[1] + color[2]) * value * 0.33333334f;
    }
    return value;
}

// ---------------------------------------------------------------------------
// Ammunition

// The camera told of the character's moves is also the one it looks through.
void CQVCharacter::SetNotifyCamera(CQVActor* camera) {
    m_NotifyCamera.SetTarget(camera);
    m_Camera.SetTarget(camera);
}

uint32_t CQVCharacter::AmmoOf(uint32_t type) const {
    // Ammunition types count from 1: type 1 is m_Ammo[0].
    return type >= 1 && type <= kAmmoTypeCount ? m_Ammo[type - 1] : 0;
}

void CQVCharacter::SetAmmo(uint32_t type, uint32_t count) {
    if (type < 1 || type > kAmmoTypeCount) return;
    m_Ammo[type - 1] = count;
    m_HasAmmo[type - 1] = count != 0 ? 1 : 0;
}

void CQVCharacter::AddAmmo(MessageArgs args) {
    const uint32_t type = Args_Get<uint32_t>(args);
    if (type < 1 || type > kAmmoTypeCount) return;
    // Taken apart as signed numbers: a loss never wraps into a full stock.
    const int64_t total = static_cast<int64_t>(m_Ammo[type - 1]) + Args_Get<int32_t>(args, 4);
    // A stock of 5 plus -8 ends at 0; a sum past 999999999 stops there.
    m_Ammo[type - 1] = static_cast<uint32_t>(std::clamp<int64_t>(total, 0, kMaxAmmo));
    m_HasAmmo[type - 1] = 1;
}

void CQVCharacter::RequestAmmo(MessageArgs args) {
    // The block is {type, wanted, granted}. With 4 in stock and 10 wanted, it answers 4 and leaves
    // 0. An invalid type answers 0.
    const uint32_t type = Args_Get<uint32_t>(args), wanted = Args_Get<uint32_t>(args, 4);
    uint32_t granted = 0;
    if (type >= 1 && type <= kAmmoTypeCount) {
        uint32_t& count = m_Ammo[type - 1];
        granted = std::min(count, wanted);
        count -= granted;
    }
    Args_Set(args, 8, granted);
}

// ---------------------------------------------------------------------------
// Items and hands

void CQVCharacter::Equip(uint32_t grabMove, const char* name) {
    CQVActor* items = m_ItemsGroup.target;
    if (items == nullptr) return;
    // An earlier delayed grab of this hand is cancelled, and the named item goes into the hand at
    // once.
    CancelTimedMessages(grabMove);
    if (CQVActor* item = FindChildByName(items, name)) HandleMessage(grabMove, Args_Of(&item));
}

void CQVCharacter::Grab(bool right, CQVActor* item) {
    ActorLink& hand = right ? m_RightHand : m_LeftHand;
    if (hand.target == nullptr) return;
    const uint32_t move = right ? MSG_RIGHT_HAND_GRAB_ITEM_MOVE : MSG_LEFT_HAND_GRAB_ITEM_MOVE;
    // Only the latest grab arrives: the earlier pending move of this hand is cancelled. The held
    // item hears it is being unequipped now, before the move puts the new item in.
    m_StateFlags |= right ? CHAR_RIGHT_GRAB_PENDING : CHAR_LEFT_GRAB_PENDING;
    CancelTimedMessages(move);
    ScheduleMessage(move, Args_Of(&item), FLAGS_ONCE_SAVED, kGrabDelay, 0.0f, 0.0f);
    if (CQVActor* held = FirstChild(hand)) held->HandleMessage(MSG_ON_UNEQUIPPRE, nullptr);
}

void CQVCharacter::GrabMove(bool right, CQVActor* item) {
    ActorLink& hand = right ? m_RightHand : m_LeftHand;
    if (hand.target == nullptr) return;
    m_StateFlags &= ~(right ? CHAR_RIGHT_GRAB_PENDING : CHAR_LEFT_GRAB_PENDING);
    // The previous item goes to this body's inventory. A null item just empties the hand.
    Tell(FirstChild(hand), MSG_SET_STATE_INVENTORY, m_Id);
    if (item == nullptr) return;
    // The new holder block is {owner id, hand}: 2 for the right hand, 1 for the left.
    const uint32_t holder[2] = {m_Id, right ? 2u : 1u};
    item->HandleMessage(MSG_SET_STATE_HAND_C, Args_Of(holder));
    item->HandleMessage(MSG_ON_EQUIPPED, nullptr);
}

void CQVCharacter::OnChildRemoved(CQVActor* child, CQVActor* parent, bool relative) {
    if (child == nullptr) return;
    // The skin is unlinked on any removal; hands, attached actors and the weapon flag only on a
    // relative one.
    if (child == m_Skin.target) {
        m_Skin.Unlink();
        ClearBones();
    }
    if (!relative) return;
    if (child == m_RightHand.target) m_RightHand.Unlink();
    for (ActorLink& attached : m_AttachedActors) {
        if (attached.target == child) attached.Unlink();
    }
    if (parent && parent->m_Name == "RightHand") m_StateFlags &= ~CHAR_RIGHT_HAND_WEAPON;
}

// ---------------------------------------------------------------------------
// Suspension and the light sensor

void CQVCharacter::SetSuspendMode(bool on) { SendSelf(on ? MSG_SLEEP_ORG : MSG_WAKEUP); }

void CQVCharacter::Sleep() {
    // Sleep and WakeUp each act only on a change of state. Each cancels the other's pending
    // message and re-adds the body to draw group 0.
    if (IsSuspended()) return;
    CancelTimedMessages(MSG_WAKEUP);
    SendSelf(MSG_STOP_SIMULATE);
    m_StateFlags |= CHAR_SUSPENDED;
    SendSelfWord(MSG_SET_COLLISION_ENABLE, 0);
    if (g_ActorSystem) {
        g_ActorSystem->RemoveFromDrawGroup(this, 0);
        g_ActorSystem->AddToDrawGroup(this, 0);
    }
}

void CQVCharacter::WakeUp() {
    if (!IsSuspended()) return;
    CancelTimedMessages(MSG_SLEEP_ORG);
    SendSelf(MSG_START_SIMULATE);
    m_StateFlags &= ~CHAR_SUSPENDED;
    SendSelfWord(MSG_SET_COLLISION_ENABLE, 1);
    if (g_ActorSystem) {
        g_ActorSystem->RemoveFromDrawGroup(this, 0);
        g_ActorSystem->AddToDrawGroup(this, 0);
    }
    // Contact is cleared so the first step after waking starts with none.
    m_ContactActive = 0;
}

void CQVCharacter::UpdateSensor() {
    // The old reading is kept before the new one. Without a sensor both end up equal, so
    // AnswerSensorColor answers a constant.
    std::copy(std::begin(m_SensorColor), std::end(m_SensorColor), m_PreviousSensorColor);
    if (CQVActor* sensor = m_LightSensor.target) sensor->HandleMessage(MSG_GET_COLOR, Args_Of(m_SensorColor));
}

// Between the last two readings, by how far the half second to the next one has run.
void CQVCharacter::AnswerSensorColor(MessageArgs args) {
    TimedMessage* next = FindTimedMessage(MSG_CHARUPDATESENSOR);
    const float left = next ? GetTimedMessageRemaining(next) : 0.0f;
    // 0.5 s left gives f = 0 (the previous reading), 0.25 s gives 0.5, and 0 or no schedule gives
    // the newest reading.
    const float f = 1.0f - 2.0f * left;
    for (int c = 0; c < 4; ++c) {
        const float previous = m_PreviousSensorColor[c];
        Args_Set(args, 4 * static_cast<size_t>(c), previous + (m_SensorColor[c] - previous) * f);
    }
}

// ---------------------------------------------------------------------------
// Volumes: the climb assist and the action contact

void CQVCharacter::ResizeVolumes(float body, float chest) {
    SetVolumeSize(VolumeAt(m_BodyCol), body);
    SetVolumeSize(VolumeAt(m_ChestCol), chest);
}

int CQVCharacter::ClimbAssist(uint32_t id, MessageArgs args) {
    // The lift happens on every stuck contact while jump is held, even after the 11 resize steps
    // are spent.
    const bool held = (m_StateFlags & CHAR_JUMP_HELD) != 0;
    if (held) {
        m_Position.y += kClimbLift;
        InvalidateTransform();
    }
    m_PushFrame = g_FrameNumber;
    // Not holding jump, or no steps left, answers 1 without the base handler.
    if (!held || m_PushCount > kClimbSteps) return 1;
    ColObj* body = VolumeAt(m_BodyCol);
    ColObj* chest = VolumeAt(m_ChestCol);
    // The first step saves the starting sizes for the restore. Each later step pushes the restore
    // back to 0.5 s from now.
    if (m_PushCount == 0) {
        // The sizes come back half a second after the last step.
        const float sizes[2] = {body ? VolumeSize(*body) : 1.0f, chest ? VolumeSize(*chest) : 1.0f};
        ScheduleMessage(MSG_HJFHHDT, Args_Of(sizes), FLAGS_ONCE, kClimbRestore, 0.0f, 0.0f);
    } else if (TimedMessage* restore = FindTimedMessage(MSG_HJFHHDT)) {
        RescheduleTimedMessage(restore, kClimbRestore);
    }
    ++m_PushCount;
    if (body) SetVolumeSize(body, VolumeSize(*body) * kClimbGrow);
    if (chest) SetVolumeSize(chest, VolumeSize(*chest) * kClimbShrink);
    return CQVActor::HandleMessage(id, args);
}

int CQVCharacter::ActionContact(uint32_t id, MessageArgs args) {
    // A body without an action volume (most of a crowd) has nothing to read.
    ColObj* action = VolumeAt(m_ActionCol);
    if (action == nullptr) return ROW_PASS_ON;
    ColObj* other = Args_Pointer<ColObj>(id, args);
    ColObj* own = Args_Pointer<ColObj>(id, args, sizeof(ColObj*));
    // Only contacts of this body's own action volume are read; any other passes on.
    if (own == nullptr || own != action) return ROW_PASS_ON;
    CQVActor* partner = other ? other->owner : nullptr;
    const bool usable = partner && (partner->m_ClassType == CLASS_CHARACTER ||
                                    partner->m_ClassType == CLASS_GAME_CONTAINER || partner->m_ClassType == CLASS_DOOR);
    // A partner that is not a character, container or door, or a volume with reserved1 set,
    // answers 0 with nothing done.
    if (!usable || action->reserved1 != 0) return 0;
    // The action volume is switched off so one contact fires one action. The partner gets {this
    // id, left-hand item id or ACTOR_ID_NONE}.
    action->flags &= ~COLOBJ_ACTIVE;
    m_StateFlags &= ~CHAR_LEFT_ACTION;
    const CQVActor* item = FirstChild(m_LeftHand);
    const uint32_t block[2] = {m_Id, item ? item->m_Id : ACTOR_ID_NONE};
    partner->HandleMessage(MSG_ACTION, Args_Of(block));
    SendSelfText(MSG_SET_MOVEMENT_34D, "Action");
    return 1;
}

// ---------------------------------------------------------------------------
// Binding to the children

int CQVCharacter::Precalculate(uint32_t id, MessageArgs args) {
    // Indices are found again each time. "Character Col" is the body volume, and only chest and
    // body have their reserved fields zeroed.
    m_ActionCol = m_ChestCol = m_BodyCol = -1;
    for (size_t i = 0; i < m_ColObjs.size(); ++i) {
        ColObj& volume = m_ColObjs[i];
        const int32_t index = static_cast<int32_t>(i);
        if (volume.name == "Action") m_ActionCol = index;
        if (volume.name != "Chest" && volume.name != "Character Col") continue;
        (volume.name == "Chest" ? m_ChestCol : m_BodyCol) = index;
        volume.reserved1 = 0;
        volume.reserved2 = 0;
    }
    // The base handler runs before the links are bound, and its answer is what this returns.
    const int result = CQVActor::HandleMessage(id, args);

    m_Skin.SetTarget(FindChildByName(this, "Skin"));
    m_Camera.SetTarget(FindDescendantByClass(this, CLASS_CAMERA));
    m_LightSensor.SetTarget(FindChildByName(this, "LightSensor"));
    m_ActivateGroup.SetTarget(FindChildByName(this, "Activate"));
    m_ItemsGroup.SetTarget(FindChildByName(this, "Items"));
    m_LeftHand.SetTarget(FindDescendantByName(this, "LeftHand"));
    m_RightHand.SetTarget(FindDescendantByName(this, "RightHand"));
    ClearBones();
    // A body without a "Skin" child gets a new SkinObject named "Skin".
    if (m_Skin.target == nullptr && g_ActorSystem)
        m_Skin.SetTarget(g_ActorSystem->CreateActor(CLASS_SKINOBJECT, "Skin", nullptr, this, ACTOR_ID_ANY, 1, 0));
    if (m_LightSensor.target) {
        // A second binding keeps one reading schedule.
        CancelTimedMessages(MSG_CHARUPDATESENSOR);
        ScheduleMessage(MSG_CHARUPDATESENSOR, nullptr, FLAGS_PERIODIC, kSensorPeriod, 0.0f, kSensorPeriod);
    }
    SendSelfWord(MSG_SET_CHARACTER_TYPE, static_cast<uint32_t>(m_CharacterType));

    CQVActor* skin = Skin();
    // Both capability flags are worked out again from the skin's motion names. HAND_HAS_RELAX is
    // only ever set here, never cleared.
    m_StateFlags &= ~(CHAR_WALL_CLIMB | CHAR_HAS_KICK_MOTIONS);
    std::vector<std::string> names;
    std::vector<std::string>* list = &names;
    if (skin) skin->HandleMessage(MSG_SET_MOTIONSTRINGLIST_448, Args_Of(&list));
    for (const std::string& name : names) {
        if (name.empty()) continue;
        if (name[0] == 'W' || name[0] == 'w') m_StateFlags |= CHAR_WALL_CLIMB;
        if (name[0] == 'K' || name[0] == 'k') m_StateFlags |= CHAR_HAS_KICK_MOTIONS;
        // Matches names whose text from the third character is exactly "Relax", such as "N_Relax".
        if (name.size() > 2 && name.compare(2, std::string::npos, "Relax") == 0) m_HandFlags |= HAND_HAS_RELAX;
    }
    const auto* object = dynamic_cast<const CQVObject*>(skin);
    // Uses the collision material of the skin's first entry, or 0 when the skin is not an object
    // or has no entries.
    const uint32_t material =
        object && !object->m_Entries.empty() ? Material_GetCollisionMaterial(object->m_Entries.front().material) : 0;
    for (ColObj& volume : m_ColObjs) {
        volume.physique = material;
        volume.scaleFactor = kCollisionMaterialFloat;
    }
    // A third-person skin gets layer mask 1 on layer 2, and layer 0 becomes current again.
    if (m_CharacterType == CHARACTER_THIRD_PERSON && skin) {
        Tell(skin, MSG_SET_CURRENT_LAYER, 2);
        Tell(skin, MSG_SET_LAYER_MASK, 1);
        Tell(skin, MSG_SET_CURRENT_LAYER, 0);
    }
    // Created only when missing, so a second binding keeps the existing ones.
    if (m_SimParams == nullptr) m_SimParams = new SimParams;
    if (m_SimState == nullptr) m_SimState = new SimState;
    // Simulation restarts from cleared, except for a suspended body, which WakeUp starts later.
    m_Flags &= ~ACTOR_SIMULATED;
    if (!IsSuspended()) SendSelf(MSG_START_SIMULATE);
    const TimedMessage* process = FindTimedMessage(MSG_PROCESS);
    // A Process message is scheduled only when none exists or the one found was cancelled.
    if ((process == nullptr || (process->state & TIMED_STATE_CANCELLED)) && g_ActorSystem)
        g_ActorSystem->ScheduleMessage(this, MSG_PROCESS, nullptr, FLAGS_EVERY_FRAME, 0.0f, 0.0f, 0.0f, nullptr,
                                       PROCESS_CHANNEL);
    return result;
}

void CQVCharacter::ApplyCharacterType() {
    // Types only add flags, except the third-person shooter, which removes the head bones. Custom,
    // guard and console bodies change nothing here but still get the shooter step if CHAR_SHOOTER
    // is already set.
    switch (m_CharacterType) {
    case CHARACTER_FIRST_PERSON:
        SendSelfWord(MSG_SET_DIRECTION_BEHAVIOUR, 1);
        m_StateFlags |= CHAR_STRAFING | CHAR_SHOOTER | CHAR_HEAD_BONES | CHAR_FIRST_PERSON;
        // Rates of 1e13 make turning and looking reach their targets in one step.
        m_TurnSpeed = m_LookRotXSpeed = m_LookRotYSpeed = 1.0e13f;
        break;
    case CHARACTER_THIRD_PERSON:
        SendSelfWord(MSG_SET_DIRECTION_BEHAVIOUR, 1);
        m_StateFlags |= CHAR_SHOOTER | CHAR_HEAD_BONES;
        break;
    case CHARACTER_THIRD_PERSON_SHOOTER:
        SendSelfWord(MSG_SET_DIRECTION_BEHAVIOUR, 1);
        m_StateFlags = (m_StateFlags & ~CHAR_HEAD_BONES) | CHAR_SHOOTER;
        m_TurnSpeed = 10.0f;
        m_HeadTurningSpeed = 20.0f;
        m_HeadTurningSpeed2 = 20.0f;
        SendSelfText(MSG_SET_CURRENT_STATE, "R");
        break;
    default:
        break;
    }
    if (!(m_StateFlags & CHAR_SHOOTER)) return;
    // Every shooter body starts with idle allowed. SetHoldTime restores it on unlocking because
    // CHAR_SHOOTER_IDLE stays set.
    m_StateFlags |= CHAR_SHOOTER_IDLE | CHAR_IDLE_ALLOWED;
    for (ColObj& volume : m_ColObjs) {
        if (volume.name == "pushchar") {
            volume.flags &= ~kVolumeBit26;
        } else {
            volume.flags |= kVolumeBit19;
        }
    }
}
