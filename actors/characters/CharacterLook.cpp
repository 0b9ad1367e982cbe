// The Character's orientation: look angles and matrices, the body's yaw and
// its tilt on walls, the head of the third-person types, the layers of the
// shooter, the first-person camera with recoil, landing shake and
// exhaustion sway, the actors hung on bones, and the sync record.

#include "actors/characters/Character.h"

#include "actors/characters/SkinObject.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Random.h"
#include "services/mesh/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
// Just under pi: a target almost exactly opposite is reached across the seam.
constexpr float kSeamGap = 3.1414928f;
// One thirtieth of a second: Sync sends a record only once this much time has built up.
constexpr float kSyncPeriod = 0.033333335f;
// Radians of look offset past which the third-person head's target yaw folds back toward the
// front.
constexpr float kHeadFold = 1.8f;
constexpr float kHeadFoldSlope = 1.3416888f;
// Added and taken off around MoveToward in the shooter head step, where the two cancel, so the
// head moves toward the wrapped look offset less this bias.
constexpr float kShooterHeadBias = 0.3926991f;  // pi / 8
// Indexes into m_Bones, which holds one entry per name of g_CharacterBoneNames, in order.
constexpr uint32_t BONE_NECK = 4;
constexpr uint32_t BONE_HEAD = 5;

#pragma pack(push, 1)
// "Get Bone": the name, and the bone the skin answers.
struct BoneQuery {
    // Read by the skin as the name of the bone to look up.
    const char* name;
    // Filled in by the skin's answer; it stays null when no bone answers, and FindBones keeps that
    // null in place.
    Bone* bone;
};
// "CharacterSync": the eleven values a peer applies.
struct SyncRecord {
    Vector3 position;
    Vector3 velocity;
    // The body's target yaw; rotYOld below is the yaw the body has eased to so far.
    float rotY;
    // Sent from the smoothed pitch; a peer writes it to both raw and smoothed pitch, so it does
    // not ease toward it.
    float pitch;
    float lookRotY;
    float rotYOld;
    float headYaw;
    // Sent as zero and not read by ApplySync.
    uint32_t reserved[2];
    // Sent from m_RampedSpeed and applied to m_SpeedFactor.
    float speed;
    float health;
};
#pragma pack(pop)
// With 12-byte vectors: 2 * 12 + 5 * 4 + 8 + 2 * 4 = 60. ApplySync refuses shorter arguments, so
// both peers must agree on this packed layout.
static_assert(sizeof(SyncRecord) == 60);

// Pitch bound in radians, used as plus and minus for both look pitches.
float PitchLimit(int32_t type) {
    if (type == CHARACTER_FIRST_PERSON) return 1.55f;
    if (type == CHARACTER_THIRD_PERSON_SHOOTER) return 1.35f;
    return 1.0f;
}

// Moves a value linearly toward a target by at most step.
float MoveToward(float value, float target, float step) {
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}

// Toward 0 by step, stopping there.
float Settle(float value, float step) { return value > 0.0f ? std::max(value - step, 0.0f) : std::min(value + step, 0.0f); }

// Keeps a layer's normalized time strictly inside the ends: 0 becomes 0.0001 and 1 becomes 0.9999.
float Clamp01(float value) { return std::clamp(value, 0.0001f, 0.9999f); }

Vector3 Normalized(const Vector3& v) {
    Vector3 out;
    Vec3_Normalize(&out, v);
    return out;
}

// Each passes its value by address, so the handler reads it only during the call.
void Tell(CQVActor* actor, uint32_t id, uint32_t value) { actor->HandleMessage(id, Args_Of(&value)); }
void TellReal(CQVActor* actor, uint32_t id, float value) { actor->HandleMessage(id, Args_Of(&value)); }

}  // namespace

