// The guard's step for each state and its walk along the node tree: the
// guard is the root of its path, its Path Node children the first nodes,
// each node's Path Node children its possible successors.

#include "actors/characters/Guard.h"
#include "actors/characters/PathNode.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"

#include <cmath>

namespace {

// Times below are seconds, compared with the guard's time in its current state or with a step's
// own timer, and distances are world units. A guard that came to HUNT from SLEEP stands neutral
// for this long before it moves.
constexpr float kWakeTime = 4.0f;
constexpr uint32_t kHuntTrailMax = 64;
// Passed to the hunt trail's DropReached as the radius within which a trail point counts as
// reached.
constexpr float kTrailReached = 100.0f;
// The hunt records the body's position about three times a second, so a full hunt of kHuntLimit
// seconds leaves roughly 45 points for the way back.
constexpr float kReturnSample = 0.333f;
constexpr float kSightInterval = 0.5f;
// Checked against the unseen time, which only grows at sight checks, so about ten failed checks in
// a row end the hunt.
constexpr float kLostLimit = 5.0f;
constexpr float kTrailStopDistance = 200.0f;
constexpr float kHitWait = 3.0f;
constexpr float kHuntLimit = 15.0f;
constexpr float kReturnJumpWait = 3.0f;
constexpr float kStuckLimit = 30.0f;
constexpr float kHitStateTime = 2.0f;
constexpr float kPauseInHunt = 10.0f;
constexpr float kFightRestart = 2.0f;
constexpr float kHuntedLimit = 30.0f;
// A placed body is raised by this much above the actor it is put on.
constexpr float kRespawnRaise = 60.0f;
// The nearest-node query measures from a point this far below the body's position.
constexpr float kQueryLowering = 20.0f;

// Starts at 0, so a null actor, or one that does not write the value, reads as no hold time. The
// hunt only hits when the result is 0 or less.
float HoldTimeOf(CQVActor* actor) {
    float hold = 0.0f;
    if (actor) actor->HandleMessage(MSG_GET_HOLD_TIME, Args_Of(&hold));
    return hold;
}

}  // namespace

// Only the horizontal distance is compared, so a node above or below the body still counts. The
// test is strict: a distance equal to m_NodeTurnDistance is not reached. Without a body nothing is
// ever reached.
bool CQVGuard::Reached(const Vector3& point) {
    CQVCharacter* body = Body();
    return body && HorizontalDistance(body->GetWorldPosition(), point) < m_NodeTurnDistance;
}

bool CQVGuard::Reached(CQVActor* actor) { return actor && Reached(actor->GetWorldPosition()); }

// The timer resets to 0 rather than carrying the rest. With an interval of 1 and dt 0.3 the jump
// goes out on the fourth call, at 1.2, and the count starts again from 0.
void CQVGuard::JumpStep(float dt) {
    m_JumpTimer += dt;
    if (m_JumpTimer > m_JumpInterval) {
        m_JumpTimer = 0.0f;
        Tell(MSG_CC_JUMP);
    }
}

// The body goes to the actor, raised, turned as the actor is turned.
void CQVGuard::PlaceBody(CQVActor* at) {
    CQVCharacter* body = Body();
    if (body == nullptr || at == nullptr) return;
    Vector3 position = at->GetWorldPosition();
    position.y += kRespawnRaise;
    body->SendValue(MSG_SET_POSITION, position);
    // An identity quaternion is the fallback handed to AskValue when the actor gives no world
    // rotation.
    body->SendValue(MSG_SET_QUATERNION, at->AskValue<Quaternion>(MSG_GET_WSQUATERNION, Quaternion{0, 0, 0, 1}));
}

