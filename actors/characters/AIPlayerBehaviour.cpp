// The AI Player behind its states: steering the body, perception through
// the body's sensor volumes and line of sight, following a leader along its
// trail, the fight with its moves and hits, the climb over helper nodes to a
// target at another height, and the memory of the connectors used.

#include "actors/characters/AIHelper.h"
#include "actors/characters/AIPlayer.h"

#include "actors/scene/DrawGroup.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/Collision.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/base/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265f;
// Angles are in radians; WrapSteer uses one full turn to bring a yaw difference back into the
// range from minus pi to pi.
constexpr float kTurn = 2.0f * kPi;

// The pause after a perception-driven follow or a follow toggle; while m_Cooldown is above zero,
// collisions and action messages are ignored.
constexpr float kCooldown = 5.0f;
constexpr float kFollowTrailReached = 100.0f;
constexpr float kFollowGiveUp = 8000.0f;
constexpr float kFollowStuckRadius = 40.0f;
constexpr float kFightTrailReached = 140.0f;
constexpr float kFightTrailPrune = 100.0f;
constexpr float kGoToReached = 200.0f;
constexpr float kConnectorNear = 200.0f;
constexpr float kNodeLeave = 250.0f;
constexpr float kNodeReach = 100.0f;
constexpr float kHeightTolerance = 50.0f;
constexpr float kHeightTimeLimit = 5.0f;
// The period of the sight check in a fight; the lost and seen timers advance by this step, not by
// the frame time.
constexpr float kSightInterval = 0.5f;
constexpr float kLostLimit = 6.0f;
constexpr float kSeenLimit = 4.0f;
constexpr float kTargetKeep = 10.0f;
constexpr float kScareTime = 2.0f;
constexpr float kDefaultEvalDelay = 0.25f;
constexpr float kNoTargetDistance = 1000.0f;
constexpr float kLongFight = 1000.0f;
// The moves after an attack, by a random number 0 to 5.
constexpr const char* kFightMoves[6][2] = {
    {"M_Forward", nullptr}, {"M_Back", "M_Forward"}, {"M_Back", nullptr},
    {"M_Right", nullptr},   {"M_Left", "M_Left"},    {"M_Right", "M_Right"},
};
// A ray of sight passes through triggers and sensors (derived group 18) and
// groups 5 and 16.
constexpr RayFilter kSightFilter{0xFFFFFFFF, 0xFFFFFFFF, 0x48010};

// Full 3D distance; UpdateStuckTimer and the follow give-up test use HorizontalDistance instead.
float Distance(const Vector3& a, const Vector3& b) { return Vec3_Length(a - b); }

// Compares world positions, so parenting does not matter.
float Distance(CQVActor* a, CQVActor* b) { return Distance(a->GetWorldPosition(), b->GetWorldPosition()); }

// a's world height above b's; 0 within the tolerance.
float HeightDifference(CQVActor* a, CQVActor* b, float tolerance) {
    // Example with a tolerance of 50: heights 130 and 100 give 30, which is inside the tolerance,
    // so 0 is returned; heights 40 and 100 give -60, which means a is lower.
    const float difference = a->GetWorldPosition().y - b->GetWorldPosition().y;
    return std::fabs(difference) < tolerance ? 0.0f : difference;
}

CQVCharacter* AsCharacter(CQVActor* actor) {
    // Returns null for anything that is not a character, so callers can use one null check for
    // both cases.
    return actor && actor->m_ClassType == CLASS_CHARACTER ? static_cast<CQVCharacter*>(actor) : nullptr;
}

uint32_t GroupsOf(CQVActor* actor) {
    const CQVCharacter* character = AsCharacter(actor);
    // A non-body has no groups, so it never matches a follow or fight mask.
    return character ? character->m_CharacterGroups : 0;
}

// Only a body has health: anything else counts as dead.
float HealthOf(CQVActor* actor) {
    const CQVCharacter* character = AsCharacter(actor);
    return character ? character->m_Health : 0.0f;
}

float HoldTimeOf(CQVActor* actor) {
    // Starts at 0, so an actor that ignores the query reads as not held.
    float hold = 0.0f;
    actor->HandleMessage(MSG_GET_HOLD_TIME, Args_Of(&hold));
    return hold;
}

void SendText(CQVActor* actor, uint32_t id, const char* text) { actor->HandleMessage(id, Args_Of(text)); }

// Each test removes whole turns. Example: 4.0 gives trunc(7.14/6.28)=1, so the result is
// 4.0-6.28=-2.28; -4.0 gives trunc(-7.14/6.28)=-1, so the result is 2.28.
float WrapSteer(float d) {
    if (d >= kPi) d -= kTurn * std::trunc((d + kPi) / kTurn);
    if (d < -kPi) d -= kTurn * std::trunc((d - kPi) / kTurn);
    return d;
}