// Moves along the shorter arc between the wrapped angles and lands exactly on the target once step
// reaches it. From 3.0 toward -3.0 with step 0.1 it goes to 3.1, then wraps to about -3.08, then
// snaps to -3.0, rather than sweeping back through 0.
float Character_ApproachAngle(float current, float target, float step) {
    // A zero, negative or NaN step returns current unchanged and unwrapped.
    if (!(step > 0.0f)) return current;
    const float c = Character_WrapAngle(current);
    const float t = Character_WrapAngle(target);
    float next;
    if (c <= t) {
        // Target ahead by no more than the gap: step straight up toward it.
        if (t - c <= kSeamGap) {
            next = c + step >= t ? t : c + step;
        } else {
            // Target ahead by more than the gap: go down across the seam, where t - 2pi is the
            // same target seen from below.
            next = c - step <= t - 2.0f * kPi ? t : c - step;
        }
    } else if (c - t <= kSeamGap) {
        // Target behind, within the gap: step down toward it.
        next = c - step <= t ? t : c - step;
    } else {
        // Otherwise go up across the seam, where the target is met once c - 2pi + step reaches t.
        next = t <= c - 2.0f * kPi + step ? t : c + step;
    }
    // Stepping across the seam leaves next outside the wrapped range, so it is wrapped again.
    return Character_WrapAngle(next);
}

// ---------------------------------------------------------------------------
// Messages

int CQVCharacter::HandleLook(uint32_t id, MessageArgs args) {
    // Every case, handled or not, returns ROW_PASS_ON, so the message always reaches the next
    // handler too.
    switch (id) {
    case MSG_SET_RELATIVE_LOOK_ROT_Y:
        // Yaw is summed without wrapping; Orientation wraps it each frame.
        m_LookRotY += Args_Get<float>(args);
        break;
    case MSG_SET_RELATIVE_LOOK_ROT_X: {
        const float limit = PitchLimit(m_CharacterType);
        // Pitch, unlike yaw, is clamped at once, for example to plus or minus 1.55 for first
        // person.
        m_LookRotX = std::clamp(m_LookRotX + Args_Get<float>(args), -limit, limit);
        break;
    }
    case MSG_GET_LOOKMATRIX:
    case MSG_GET_LOOKDIRECTION:
    case MSG_GET_LOOKMATRIXSM:
    case MSG_GET_LOOKDIRECTIONSM:
    case MSG_CHAR_GET_LOOKMATRIX2_SM:
    // Three sources: the raw look, the smoothed look and the smoothed second look, each answered
    // as a matrix or as its forward direction.
    case MSG_CHAR_GET_LOOKDIRECTION2_SM: {
        Matrix look;
        if (id == MSG_GET_LOOKMATRIX || id == MSG_GET_LOOKDIRECTION) {
            LookMatrix(&look, m_LookRotY, m_LookRotX);
        } else if (id == MSG_GET_LOOKMATRIXSM || id == MSG_GET_LOOKDIRECTIONSM) {
            LookMatrix(&look, m_LookRotYSM, m_LookRotXSM);
        } else {
            LookMatrix(&look, m_LookRot2YSM, m_LookRot2XSM);
        }
        if (id == MSG_GET_LOOKMATRIX || id == MSG_GET_LOOKMATRIXSM || id == MSG_CHAR_GET_LOOKMATRIX2_SM) {
            Args_Answer(args, look);
        } else {
            // The direction is the matrix's third row, its z axis.
            Args_Answer(args, Vector3(look.m[2][0], look.m[2][1], look.m[2][2]));
        }
        break;
    }
    // The second look angles feed the shooter's second pitch layer and second head yaw.
    case MSG_CHAR_ADD_LOOK_ROT2_Y:
        m_LookRot2Y += Args_Get<float>(args);
        break;
    case MSG_CHAR_ADD_LOOK_ROT2_X: {
        const float limit = PitchLimit(m_CharacterType);
        m_LookRot2X = std::clamp(m_LookRot2X + Args_Get<float>(args), -limit, limit);
        break;
    }
    case MSG_SET_DESIRED_MOVEMENT:
        SetDesiredMovement(Args_Get<Vector3>(args));
        break;
    case MSG_RECOIL:
        Recoil(Args_Get<float>(args));
        break;
    case MSG_CHARACTERSYNC:
        ApplySync(args);
        break;
    default:
        return ROW_PASS_ON;
    }
    return ROW_PASS_ON;
}

