/*
 * Implements the AutoAim actor. It either turns an output toward a chosen target or, in type 91,
 * steers a parent Character's two look rotations toward up to two locked targets and draws a
 * marker over each. Collision events feed candidates into a fixed array, and the first candidate
 * of a frame schedules MSG_AUTOAIM_POSTCOLLISION for after the frame's collisions. That handler
 * picks the nearest target (types 0 and 2) or fills two lock slots (type 91), then empties the
 * array. Update aims every frame for types 0 and 2, or moves and draws the lock-on markers for
 * type 91. Timed messages release the target, unhook the locks and drive the per-frame look
 * update.
 */
#include "actors/characters/AutoAim.h"

#include "actors/characters/Character.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/Collision.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Archive.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "services/overlay/Overlay.h"
#include "services/render/Render.h"
#include "services/render/View.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// Shared by every AutoAim, so the hands' relax script runs at most once per kRelaxInterval across
// all instances. Each constructor resets it to 0.
float g_AutoAimLastNotify = 0.0f;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kHalfPi = 1.5707964f;

// The type row builds the lock-on volumes and finds the effect material when 91 is chosen. Smooth
// style and output selector are stored as bit fields inside m_AimFlags. The sheet rows in front of
// the limits fix their positions at 6, 7 and 8, which RegisterProperties addresses, so inserting a
// sheet row above them shifts those indexes.
constexpr MessageRow kAutoAimRows[] = {
    SheetRow("AutoAim Properties", PROP_TITLE),
    FieldRow<&CQVAutoAim::m_AimType>(MSG_SET_AUTOAIM_TYPE, MSG_GET_AUTOAIM_TYPE,
                                     "Type:|2Axis|0|Spherical|1|_test2|2|_test3|3|_test4|4|_test5|5|LockOn|91|",
                                     PROP_CHOICE)
        .StoredBy<&CQVAutoAim::SetType>(),
    FlagRow<&CQVAutoAim::m_AimFlags>(MSG_SET_AUTOAIM_AFFECTEDBYPARENT_6BE, MSG_SET_AUTOAIM_AFFECTEDBYPARENT_6BF,
                                     AUTOAIM_AFFECTED_BY_PARENT, "affected by parent", PROP_CHECK),
    MemberRow<&CQVAutoAim::SmoothStyle, &CQVAutoAim::SetSmoothStyle>(
        MSG_SET_AUTOAIM_SMOOTHSTYLE_6BA, MSG_SET_AUTOAIM_SMOOTHSTYLE_6BB,
        "SmoothStyle:|No Smooth|0|Linear|1|Accelerated|2|", PROP_CHOICE),
    SheetRow("", PROP_SEPARATOR),
    FlagRow<&CQVAutoAim::m_AimFlags>(MSG_SET_AUTOAIM_USELIMITS, MSG_GET_AUTOAIM_USELIMITS, AUTOAIM_USE_LIMITS,
                                     "Use Limits,", PROP_CHECK)
        .StoredBy<&CQVAutoAim::SetUseLimits>(),
    FieldRow<&CQVAutoAim::m_LimitHorizontal>(MSG_SET_AUTOAIM_LIMITHORIZONTAL, MSG_GET_AUTOAIM_LIMITHORIZONTAL,
                                             "LimitHorizontal", PROP_ANGLE)
        .AppliesWhen<&CQVAutoAim::UsesLimits>(8),
    FieldRow<&CQVAutoAim::m_LimitVerticalMin>(MSG_SET_AUTOAIM_LIMITVERTICALMIN, MSG_GET_AUTOAIM_LIMITVERTICALMIN,
                                              "LimitVerticalMin", PROP_ANGLE)
        .AppliesWhen<&CQVAutoAim::UsesLimits>(8),
    FieldRow<&CQVAutoAim::m_LimitVerticalMax>(MSG_SET_AUTOAIM_LIMITVERTICALMAX, MSG_GET_AUTOAIM_LIMITVERTICALMAX,
                                              "LimitVerticalMax", PROP_ANGLE)
        .AppliesWhen<&CQVAutoAim::UsesLimits>(8),
    FieldRow<&CQVAutoAim::m_TurnSpeed>(MSG_SET_AUTOAIM_TURNSPEED, MSG_GET_AUTOAIM_TURNSPEED, "Turnspeed|\xB0/s|",
                                       PROP_ANGLE)
        .AppliesWhen<&CQVAutoAim::Smooths>(8),
    FieldRow<&CQVAutoAim::m_Damper>(MSG_SET_AUTOAIM_DAMPER, MSG_GET_AUTOAIM_DAMPER, "Damper", PROP_REAL)
        .AppliesWhen<&CQVAutoAim::Accelerates>(8),
    FieldRow<&CQVAutoAim::m_InsideThresholdAngle>(MSG_JKHJ, MSG_GHGH, "Inside Event Treshold", PROP_ANGLE),
    SheetRow("", PROP_SEPARATOR),
    FlagRow<&CQVAutoAim::m_AimFlags>(MSG_SET_AUTOAIM_AUTORELEASETARGET, MSG_GET_AUTOAIM_AUTORELEASETARGET,
                                     AUTOAIM_AUTO_RELEASE, "Auto Relase Target", PROP_CHECK)
        .StoredBy<&CQVAutoAim::SetAutoRelease>(),
    FieldRow<&CQVAutoAim::m_AutoReleaseTime>(MSG_SET_AUTOAIM_AUTORELEASETARGETTIME,
                                             MSG_GET_AUTOAIM_AUTORELEASETARGETTIME, "Auto Relase Target Time",
                                             PROP_REAL)
        .AppliesWhen<&CQVAutoAim::ReleasesAutomatically>(8),
    // The editor shows the release time a second time under this label.
    SheetRow("Block TresholdExitEvent On RelaseTarget", PROP_REAL, MSG_SET_AUTOAIM_AUTORELEASETARGETTIME,
             MSG_GET_AUTOAIM_AUTORELEASETARGETTIME),
    SheetRow("", PROP_SEPARATOR),
    SheetRow("Target Evaluation:", PROP_SEPARATOR),
    FlagRow<&CQVAutoAim::m_AimFlags>(MSG_SET_AUTOAIM_MANUALTARGETSELECT_6BC, MSG_SET_AUTOAIM_MANUALTARGETSELECT_6BD,
                                     AUTOAIM_MANUAL_TARGET, "Dont use Collision (Manual Target)", PROP_CHECK)
        .StoredBy<&CQVAutoAim::SetManualTarget>(),
    FieldRow<&CQVAutoAim::m_EffectByPenetration>(MSG_SET_AUTOAIM_EFFECTBYPENETRATION,
                                                 MSG_GET_AUTOAIM_EFFECTBYPENETRATION, "Effect By Penetration",
                                                 PROP_REAL),
    ReferenceRow<&CQVAutoAim::m_AimTarget>(MSG_SET_AIMTARGET, MSG_GET_AIMTARGET, "Manual AimTarget", PROP_ACTOR),
    ReferenceRow<&CQVAutoAim::m_AimOutput>(MSG_SET_AIMOUTPUT, MSG_GET_AIMOUTPUT, "OutPutRotation", PROP_ACTOR),
    // Pairs without a sheet row.
    MemberRow<&CQVAutoAim::OutputSelector, &CQVAutoAim::SetOutputSelector>(MSG_SET_AUTOAIM_OUTPUT,
                                                                           MSG_GET_AUTOAIM_OUTPUT),
    FlagRow<&CQVAutoAim::m_AimFlags>(MSG_SET_AUTOAIM_USEAIMPREDICTION_6C2, MSG_SET_AUTOAIM_USEAIMPREDICTION_6C3,
                                     AUTOAIM_USE_PREDICTION)
        .StoredBy<&CQVAutoAim::SetUsePrediction>(),
    FieldRow<&CQVAutoAim::m_PredictionTimeOffset>(MSG_SET_AUTOAIM_AIMPREDICTIONTIMEOFFSET,
                                                  MSG_GET_AUTOAIM_AIMPREDICTIONTIMEOFFSET),
    FieldRow<&CQVAutoAim::m_PredictionDistanceTime>(MSG_SET_AUTOAIM_AIMPREDICTIONDISTANCETIME,
                                                    MSG_GET_AUTOAIM_AIMPREDICTIONDISTANCETIME),
};