// The index of the first connector of the group within reach of the point, or -1.
int32_t NearConnector(const CQVDrawGroupBase* group, const Vector3& point) {
    // Returns the first connector in list order that is within kConnectorNear, not the nearest
    // one.
    for (size_t j = 0; j < group->m_Connectors.size(); ++j) {
        CQVActor* connector = CQVActorSystem::GetActorById(group->m_Connectors[j]);
        if (connector && Distance(connector->GetWorldPosition(), point) < kConnectorNear)
            return static_cast<int32_t>(j);
    }
    return -1;
}

// A connector of -1, meaning none is near, counts nothing.
void CountVisit(RouteMemory& memory, int32_t connector) {
    // A record made for another group, or before the group gained connectors, has fewer entries.
    if (connector >= 0 && static_cast<size_t>(connector) < memory.visits.size()) ++memory.visits[connector];
}

}  // namespace

// ---------------------------------------------------------------------------
// Steering and sight

void CQVAIPlayer::SteerTowards(const Vector3& point, float speedFactor) {
    // Does nothing if no body is attached.
    CQVCharacter* character = Character();
    if (character == nullptr) return;
    const Vector3 from = character->GetWorldPosition();
    // The yaw is kept in m_SteerYaw so the look-speed step below can compare it with the body's
    // current look yaw.
    m_SteerYaw = Vec3_YawBetween(from, point);
    TellReal(MSG_SET_ROT_Y_3D0, m_SteerYaw);
    TellReal(MSG_SET_TURN_SPEED, speedFactor * m_TurnSpeed);
    TellReal(MSG_SET_LOOK_ROT_X, Vec3_PitchBetween(from, point));
    // The farther the look must turn, the faster it turns.
    const float d = WrapSteer(m_SteerYaw - character->m_LookRotYSM);
    // The first 0.3 radians of error add no speed. Example: an error of 0.8 gives e=0.5 and f=6,
    // so at a distance of 520 the look yaw speed is 260/520*6=3 and the pitch speed is 0.06.
    const float e = std::clamp(std::fabs(d) - 0.3f, 0.0f, 999.0f);
    const float f = e * 10.0f + 1.0f;
    // The speed is inversely proportional to distance, so near points get a faster look turn.
    const float v = 260.0f / Distance(from, point) * f;
    TellReal(MSG_SET_LOOK_ROT_Y_SPEED, v);
    TellReal(MSG_SET_LOOK_ROT_X_SPEED, v * 0.02f);
}

void CQVAIPlayer::SteerTowardsActor(CQVActor* actor, float speedFactor) {
    if (actor == nullptr || Character() == nullptr) return;
    SteerTowards(actor->GetWorldPosition(), speedFactor);
}

// Returns false without a body, a target or an actor system.
bool CQVAIPlayer::CanSee(CQVActor* actor) {
    CQVCharacter* character = Character();
    if (character == nullptr || actor == nullptr || g_ActorSystem == nullptr) return false;
    Vector3 from(0.0f, 0.0f, 0.0f), to(0.0f, 0.0f, 0.0f);
    character->HandleMessage(MSG_GET_CENTER_POINT, Args_Of(&from));
    actor->HandleMessage(MSG_GET_CENTER_POINT, Args_Of(&to));
    // The ray runs between the two centre points, and the target counts as seen only if the first
    // thing hit is its own collision object. Any other solid object in between hides it.
    const ColObj* hit = g_ActorSystem->RayCast(kSightFilter, from, to, nullptr, nullptr);
    return hit && hit->owner && hit->owner->m_Id == actor->m_Id;
}

float CQVAIPlayer::UpdateStuckTimer(float radius) {
    // Leaving the radius around the anchor moves the anchor and resets the timer. Staying inside
    // it adds this frame's time, so the returned value is how long the controller has stayed in
    // that circle.
    const Vector3 here = GetWorldPosition();
    if (HorizontalDistance(here, m_StuckAnchor) > radius) {
        m_StuckAnchor = here;
        m_StuckTimer = 0.0f;
        return 0.0f;
    }
    m_StuckTimer += m_FrameDt;
    return m_StuckTimer;
}

// ---------------------------------------------------------------------------
// What the body handled