// A first-person character with a camera returns the camera's world matrix and ignores both
// angles.
void CQVCharacter::LookMatrix(Matrix* out, float yaw, float pitch) {
    CQVActor* camera = m_Camera.target;
    if (camera && m_CharacterType == CHARACTER_FIRST_PERSON) {
        *out = camera->GetWorldMatrix();
        return;
    }
    // Otherwise the rotation is built half a turn from yaw, with no roll.
    Mat4_RotationYawPitchRoll(out, yaw + kPi, pitch, 0.0f);
}

void CQVCharacter::SetDesiredMovement(const Vector3& v) {
    // Input with both x and z within 0.001 of zero, such as straight up, changes nothing and sends
    // no forward message.
    if (!(std::fabs(v.x) > 0.001f) && !(std::fabs(v.z) > 0.001f)) return;
    m_DesiredSpeed = Vec3_Length(v);
    // Heading is the angle from +z in the ground plane, its sign taken from x: (1,0,1) gives
    // acos(0.707) = pi/4, and (-1,0,0) gives -pi/2. The clamp keeps rounding from pushing acos out
    // of its range.
    float heading = std::acos(std::clamp(v.z / std::sqrt(v.x * v.x + v.z * v.z), -1.0f, 1.0f));
    if (v.x < 0.0f) heading = -heading;
    // Behaviour 2 turns the body straight to the heading. The others keep the heading as an offset
    // from the smoothed look yaw, which DirectionBehaviour adds to m_LookRotY.
    if (m_DirectionBehaviour == 2) {
        m_RotY = Character_WrapAngle(heading);
    } else {
        m_DesiredYawOffset = Character_WrapAngle(heading - m_LookRotYSM);
    }
    SendSelf(MSG_CC_FORWARD);
}

void CQVCharacter::Recoil(float value) {
    if (m_CharacterType != CHARACTER_FIRST_PERSON || !(m_StateFlags & CHAR_SHOOTER)) return;
    // Folding the pending recoil pitch into the look pitch keeps m_RecoilPitch - m_LookRotX, the
    // angle the neck gets, the same while the recoil restarts from zero.
    m_LookRotX -= m_RecoilPitch;
    m_RecoilPitch = 0.0f;
    // The kick is the rate at which HeadLayersCamera grows m_RecoilPitch, and it decays each
    // frame.
    m_RecoilKick += value * 0.4f;
    // r runs from 0 to 9999, so the factor runs from -1 to 0.9998; r = 7500 gives 0.5, a yaw kick
    // of 0.05 * value.
    const float r = static_cast<float>(Random_Next() % 10000);
    m_RecoilYaw += (r * 0.0002f - 1.0f) * value * 0.1f;
}

void CQVCharacter::ApplySync(MessageArgs args) {
    // Arguments shorter than a whole record are ignored.
    if (!args.Holds(0, sizeof(SyncRecord))) return;
    const SyncRecord record = Args_Get<SyncRecord>(args);
    m_Position = record.position;
    m_DeltaPosition = record.velocity;
    m_RotY = record.rotY;
    m_LookRotX = m_LookRotXSM = record.pitch;
    m_LookRotY = record.lookRotY;
    m_RotYOld = record.rotYOld;
    m_HeadYaw = record.headYaw;
    m_SpeedFactor = record.speed;
    m_Health = record.health;
    // The rotation is rebuilt flat from the eased yaw, without the wall tilt Orientation may
    // apply.
    Quat_FromYawPitchRoll(&m_Rotation, m_RotYOld, 0.0f, 0.0f);
    m_LookYawDelta = m_LookRotY - m_RotYOld;
    InvalidateTransform();
}