// Runs one frame of the guard's behaviour for m_State. Each state sets a movement mode, and timed
// states leave by comparing m_StateTime with their limit. Patrol and hunted both steer at the
// current node and call AdvanceNode once it is reached.
void CQVGuard::StepAI(float dt) {
    switch (m_State) {
    case GUARD_SLEEP:
        SetMovementMode(GUARD_MOVE_SLEEP);
        break;
    case GUARD_PATROL: {
        CQVActor* node = CurrentNode();
        SteerTowardsActor(node, 2.0f);
        SetMovementMode(GUARD_MOVE_WALK);
        if (Reached(node)) AdvanceNode();
        break;
    }
    case GUARD_HUNT:
        HuntStep(dt);
        break;
    case GUARD_RETURN_TO_PATROL:
        ReturnStep(dt);
        break;
    case GUARD_HIT:
        SteerTowardsActor(Target(), 10.0f);
        SetMovementMode(GUARD_MOVE_GUARDING);
        // A hit lasts two seconds facing the target, then the guard heads back along its return
        // trail.
        if (m_StateTime > kHitStateTime) SetState(GUARD_RETURN_TO_PATROL);
        break;
    case GUARD_PAUSE_IN_HUNT:
        SetMovementMode(GUARD_MOVE_EXHAUSTED);
        if (m_StateTime > kPauseInHunt) SetState(GUARD_RETURN_TO_PATROL);
        break;
    case GUARD_FIGHT:
        FightStep();
        break;
    case GUARD_HUNTED_STATE: {
        CQVActor* node = CurrentNode();
        SteerTowardsActor(node, 2.0f);
        SetMovementMode(GUARD_MOVE_RUN);
        if (Reached(node)) {
            AdvanceNode();
            break;
        }
        // On the frame a node is reached the time limit is not checked. After 30 s of fleeing the
        // guard walks its patrol again.
        if (m_StateTime > kHuntedLimit) SetState(GUARD_PATROL);
        break;
    }
    case GUARD_IDLE:
        SetMovementMode(GUARD_MOVE_NEUTRAL);
        break;
    case GUARD_DEAD:
        DeadStep();
        break;
    case GUARD_PAUSE_IN_PATROL:
        SetMovementMode(GUARD_MOVE_NEUTRAL);
        if (m_StateTime > m_PauseTime) SetState(GUARD_PATROL);
        break;
    default:
        break;
    }
}

// One frame of chasing the target. The guard follows the hunt trail or the target itself, samples
// a return trail, checks sight every half second, and leaves for HIT, RETURN_TO_PATROL or
// PAUSE_IN_HUNT when a rule fires.
void CQVGuard::HuntStep(float dt) {
    // The wake delay applies only when the hunt began from sleep, and only for its first four
    // seconds.
    if (m_PreviousState == GUARD_SLEEP && m_StateTime < kWakeTime) {
        SetMovementMode(GUARD_MOVE_NEUTRAL);
        return;
    }
    CQVActor* target = Target();
    CQVCharacter* body = Body();
    if (target == nullptr || body == nullptr) {
        // The hunted actor is gone: nothing left to hunt.
        SetState(GUARD_RETURN_TO_PATROL);
        return;
    }
    // The cap is set again on every step, so the trail never holds more than 64 points while
    // hunting.
    m_Trail.maxCount = kHuntTrailMax;
    // Along the trail while points remain, else straight at the target (the
    // trail stops once the target is near).
    const bool onTrail = m_Trail.leader != ACTOR_ID_NONE && m_Trail.follow == 1 &&
                         m_Trail.DropReached(body->GetWorldPosition(), kTrailReached);
    if (onTrail) {
        SteerTowardsPoint(m_Trail.points.front(), 6.0f);
    } else {
        SteerTowardsActor(target, 6.0f);
    }
    // ReturnStep walks these points newest first, so the guard retraces its chase backwards.
    m_ReturnTrailTimer += dt;
    if (m_ReturnTrailTimer > kReturnSample) {
        m_ReturnTrail.push_back(body->GetWorldPosition());
        m_ReturnTrailTimer = 0.0f;
    }
    // Any sighting clears the unseen time. A miss adds the whole interval since the last check,
    // about 0.5 s, so 5 s is passed after about ten misses in a row.
    m_VisibilityTimer += dt;
    if (m_VisibilityTimer > kSightInterval) {
        if (CanSee(target)) {
            m_LostTime = 0.0f;
        } else {
            m_LostTime += m_VisibilityTimer;
        }
        if (m_LostTime > kLostLimit) {
            SetState(GUARD_RETURN_TO_PATROL);
            return;
        }
        m_VisibilityTimer = 0.0f;
    }
    const float d = Vec3_Length(body->GetWorldPosition() - target->GetWorldPosition());
    // Within 200 units the trail is stopped, and the straight steer at the target takes over.
    if (m_Trail.leader != ACTOR_ID_NONE && d < kTrailStopDistance) m_Trail.Stop();
    // A hit needs all four conditions: more than 3 s into the hunt, closer than m_HitDistance, the
    // target visible this frame, and no hold time left on the body.
    if (m_StateTime > kHitWait && d < m_HitDistance && CanSee(target) && HoldTimeOf(body) <= 0.0f) {
        SetState(GUARD_HIT);
        return;
    }
    SetMovementMode(GUARD_MOVE_RUN);
    JumpStep(dt);
    // A hunt that runs past 15 s ends in an exhausted pause, which itself returns to patrol after
    // kPauseInHunt seconds.
    if (m_StateTime > kHuntLimit) SetState(GUARD_PAUSE_IN_HUNT);
}