void CQVAIPlayer::OnBodyMessage(uint32_t id, MessageArgs args) {
    switch (id) {
    case MSG_ON_ENTER_DRAWGROUP:
        // Entering a group rebuilds the helper node list and updates the route memory, see
        // TakeDrawGroupRoute.
        if (m_State != AI_STATE_INACTIVE) TakeDrawGroupRoute(Args_Get<uint32_t>(args));
        break;
    case MSG_ON_EXIT_DRAWGROUP:
        if (m_State != AI_STATE_INACTIVE) CountExitVisit(Args_Get<uint32_t>(args));
        break;
    case MSG_COLLISION_EVENT:
        if (m_State != AI_STATE_INACTIVE) OnCollision(args);
        break;
    case MSG_ON_DRAW_START:
        // m_Drawn mirrors whether the body is currently being drawn.
        m_Drawn = 1;
        break;
    case MSG_ON_DRAW_STOP:
        m_Drawn = 0;
        // Out of view, a controller that cannot open doors would walk into them.
        if (m_State != AI_STATE_DEAD && !m_CanOpenDoor) SetState(AI_STATE_IDLE);
        // Restarts the count of how long the body has been out of view.
        m_NotDrawnTimer = 0.0f;
        break;
    case MSG_CHANGE_CPHEALTH:
        HurtReaction();
        break;
    case MSG_ACTION:
        ToggleFollow(args);
        break;
    case MSG_CHAR_MOTION_QUEUE_EMPTY:
        // An empty motion queue in a fight means the previous move sequence is finished, so the
        // next one is queued.
        if (m_State == AI_STATE_FIGHT) ChooseFightMove();
        break;
    case MSG_ON_DIE:
        SetState(AI_STATE_DEAD);
        break;
    case MSG_ON_JUMP_STOP_42B:
        // After a jump lands, the body goes back to running.
        SetCharacterMotion(AI_MOTION_RUN);
        break;
    case MSG_CALLBACK_SKINLOOPING:
        // A looping skin replays the loop motion, except in a fight, where the queued fight moves
        // drive the body.
        if (m_State != AI_STATE_FIGHT && m_State != AI_STATE_INACTIVE) SetCharacterMotion(m_LoopMotion);
        break;
    case MSG_CALLBACK_MOTION_SET:
        // Each fight motion that starts may arm the hit timer, see ArmAttack.
        if (m_State == AI_STATE_FIGHT) ArmAttack(Args_Text(args));
        break;
    default:
        break;
    }
}

void CQVAIPlayer::OnCollision(MessageArgs args) {
    CQVCharacter* character = Character();
    // The cooldown blocks all sensing, so a controller that has just started following is not
    // re-triggered at once.
    if (m_Cooldown > 0.0f || character == nullptr || character->IsSuspended()) return;
    const ColObj* other = Args_Pointer<ColObj>(MSG_COLLISION_EVENT, args);
    // The args hold two collision-object pointers: the other one first, then the body's own
    // sensor.
    const ColObj* own = Args_Pointer<ColObj>(MSG_COLLISION_EVENT, args, sizeof(ColObj*));
    if (other == nullptr || own == nullptr || other->owner == nullptr || own->owner == nullptr) return;
    CQVActor* partner = other->owner;
    // A marked sensor that touches a door opens it only while fighting or following. A door never
    // reaches perception because of the return below.
    if (m_CanOpenDoor && (own->flags & COLOBJ_MARKED) && partner->m_ClassType == CLASS_DOOR) {
        if (m_State == AI_STATE_FIGHT || m_State == AI_STATE_FOLLOW) {
            // The action carries a two-entry id array: the body's id, then ACTOR_ID_NONE.
            const uint32_t block[2] = {character->m_Id, ACTOR_ID_NONE};
            partner->HandleMessage(MSG_ACTION, Args_Of(block));
        }
        return;
    }
    // Contacts across draw groups that are not connected are ignored.
    if (!g_ActorSystem || !g_ActorSystem->AreDrawGroupsConnected(static_cast<int32_t>(partner->m_DrawGroupId),
                                                                 static_cast<int32_t>(own->owner->m_DrawGroupId)))
        return;
    CQVCharacter* body = AsCharacter(partner);
    if (body == nullptr || own->name.empty()) return;
    // The first letter of the sensor's name picks the sense: 'H' is hearing and 'V' is vision. A
    // sensor with any other name perceives nothing.
    const char sense = own->name[0];
    if (sense == 'H' || sense == 'V') Perceive(body, sense == 'H');
}

void CQVAIPlayer::FightOrFollow(CQVCharacter* other, bool follow) {
    // Only following sets the cooldown; switching to a fight can be followed by further perception
    // at once.
    if (follow) {
        SetTarget(other);
        SetState(AI_STATE_FOLLOW);
        m_Cooldown = kCooldown;
    } else {
        SetTarget(other);
        SetState(AI_STATE_FIGHT);
    }
}