// These fields come over from a source AutoAim in CopyFromSource. Links and lock slots are copied
// there separately.
constexpr MessageTable kAutoAimMessages{
    kAutoAimRows,
    CopiedFields<&CQVAutoAim::m_CandidateCount, &CQVAutoAim::m_CandidatePositions, &CQVAutoAim::m_CandidateIds,
                 &CQVAutoAim::m_LastNotifyTime, &CQVAutoAim::m_Copied, &CQVAutoAim::m_InsideThreshold,
                 &CQVAutoAim::m_AimFlags, &CQVAutoAim::m_AimPitch, &CQVAutoAim::m_AimYaw,
                 &CQVAutoAim::m_PitchVelocity, &CQVAutoAim::m_YawVelocity, &CQVAutoAim::m_EffectMaterial,
                 &CQVAutoAim::m_LoadedVersion>()};

// Rows of the sheet whose sliders have a range.
constexpr size_t kLimitHorizontalRow = 6;
constexpr size_t kLimitVerticalMinRow = 7;
constexpr size_t kLimitVerticalMaxRow = 8;

// Timed-message flags: every frame, once, and after the collision pass of the frame.
constexpr uint32_t kEveryFrame = 0x100;
constexpr uint32_t kOnce = 0x200;
constexpr uint32_t kAfterCollisions = 0x700;

// The lock-on.
constexpr uint32_t kLockBit = 1u << 25;    // the character has a locked target
constexpr uint32_t kManualBit = 1u << 26;  // the player aimed by hand lately
// The half-size given to the lock-on sensor sphere.
constexpr float kLockOnRadius = 2000.0f;
// With the steady effect on, lock-on collisions are ignored once this long has passed since the
// last manual aim notify.
constexpr float kIgnoreAfterNotify = 0.7f;
constexpr float kBlockedShort = 8100.0f;   // a hit more than 90 units short of the point blocks it
// Candidates whose direction from the camera has a dot product with the camera direction below
// this are dropped, which leaves roughly 28 degrees either side.
constexpr float kFacingDot = 0.88f;
// Within this long after a manual notify, slots are reassigned in distance order. After it, only
// free slots are filled.
constexpr float kRefillAfterNotify = 0.05f;
// The manual bit is cleared this long after each notify, by a scheduled MSG_HK_152.
constexpr float kManualHold = 2.0f;
constexpr float kRelaxInterval = 1.0f;
// Used both as the delay of the scheduled unhook and as the minimum age of a lock before Unhook
// clears it.
constexpr float kUnhookAfter = 1.75f;
constexpr float kLookSpeed = 999.0f;
// The marker moves at most this many units per second toward its target.
constexpr float kEffectSpeed = 6000.0f;
constexpr RayFilter kClearLine{0xFFFFFFFFu, 0xFFFFFFFFu, 0x48010};
constexpr uint32_t kLibraryMaterial = 4;

// Brings an angle into about −π to π by removing whole turns: 4.0 becomes 4.0 − 2π, about −2.28.
// Values already inside pass unchanged.
float Wrap(float x) {
    if (x > kPi) return ((x + kPi) - std::trunc((x + kPi) / kTwoPi) * kTwoPi) - kPi;
    if (x < -kPi) return ((x - kPi) - std::trunc((x - kPi) / kTwoPi) * kTwoPi) + kPi;
    return x;
}

// Steps by at most step without passing the target. For example, 0.9 toward 1 by 0.25 gives 1.
float MoveToward(float value, float target, float step) {
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}

Vector3 CenterPoint(CQVActor* actor) {
    // Starts at the origin, so the result is (0,0,0) if the actor's handler writes no point.
    Vector3 point(0.0f, 0.0f, 0.0f);
    actor->HandleMessage(MSG_GET_CENTER_POINT, Args_Of(&point));
    return point;
}

CQVCharacter* AsCharacter(CQVActor* actor) {
    // The class type is checked before dynamic_cast, so only actors typed as Character count.
    return actor && actor->m_ClassType == CLASS_CHARACTER ? dynamic_cast<CQVCharacter*>(actor) : nullptr;
}

bool IsDeadCharacter(CQVActor* actor) {
    // Only Characters can count as dead here. Other actors, or null, never do.
    const CQVCharacter* character = AsCharacter(actor);
    return character && character->m_Health <= 0.0f;
}