void CQVGuard::ReturnStep(float dt) {
    CQVCharacter* body = Body();
    // Each reached trail point is popped. Each pop tries a nearest-node search, and success
    // resumes patrol from the node it found, walking backwards because the search clears
    // m_Forward.
    if (!m_ReturnTrail.empty()) {
        const Vector3 point = m_ReturnTrail.back();
        SteerTowardsPoint(point, 4.0f);
        if (Reached(point)) {
            m_ReturnTrail.pop_back();
            if (FindNearestNode() == 1) {
                SetState(GUARD_PATROL);
                return;
            }
        }
    } else {
        // With the trail used up, the guard heads for the node it last left.
        SteerTowardsActor(PreviousNode(), 4.0f);
    }
    // Reaching that node ends the return at once, even with trail points still left.
    if (Reached(PreviousNode())) {
        SetState(GUARD_PATROL);
        return;
    }
    // Jumping starts only after 3 s of returning.
    if (m_StateTime >= kReturnJumpWait) JumpStep(dt);
    SetMovementMode(GUARD_MOVE_WALK);
    // After 30 s of failing to get back, the body is put on the guard actor itself, raised 60
    // units. The walk restarts from the root: setting the current node to the guard's own id lets
    // AdvanceNode draw a first node.
    if (m_StateTime > kStuckLimit && body) {
        PlaceBody(this);
        SetState(GUARD_PATROL);
        m_CurrentNodeId = m_Id;
        AdvanceNode();
        m_StateTime = 0.0f;
    }
}

void CQVGuard::FightStep() {
    CQVActor* target = Target();
    CQVCharacter* body = Body();
    if (target == nullptr || body == nullptr) {
        // The fought actor is gone.
        SetState(GUARD_RETURN_TO_PATROL);
        return;
    }
    SteerTowardsActor(target, 10.0f);
    const float d = Vec3_Length(body->GetWorldPosition() - target->GetWorldPosition());
    // Out of range, the guard runs instead of attacking, but only once the fight timer passes 2 s.
    // That resets the timer, so this branch is taken at most once per 2 s.
    if (d > m_FightDistance && m_FightTimer > kFightRestart) {
        SetMovementMode(GUARD_MOVE_RUN);
        m_FightTimer = 0.0f;
        return;
    }
    // Closer than the fight distance, or before the timer allows a run, an attack is chosen from
    // the distance if one is ready.
    if (m_AttackReady) ChooseAttack(d);
}