void CQVAIPlayer::Perceive(CQVCharacter* other, bool heard) {
    CQVCharacter* character = Character();
    if (character == nullptr || other == nullptr) return;
    // Both masks are tested against the other body's groups, so one body can be both a leader and
    // an enemy. The branches below give priority to following in Idle and Scared.
    const bool follows = (other->m_CharacterGroups & m_FollowGroup) != 0;
    const bool fights = (other->m_CharacterGroups & m_FightGroup) != 0;
    const bool alive = other->m_Health > 0.0f;
    switch (m_State) {
    case AI_STATE_IDLE:
    case AI_STATE_SCARED:
        // A hearing-and-vision follower follows on either sense, but still needs line of sight.
        if (follows && m_StartFollowType == AI_FOLLOW_ON_HEARING_AND_VISION && CanSee(other)) {
            FightOrFollow(other, true);
        } else if (heard && follows && m_StartFollowType == AI_FOLLOW_ON_DISTANCE &&
                   Distance(character, other) < m_FollowDistance && CanSee(other)) {
            FightOrFollow(other, true);
        } else if (fights && alive && CanSee(other)) {
            FightOrFollow(other, false);
        }
        break;
    case AI_STATE_FIGHT:
        // The target may change only after kTargetKeep seconds with the current one, and only to a
        // different enemy that is in sight.
        if (m_TimeSinceTarget > kTargetKeep && other != Target() && fights && other->m_Health >= 0.0f &&
            CanSee(other)) {
            SetTarget(other);
            m_TimeSinceTarget = 0.0f;
        }
        break;
    case AI_STATE_FOLLOW: {
        // An enemy in sight interrupts following.
        if (fights && alive && CanSee(other)) {
            FightOrFollow(other, false);
            break;
        }
        // Only followers that have no fight mask of their own can be scared.
        if (m_FightGroup != 0) break;
        // A follower without enemies of its own fears the controllers that fight its kind.
        CQVActor* controller = CQVActorSystem::GetActorById(other->m_ControllerId);
        if (controller == nullptr || controller->m_ClassType != CLASS_AI_PLAYER) break;
        const auto* enemy = static_cast<const CQVAIPlayer*>(controller);
        if ((enemy->m_FightGroup & character->m_CharacterGroups) == 0 || character->m_Health <= 0.0f) break;
        // The scare time grows only with frames in which such a body is perceived. It must pass
        // kScareTime with the body in sight before the controller turns scared.
        m_ScareTimer += m_FrameDt;
        if (m_ScareTimer > kScareTime && CanSee(other)) {
            SetState(AI_STATE_SCARED);
            m_ScareTimer = 0.0f;
        }
        break;
    }
    case AI_STATE_GO_TO:
        if (m_CanFightInGoTo && fights && alive && CanSee(other)) FightOrFollow(other, false);
        break;
    default:
        break;
    }
}

void CQVAIPlayer::ToggleFollow(MessageArgs args) {
    CQVCharacter* character = Character();
    // Ignored while inactive, during the cooldown, or without an active body.
    if (m_State == AI_STATE_INACTIVE || m_Cooldown > 0.0f || character == nullptr || character->IsSuspended())
        return;
    // The actor that acted may be gone by now.
    CQVActor* actor = CQVActorSystem::GetActorById(Args_Get<uint32_t>(args));
    if (actor == nullptr || (GroupsOf(actor) & m_FollowGroup) == 0) return;
    // The action toggles: Idle or Scared starts following the acting actor, and Follow returns to
    // Idle. Both set the cooldown, so a repeated action within kCooldown is ignored.
    if (m_State == AI_STATE_IDLE || m_State == AI_STATE_SCARED) {
        SetTarget(actor);
        SetState(AI_STATE_FOLLOW);
        m_Cooldown = kCooldown;
    } else if (m_State == AI_STATE_FOLLOW) {
        SetState(AI_STATE_IDLE);
        SetTarget(nullptr);
        m_Cooldown = kCooldown;
    }
}

void CQVAIPlayer::HurtReaction() {
    if (m_FightGroup == 0) return;
    // Only a fighter that is idle, or going somewhere with fighting allowed, answers damage.
    if (!(m_State == AI_STATE_IDLE || (m_State == AI_STATE_GO_TO && m_CanFightInGoTo))) return;
    CQVActor* player = CQVActorSystem::FindActorByName("GA1_Player", CLASS_CHARACTER);
    // The named player body becomes the target only if it belongs to the fight mask and its health
    // is not negative.
    if (player == nullptr || (GroupsOf(player) & m_FightGroup) == 0 || HealthOf(player) < 0.0f) return;
    SetTarget(player);
    SetState(AI_STATE_FIGHT);
}

// ---------------------------------------------------------------------------
// Following