// ---------------------------------------------------------------------------
// Bones

void CQVCharacter::FindBones() {
    // Cleared first, so a repeated call does not add to the old list.
    ClearBones();
    CQVActor* skin = Skin();
    if (skin == nullptr) return;
    for (const char* name : g_CharacterBoneNames) {
        BoneQuery query{name, nullptr};
        skin->HandleMessage(MSG_GET_BONE, Args_Of(&query));
        // Null entries are kept so that index i always matches name i.
        m_Bones.push_back(query.bone);
    }
    // Only a skin object gives a skeleton; otherwise it stays null from ClearBones.
    if (skin->m_ClassType == CLASS_SKINOBJECT) m_BonesSkeleton = static_cast<CQVSkinObject*>(skin)->GetSkeleton();
    for (uint32_t i = 0; i < kCharacterBoneCount; ++i) {
        // A child named like a bone is hung on that bone. Its own pose is reset so that the matrix
        // HeadLayersCamera sends places it exactly.
        CQVActor* actor = FindChildByName(this, g_CharacterBoneNames[i]);
        m_AttachedActors[i].SetTarget(actor);
        if (actor == nullptr) continue;
        actor->m_Position = Vector3(0.0f, 0.0f, 0.0f);
        actor->m_Rotation = Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
        actor->InvalidateTransform();
    }
}

void CQVCharacter::ClearBones() {
    m_Bones.clear();
    m_BonesSkeleton = nullptr;
    for (ActorLink& link : m_AttachedActors) link.Unlink();
}

// ---------------------------------------------------------------------------
// The steps of the frame

void CQVCharacter::DirectionBehaviour() {
    // Behaviour 1 moves the body after the look, 0 moves the look after the body, and any other
    // value, such as 2, leaves both as set.
    switch (m_DirectionBehaviour) {
    case 1:
        // Strafing faces the look, moving faces the look plus the heading offset, and standing
        // keeps the body yaw.
        if (m_StateFlags & CHAR_STRAFING) {
            m_RotY = m_LookRotY;
        } else if (!(m_StateFlags & CHAR_STANDING)) {
            m_RotY = m_DesiredYawOffset + m_LookRotY;
        }
        break;
    case 0:
        m_LookRotY = m_RotY;
        break;
    default:
        break;
    }
}