void CQVGuard::DeadStep() {
    // Nothing happens until the guard has been dead longer than m_DeadDelay.
    if (m_StateTime <= m_DeadDelay) return;
    CQVCharacter* body = Body();
    switch (m_DeadType) {
    case GUARD_DEAD_DELETE:
        if (g_ActorSystem) {
            if (body) g_ActorSystem->QueueDelete(body);
            // The body id is cleared so the guard no longer names the body queued for deletion.
            // Both deletions wait for the actor system.
            m_BodyId = ACTOR_ID_NONE;
            g_ActorSystem->QueueDelete(this);
        }
        break;
    // Respawns on the guard actor with full health, then draws a fresh first node from the root.
    case GUARD_DEAD_SPAWN_ON_ROOT:
        PlaceBody(this);
        TellReal(MSG_SET_HEALTH, m_StartHealth);
        TellWord(MSG_SET_DEAD_LOCK, 0);
        m_TimeSinceHit = 0.0f;
        m_CurrentNodeId = m_Id;
        AdvanceNode();
        SetState(GUARD_PATROL);
        break;
    case GUARD_DEAD_SPAWN_RANDOM:
        // Respawns on the nearest node the guard can see. FindNearestNode leaves m_Forward at 0,
        // so the AdvanceNode below steps back from that node. Without a visible node the guard
        // restarts from the root.
        if (FindNearestNode() == 1) {
            PlaceBody(CurrentNode());
        } else {
            PlaceBody(this);
            m_CurrentNodeId = m_Id;
        }
        TellWord(MSG_SET_DEAD_LOCK, 0);
        TellReal(MSG_SET_HEALTH, m_StartHealth);
        m_TimeSinceHit = 0.0f;
        AdvanceNode();
        SetState(GUARD_PATROL);
        break;
    // Health is restored but the body stays where it fell, and the guard walks its return trail
    // back to the path.
    case GUARD_DEAD_SPAWN_ON_PLACE:
        TellReal(MSG_SET_HEALTH, m_StartHealth);
        TellWord(MSG_SET_DEAD_LOCK, 0);
        m_TimeSinceHit = 0.0f;
        SetState(GUARD_RETURN_TO_PATROL);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The node walk

void CQVGuard::AdvanceNode() {
    // Before moving on it records the node being left. With node times in use, a non-zero time on
    // that node starts a pause whose length is that time.
    CQVActor* node = CurrentNode();
    m_PreviousNodeId = m_CurrentNodeId;
    if (m_UseNodeTime && node) {
        m_PauseTime = node->AskValue<float>(MSG_GET_PATHNODE_TIME);
        if (m_PauseTime != 0.0f) SetState(GUARD_PAUSE_IN_PATROL);
    }
    // A node gone from under the walk starts it again from the root.
    if (node == nullptr) node = this;
    // The direction is m_Forward, and both helpers can flip it at the ends of the tree.
    node = m_Forward == 1 ? NextPathNode(node) : PreviousPathNode(node);
    SetCurrentNode(node);
}

// Draws a weighted successor. At a dead end the walk turns backwards: a looping end, the root
// itself or a node without a parent go to the root, and any other end type, jump back included,
// goes to the parent.
CQVActor* CQVGuard::NextPathNode(CQVActor* node) {
    if (CQVActor* next = PathNode_DrawChild(node)) return next;
    m_Forward = 0;
    const bool loops = node->m_ClassType == CLASS_PATH_NODE &&
                       static_cast<CQVPathNode*>(node)->m_EndType == PATHNODE_END_LOOP;
    if (loops || node == this || node->m_Parent == nullptr) return this;
    return node->m_Parent;
}

// Climbs through parents that are Path Nodes. The first node under the guard has a parent that is
// no Path Node, so the walk returns to the guard and turns forward again.
CQVActor* CQVGuard::PreviousPathNode(CQVActor* node) {
    if (node->m_Parent && node->m_Parent->m_ClassType == CLASS_PATH_NODE) return node->m_Parent;
    m_Forward = 1;
    return this;
}

// Finds the node nearest the body that the guard has a clear line to. The guard's own distance is
// the starting best, so a node must be strictly nearer than the guard to win. Returns 1 and sets
// the current node with a backward direction, or 0 and changes nothing.
int CQVGuard::FindNearestNode() {
    CQVCharacter* body = Body();
    if (body == nullptr) return 0;
    PathNodeQuery query;
    query.point = body->GetWorldPosition();
    query.point.y -= kQueryLowering;
    // Starting from the guard's distance also makes the guard the answer when no node beats it.
    query.bestDistance = Vec3_Length(query.point - GetWorldPosition());
    query.bestId = m_Id;
    // The children list may change under a handler: a copy is walked.
    const std::vector<CQVActor*> children = m_Children;
    for (CQVActor* child : children) child->HandleMessage(MSG_PATHNODE_FIND_NEAREST, Args_Of(&query));
    // A winner that cannot be looked up, or that has no clear line to the guard, fails the whole
    // search: no farther node is tried.
    CQVActor* winner = query.bestId == m_Id ? this : CQVActorSystem::GetActorById(query.bestId);
    if (winner == nullptr || !HasClearLine(winner)) return 0;
    m_CurrentNodeId = winner->m_Id;
    m_Forward = 0;
    return 1;
}