void CQVAIPlayer::FollowStep() {
    CQVCharacter* character = Character();
    CQVActor* target = Target();
    if (character == nullptr || target == nullptr) return;
    // Distance bands scale with m_FollowDistance. Example with 300: beyond 600 it runs, keeps 32
    // trail points and turns at factor 8; below 150 it stops and clears the trail; in between it
    // walks with 8 points at factor 2.
    const float d = Distance(character, target);
    float factor;
    if (d > 2.0f * m_FollowDistance) {
        SetLoopMotion(AI_MOTION_RUN);
        m_Trail.maxCount = 32;
        factor = 8.0f;
    } else if (d < 0.5f * m_FollowDistance) {
        m_Trail.points.clear();
        SetLoopMotion(AI_MOTION_NEUTRAL);
        m_Trail.maxCount = 2;
        factor = 1.0f;
    } else {
        SetLoopMotion(AI_MOTION_WALK);
        m_Trail.maxCount = 8;
        factor = 2.0f;
    }
    // Steering and stuck checks apply only while no stationary motion plays; otherwise the stuck
    // timer is held at zero.
    if (m_StationaryMotion == 0) {
        if (!m_Trail.points.empty()) {
            // A leader whose oldest trail point is farther than kFollowGiveUp is given up.
            if (HorizontalDistance(GetWorldPosition(), m_Trail.points.front()) > kFollowGiveUp) {
                StopTrail();
                SetState(AI_STATE_IDLE);
                return;
            }
            // The controller steers towards the front trail point only when DropReached reports
            // true.
            if (m_Trail.DropReached(GetWorldPosition(), kFollowTrailReached))
                SteerTowards(m_Trail.points.front(), factor);
        }
        const float stuck = UpdateStuckTimer(kFollowStuckRadius);
        // A jumper tries a jump after 1.5 s in the same circle and gives up after 3 s; any other
        // body gives up after 2.5 s.
        if (m_CanJump) {
            if (stuck > 1.5f) Tell(MSG_CC_JUMP);
            if (stuck > 3.0f) SetState(AI_STATE_IDLE);
        } else if (stuck > 2.5f) {
            SetState(AI_STATE_IDLE);
        }
    } else {
        m_StuckTimer = 0.0f;
    }
    // A zero m_FollowMaxTime means following has no time limit.
    if (m_FollowMaxTime != 0.0f && m_TimeInState > m_FollowMaxTime) SetState(AI_STATE_IDLE);
}

// ---------------------------------------------------------------------------
// Fighting

void CQVAIPlayer::FightStep() {
    CQVCharacter* character = Character();
    CQVActor* target = Target();
    if (character == nullptr || target == nullptr) return;
    // A static fighter keeps a dead target; only other types drop it and return to Idle.
    if (m_AIType == AI_TYPE_STATIC) {
        FightStepStatic(character, target);
    } else {
        if (HealthOf(target) <= 0.0f) {
            SetTarget(nullptr);
            SetState(AI_STATE_IDLE);
            return;
        }
        FightStepNormal(character, target);
    }
    // The hit check runs once the timer armed by ArmAttack drops below zero; TryHit then pushes it
    // far out again.
    m_AttackEvalTimer -= m_FrameDt;
    if (m_AttackEvalTimer < 0.0f) TryHit();
}

CQVActor* CQVAIPlayer::Node(int32_t index) const {
    // Out-of-range indices, stale ids and actors that are not AI helpers all give null.
    if (index < 0 || static_cast<size_t>(index) >= m_NodeList.size()) return nullptr;
    CQVActor* node = CQVActorSystem::GetActorById(m_NodeList[static_cast<size_t>(index)]);
    return node && node->m_ClassType == CLASS_AI_HELPER ? node : nullptr;
}