void CQVCharacter::Orientation(float dt, float time) {
    // Yaw messages sum without bound, so the look yaw is wrapped before any comparison.
    m_LookRotY = Character_WrapAngle(m_LookRotY);
    // Only a third-person shooter with no contact, no queued command and a behaviour other than 2
    // is pulled along.
    if (m_CharacterType == CHARACTER_THIRD_PERSON_SHOOTER && m_ContactActive == 0 && m_CommandQueue.empty() &&
        std::fabs(m_LookRotY - m_RotY) > 0.8f && m_DirectionBehaviour != 2) {
        // The body keeps within 0.8 of the look direction.
        m_RotY = Character_WrapAngle(m_RotY);
        // The step is the excess over 0.8: look 2.0 and body 1.0 give a step of 0.2, leaving the
        // body at 1.2, exactly 0.8 behind.
        m_RotY = Character_ApproachAngle(m_RotY, m_LookRotY, std::fabs(m_LookRotY - m_RotY) - 0.8f);
    }
    // Each smoothed angle follows its raw angle at its own speed in radians per second.
    m_LookRotXSM = Character_ApproachAngle(m_LookRotXSM, m_LookRotX, dt * m_LookRotXSpeed);
    m_LookRotYSM = Character_ApproachAngle(m_LookRotYSM, m_LookRotY, dt * m_LookRotYSpeed);
    m_LookRot2XSM = Character_ApproachAngle(m_LookRot2XSM, m_LookRot2X, dt * m_LookRot2XSpeed);
    m_LookRot2YSM = Character_ApproachAngle(m_LookRot2YSM, m_LookRot2Y, dt * m_LookRot2YSpeed);

    // The body turns to its heading itself. A share of the look's angle
    // added to it would leave the body a little off the heading it was
    // given, and a camera-relative heading taken from a camera behind the
    // body then turns it further every frame: W alone would curve.
    const float target = m_RotY;
    // The wall branch runs while on a wall (motion 'W') and afterwards, until the blend has faded
    // to zero.
    if (m_MotionLetter == 'W' || m_WallBlend > 0.0f) {
        // The body turns at three quarters of its speed while tilted.
        m_RotYOld = Character_ApproachAngle(m_RotYOld, target, dt * m_TurnSpeed * 0.75f);
        // A blend starting from zero takes the wall's normal at once instead of easing from an old
        // one.
        if (m_WallBlend <= 0.0f) m_WallUp = m_WallNormal;
        if (m_MotionLetter == 'W') {
            // On a wall the blend grows by 1.8 - 0.67 = 1.13 a second and is full within about 0.9
            // s; off it, it falls by 0.67 a second, about 1.5 s from full.
            m_WallBlend += dt * 1.8f;
            // The clamp keeps a long frame from overshooting: with dt at 0.25 or more, the up
            // vector jumps straight to the wall normal.
            const float k = std::clamp(dt * 4.0f, 0.0f, 1.0f);
            m_WallUp = m_WallUp * (1.0f - k) + m_WallNormal * k;
        } else {
            const float k = std::clamp(dt * 2.4f, 0.0f, 1.0f);
            m_WallUp = m_WallUp * (1.0f - k) + Vector3(0.0f, 1.0f, 0.0f) * k;
        }
        m_WallUp = Normalized(m_WallUp);
        m_WallBlend = std::clamp(m_WallBlend - dt * 0.67f, 0.0f, 1.0f);
        // The fixed upward part of 0.23 keeps up from lying flat, and at blend 0 it gives world up
        // alone.
        const Vector3 up = Normalized(m_WallUp * m_WallBlend + Vector3(0.0f, 0.23f, 0.0f));
        const Vector3 forward0(std::sin(m_RotYOld), 0.0f, std::cos(m_RotYOld));
        Vector3 side, forward;
        // Two cross products give a forward at right angles to the tilted up while keeping the
        // yaw's heading.
        Vec3_Cross(&side, forward0, up);
        Vec3_Cross(&forward, up, side);
        Quat_FromDirection(&m_Rotation, Normalized(forward), up);
    } else {
        m_RotYOld = Character_ApproachAngle(m_RotYOld, target, dt * m_TurnSpeed);
        Quat_FromYawPitchRoll(&m_Rotation, m_RotYOld, 0.0f, 0.0f);
    }
    InvalidateTransform();
    // The head steps below read this wrapped offset of the look from the eased body yaw.
    m_LookYawDelta = Character_WrapAngle(m_LookRotY - m_RotYOld);

    if (m_CharacterType == CHARACTER_THIRD_PERSON) {
        // Past 1.8 the head turns back: the look has gone behind the shoulder.
        float v = m_LookYawDelta;
        // At 2.0 the target becomes about 1.53; at -2.0, about -1.53.
        if (v > kHeadFold) {
            v = kHeadFold - (v - kHeadFold) * kHeadFoldSlope;
        } else if (v < -kHeadFold) {
            v = (-v - kHeadFold) * kHeadFoldSlope - kHeadFold;
        }
        // An idle sway made of two sines. Its size is 0.11 inside the fold and grows to at most
        // 0.5 as the offset goes 0.5 past it.
        v += std::sin(time * 0.5f) * std::clamp(std::fabs(m_LookYawDelta) - kHeadFold, 0.11f, 0.5f) *
             std::sin(time * 0.69129f);
        m_HeadYaw = MoveToward(m_HeadYaw, v, dt * m_HeadTurningSpeed);
    } else if (m_CharacterType == CHARACTER_THIRD_PERSON_SHOOTER) {
        const float q = kShooterHeadBias;
        m_HeadYaw = MoveToward(m_HeadYaw + q, Character_WrapAngle(m_LookRotY - m_RotYOld - q) + q,
                               dt * m_HeadTurningSpeed) - q;
        m_HeadYaw2 = MoveToward(m_HeadYaw2 + q, Character_WrapAngle(m_LookRot2Y - m_RotYOld - q) + q,
                                dt * m_HeadTurningSpeed2) - q;
    }
}