Quaternion AimRotation(float pitch, float yaw) {
    Quaternion qx, qy, q;
    Quat_FromAxisAngle(&qx, Vector3(1.0f, 0.0f, 0.0f), pitch);
    Quat_FromAxisAngle(&qy, Vector3(0.0f, 1.0f, 0.0f), yaw);
    // Multiplies the X-axis rotation by pitch with the Y-axis rotation by yaw, in that order.
    Quat_Multiply(&q, qx, qy);
    return q;
}

CQVMaterialItem* AsMaterial(CQVLibraryItem* item) {
    return item && item->kind == LIBRARY_MATERIAL ? static_cast<CQVMaterialItem*>(item) : nullptr;
}

}  // namespace

CQVAutoAim::CQVAutoAim() {
    m_ClassType = CLASS_AUTOAIM;
    // Candidate positions start at the origin.
    for (Vector3& position : m_CandidatePositions) position = Vector3(0.0f, 0.0f, 0.0f);
    m_Activity |= ACTIVITY_ENABLED;
    // Resets the shared notify time, so the first notify of a new AutoAim runs the relax script as
    // soon as clock time exceeds kRelaxInterval.
    g_AutoAimLastNotify = 0.0f;
    OwnLinks();
}

CQVAutoAim::~CQVAutoAim() {
    m_AimTarget.Unlink();
    m_AimOutput.Unlink();
    for (AutoAimLockSlot& slot : m_LockSlots) slot.link.Unlink();
}

void CQVAutoAim::OwnLinks() {
    // Called again after copying and in MSG_PRECALCULATE, because copying sets only the targets of
    // the links.
    m_AimTarget.SetOwner(this);
    m_AimOutput.SetOwner(this);
    for (AutoAimLockSlot& slot : m_LockSlots) slot.link.SetOwner(this);
}

// ---------------------------------------------------------------------------
// Rows

int CQVAutoAim::SetType(uint32_t type) {
    m_AimType = type;
    // Only the lock-on type builds the sensor volumes and looks up the effect material.
    if (type == AUTOAIM_LOCK_ON) {
        BuildLockOnVolumes();
        FindEffect();
    }
    return 2;
}

void CQVAutoAim::SetOutputSelector(uint32_t value) {
    // Only the output-selector bits change, and bits of value outside the mask are dropped.
    m_AimFlags = (m_AimFlags & ~AUTOAIM_OUTPUT_MASK) | (value & AUTOAIM_OUTPUT_MASK);
}

int CQVAutoAim::SetSmoothStyle(uint32_t style) {
    // The style is shifted into its own field of m_AimFlags. Both velocities are zeroed, so
    // accelerated smoothing restarts from rest.
    m_AimFlags = (m_AimFlags & ~AUTOAIM_SMOOTH_MASK) | ((style << AUTOAIM_SMOOTH_SHIFT) & AUTOAIM_SMOOTH_MASK);
    m_PitchVelocity = 0.0f;
    m_YawVelocity = 0.0f;
    return 2;
}

int CQVAutoAim::SetFlagAnswering(uint32_t mask, bool on) {
    m_AimFlags = on ? (m_AimFlags | mask) : (m_AimFlags & ~mask);
    return 2;
}

CQVCharacter* CQVAutoAim::LockOnCharacter() const { return AsCharacter(m_Parent); }

bool CQVAutoAim::IsPending(uint32_t id) const {
    // A record counts as pending only while it is not cancelled. Callers use this to queue each
    // scheduled message only once.
    for (const TimedMessage* record : m_TimedMessages) {
        if (record->messageId == id && !(record->state & TIMED_STATE_CANCELLED)) return true;
    }
    return false;
}

void CQVAutoAim::ReleaseTarget() {
    // The exit event fires before the link is cut, while the target is still set.
    if (m_InsideThreshold) {
        m_InsideThreshold = 0;
        HandleMessage(MSG_ON_AUTOAIM_TRESHOLD_EXIT, nullptr);
    }
    // The saved name is cleared too, so a later Resolve in MSG_PRECALCULATE has nothing to find.
    m_AimTarget.targetName.clear();
    m_AimTarget.Unlink();
}

void CQVAutoAim::CopyFromSource(const CQVAutoAim& source) {
    // Table fields are copied first, then both links by target, then each lock slot field by
    // field. OwnLinks comes last so every copied link names this actor as owner.
    kAutoAimMessages.Copy(*this, source);
    m_AimTarget.targetName = source.m_AimTarget.targetName;
    m_AimTarget.SetTarget(source.m_AimTarget.target);
    m_AimOutput.targetName = source.m_AimOutput.targetName;
    m_AimOutput.SetTarget(source.m_AimOutput.target);
    for (size_t i = 0; i < std::size(m_LockSlots); ++i) {
        const AutoAimLockSlot& from = source.m_LockSlots[i];
        AutoAimLockSlot& to = m_LockSlots[i];
        to.link.SetTarget(from.link.target);
        to.lockTime = from.lockTime;
        to.effectPosition = from.effectPosition;
        to.effectFade = from.effectFade;
        to.effectStrength = from.effectStrength;
        to.spare = from.spare;
    }
    OwnLinks();
}

// ---------------------------------------------------------------------------
// Handler