void CQVAIPlayer::FightStepNormal(CQVCharacter* character, CQVActor* target) {
    const float dt = m_FrameDt;
    CQVActor* node = Node(m_NodeIndex);
    // While a helper node is set, the fight is a walk along the node list. Reaching a node's
    // radius plus kNodeReach steps by m_NodeStep, and getting within kNodeLeave of the target ends
    // the walk and starts fighting.
    if (node) {
        SteerTowardsActor(node, 4.0f);
        SetLoopMotion(AI_MOTION_WALK);
        if (Distance(this, target) < kNodeLeave) {
            m_NodeIndex = -1;
            m_Seen = 1;
            ChooseFightMove();
        } else if (Distance(this, node) < static_cast<CQVAIHelper*>(node)->m_Radius + kNodeReach) {
            m_NodeIndex += m_NodeStep;
            // Walking off either end of the list clears the walk and asks FindHelperForTarget
            // again. It chooses a move only when no list or target exists.
            if (m_NodeIndex < 0 || static_cast<size_t>(m_NodeIndex) >= m_NodeList.size()) {
                m_NodeIndex = -1;
                if (!FindHelperForTarget(target)) ChooseFightMove();
            }
        }
        return;
    }
    // A node that is gone leaves the walk straight at the target.
    m_NodeIndex = -1;
    // After kHeightTimeLimit seconds with the target at another height, a climb over helper nodes
    // is looked for.
    if (HeightDifference(this, target, kHeightTolerance) != 0.0f) {
        m_HeightTimer += dt;
        if (m_HeightTimer > kHeightTimeLimit) {
            FindHelperForTarget(target);
            m_HeightTimer = 0.0f;
        }
    } else {
        m_HeightTimer = 0.0f;
    }
    m_Trail.maxCount = 65;
    if (m_Trail.follow) m_Trail.DropReached(character->GetWorldPosition(), kFightTrailReached);
    const float d = Distance(character, target);
    if (m_StationaryMotion) m_StuckTimer = 0.0f;
    m_SightTick += dt;
    // m_SeenTime counts from the last moment sight was regained, and m_LostTime from the last
    // moment it was lost. Both advance in 0.5 s steps.
    if (m_SightTick > kSightInterval) {
        m_SightTick = 0.0f;
        m_LostTime += kSightInterval;
        m_SeenTime += kSightInterval;
        const bool s = CanSee(target);
        if (s && !m_Seen) m_SeenTime = 0.0f;
        if (!s && m_Seen) m_LostTime = 0.0f;
        // The lost time also grows while the target stays in sight: a long fight ends in Idle,
        // and perception may start it again.
        if (m_LostTime > kLostLimit) {
            m_LostTime = 0.0f;
            SetState(AI_STATE_IDLE);
        }
        if (m_SeenTime > kSeenLimit) {
            // After kSeenLimit with no sight, older trail points are dropped up to one near the
            // body, and the rest of the trail is followed.
            if (!s && !m_Trail.follow) {
                m_SeenTime = 0.0f;
                const Vector3 here = character->GetWorldPosition();
                std::deque<Vector3>& points = m_Trail.points;
                for (size_t i = 0; i < points.size(); ++i) {
                    const Vector3 point = points[i];
                    points.pop_front();
                    if (Distance(point, here) < kFightTrailPrune) break;
                }
                m_Trail.follow = 1;
            }
            // Once the target is back in sight and farther than twice the hit distance, trail
            // following stops and the body steers straight at it.
            if (s && d > 2.0f * m_HitDistance) {
                m_SeenTime = 0.0f;
                m_Trail.follow = 0;
            }
        }
        m_Seen = s ? 1 : 0;
    }
    // A close, seen target with more than one queued motion clears the queue so a fresh attack
    // sequence starts at once.
    if (d < m_HitDistance && m_Seen && character->m_MotionQueue.size() > 1) {
        Tell(MSG_MOTIONQUEUE_CLEAR);
        m_Trail.follow = 0;
        m_Trail.points.clear();
        ChooseFightMove();
    }
    // A near target in sight is steered at directly; otherwise the trail front is used when
    // following it, and the target when not.
    if (d < m_FightDistance && m_Seen) {
        SteerTowardsActor(target, 6.0f);
    } else if (m_Trail.follow && !m_Trail.points.empty()) {
        SteerTowards(m_Trail.points.front(), 6.0f);
    } else {
        SteerTowardsActor(target, 6.0f);
    }
}

void CQVAIPlayer::FightStepStatic(CQVCharacter* character, CQVActor* target) {
    m_SightTick += m_FrameDt;
    if (m_SightTick > kSightInterval) {
        m_SightTick = 0.0f;
        m_LostTime += kSightInterval;
        const bool s = CanSee(target);
        // Static fighters reset the lost time only when the target comes back into sight, so it
        // grows while sight is lost and after 6 s ends in Idle.
        if (s && !m_Seen) m_LostTime = 0.0f;
        if (m_LostTime > kLostLimit) {
            m_LostTime = 0.0f;
            SetState(AI_STATE_IDLE);
        }
        m_Seen = s ? 1 : 0;
    }
    const float d = Distance(character, target);
    // A static fighter turns towards the target only within the fight distance.
    if (d < m_FightDistance) SteerTowardsActor(target, 6.0f);
    if (d < m_HitDistance && character->m_MotionQueue.size() >= 2) {
        Tell(MSG_MOTIONQUEUE_CLEAR);
        ChooseFightMove();
    }
}

uint32_t CQVAIPlayer::FindHelperForTarget(CQVActor* target) {
    // With no level node found, m_NodeIndex stays -1 and the walk does not start, yet 1 is still
    // returned.
    m_NodeIndex = -1;
    m_NodeStep = -1;
    if (m_NodeList.empty() || target == nullptr) return 0;
    // Without a height difference the step stays -1. Otherwise the search looks for the first node
    // at the controller's own height.
    const float height = HeightDifference(this, target, kHeightTolerance);
    if (height != 0.0f) {
        for (size_t i = 0; i < m_NodeList.size(); ++i) {
            CQVActor* node = Node(static_cast<int32_t>(i));
            if (node && HeightDifference(this, node, kHeightTolerance) == 0.0f) {
                m_NodeIndex = static_cast<int32_t>(i);
                break;
            }
        }
        // The target is higher: up the list.
        if (height < 0.0f) m_NodeStep = 1;
    }
    return 1;
}