void CQVCharacter::HeadLayersCamera(float dt, float time) {
    CQVActor* skin = Skin();
    if (skin == nullptr) return;
    // Only on a step where m_LastUpdateTime equals the clock's previous time are the bones
    // refreshed first and the hung actors placed at the end.
    const bool updated = m_LastUpdateTime == m_Clock->previousTime;
    if (updated) Tell(skin, MSG_UPDATE_BONES, 0);
    // Gives null for any index past the bones found, such as when the skin answered none.
    auto bone = [this](uint32_t i) { return i < m_Bones.size() ? m_Bones[i] : nullptr; };

    if (m_CharacterType == CHARACTER_FIRST_PERSON) {
        if (m_StateFlags & CHAR_HEAD_BONES) {
            // The kick and yaw rates feed the pitch and the yaw offset, then all four decay toward
            // zero: the rates by 16 dt of themselves, the offsets by 3 dt. With dt 0.01, a kick of
            // 1 adds 0.01 to the pitch and falls to 0.84.
            m_RecoilPitch += dt * m_RecoilKick;
            m_RecoilYawOffset += dt * m_RecoilYaw;
            m_RecoilKick = Settle(m_RecoilKick, std::fabs(dt * m_RecoilKick * 16.0f));
            m_RecoilYaw = Settle(m_RecoilYaw, std::fabs(dt * m_RecoilYaw * 16.0f));
            m_RecoilPitch = Settle(m_RecoilPitch, std::fabs(dt * m_RecoilPitch * 3.0f));
            m_RecoilYawOffset = Settle(m_RecoilYawOffset, std::fabs(dt * m_RecoilYawOffset * 3.0f));
            Quaternion neck;
            // The first angle combines the recoil pitch and the smoothed look pitch, and the
            // second carries the yaw offset, applied on neck layer 3 at full weight.
            Quat_FromYawPitchRoll(&neck, m_RecoilPitch - m_LookRotXSM, m_RecoilYawOffset, 0.0f);
            Bone_SetLayerRotation(bone(BONE_NECK), neck, 3);
            Bone_SetLayerWeight(bone(BONE_NECK), 1.0f, 3);
        }
        // The bones are updated again so the neck layer just set is in the pose the camera
        // follows.
        Tell(skin, MSG_UPDATE_BONES, 0);
        if (CQVActor* camera = m_Camera.target) {
            Quaternion view;
            Quat_FromYawPitchRoll(&view, 0.0f, 0.0f, -kPi / 2.0f);
            const float c = m_Capacity;
            // Sway is added while a landing shake is left or while capacity is under 0.7.
            if (m_ShakeAmplitude > 0.0f || c < 0.7f) {
                // Both sway terms scale with 0.7 - capacity, and above 0.35 they are scaled down
                // again. Capacity 0.5 gives 0.2 * 0.7 = 0.14, while 0.2 gives 0.5.
                float a = (0.7f - c) * 0.06f * (std::sin(time * 5.0f) + 1.3f * Noise_Sample1D(time * 2.432f));
                float b = (0.7f - c) * 0.025f * (std::cos(time * 3.0f) + Noise_Sample1D(time * 3.332f + 2.0f));
                if (c > 0.35f) {
                    a *= 1.0f - 2.0f * (c - 0.35f);
                    b *= 1.0f - 2.0f * (c - 0.35f);
                }
                // A quarter of the shake amplitude goes to the first angle and, weighted by the
                // shake direction, to the other two.
                const float s = m_ShakeAmplitude * 0.25f;
                Quaternion sway;
                Quat_FromYawPitchRoll(&sway, s + a, m_ShakeDirX * s + b, m_ShakeDirY * s);
                Quat_Multiply(&view, view, sway);
            }
            camera->HandleMessage(MSG_SET_QUATERNION, Args_Of(&view));
        }
    } else if (m_CharacterType == CHARACTER_THIRD_PERSON_SHOOTER) {
        // Pitch maps from -pi/2..pi/2 to 0..1, so level is 0.5. Head yaw maps from -pi..pi
        // reversed, so 0 gives 0.5 and pi/2 gives 0.25.
        const float times[4] = {Clamp01(m_LookRotXSM / kPi + 0.5f), Clamp01(m_LookRot2XSM / kPi + 0.5f),
                                1.0f - Clamp01(m_HeadYaw / (2.0f * kPi) + 0.5f),
                                1.0f - Clamp01(m_HeadYaw2 / (2.0f * kPi) + 0.5f)};
        // Layers 2 to 5 take the pitch, the second pitch, the head yaw and the second head yaw, in
        // that order.
        for (uint32_t layer = 2; layer <= 5; ++layer) {
            Tell(skin, MSG_SET_CURRENT_LAYER, layer);
            TellReal(skin, MSG_SET_CURRENT_NORMALIZED_TIME, times[layer - 2]);
        }
        // Layer 0 is set back so that later layer messages reach the base layer.
        Tell(skin, MSG_SET_CURRENT_LAYER, 0);
    } else if ((m_StateFlags & CHAR_HEAD_BONES) && m_DirectionBehaviour != 0) {
        Quaternion head;
        // A fixed offset of 0.35 less the smoothed pitch, and the head yaw enlarged by 1.4.
        Quat_FromYawPitchRoll(&head, 0.35f - m_LookRotXSM, m_HeadYaw * 1.4f, 0.0f);
        Bone_SetLayerRotation(bone(BONE_NECK), head, 1);
        Bone_SetLayerRotation(bone(BONE_HEAD), head, 1);
    }

    if (!updated) return;
    // The skin is refreshed before its local matrix is combined with the bones.
    skin->UpdateWorldMatrix();
    for (uint32_t i = 0; i < kCharacterBoneCount; ++i) {
        CQVActor* actor = m_AttachedActors[i].target;
        Matrix matrix;
        if (actor == nullptr || !Bone_GetMatrix(bone(i), &matrix)) continue;
        // The bone matrix times the skin's local matrix gives the hung actor's matrix in this
        // character's space, as each hung actor is a child of it.
        Mat4_Multiply(&matrix, matrix, skin->m_Local);
        actor->HandleMessage(MSG_SET_LOCAL_MATRIX, Args_Of(&matrix));
    }
}

void CQVCharacter::Sync(float dt) {
    // Time builds up between records, and a call sends at most one.
    m_SyncTime += dt;
    if (m_SyncTime <= kSyncPeriod) return;
    m_SyncTime -= kSyncPeriod;
    // After a long frame the remainder is dropped rather than sending records back to back: dt
    // 0.05 leaves 0.0167, and dt 0.1 leaves 0.
    if (m_SyncTime > kSyncPeriod) m_SyncTime = 0.0f;
    SyncRecord record{m_Position,   m_DeltaPosition, m_RotY,        m_LookRotXSM, m_LookRotY,
                      m_RotYOld,    m_HeadYaw,       {0u, 0u},      m_RampedSpeed, m_Health};
    if (g_ActorSystem) g_ActorSystem->ReplicateMessageFromCharacter(m_Id, MSG_CHARACTERSYNC, Args_Of(&record));
}