int CQVAutoAim::HandleMessage(uint32_t id, MessageArgs args) {
    if (const RowResult row = kAutoAimMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_AUTOAIM_RELEASE_TARGET:
        ReleaseTarget();
        break;
    case MSG_COLLISION_EVENT: {
        // Only the owner of the first collision object is read. Collisions with this AutoAim
        // itself, or with no owner, are ignored.
        const ColObj* first = Args_Pointer<ColObj>(id, args);
        CQVActor* other = first ? first->owner : nullptr;
        if (other == nullptr || other == this) break;
        if (m_AimType == AUTOAIM_2AXIS || m_AimType == AUTOAIM_TEST2) CollectCandidate(other);
        else if (m_AimType == AUTOAIM_LOCK_ON) CollectLockOnCandidate(other);
        break;
    }
    case MSG_AUTOAIM_POSTCOLLISION:
        // Types other than 0, 2 and 91 collect nothing but still empty the candidate count.
        if (m_AimType == AUTOAIM_2AXIS || m_AimType == AUTOAIM_TEST2) ChooseTarget();
        else if (m_AimType == AUTOAIM_LOCK_ON) ChooseLockOnTargets();
        else m_CandidateCount = 0;
        break;
    case MSG_START:
    case MSG_ACTION_START:
        m_Activity |= ACTIVITY_ENABLED;
        break;
    case MSG_STOP:
    case MSG_ACTION_STOP_POST:
        m_Activity &= ~ACTIVITY_ENABLED;
        break;
    case MSG_INIT_LOAD: {
        // The base load runs first, so m_AimType and m_LoadedVersion are already read when the
        // enabled bit is set.
        const int result = CQVActor::HandleMessage(id, args);
        // Older files enabled the aim of the two plain types only.
        if (m_LoadedVersion < 64) {
            const bool plain = m_AimType == AUTOAIM_2AXIS || m_AimType == AUTOAIM_SPHERICAL;
            m_Activity = plain ? (m_Activity | ACTIVITY_ENABLED) : (m_Activity & ~ACTIVITY_ENABLED);
        }
        return result;
    }
    case MSG_PRECALCULATE:
        m_Flags &= ~ACTOR_DRAWGROUP_OPTION2;
        OwnLinks();
        // Both links are re-resolved after OwnLinks, so the resolved links belong to this actor.
        m_AimTarget.Resolve();
        m_AimOutput.Resolve();
        if (m_AimType == AUTOAIM_LOCK_ON) FindEffect();
        break;
    case MSG_CREATE: {
        const CQVActor* source = Args_Pointer<CQVActor>(id, args);
        if (source && source != this && source->m_ClassType == CLASS_AUTOAIM) {
            // The base copies its own fields first, then ours follow.
            const int result = CQVActor::HandleMessage(id, args);
            CopyFromSource(static_cast<const CQVAutoAim&>(*source));
            return result;
        }
        break;
    }
    case MSG_INVALID_ACTORPOINTER: {
        const ActorLink* link = Args_Pointer<ActorLink>(id, args);
        // A lost lock slot is unlinked and stamped with the current time, and the Character's lock
        // bit is cleared.
        for (AutoAimLockSlot& slot : m_LockSlots) {
            if (link != &slot.link) continue;
            slot.link.Unlink();
            slot.lockTime = m_Clock->time;
            SetCharacterBit(kLockBit, false);
        }
        if (link == &m_AimTarget && m_InsideThreshold) {
            // The aim has nothing left to be inside of.
            m_InsideThreshold = 0;
            HandleMessage(MSG_ON_AUTOAIM_TRESHOLD_EXIT, nullptr);
        }
        break;
    }
    case MSG_AUTOAIM_MANUAL_AIM_NOTIFY:
        ManualAimNotify();
        break;
    case MSG_AUTOAIM_UNHOOK:
        Unhook();
        break;
    case MSG_AUTOAIM_UPDATE:
        LockOnUpdate();
        break;
    case MSG_HK_152:
        SetCharacterBit(kManualBit, false);
        break;
    case MSG_AUTOAIM_TOGGLE_EFFECT:
        // With nothing in slot 0, the Character's camera is turned to the parent's negated Z axis.
        // With a lock held, the steady-effect flag toggles instead.
        if (m_LockSlots[0].link.target == nullptr) {
            CQVCharacter* character = LockOnCharacter();
            CQVActor* camera = character ? character->m_Camera.target : nullptr;
            if (camera && m_Parent) {
                const Matrix& world = m_Parent->GetWorldMatrix();
                Vector3 back(-world.m[2][0], -world.m[2][1], -world.m[2][2]);
                camera->HandleMessage(MSG_SET_DIRECTION, Args_Of(&back));
            }
        } else {
            m_AimFlags ^= AUTOAIM_STEADY_EFFECT;
        }
        break;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

// ---------------------------------------------------------------------------
// Types 0 and 2: candidates, the choice and the aim

void CQVAutoAim::CollectCandidate(CQVActor* actor) {
    // Drops candidates past AUTOAIM_MAX_CANDIDATES, ids already listed since the last choice, and
    // dead Characters.
    if (m_CandidateCount >= AUTOAIM_MAX_CANDIDATES) return;
    const uint32_t* listed = m_CandidateIds + m_CandidateCount;
    if (std::find(static_cast<const uint32_t*>(m_CandidateIds), listed, actor->m_Id) != listed) return;
    if (IsDeadCharacter(actor)) return;
    m_CandidateIds[m_CandidateCount] = actor->m_Id;
    // The position is captured at collision time, and ChooseTarget measures from it rather than
    // from where the actor stands later.
    m_CandidatePositions[m_CandidateCount] = CenterPoint(actor);
    ++m_CandidateCount;
    // Only the first candidate since the last choice schedules the choice.
    if (!IsPending(MSG_AUTOAIM_POSTCOLLISION)) {
        ScheduleMessage(MSG_AUTOAIM_POSTCOLLISION, nullptr, kAfterCollisions, 0.0f, 0.0f, 0.0f);
    }
}

void CQVAutoAim::ChooseTarget() {
    const Vector3 own = GetWorldPosition();
    CQVActor* winner = nullptr;
    // Because of this starting bound, a candidate more than about a million units away never wins.
    // Ties keep the earlier candidate, since the test is strict.
    float best = 1e12f;
    for (uint32_t i = 0; i < m_CandidateCount; ++i) {
        // A candidate deleted since its collision takes no part.
        CQVActor* actor = CQVActorSystem::GetActorById(m_CandidateIds[i]);
        if (actor == nullptr) continue;
        const float distance = Vec3_LengthSq(m_CandidatePositions[i] - own);
        if (distance < best) {
            best = distance;
            winner = actor;
        }
    }
    // Emptied here so the next frame's collisions start a fresh list.
    m_CandidateCount = 0;
    const bool release = ReleasesAutomatically();
    // When the nearest is still the current target, only the pending release is pushed back by the
    // release time. A target that stays nearest is therefore not released.
    if (winner && winner == m_AimTarget.target) {
        if (release) {
            for (TimedMessage* record : m_TimedMessages) {
                if (record->messageId == MSG_AUTOAIM_RELEASE_TARGET && !(record->state & TIMED_STATE_CANCELLED)) {
                    RescheduleTimedMessage(record, m_AutoReleaseTime);
                    break;
                }
            }
        }
        return;
    }
    m_AimTarget.targetName.clear();
    if (winner) m_AimTarget.SetTarget(winner);
    else m_AimTarget.Unlink();
    // A new target, or none, starts a release timer only if none is already pending.
    if (release && !IsPending(MSG_AUTOAIM_RELEASE_TARGET)) {
        ScheduleMessage(MSG_AUTOAIM_RELEASE_TARGET, nullptr, kOnce, m_AutoReleaseTime, 0.0f, 0.0f);
    }
}

void CQVAutoAim::Smooth(float pitchW, float yawW, float dt) {
    // Moves the aim angles toward the wanted pitch and yaw by the style stored in m_AimFlags.
    switch (SmoothStyle()) {
    case AUTOAIM_NO_SMOOTH:
        m_AimPitch = pitchW;
        m_AimYaw = yawW;
        break;
    case AUTOAIM_LINEAR: {
        // Linear turns at most dt times the turn speed: a turn speed of 2 at a dt of 0.02 allows
        // 0.04 per angle.
        const float step = dt * m_TurnSpeed;
        if (step > 0.0f) {
            m_AimPitch = Wrap(Character_ApproachAngle(m_AimPitch, pitchW, step));
            m_AimYaw = Wrap(Character_ApproachAngle(m_AimYaw, yawW, step));
        }
        break;
    }
    case AUTOAIM_ACCELERATED:
        // Accelerated adds velocity in proportion to the wrapped error. Dividing by a damper of 2
        // then halves it each frame.
        m_PitchVelocity += dt * m_TurnSpeed * Wrap(pitchW - m_AimPitch);
        m_YawVelocity += dt * m_TurnSpeed * Wrap(yawW - m_AimYaw);
        // A damper of 0 would divide the velocity into infinities: it damps nothing.
        if (m_Damper != 0.0f) {
            m_PitchVelocity /= m_Damper;
            m_YawVelocity /= m_Damper;
        }
        m_AimPitch += m_PitchVelocity;
        m_AimYaw += m_YawVelocity;
        break;
    default:
        break;
    }
}

void CQVAutoAim::Aim() {
    CQVActor* target = m_AimTarget.target;
    CQVActor* output = m_AimOutput.target;
    // Needs the enabled bit, a target and an output, or nothing moves and no threshold event
    // fires.
    if (!IsEnabled() || target == nullptr || output == nullptr) return;
    const bool local = (m_AimFlags & AUTOAIM_AFFECTED_BY_PARENT) != 0;
    Vector3 d = CenterPoint(target) - GetWorldPosition();
    // With "affected by parent", the direction is turned into this actor's local frame, so the
    // angles are relative to it.
    if (local) {
        Vector3 turned;
        Vec3_TransformNormal(&turned, d, GetInverseWorldMatrix());
        d = turned;
    }
    const float yawW = Vec3_GetYaw(d);
    const float pitchW = -Vec3_GetPitch(d);
    Smooth(pitchW, yawW, m_Clock->dt);

    if (UsesLimits()) {
        float pitch0 = 0.0f, yaw0 = 0.0f;
        // In world mode, the limits are measured from this actor's own facing. The aim is made
        // relative to the facing's pitch and yaw, clamped, then turned back.
        if (!local) {
            const Matrix& world = GetWorldMatrix();
            const Vector3 facing(world.m[2][0], world.m[2][1], world.m[2][2]);
            pitch0 = -Vec3_GetPitch(facing);
            yaw0 = Vec3_GetYaw(facing);
            m_AimPitch = Wrap(m_AimPitch - pitch0);
            m_AimYaw = Wrap(m_AimYaw - yaw0);
        }
        // The horizontal range is symmetric about 0. Taking the larger of the limit and its
        // negation keeps the bounds ordered for std::clamp, so a limit of −0.5 pins the yaw at
        // 0.5.
        m_AimYaw = std::clamp(m_AimYaw, -m_LimitHorizontal, std::max(m_LimitHorizontal, -m_LimitHorizontal));
        if (m_AimPitch > m_LimitVerticalMax) m_AimPitch = m_LimitVerticalMax;
        if (m_AimPitch < m_LimitVerticalMin) m_AimPitch = m_LimitVerticalMin;
        if (!local) {
            m_AimPitch = Wrap(m_AimPitch + pitch0);
            m_AimYaw = Wrap(m_AimYaw + yaw0);
        }
    }

    // Inside means both angles are within the threshold of the wanted angles after smoothing and
    // limits. Enter and exit events fire only when this state changes.
    const bool inside = std::fabs(Wrap(m_AimPitch - pitchW)) < m_InsideThresholdAngle &&
                        std::fabs(Wrap(m_AimYaw - yawW)) < m_InsideThresholdAngle;
    if (inside) {
        if (!m_InsideThreshold) {
            m_InsideThreshold = 1;
            HandleMessage(MSG_ON_AUTOAIM_TRESHOLD_ENTER, nullptr);
        }
    } else if (m_InsideThreshold) {
        m_InsideThreshold = 0;
        HandleMessage(MSG_ON_AUTOAIM_TRESHOLD_EXIT, nullptr);
    }

    // An event script may have cut the links.
    const Quaternion q = AimRotation(m_AimPitch, m_AimYaw);
    // Local mode writes the rotation into the output actor, and world mode sets this AutoAim's own
    // world rotation.
    if (local) {
        if (CQVActor* out = m_AimOutput.target) {
            out->m_Rotation = q;
            out->InvalidateTransform();
        }
    } else {
        SetWorldRotation(q);
    }
}

void CQVAutoAim::Update() {
    if (!IsOperational()) return;
    // The clock is refreshed before either branch reads dt.
    RefreshClock(this);
    if (m_AimType == AUTOAIM_2AXIS || m_AimType == AUTOAIM_TEST2) {
        Aim();
    } else if (m_AimType == AUTOAIM_LOCK_ON) {
        StepEffects(m_Clock->dt);
        DrawEffects();
    }
    CQVActor::Update();
}

// ---------------------------------------------------------------------------
// Type 91: the dual lock-on

void CQVAutoAim::SetCharacterBit(uint32_t bit, bool on) {
    // Only a Character under the AutoAim has state bits to touch.
    CQVCharacter* character = LockOnCharacter();
    if (character == nullptr) return;
    character->m_StateFlags = on ? (character->m_StateFlags | bit) : (character->m_StateFlags & ~bit);
}

void CQVAutoAim::BuildLockOnVolumes() {
    // Manual-target mode builds no volume. If volumes already exist, the first one only gains
    // receive-group bit 8.
    if (m_AimFlags & AUTOAIM_MANUAL_TARGET) return;
    if (!m_ColObjs.empty()) {
        m_ColObjs.front().groupsReceive |= 1u << 8;
        return;
    }
    ColObj sensor;
    sensor.name = "_";
    sensor.type = COLOBJ_SPHERE;
    sensor.boxMin = Vector3(0.0f, 0.0f, 0.0f);
    sensor.boxMax = Vector3(kLockOnRadius, kLockOnRadius, kLockOnRadius);
    // It hears of what enters it, and pushes and blocks nothing.
    sensor.flags = (ColObj{}.flags & ~(COLOBJ_SENDS | COLOBJ_SOLID | COLOBJ_BLOCKS)) | COLOBJ_RECEIVES | COLOBJ_TRIGGERED;
    sensor.groups = 0x40000;
    sensor.groupsReceive = 0x4000001;
    sensor.groupsExclude = 0xc0010;
    sensor.owner = this;
    ColObj dynamic = sensor;
    dynamic.name = "DynamicHACK";
    // Keeps the AutoAim among the movers, so the sensor follows its parent.
    dynamic.flags = ColObj{}.flags | COLOBJ_SENDS | COLOBJ_RECEIVES | COLOBJ_SOLID | COLOBJ_BLOCKS;
    dynamic.groups = dynamic.groupsReceive = dynamic.groupsExclude = 0;
    // The sensor goes in first, so a later call finds it at the front.
    m_ColObjs.push_back(sensor);
    m_ColObjs.push_back(dynamic);
    // The actor is taken out of draw group 0 and added back after its volumes change.
    if (g_ActorSystem) {
        g_ActorSystem->RemoveFromDrawGroup(this, 0);
        g_ActorSystem->AddToDrawGroup(this, 0);
    }
}

void CQVAutoAim::FindEffect() {
    // Looks the material up only until one is found.
    if (m_EffectMaterial) return;
    m_EffectMaterial = AsMaterial(CQVLibrary::Get().FindItem("AimEffect01", kLibraryMaterial));
    // Its textures are made, and its quad's draw prepared, now, not on the
    // frame that first draws it.
    if (m_EffectMaterial == nullptr) return;
    Library_LoadItem(m_EffectMaterial);
    Overlay_PrepareMaterial(m_EffectMaterial);
}

void CQVAutoAim::CollectLockOnCandidate(CQVActor* actor) {
    const float now = m_Clock->time;
    // With the steady effect on, only collisions within kIgnoreAfterNotify of the last manual
    // notify count.
    if ((m_AimFlags & AUTOAIM_STEADY_EFFECT) && now - m_LastNotifyTime > kIgnoreAfterNotify) return;
    if (m_CandidateCount >= AUTOAIM_MAX_CANDIDATES) return;
    const uint32_t* listed = m_CandidateIds + m_CandidateCount;
    if (std::find(static_cast<const uint32_t*>(m_CandidateIds), listed, actor->m_Id) != listed) return;
    // Filters in order: full array, duplicate id, unconnected draw groups, killed, class other
    // than Character or AimTarget, dead Character, then a blocked line of sight.
    if (g_ActorSystem && !g_ActorSystem->AreDrawGroupsConnected(static_cast<int32_t>(actor->m_DrawGroupId),
                                                                 static_cast<int32_t>(m_DrawGroupId)))
        return;
    if (actor->m_Activity & ACTIVITY_KILLED) return;
    if (actor->m_ClassType != CLASS_CHARACTER && actor->m_ClassType != CLASS_AIM_TARGET) return;
    if (IsDeadCharacter(actor)) return;
    const Vector3 point = CenterPoint(actor);
    if (g_ActorSystem) {
        Vector3 hit(0.0f, 0.0f, 0.0f);
        const ColObj* blocker = g_ActorSystem->RayCast(kClearLine, GetWorldPosition(), point, &hit, nullptr);
        const CQVActor* owner = blocker ? blocker->owner : nullptr;
        // A hit blocks only when it belongs to another actor than the candidate, this AutoAim or
        // its parent, and lies well short of the point.
        if (blocker && owner != actor && owner != this && owner != m_Parent &&
            Vec3_LengthSq(point - hit) > kBlockedShort)
            return;
    }
    m_CandidateIds[m_CandidateCount] = actor->m_Id;
    m_CandidatePositions[m_CandidateCount] = point;
    ++m_CandidateCount;
    if (!IsPending(MSG_AUTOAIM_POSTCOLLISION)) {
        ScheduleMessage(MSG_AUTOAIM_POSTCOLLISION, nullptr, kAfterCollisions, 0.0f, 0.0f, 0.0f);
    }
}

void CQVAutoAim::FillSlot(int slot, CQVActor* target, float now) {
    m_LockSlots[slot].link.SetTarget(target);
    m_LockSlots[slot].lockTime = now;
    // Each fill also sets the Character's lock bit.
    SetCharacterBit(kLockBit, true);
}

void CQVAutoAim::ChooseLockOnTargets() {
    const uint32_t count = m_CandidateCount;
    m_CandidateCount = 0;
    CQVCharacter* character = LockOnCharacter();
    CQVActor* camera = character ? character->m_Camera.target : nullptr;
    // Without the parent Character's camera, the candidates are dropped and no slot changes.
    if (camera == nullptr) return;
    Vector3 direction(0.0f, 0.0f, 1.0f);
    camera->HandleMessage(MSG_GET_DIRECTION, Args_Of(&direction));
    const Vector3 eye = camera->GetWorldPosition();
    const Vector3 own = GetWorldPosition();

    struct Kept {
        CQVActor* actor;
        float distance;
    };
    std::vector<Kept> kept;
    for (uint32_t i = 0; i < count; ++i) {
        CQVActor* actor = CQVActorSystem::GetActorById(m_CandidateIds[i]);
        if (actor == nullptr) continue;
        // Tests the angle seen from the camera, measured to the position captured at collision
        // time.
        if (Vec3_Dot(Vec3_Normalized(m_CandidatePositions[i] - eye), direction) < kFacingDot) continue;
        kept.push_back({actor, Vec3_LengthSq(m_CandidatePositions[i] - own)});
    }
    // stable_sort keeps collection order among equal distances, and at most the two nearest
    // remain.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.distance < b.distance; });
    if (kept.size() > 2) kept.resize(2);

    const float now = m_Clock->time;
    // Long enough after a manual notify, an actor already held is skipped, a free slot takes a new
    // actor, and any fill cancels a pending unhook. Within the window, slot i is set to the i-th
    // nearest, so the locks follow the manual aim.
    if (now - m_LastNotifyTime >= kRefillAfterNotify) {
        for (const Kept& k : kept) {
            const bool held = m_LockSlots[0].link.target == k.actor || m_LockSlots[1].link.target == k.actor;
            if (held) continue;
            bool filled = false;
            for (int slot = 0; slot < 2; ++slot) {
                if (m_LockSlots[slot].link.target) continue;
                FillSlot(slot, k.actor, now);
                filled = true;
            }
            // When both slots hold the same actor, slot 0 takes the new one.
            if (!filled && m_LockSlots[0].link.target == m_LockSlots[1].link.target) {
                FillSlot(0, k.actor, now);
                filled = true;
            }
            if (filled) CancelTimedMessages(MSG_AUTOAIM_UNHOOK);
        }
    } else {
        for (size_t i = 0; i < kept.size(); ++i) {
            if (m_LockSlots[i].link.target != kept[i].actor) FillSlot(static_cast<int>(i), kept[i].actor, now);
        }
    }
    // With nothing in view while a lock is still held, one unhook is scheduled after kUnhookAfter.
    if (kept.empty() && (m_LockSlots[0].link.target || m_LockSlots[1].link.target) && !IsPending(MSG_AUTOAIM_UNHOOK)) {
        ScheduleMessage(MSG_AUTOAIM_UNHOOK, nullptr, kOnce, kUnhookAfter, 0.0f, 0.0f);
    }
    // A lock in slot 0 starts the per-frame look update, queued only once.
    if (m_LockSlots[0].link.target && !IsPending(MSG_AUTOAIM_UPDATE)) {
        ScheduleMessage(MSG_AUTOAIM_UPDATE, nullptr, kEveryFrame, 0.0f, 0.0f, 0.0f);
    }
}

void CQVAutoAim::ManualAimNotify() {
    const float now = m_Clock->time;
    SetCharacterBit(kManualBit, true);
    // Every notify sets the manual bit and schedules another message to clear it after
    // kManualHold.
    ScheduleMessage(MSG_HK_152, nullptr, kOnce, kManualHold, 0.0f, 0.0f);
    // The shared time limits the hands' relax script to once per kRelaxInterval across all
    // AutoAims.
    if (now - g_AutoAimLastNotify > kRelaxInterval) {
        if (CQVCharacter* character = LockOnCharacter()) {
            for (const char* hand : {"LeftHand", "RightHand"}) {
                if (CQVActor* actor = CQVActor::FindDescendantByName(character, hand)) {
                    actor->HandleMessage(MSG_SAFE_SCRIPT_EXECUTE, Args_Of("RelaxReset"));
                }
            }
        }
        g_AutoAimLastNotify = now;
    }
    m_LastNotifyTime = now;
}

void CQVAutoAim::Unhook() {
    const float now = m_Clock->time;
    // Does nothing while either slot was locked or cleared within kUnhookAfter. A lock made at
    // time 10 blocks unhooking until after 11.75.
    if (now - m_LockSlots[0].lockTime <= kUnhookAfter || now - m_LockSlots[1].lockTime <= kUnhookAfter) return;
    for (AutoAimLockSlot& slot : m_LockSlots) {
        slot.link.Unlink();
        slot.lockTime = now;
    }
    SetCharacterBit(kLockBit, false);
    CancelTimedMessages(MSG_AUTOAIM_UPDATE);
}

float CQVAutoAim::LockOnBlend() const {
    // Ramps from 0 to 1 between one third and two thirds of a second after the last manual notify.
    // For example, 0.5 seconds after gives 0.5.
    return std::clamp((m_Clock->time - m_LastNotifyTime) * 3.0f - 1.0f, 0.0f, 1.0f);
}

void CQVAutoAim::LockOnUpdate() {
    CQVCharacter* character = LockOnCharacter();
    if (character == nullptr) return;
    const float b = LockOnBlend();
    // Right after a manual aim the blend is 0, so the lock bit is cleared and the look is left
    // alone.
    if (b <= 0.0f) {
        SetCharacterBit(kLockBit, false);
        return;
    }
    character->SendValue<float>(MSG_SET_LOOK_ROT_Y_SPEED, kLookSpeed);
    Vector3 eye(0.0f, 0.0f, 0.0f);
    character->HandleMessage(MSG_GET_VISION_POINT, Args_Of(&eye));
    // Slot 0 drives the first pair of look rotations and slot 1 the second, each starting from the
    // Character's current values.
    const struct {
        uint32_t yaw, pitch;
        float currentYaw, currentPitch;
    } looks[2] = {{MSG_SET_LOOK_ROT_Y, MSG_SET_LOOK_ROT_X, character->m_LookRotY, character->m_LookRotX},
                  {MSG_CHAR_SET_LOOK_ROT2_Y, MSG_CHAR_SET_LOOK_ROT2_X, character->m_LookRot2Y, character->m_LookRot2X}};
    for (int i = 0; i < 2; ++i) {
        CQVActor* target = m_LockSlots[i].link.target;
        if (target == nullptr) continue;
        const Vector3 d = CenterPoint(target) - eye;
        // The look matrices face the body's back at yaw 0: a half turn points them at d.
        const float yaw = Wrap(Vec3_GetYaw(d) - kPi);
        const float pitch = -Vec3_GetPitch(d);
        // Yaw blends the shorter way around through Wrap, while pitch blends directly.
        const float blendedYaw = looks[i].currentYaw + Wrap(yaw - looks[i].currentYaw) * b;
        const float blendedPitch = looks[i].currentPitch + (pitch - looks[i].currentPitch) * b;
        character->SendValue<float>(looks[i].yaw, blendedYaw);
        character->SendValue<float>(looks[i].pitch, blendedPitch);
        if (LockOnCharacter() != character) return;  // a script moved the AutoAim
    }
}

void CQVAutoAim::StepEffects(float dt) {
    const float b = LockOnBlend();
    for (AutoAimLockSlot& slot : m_LockSlots) {
        if (CQVActor* target = slot.link.target) {
            const Vector3 point = CenterPoint(target);
            const Vector3 delta = point - slot.effectPosition;
            const float distance = Vec3_Length(delta);
            // At a dt of 0.02 the marker may move 120 units. A target closer than that, or at zero
            // distance, is jumped to at once.
            const float step = kEffectSpeed * dt;
            slot.effectPosition = distance <= step || distance <= 0.0f ? point : slot.effectPosition + delta * (step / distance);
            // While the blend is on, the marker fades in and goes to full strength. While a manual
            // aim holds the blend at 0, fade sinks toward 0.7 and strength toward 0.166. An empty
            // slot fades out.
            if (b > 0.0f) {
                slot.effectFade = std::min(slot.effectFade + dt, 1.0f);
                slot.effectStrength = MoveToward(slot.effectStrength, 1.0f, 5.0f * dt);
            } else {
                slot.effectFade = MoveToward(slot.effectFade, 0.7f, dt);
                slot.effectStrength = MoveToward(slot.effectStrength, 0.166f, 5.0f * dt);
            }
        } else {
            slot.effectFade = std::max(slot.effectFade - dt, 0.0f);
            slot.effectStrength = MoveToward(slot.effectStrength, 1.0f, 5.0f * dt);
        }
    }
}

void CQVAutoAim::DrawEffects() {
    CQVRender& render = CQVRender::Get();
    if (m_EffectMaterial == nullptr) return;
    const float now = m_Clock->time;
    const Vector3 eye = *render.GetCameraPosition();
    Vector3 forward(0.0f, 0.0f, 1.0f);
    render.GetCameraDirection(&forward);
    float k = 0.0f;
    // The steady effect draws at a fixed factor. Otherwise the factor switches between two values
    // every sixth of a second.
    if (m_AimFlags & AUTOAIM_STEADY_EFFECT) k = 0.37f;
    else k = (static_cast<int64_t>(std::trunc(now * 6.0f)) % 2 != 0) ? 0.259f : 0.333f;
    const float screen = static_cast<float>(Graphics_GetViewportHeight());
    for (int i = 0; i < 2; ++i) {
        const AutoAimLockSlot& slot = m_LockSlots[i];
        if (slot.effectFade <= 0.0f) continue;
        const Vector3 toward = slot.effectPosition - eye;
        const float distance = Vec3_Length(toward);
        // Markers at the eye or behind the camera plane are skipped, and so is any marker
        // projecting to a depth that is not positive.
        if (distance <= 0.0f || Vec3_Dot(toward, forward) < 0.0f) continue;
        Vector3 projected = slot.effectPosition;
        Camera_ProjectToScreen(&projected);
        if (!(projected.z > 0.0f)) continue;
        const float u = 1.0f - slot.effectFade;
        // The two slots start half a turn apart and spin at 0.6 radians per second. The −6u² term
        // unwinds as the fade rises.
        const float angle = static_cast<float>(i) * 3.1415f + now * 0.6f - 6.0f * u * u;
        // Shrinks with distance and with fade: at fade 0 the factor is 1.6, and at fade 1 it is
        // 0.1, so a marker fading in starts 16 times its settled size.
        const float size = (1.5f * u * u + 0.1f) * screen * 1000.0f / distance;
        const float alpha = slot.effectFade * k * slot.effectStrength * 0.8f;
        // Corners in strip order: top left, top right, bottom left, bottom right.
        const float h = size * 0.5f, c = std::cos(angle), s = std::sin(angle);
        const auto corner = [&](float x, float y, float* outX, float* outY) {
            *outX = projected.x + x * c - y * s;
            *outY = projected.y + x * s + y * c;
        };
        float x[4], y[4];
        corner(-h, -h, &x[0], &y[0]);
        corner(h, -h, &x[1], &y[1]);
        corner(-h, h, &x[2], &y[2]);
        corner(h, h, &x[3], &y[3]);
        CQVOverlay::Get().AddQuadCorners(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], 0.0f, 0.0f, 1.0f, 1.0f, 1.0f,
                                         1.0f, 1.0f, alpha, m_EffectMaterial);
    }
}

// ---------------------------------------------------------------------------
// Record

int CQVAutoAim::Serialize(CQVActorArchive* archive, uint32_t flags) {
    if (!CQVActor::Serialize(archive, flags)) return 0;
    // The version read is kept for MSG_INIT_LOAD, which sets the enabled bit differently for files
    // before version 64.
    if (archive->direction == ARCHIVE_READING) m_LoadedVersion = archive->version;
    if (archive->version >= 1) {
        // The order of these fields is the record layout, and it must be the same for reading and
        // writing.
        archive->SerializeDword(&m_AimType);
        archive->SerializeDword(&m_AimFlags);
        archive->SerializeDword(&m_LimitHorizontal);
        archive->SerializeDword(&m_LimitVerticalMin);
        archive->SerializeDword(&m_LimitVerticalMax);
        archive->SerializeDword(&m_TurnSpeed);
        archive->SerializeDword(&m_Damper);
        archive->SerializeDword(&m_EffectByPenetration);
        archive->SerializeDword(&m_PredictionTimeOffset);
        archive->SerializeDword(&m_AutoReleaseTime);
        archive->SerializeDword(&m_InsideThresholdAngle);
        m_AimTarget.Serialize(archive);
        m_AimOutput.Serialize(archive);
    }
    return archive->HasFailed() ? 0 : 1;
}

void CQVAutoAim::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_AUTOAIM];
    record.Define("AutoAim", "AutoAim", {CLASS_BASE, CLASS_AUTOAIM});
    // Row offsets count from the first property this sheet adds, so properties already in the
    // record do not shift them.
    const size_t first = record.properties.size();
    kAutoAimMessages.AddSheet(record);
    const auto range = [&](size_t row, float min, float max) {
        PropertyDesc& desc = record.properties[first + row];
        desc.ranged = 1;
        desc.min = min;
        desc.max = max;
    };
    range(kLimitHorizontalRow, 0.0f, kPi);
    range(kLimitVerticalMinRow, -kHalfPi, kHalfPi);
    range(kLimitVerticalMaxRow, -kHalfPi, kHalfPi);
}