void CQVAIPlayer::ChooseFightMove() {
    CQVCharacter* character = Character();
    // The follow-up row is drawn before the attack, so it is independent of the attack chosen.
    const int r = Random_Next() % 6;
    int32_t attack;
    // Rows whose weights are all 0 give no tickets: they choose as no rows do.
    if (m_AttackTickets.Empty()) {
        attack = Random_Next() % 4;
    } else {
        // Only a ticket draw updates m_SelectedAttack, which SelectedAttack later reads for the
        // hit parameters.
        attack = static_cast<int32_t>(m_AttackTickets.Draw());
        m_SelectedAttack = attack;
    }
    if (character == nullptr) return;
    char name[32];
    std::snprintf(name, sizeof name, "M_Attack%d", attack);
    CQVActor* target = Target();
    // Without a target, the distance kNoTargetDistance is used for the choices below.
    const float d = target ? Distance(character, target) : kNoTargetDistance;
    const auto push = [character](const char* motion) { SendText(character, MSG_MOTIONQUEUE_PUSH_BACK, motion); };
    // The checks are made in order. A far target makes a body that may run push a run; a target
    // close within half the hit distance and in sight, with a fight distance over kLongFight, gets
    // the attack alone.
    if (!m_NeverRunInFight && d > m_FightDistance) {
        push("R_Forward");
        return;
    }
    if (d < 0.5f * m_HitDistance && m_Seen && m_FightDistance > kLongFight) {
        push(name);
        return;
    }
    // Without sight, a body that may run pushes a run; otherwise it pushes the attack and then up
    // to two follow-up moves from row r.
    if (!m_NeverRunInFight && !m_Seen) {
        push("R_Forward");
        return;
    }
    push(name);
    for (const char* move : kFightMoves[r]) {
        if (move) push(move);
    }
}

void CQVAIPlayer::ArmAttack(const char* motion) {
    // The two-character prefix of the motion name is skipped, so "M_Attack2" is compared as
    // "Attack2". The length check keeps the pointer inside the string.
    if (motion == nullptr || std::strlen(motion) < 2) return;
    const char* base = motion + 2;
    for (const char* attack : {"Attack0", "Attack1", "Attack2", "Attack3"}) {
        if (std::strcmp(base, attack) != 0) continue;
        // No rows, or a choice that no longer names one: the evaluation of a row-less fighter.
        const AttackParam* row = SelectedAttack();
        // Only the four attack motions arm the timer; any other motion leaves it unchanged.
        m_AttackEvalTimer = row ? row->evalDelay : kDefaultEvalDelay;
        return;
    }
}

void CQVAIPlayer::TryHit() {
    CQVCharacter* character = Character();
    CQVActor* target = Target();
    // A hit lands only within the hit distance and only on a target that is not already held.
    if (character && target && Distance(character, target) < m_HitDistance && HoldTimeOf(target) <= 0.0f) {
        const AttackParam* row = SelectedAttack();
        ApplyHit(target, row ? row->effectMul : 1.0f);
        Tell(MSG_MOTIONQUEUE_CLEAR);
        // After a hit the queue is replaced with a single step back.
        TellText(MSG_MOTIONQUEUE_PUSH_BACK, "M_Back");
    }
    // Hit or miss, the timer is pushed far into the future, so no further hit is tried until
    // ArmAttack arms it again.
    m_AttackEvalTimer = 1e38f;
}

void CQVAIPlayer::ApplyHit(CQVActor* victim, float multiplier) {
    if (victim == nullptr || HoldTimeOf(victim) > 0.0f) return;
    char name[32];
    // An id of 0 means no reaction; other ids are stored one higher than the name suffix, so id 1
    // sends "Gethit0".
    if (m_GethitId != 0) {
        std::snprintf(name, sizeof name, "Gethit%u", m_GethitId - 1);
        SendText(victim, MSG_SET_MOVEMENT_34D, name);
    }
    if (m_DamageId != 0) {
        std::snprintf(name, sizeof name, "Damage%u", m_DamageId - 1);
        SendText(victim, MSG_SET_NEXT_MOVEMENT, name);
    }
    float hold = m_HoldTime;
    // Setting the hold time makes the victim count as held, and the checks in TryHit and ApplyHit
    // skip it while it is held.
    victim->HandleMessage(MSG_SET_HOLD_TIME, Args_Of(&hold));
    // A copy: the victim's handlers may change the list.
    const std::vector<HitEffect> effects = m_HitEffects;
    for (const HitEffect& effect : effects) Character_ApplyHitEffect(victim, effect, multiplier);
}

// ---------------------------------------------------------------------------
// Going to places

void CQVAIPlayer::GoToStep() {
    // The loop motion is set even with no points left.
    SetLoopMotion(m_GoToMotion);
    CQVCharacter* character = Character();
    if (m_GoToPoints.empty() || character == nullptr) return;
    const Vector3 next = m_GoToPoints.front();
    SteerTowards(next, 8.0f);
    // Points are consumed from the front once the body is within kGoToReached of them.
    if (Distance(character->GetWorldPosition(), next) < kGoToReached) m_GoToPoints.erase(m_GoToPoints.begin());
}

void CQVAIPlayer::ConnectorStep() {
    // Nothing happens while no connector is chosen or the chosen one is gone.
    CQVActor* connector = CQVActorSystem::GetActorById(m_RouteConnector);
    if (connector == nullptr) return;
    SteerTowardsActor(connector, 4.0f);
    SetLoopMotion(AI_MOTION_WALK);
}

void CQVAIPlayer::SearchAndGoToActor(const char* name) {
    CQVActor* found = CQVActorSystem::FindActorByName(name, 0xFFFFFFFF);
    if (found == nullptr || g_ActorSystem == nullptr) return;
    // The route starts from the parent's position when there is a parent.
    CQVActor* from = m_Parent ? m_Parent : this;
    CQVDrawGroup* start = DrawGroup_Get(g_ActorSystem->FindDrawGroupAt(from->GetWorldPosition(), DRAWGROUP_FIRST_LEVEL));
    std::vector<Vector3> route;
    // The route through the draw groups ends with the found actor's own position. If no route is
    // found, the points are cleared but the state is left as it was.
    if (start && start->FindRoute(found->m_DrawGroupId, route)) {
        route.push_back(found->GetWorldPosition());
        m_GoToPoints = route;
        SetState(AI_STATE_GO_TO);
    } else {
        m_GoToPoints.clear();
    }
}

// ---------------------------------------------------------------------------
// Route memory

void CQVAIPlayer::TakeDrawGroupRoute(uint32_t group) {
    CQVDrawGroupBase* cell = group < DRAWGROUP_LIST_COUNT ? DrawGroups_Get(group) : nullptr;
    if (cell == nullptr) return;
    m_NodeIndex = -1;
    // Entering a group replaces the helper node list with the AI helpers below it and stops any
    // node walk.
    m_NodeList.clear();
    std::vector<CQVActor*> helpers;
    CollectDescendantsArgs collect{CLASS_AI_HELPER, 0xFFFFFFFF, &helpers};
    cell->HandleMessage(MSG_COLLECT_DESCENDANTS, Args_Of(&collect));
    for (const CQVActor* helper : helpers) m_NodeList.push_back(helper->m_Id);
    if (!m_UseMemory) return;
    m_RouteIndex = -1;
    // The search runs from the newest record back, so if a group appears twice, its latest record
    // is used.
    for (size_t i = m_RouteMemories.size(); i-- > 0;) {
        if (m_RouteMemories[i].group == group) {
            m_RouteIndex = static_cast<int32_t>(i);
            break;
        }
    }
    if (m_RouteIndex == -1) {
        // A new record gets one zero count per connector that the group has now.
        m_RouteMemories.push_back(RouteMemory{group, std::vector<uint32_t>(cell->m_Connectors.size(), 0)});
        m_RouteIndex = static_cast<int32_t>(m_RouteMemories.size()) - 1;
    }
    RouteMemory& memory = m_RouteMemories[static_cast<size_t>(m_RouteIndex)];
    // The connector the body entered through counts as visited.
    CountVisit(memory, NearConnector(cell, GetWorldPosition()));
    if (m_State != AI_STATE_CONNECTOR) return;
    m_RouteConnector = ACTOR_ID_NONE;
    // In the connector state, the first connector never visited becomes the goal; if all have been
    // visited, none is chosen.
    for (size_t j = 0; j < cell->m_Connectors.size() && j < memory.visits.size(); ++j) {
        if (memory.visits[j] == 0) {
            m_RouteConnector = cell->m_Connectors[j];
            break;
        }
    }
}

void CQVAIPlayer::CountExitVisit(uint32_t group) {
    CQVDrawGroupBase* cell = group < DRAWGROUP_LIST_COUNT ? DrawGroups_Get(group) : nullptr;
    // Exits are counted into the record picked at the last entry, using the connectors of the
    // exited group.
    if (!m_UseMemory || cell == nullptr || m_RouteIndex < 0 ||
        static_cast<size_t>(m_RouteIndex) >= m_RouteMemories.size())
        return;
    CountVisit(m_RouteMemories[static_cast<size_t>(m_RouteIndex)], NearConnector(cell, GetWorldPosition()));
}
