/*
 * Drives a cloned Character as a guard. At precalculation it clones a body from the template named
 * by m_CharacterId, links the two both ways and asks the body to pass back what it handles through
 * MSG_COMMAND_SPY. Process then advances the timers, sends the guard into the dead state at zero
 * health, counts catches, evaluates armed attacks and steps the path AI, while OnBodyMessage turns
 * the body's collisions, hurts and motion callbacks into targets and state changes. SetState sends
 * the old state's stop event, then EnterState sets up the new state and sends its start event. The
 * sheet rows, the copy table and Serialize cover the settings, the attack and hit-effect lists and
 * the initial state.
 */
#include "actors/characters/Guard.h"

#include "actors/characters/FightRows.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/Collision.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/actors/WordBlock.h"
#include "kernel/base/Archive.h"
#include "kernel/base/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Motion names by movement mode; SetMovementMode sends the one for a mode in range.
constexpr const char* kMovementNames[GUARD_MOVE_COUNT] = {
    "R_Forward",   "R_Forward1", "N_Neutral", "N_Forward",  "N_Guarding", "N_Exhausted",
    "N_Dead",      "M_Neutral",  "M_Forward", "M_Attack",   "S_Neutral",
};

// The start and stop events of the states, 0 where a state has none.
struct StateEvents {
    uint32_t start, stop;
};
// Indexed by state. The empty row is state 8, Idle in the state list below, which sends no events.
constexpr StateEvents kStateEvents[GUARD_STATE_COUNT] = {
    {MSG_ON_GUARD_START_SLEEP, MSG_ON_GUARD_STOP_SLEEP},
    {MSG_ON_GUARD_START_PATROL, MSG_ON_GUARD_STOP_PATROL},
    {MSG_ON_GUARD_START_HUNT, MSG_ON_GUARD_STOP_HUNT},
    {MSG_ON_GUARD_START_RETURN_TO_PATROL, MSG_ON_GUARD_STOP_RETURN_TO_PATROL},
    {MSG_ON_GUARD_START_HIT, MSG_ON_GUARD_STOP_HIT},
    {MSG_ON_GUARD_START_PAUSE_IN_HUNT, MSG_ON_GUARD_STOP_PAUSE_IN_HUNT},
    {MSG_ON_GUARD_START_FIGHT, MSG_ON_GUARD_STOP_FIGHT},
    {MSG_ON_GUARD_START_HUNTED, MSG_ON_GUARD_STOP_HUNTED},
    {0, 0},
    {MSG_ON_GUARD_START_DEAD, MSG_ON_GUARD_STOP_DEAD},
    {MSG_ON_GUARD_START_PAUSE_IN_PATROL, MSG_ON_GUARD_STOP_PAUSE_IN_PATROL},
};

// Height added to the guard's world matrix where the body is placed.
constexpr float kBodyRaise = 40.0f;
// Seconds between points of the target's trail while hunting.
constexpr float kHuntTrailInterval = 0.2f;
// Seconds after a hit before a path guard counts it as a catch.
constexpr float kCatchTime = 5.0f;
constexpr float kStrikeTime = 8.0f;
// A Character caught more times than this has its count reset and is moved.
constexpr uint32_t kCatchesBeforeTransfer = 2;
// Seconds since the last hit before collisions can alert the guard again.
constexpr float kHitQuiet = 10.0f;
// Scale on heard noise while the guard sleeps.
constexpr float kAsleepHearing = 0.8f;
// Share of a sight sensor's range beyond which an empty-handed character goes unseen.
constexpr float kSightReach = 0.8f;
// Evaluation delay of an attack when no attack row applies.
constexpr float kDefaultEvalDelay = 0.25f;
// A time far past any countdown or quiet period: a countdown set to it does not fire again, and a
// hit time set to it is already past kHitQuiet.
constexpr float kNoHit = 1e38f;
// The guard's sight meets what blocks bodies (group bit 16, which every
// blocking volume of a loaded level carries): walls and bodies. As an
// exclude mask the bit would hide exactly those, so that no guard could
// ever see a body.
constexpr RayFilter kSightFilter{0, 0x10000, 0};

// Sheet choice lists: a label, then pairs of name and value.
constexpr const char* kTypeList = "Type:|Box Guard(Not ready!)|0|Path Guard|1|Path Fighter|2|Path Hunted|3|";
constexpr const char* kStateList = "State:|Sleep|0|Patrol|1|Idle|8|";
constexpr const char* kDeadList = "Type:|Non|0|Delete|1|Spawn On Root|2|Spawn Random|3|Spawn On Place|4|";

// Each row binds a sheet control to a field through its set and get messages. The attack and
// hit-effect value rows reach the row chosen through SelectedAttack and SelectedHitEffect.
constexpr MessageRow kGuardRows[] = {
    SheetRow("Guard Properties", PROP_TITLE),
    SheetRow("Set Guard Type.", PROP_SEPARATOR),
    FieldRow<&CQVGuard::m_GuardType>(MSG_SET_GUARD_TYPE, MSG_GET_GUARD_TYPE, kTypeList, PROP_CHOICE)
        .StoredBy<&CQVGuard::OnSetGuardType>(),
    SheetRow("Set Guard Initial State.", PROP_SEPARATOR),
    FieldRow<&CQVGuard::m_State>(MSG_SET_GUARD_STATE, MSG_GET_GUARD_STATE, kStateList, PROP_CHOICE),
    SheetRow("Set Guard Character.", PROP_SEPARATOR),
    FieldRow<&CQVGuard::m_CharacterId>(MSG_SET_GUARD_CHARACTER, MSG_GET_GUARD_CHARACTER, "Set:", PROP_CONTAINER),
    BoolRow<&CQVGuard::m_UseNodeTime>(MSG_SET_GUARD_USE_NODE_TIME, MSG_GET_GUARD_USE_NODE_TIME,
                                      "Use Node Time For Pause:", PROP_CHECK),
    FieldRow<&CQVGuard::m_RootNodeTime>(MSG_SET_PATHNODE_TIME, MSG_GET_PATHNODE_TIME, "Time:", PROP_TIME),
    FieldRow<&CQVGuard::m_NodeTurnDistance>(MSG_SET_GUARD_TURN_DISTANCE, MSG_GET_GUARD_TURN_DISTANCE,
                                            "Node Turn Distance:", PROP_REAL),
    FieldRow<&CQVGuard::m_HitDistance>(MSG_SET_GUARD_HIT_DISTANCE, MSG_GET_GUARD_HIT_DISTANCE, "Hit Distance:",
                                       PROP_REAL),
    FieldRow<&CQVGuard::m_JumpInterval>(MSG_SET_GUARD_JUMP_INTERVAL, MSG_GET_GUARD_JUMP_INTERVAL, "Jump Interval:",
                                        PROP_TIME),
    SheetRow("Fighting Properties", PROP_TITLE),
    PickerRow<&CQVGuard::AttackNames, &CQVGuard::m_CurrentAttack>(MSG_SELECT_GUARD_ATTACK, MSG_GUARD_ATTACK_NAMES,
                                                                   "Attack", PROP_PICKER),
    SheetRow("Add Attack|Add|", PROP_BUTTON, MSG_ADD_GUARD_ATTACK_PARAM),
    SheetRow("Delete Attack|Delete|", PROP_BUTTON, MSG_DELETE_GUARD_ATTACK_PARAM),
    SheetRow("Attack Param", PROP_SEPARATOR),
    FieldRow<&CQVGuard::SelectedAttack, &AttackParam::randWeight>(MSG_SET_GUARD_ATTACK_PARAM_RAND_WEIGHT,
                                                                  MSG_GET_GUARD_ATTACK_PARAM_RAND_WEIGHT, "Rand",
                                                                  PROP_UINT),
    FieldRow<&CQVGuard::SelectedAttack, &AttackParam::evalDelay>(MSG_SET_GUARD_ATTACK_PARAM_EVAL_DELAY,
                                                                 MSG_GET_GUARD_ATTACK_PARAM_EVAL_DELAY, "Eval Delay",
                                                                 PROP_TIME),
    FieldRow<&CQVGuard::SelectedAttack, &AttackParam::effectMul>(MSG_SET_GUARD_ATTACK_PARAM_EFFECT_MUL,
                                                                 MSG_GET_GUARD_ATTACK_PARAM_EFFECT_MUL, "Eff Mul",
                                                                 PROP_REAL),
    SheetRow("Start Fight Distance", PROP_SEPARATOR),
    FieldRow<&CQVGuard::m_FightDistance>(MSG_SET_GUARD_FIGHT_DISTANCE, MSG_GET_GUARD_FIGHT_DISTANCE, "Distance",
                                         PROP_REAL),
    SheetRow("Dead Properties", PROP_TITLE),
    FieldRow<&CQVGuard::m_DeadType>(MSG_SET_GUARD_DEAD_TYPE, MSG_GET_GUARD_DEAD_TYPE, kDeadList, PROP_CHOICE),
    FieldRow<&CQVGuard::m_DeadDelay>(MSG_SET_GUARD_DEAD_DELAY, MSG_GET_GUARD_DEAD_DELAY, "Delay", PROP_REAL),
    SheetRow("Hit Effect Management", PROP_TITLE),
    SheetRow("Character Animation Effect", PROP_SEPARATOR),
    FieldRow<&CQVGuard::m_GethitId>(MSG_SET_GUARD_HIT_GETHIT_ID, MSG_GET_GUARD_HIT_GETHIT_ID, kHitGethitList,
                                    PROP_CHOICE),
    FieldRow<&CQVGuard::m_DamageId>(MSG_SET_GUARD_HIT_DAMAGE_ID, MSG_GET_GUARD_HIT_DAMAGE_ID, kHitDamageList,
                                    PROP_CHOICE),
    FieldRow<&CQVGuard::m_HoldTime>(MSG_SET_GUARD_HIT_HOLD_TIME, MSG_GET_GUARD_HIT_HOLD_TIME, "Character Hold Time",
                                    PROP_TIME),
    SheetRow("Hit Effect Management", PROP_SEPARATOR),
    PickerRow<&CQVGuard::HitEffectNames, &CQVGuard::m_CurrentHitEffect>(
        MSG_SELECT_GUARD_HIT_EFFECT, MSG_GUARD_HIT_EFFECT_NAMES, "Effect", PROP_PICKER),
    SheetRow("Add Effect|Add|", PROP_BUTTON, MSG_ADD_GUARD_HIT_EFFECT),
    SheetRow("Delete Effect|Delete|", PROP_BUTTON, MSG_DELETE_GUARD_HIT_EFFECT),
    SheetRow("Hit Effect", PROP_SEPARATOR),
    FieldRow<&CQVGuard::SelectedHitEffect, &HitEffect::type>(MSG_SET_GUARD_HIT_EFFECT_TYPE,
                                                             MSG_GET_GUARD_HIT_EFFECT_TYPE, kHitEffectList, PROP_CHOICE),
    FieldRow<&CQVGuard::SelectedHitEffect, &HitEffect::value>(MSG_SET_GUARD_HIT_EFFECT_VALUE,
                                                              MSG_GET_GUARD_HIT_EFFECT_VALUE, "Value", PROP_REAL),
    // The effect's time has no sheet row.
    FieldRow<&CQVGuard::SelectedHitEffect, &HitEffect::time>(MSG_SET_GUARD_HIT_EFFECT_TIME,
                                                             MSG_GET_GUARD_HIT_EFFECT_TIME)
        .WholeValue(),
};

// What a copy takes besides the fields the rows bind.
constexpr MessageTable kGuardMessages{
    kGuardRows,
    CopiedFields<&CQVGuard::m_BodyId, &CQVGuard::m_HomePosition, &CQVGuard::m_HomeWord, &CQVGuard::m_TargetId,
                 &CQVGuard::m_PathMode, &CQVGuard::m_Forward, &CQVGuard::m_CurrentNodeId,
                 &CQVGuard::m_PreviousNodeId, &CQVGuard::m_Trail, &CQVGuard::m_PreviousState, &CQVGuard::m_StateTime, &CQVGuard::m_KeptA,
                 &CQVGuard::m_KeptB, &CQVGuard::m_CaughtTimer, &CQVGuard::m_KeptC, &CQVGuard::m_PauseTime,
                 &CQVGuard::m_TimeSinceHit, &CQVGuard::m_VisibilityTimer, &CQVGuard::m_LostTime,
                 &CQVGuard::m_AreaFlagA, &CQVGuard::m_AreaFlagB, &CQVGuard::m_JumpTimer, &CQVGuard::m_Heading,
                 &CQVGuard::m_MovementMode, &CQVGuard::m_FightTimer, &CQVGuard::m_AttackEvalCountdown,
                 &CQVGuard::m_FightMove, &CQVGuard::m_AttackReady, &CQVGuard::m_StartHealth,
                 &CQVGuard::m_Attacks, &CQVGuard::m_CurrentAttack, &CQVGuard::m_AttackBag,
                 &CQVGuard::m_HitEffects, &CQVGuard::m_CurrentHitEffect, &CQVGuard::m_ReturnTrail,
                 &CQVGuard::m_ReturnTrailTimer>()};

// Null for a null actor or any other class, so callers can test the result alone.
CQVCharacter* AsCharacter(CQVActor* actor) {
    return actor && actor->m_ClassType == CLASS_CHARACTER ? static_cast<CQVCharacter*>(actor) : nullptr;
}

// A Spawn Point's answer of the extern list it uses: no actor, then the path.
struct ExternSpawnAnswer {
    // Filled by the Spawn Point's answer; the path is a fixed buffer of 4096 bytes.
    CQVActor* actor = nullptr;
    char path[4096] = {};
};

// The Spawn Point type that spawns (on "Start Game" among others).
constexpr uint32_t SPAWN_POINT_TYPE_SPAWN = 2;

// The actors a copy of this one makes, on top of itself, while it is made
// and started: a guard's template, cloned as the guard is made ready, and
// what a Spawn Point that spawns on "Start Game" names in its list (or the
// extern list it uses). A Spawn Point that waits for a request spawns later,
// within its own gates. False when a name cannot be read whole, as that
// leaves what it makes unknown.
bool AddWhatItMakes(CQVActor* actor, std::vector<CQVActor*>* made) {
    // The template may not resolve; a null entry is skipped when looked through.
    if (actor->m_ClassType == CLASS_GUARD) {
        made->push_back(CQVActorSystem::GetActorById(static_cast<const CQVGuard*>(actor)->m_CharacterId));
        return true;
    }
    if (actor->m_ClassType != CLASS_SPAWN_POINT) return true;
    // Only a spawning Spawn Point that spawns on start game makes anything here.
    if (actor->AskValue<uint32_t>(MSG_GET_SPAWNPOINT_TYPE) != SPAWN_POINT_TYPE_SPAWN ||
        !actor->AskValue<uint32_t>(MSG_GET_SPAWN_ON_START_GAME)) {
        return true;
    }
    CQVActor* list = actor;
    if (actor->AskValue<uint32_t>(MSG_GET_USE_EXTERN_SPAWN_OBJECT)) {
        ExternSpawnAnswer answer;
        actor->HandleMessage(MSG_GET_EXTERN_SPAWN_ACTOR, Args_Of(&answer));
        // A path that reaches the buffer's last byte may be cut short, so what it names is
        // unknown.
        if (std::strlen(answer.path) + 1 >= sizeof answer.path) return false;
        list = CQVActorSystem::FindActorByPath(answer.path, nullptr);
        // An extern list that does not resolve to a Spawn Point adds nothing.
        if (list == nullptr || list->m_ClassType != CLASS_SPAWN_POINT) return true;
    }
    std::vector<std::string> names;
    std::vector<std::string>* out = &names;
    // The handler gets the address of the pointer and fills names.
    list->HandleMessage(MSG_SPAWN_ENTRY_NAMES, Args_Of(&out));
    // A name that finds no actor adds null, which MakesItAgain skips.
    for (const std::string& name : names) made->push_back(CQVActorSystem::FindActorByPath(name.c_str(), nullptr));
    return true;
}

// 0 for a null actor or for one that does not answer.
float HoldTimeOf(CQVActor* actor) {
    float hold = 0.0f;
    if (actor) actor->HandleMessage(MSG_GET_HOLD_TIME, Args_Of(&hold));
    return hold;
}

// The origin when the actor does not answer; the actor must not be null.
Vector3 WorldPositionOf(CQVActor* actor) {
    Vector3 p(0.0f, 0.0f, 0.0f);
    actor->HandleMessage(MSG_GET_WSPOSITION, Args_Of(&p));
    return p;
}

// The reach of a sensor volume that noise and sight scale: a sphere's
// radius, or half the widest side of a box.
float SensorRange(const ColObj& volume) {
    // A sphere's radius is kept in boxMax.x. The patrol box, from (-10,-10,-40) to (10,40,40), has
    // sides of 20, 50 and 80, so its range is 40.
    if (volume.type == COLOBJ_SPHERE) return volume.boxMax.x;
    const Vector3 size = volume.boxMax - volume.boxMin;
    return 0.5f * std::max({size.x, size.y, size.z});
}

}  // namespace

CQVGuard::CQVGuard() { m_ClassType = CLASS_GUARD; }

CQVGuard::~CQVGuard() {
    m_ReturnTrail.clear();
}

// Null when the id is unknown or does not name a Character.
CQVCharacter* CQVGuard::Body() const { return AsCharacter(CQVActorSystem::GetActorById(m_BodyId)); }

// No class check: any actor can be the target.
CQVActor* CQVGuard::Target() const { return CQVActorSystem::GetActorById(m_TargetId); }

// A node is a Path Node or the guard itself; anything else under the id is no node.
CQVActor* CQVGuard::CurrentNode() const {
    // The guard's own id marks the start of its path, set so in Precalculate.
    if (m_CurrentNodeId == m_Id) return const_cast<CQVGuard*>(this);
    CQVActor* node = CQVActorSystem::GetActorById(m_CurrentNodeId);
    return node && node->m_ClassType == CLASS_PATH_NODE ? node : nullptr;
}

CQVActor* CQVGuard::PreviousNode() const {
    if (m_PreviousNodeId == m_Id) return const_cast<CQVGuard*>(this);
    CQVActor* node = CQVActorSystem::GetActorById(m_PreviousNodeId);
    return node && node->m_ClassType == CLASS_PATH_NODE ? node : nullptr;
}

// Null for -1 or for any index past the list.
AttackParam* CQVGuard::SelectedAttack() { return FightRows_At(m_Attacks, m_CurrentAttack); }

HitEffect* CQVGuard::SelectedHitEffect() { return FightRows_At(m_HitEffects, m_CurrentHitEffect); }

std::vector<std::string> CQVGuard::AttackNames() const { return FightRows_Names(true, m_Attacks.size()); }

std::vector<std::string> CQVGuard::HitEffectNames() const { return FightRows_Names(false, m_HitEffects.size()); }

// These four send nothing when there is no body.
void CQVGuard::Tell(uint32_t id) const {
    if (CQVCharacter* body = Body()) body->HandleMessage(id, nullptr);
}

void CQVGuard::TellReal(uint32_t id, float value) const {
    if (CQVCharacter* body = Body()) body->HandleMessage(id, Args_Of(&value));
}

void CQVGuard::TellWord(uint32_t id, uint32_t value) const {
    if (CQVCharacter* body = Body()) body->HandleMessage(id, Args_Of(&value));
}

void CQVGuard::TellText(uint32_t id, const char* text) const {
    if (CQVCharacter* body = Body()) body->HandleMessage(id, Args_Of(text));
}

// ---------------------------------------------------------------------------
// Type and areas

void CQVGuard::BuildBoxAreas() {
    // Replaces every area with two boxes that send and receive collisions but neither block nor
    // are marked. OnCollision reads a sensor by the first letter of its name, so "Hunt Area"
    // hears, while "Patrol Area" is read as neither hearing nor sight.
    m_ColObjs.clear();
    const auto add = [this](const char* name, const Vector3& min, const Vector3& max) {
        ColObj area;
        area.name = name;
        area.flags = (area.flags | COLOBJ_SENDS | COLOBJ_RECEIVES) & ~(COLOBJ_MARKED | COLOBJ_BLOCKS);
        area.boxMin = min;
        area.boxMax = max;
        area.owner = this;
        // Groups 1 as made: only a load derives the further group bits.
        m_ColObjs.push_back(area);
    };
    add("Patrol Area", Vector3(-10.0f, -10.0f, -40.0f), Vector3(10.0f, 40.0f, 40.0f));
    add("Hunt Area", Vector3(-60.0f, -10.0f, -60.0f), Vector3(60.0f, 40.0f, 60.0f));
}

// Box guards lose all children and get the two box areas. The path types drop the areas and get
// one Node child if they have none.
int CQVGuard::OnSetGuardType(uint32_t type) {
    m_GuardType = type;
    if (type == GUARD_BOX) {
        // The children go last first; each delete takes itself out of the list.
        while (!m_Children.empty()) {
            CQVActor* child = m_Children.back();
            // Without an actor system, or when the delete does not go through, the child is taken
            // out here so the loop moves on.
            if (g_ActorSystem == nullptr || !g_ActorSystem->DeleteActor(child)) {
                NoteChildLeaving(child);
                m_Children.pop_back();
                NoteDeparture();
            }
        }
        BuildBoxAreas();
        return ROW_PASS_ON;
    }
    m_ColObjs.clear();
    if (m_Children.empty() && g_ActorSystem) {
        // The node is made as the guard's child and placed 100 units along x.
        CQVActor* node = g_ActorSystem->CreateActor(CLASS_PATH_NODE, "Node", nullptr, this, ACTOR_ID_ANY, 1, 0);
        if (node) node->SendValue(MSG_SET_POSITION, Vector3(100.0f, 0.0f, 0.0f));
    }
    return ROW_PASS_ON;
}

// ---------------------------------------------------------------------------
// States

void CQVGuard::SetMovementMode(int32_t mode) {
    // The mode is kept even when out of range, but only a mode in range sends a motion.
    m_MovementMode = mode;
    if (mode < 0 || mode >= GUARD_MOVE_COUNT) return;
    TellText(MSG_SET_MOTION, kMovementNames[mode]);
}

void CQVGuard::SetState(uint32_t state) {
    // Setting the current state again sends no events and keeps the timers.
    if (state == m_State) return;
    const uint32_t old = m_State;
    m_PreviousState = static_cast<int32_t>(old);
    m_State = state;
    m_StateTime = 0.0f;
    m_JumpTimer = 0.0f;
    // The old state's stop event goes first; EnterState then sends the new state's start.
    if (old < GUARD_STATE_COUNT && kStateEvents[old].stop) SendSelf(kStateEvents[old].stop);
    EnterState(state, old);
}

void CQVGuard::EnterState(uint32_t state, uint32_t from) {
    // States past the table have no start event.
    const uint32_t start = state < GUARD_STATE_COUNT ? kStateEvents[state].start : 0;
    switch (state) {
    case GUARD_SLEEP:
    case GUARD_RETURN_TO_PATROL:
    case GUARD_PAUSE_IN_HUNT:
    case GUARD_PAUSE_IN_PATROL:
        m_Trail.Stop();
        break;
    case GUARD_PATROL:
    case GUARD_FIGHT:
        m_Trail.Stop();
        // Waking from sleep sends the start event, sets the neutral motion and returns, so the
        // start is sent once, before the motion.
        if (from == GUARD_SLEEP) {
            SendSelf(start);
            SetMovementMode(GUARD_MOVE_NEUTRAL);
            return;
        }
        break;
    case GUARD_HUNT:
        // Hunting records the target's path every 0.2 s and starts a fresh return trail.
        m_Trail.Start(Target(), kHuntTrailInterval);
        m_VisibilityTimer = m_LostTime = 0.0f;
        m_ReturnTrail.clear();
        m_ReturnTrailTimer = 0.0f;
        if (from == GUARD_SLEEP) SetMovementMode(GUARD_MOVE_NEUTRAL);
        break;
    case GUARD_HIT:
        m_Trail.Stop();
        // A catch before the last one is counted (a guard hurt after a catch
        // hunts again at once) counts that one now: the new countdown would
        // otherwise swallow it.
        if (m_GuardType == GUARD_PATH && m_CaughtTimer > 0.0f) CountCatch();
        // The hit starts the catch countdown and hits the target at a multiplier of 1.
        m_CaughtTimer = kCatchTime;
        ApplyHit(Target(), 1.0f);
        m_TimeSinceHit = 0.0f;
        break;
    case GUARD_HUNTED_STATE:
        m_Trail.Stop();
        m_VisibilityTimer = m_LostTime = 0.0f;
        m_ReturnTrail.clear();
        m_ReturnTrailTimer = 0.0f;
        // With a previous node, the guard heads back to it and reverses its direction along the
        // path.
        if (PreviousNode()) {
            m_CurrentNodeId = m_PreviousNodeId;
            m_Forward = m_Forward ? 0 : 1;
        }
        break;
    case GUARD_DEAD:
        m_Trail.Stop();
        TellReal(MSG_SET_HOLD_TIME, -1.0f);
        Tell(MSG_MOTIONQUEUE_CLEAR);
        // The dying motion is queued first, then the lying one.
        TellText(MSG_MOTIONQUEUE_PUSH_BACK, "N_Die0");
        TellText(MSG_MOTIONQUEUE_PUSH_BACK, "N_Dead0");
        m_TimeSinceHit = kNoHit;
        break;
    default:
        break;
    }
    if (start) SendSelf(start);
}

// ---------------------------------------------------------------------------
// Steering and sight

void CQVGuard::SteerTowardsActor(CQVActor* actor, float turnSpeed) {
    CQVCharacter* body = Body();
    if (body == nullptr || actor == nullptr) return;
    // The body is given the heading and a turn speed; unlike SteerTowardsPoint, this leaves its
    // look yaw alone.
    m_Heading = Vec3_YawBetween(body->GetWorldPosition(), actor->GetWorldPosition());
    TellReal(MSG_SET_ROT_Y_3D0, m_Heading);
    TellReal(MSG_SET_TURN_SPEED, turnSpeed);
}

void CQVGuard::SteerTowardsPoint(const Vector3& point, float turnSpeed) {
    CQVCharacter* body = Body();
    if (body == nullptr) return;
    m_Heading = Vec3_YawBetween(body->GetWorldPosition(), point);
    TellReal(MSG_SET_ROT_Y_3D0, m_Heading);
    TellReal(MSG_SET_TURN_SPEED, turnSpeed);
    // Here the look is also turned to the heading.
    TellReal(MSG_SET_LOOK_ROT_Y, m_Heading);
}

bool CQVGuard::HasClearLine(CQVActor* actor) {
    CQVCharacter* body = Body();
    if (body == nullptr || actor == nullptr || g_ActorSystem == nullptr) return false;
    // True when the ray from the body to the actor hits nothing under kSightFilter.
    return g_ActorSystem->RayCast(kSightFilter, body->GetWorldPosition(), actor->GetWorldPosition(), nullptr,
                                  nullptr) == nullptr;
}

bool CQVGuard::CanSee(CQVActor* actor) {
    CQVCharacter* body = Body();
    if (body == nullptr || actor == nullptr || g_ActorSystem == nullptr) return false;
    const ColObj* hit =
        g_ActorSystem->RayCast(kSightFilter, body->GetWorldPosition(), actor->GetWorldPosition(), nullptr, nullptr);
    // True only when the first volume hit belongs to the actor itself. A line with nothing in the
    // way gives false, so an actor is seen only through a blocking volume of its own.
    return hit && hit->owner == actor;
}

// ---------------------------------------------------------------------------
// Hits and the fight

void CQVGuard::ApplyHit(CQVActor* victim, float multiplier) {
    if (victim == nullptr) return;
    // The hold time is zeroed before the new movements are set, then set to the guard's hold time.
    victim->SendValue(MSG_SET_HOLD_TIME, 0.0f);
    char name[32];
    // The ids count from 1, with 0 as none: a gethit id of 3 sets "Gethit2".
    if (m_GethitId > 0) {
        std::snprintf(name, sizeof name, "Gethit%u", m_GethitId - 1);
        victim->HandleMessage(MSG_SET_MOVEMENT_34D, Args_Of(static_cast<const char*>(name)));
    }
    if (m_DamageId > 0) {
        std::snprintf(name, sizeof name, "Damage%u", m_DamageId - 1);
        victim->HandleMessage(MSG_SET_NEXT_MOVEMENT, Args_Of(static_cast<const char*>(name)));
    }
    victim->SendValue(MSG_SET_HOLD_TIME, m_HoldTime);
    m_TimeSinceHit = 0.0f;
    // A copy: the victim's handlers may reach back into the list.
    const std::vector<HitEffect> effects = m_HitEffects;
    // Each effect gets the same multiplier.
    for (const HitEffect& effect : effects) Character_ApplyHitEffect(victim, effect, multiplier);
}

void CQVGuard::ChooseAttack(float distance) {
    // Picks one of the six move patterns below.
    m_FightMove = Random_Next() % 6;
    // Weights that are all 0 leave no tickets: the choice of a fighter without rows.
    int32_t attack;
    if (m_AttackBag.Empty()) {
        // With an empty bag, one of four attacks is picked and the selection stays as it was.
        // Otherwise the drawn index also becomes the selected row that ArmAttack and
        // EvaluateAttackHit read.
        attack = Random_Next() % 4;
    } else {
        m_CurrentAttack = static_cast<int32_t>(m_AttackBag.Draw());
        attack = m_CurrentAttack;
    }
    char name[32];
    std::snprintf(name, sizeof name, "M_Attack%d", attack);
    // Within hit distance the queue is replaced by the attack and a step back; otherwise the
    // pattern below is only appended.
    if (distance < m_HitDistance) {
        Tell(MSG_MOTIONQUEUE_CLEAR);
        TellText(MSG_MOTIONQUEUE_PUSH_BACK, name);
        TellText(MSG_MOTIONQUEUE_PUSH_BACK, "M_Back");
    }
    // A null entry is where the attack's name goes in the pattern.
    static const std::vector<const char*> kMoves[6] = {
        {"M_Forward", nullptr, "M_Forward"},
        {"M_Forward", nullptr, "M_Back", "M_Forward"},
        {"M_Forward", "M_Left", nullptr, "M_Back", "M_Forward"},
        {"M_Forward", "M_Right", nullptr, "M_Back", "M_Forward"},
        {"M_Left", nullptr, "M_Left"},
        {"M_Right", nullptr, "M_Right"},
    };
    // Pattern 2 with attack 1 queues M_Forward, M_Left, M_Attack1, M_Back, M_Forward.
    for (const char* move : kMoves[m_FightMove]) TellText(MSG_MOTIONQUEUE_PUSH_BACK, move ? move : name);
    // The guard waits until the body reports unlocked input or an empty motion queue.
    m_AttackReady = 0;
}

void CQVGuard::EvaluateAttackHit() {
    CQVCharacter* body = Body();
    CQVActor* target = Target();
    // A hit needs the target within hit distance and in sight, and the body must not be held.
    if (body && target && Vec3_Length(body->GetWorldPosition() - target->GetWorldPosition()) < m_HitDistance &&
        CanSee(target) && HoldTimeOf(body) <= 0.0f) {
        m_CaughtTimer = kStrikeTime;
        const AttackParam* row = SelectedAttack();
        // Uses the selected row's effect multiplier, or 1 when there is no row.
        ApplyHit(target, m_Attacks.empty() || row == nullptr ? 1.0f : row->effectMul);
        m_TimeSinceHit = 0.0f;
        Tell(MSG_MOTIONQUEUE_CLEAR);
        TellText(MSG_MOTIONQUEUE_PUSH_BACK, "M_Back");
        TellText(MSG_MOTIONQUEUE_PUSH_BACK, "M_Back");
        TellText(MSG_MOTIONQUEUE_PUSH_BACK, "M_Neutral");
    }
    // Parked whether or not the hit landed, so each arming is evaluated once.
    m_AttackEvalCountdown = kNoHit;
}

void CQVGuard::ArmAttack(const char* motion) {
    // Only fighters arm. The first two characters of the motion are skipped, so "M_Attack2"
    // matches "Attack2".
    if (m_GuardType != GUARD_FIGHTER || motion == nullptr || std::strlen(motion) < 2) return;
    const char* base = motion + 2;
    for (const char* attack : {"Attack0", "Attack1", "Attack2", "Attack3"}) {
        if (std::strcmp(base, attack) != 0) continue;
        const AttackParam* row = SelectedAttack();
        // Process counts this down and evaluates the hit once it passes zero.
        m_AttackEvalCountdown = m_Attacks.empty() || row == nullptr ? kDefaultEvalDelay : row->evalDelay;
        return;
    }
}

// ---------------------------------------------------------------------------
// The per-frame step

void CQVGuard::CatchStep(float dt) {
    // Only a path guard with a running countdown counts, and the catch is counted on the frame the
    // countdown reaches zero.
    if (m_GuardType != GUARD_PATH || m_CaughtTimer <= 0.0f) return;
    m_CaughtTimer -= dt;
    if (m_CaughtTimer > 0.0f) return;
    CountCatch();
}

void CQVGuard::CountCatch() {
    // Zeroed first, so CatchStep does not count the same catch again.
    m_CaughtTimer = 0.0f;
    CQVActor* target = Target();
    CQVCharacter* body = Body();
    if (target == nullptr) return;
    // The count is the caught body's own; a target that is no Character has
    // none and is never moved.
    CQVCharacter* caught = AsCharacter(target);
    uint32_t moved = 0;
    // A count reaching 3 is reset and sends the Character to a random "DungeonSpawn" point. When
    // none is found, the Character stays and the report says it was not moved.
    if (caught && ++caught->m_CaughtCount > kCatchesBeforeTransfer) {
        caught->m_CaughtCount = 0;
        const std::vector<uint32_t> spawns = CQVActorSystem::FindActorsByName("DungeonSpawn", CLASS_SPAWN_POINT);
        if (!spawns.empty()) {
            CQVActor* spawn = CQVActorSystem::GetActorById(spawns[static_cast<size_t>(Random_Next()) % spawns.size()]);
            if (spawn) {
                target->SendValue(MSG_SET_POSITION, WorldPositionOf(spawn));
                moved = 1;
            }
        }
    }
    // The body's id (or none), the target's id and whether the target was moved; sent to the
    // inventory here and replicated to peers.
    const uint32_t report[3] = {body ? body->m_Id : ACTOR_ID_NONE, target->m_Id, moved};
    if (CQVActor* inventory = CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY))
        inventory->HandleMessage(MSG_GUARD_HIT_CHARACTER, Args_Of(report, sizeof report));
    if (g_ActorSystem) g_ActorSystem->ReplicateMessage(ACTOR_ID_INVENTORY, MSG_GUARD_HIT_CHARACTER,
                                                       Args_Of(report, sizeof report));
}

void CQVGuard::Process() {
    // A guard that is not operational skips its base Process too.
    if (!IsOperational()) return;
    RefreshClock(this);
    const float dt = m_Clock ? m_Clock->dt : 0.0f;
    CQVCharacter* body = Body();
    // A suspended body pauses every guard step, but the base Process still runs.
    if (body == nullptr || !body->IsSuspended()) {
        // The trail records even when there is no body.
        m_Trail.Record(dt);
        if (body) {
            // Fighters and path guards die once; the state check keeps SetState from being called
            // again each frame.
            if ((m_GuardType == GUARD_FIGHTER || m_GuardType == GUARD_PATH) && body->m_Health <= 0.0f &&
                m_State != GUARD_DEAD)
                SetState(GUARD_DEAD);
            CatchStep(dt);
            m_StateTime += dt;
            m_TimeSinceHit += dt;
            m_FightTimer += dt;
            m_AttackEvalCountdown -= dt;
            if (m_AttackEvalCountdown < 0.0f) EvaluateAttackHit();
            // The path AI runs only in path mode 1, which Precalculate sets when it finds a Path
            // Node child.
            if (m_PathMode == 1) StepAI(dt);
        }
    }
    CQVActor::Process();
}

// ---------------------------------------------------------------------------
// Reacting to the body

void CQVGuard::OnBodyMessage(uint32_t id, MessageArgs args) {
    // Called with each message the body handled, from MSG_COMMAND_SPY.
    switch (id) {
    case MSG_COLLISION_EVENT:
        OnCollision(args);
        break;
    case MSG_CHANGE_CPHEALTH:
        OnHurt();
        break;
    case MSG_CALLBACK_MOTION_SET:
        // The motion just set may arm an attack.
        ArmAttack(Args_Text(args));
        break;
    case MSG_ON_UNLOCK_INPUT:
    case MSG_CHAR_MOTION_QUEUE_EMPTY:
        m_AttackReady = 1;
        break;
    default:
        break;
    }
}

void CQVGuard::OnCollision(MessageArgs args) {
    CQVCharacter* body = Body();
    // The first volume is the other actor's. The second is the volume on this side, whose name,
    // flags and owner are read.
    const ColObj* first = Args_Pointer<ColObj>(MSG_COLLISION_EVENT, args);
    const ColObj* second = Args_Pointer<ColObj>(MSG_COLLISION_EVENT, args, sizeof(ColObj*));
    if (body == nullptr || first == nullptr || second == nullptr || first->owner == nullptr ||
        second->owner == nullptr)
        return;
    CQVActor* other = first->owner;
    CQVCharacter* character = AsCharacter(other);
    // Only a Character in the same draw group is taken in, after the quiet period, and only while
    // the guard sleeps, patrols or idles.
    if (character && other->m_DrawGroupId == second->owner->m_DrawGroupId && m_TimeSinceHit > kHitQuiet &&
        (m_State == GUARD_SLEEP || m_State == GUARD_PATROL || m_State == GUARD_IDLE)) {
        // The target is kept even when a held body takes it no further.
        SetTarget(character);
        if (HoldTimeOf(body) > 0.0f) return;
        const float range = SensorRange(*second);
        const float d = Vec3_Length(WorldPositionOf(character) - WorldPositionOf(body));
        const bool asleep = m_State == GUARD_SLEEP;
        // The sensor's first letter names the sense: 'H' hears and 'V' sees.
        const char sense = second->name.empty() ? '\0' : second->name[0];
        bool heard = false;
        if (sense == 'H') {
            float noise = 0.0f;
            character->HandleMessage(MSG_GET_NOISE_LEVEL, Args_Of(&noise));
            if (asleep) noise *= kAsleepHearing;
            // Noise of 0.5 in a range of 60 is heard within 30, or within 24 while asleep.
            heard = d < noise * range;
        }
        bool noticed = heard;
        if (!asleep && sense == 'V') {
            CQVActor* hand = FindChildByName(character, "LeftHand");
            // When the guard is awake and the sense is sight, a character is missed only when it
            // has a LeftHand child holding nothing and is past 0.8 of the range. A character
            // without a LeftHand child is always noticed.
            const bool unseen = hand && hand->m_Children.empty() && d > kSightReach * range;
            noticed = !unseen;
        }
        // Noticing also needs a line of sight; the guard's type picks the state it moves to.
        if (noticed && CanSee(character)) {
            if (m_GuardType == GUARD_HUNTED) {
                SetState(GUARD_HUNTED_STATE);
            } else if (m_GuardType == GUARD_FIGHTER) {
                SetState(GUARD_FIGHT);
            } else {
                SetState(GUARD_HUNT);
            }
        }
    }
    // Guards open the doors they touch.
    if ((second->flags & COLOBJ_MARKED) && other->m_ClassType == CLASS_DOOR) {
        // The door is told which actor opens it.
        const uint32_t opener = second->owner->m_Id;
        other->HandleMessage(MSG_OPEN_DOOR_302, Args_Of(&opener));
    }
}

void CQVGuard::OnHurt() {
    CQVCharacter* body = Body();
    // A path guard hurt while not hunting hunts the inventory's master character.
    if (m_GuardType == GUARD_PATH && m_State != GUARD_HUNT) {
        if (CQVActor* inventory = CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY)) {
            uint32_t master = ACTOR_ID_NONE;
            inventory->HandleMessage(MSG_GET_MASTER_CHARACTER, Args_Of(&master));
            if (CQVActor* player = CQVActorSystem::GetActorById(master)) {
                SetTarget(player);
                SetState(GUARD_HUNT);
            }
        }
    }
    const float hold = HoldTimeOf(body);
    // A held body makes the state time start at minus the hold, so a hold of 1.5 s gives -1.5.
    m_StateTime = hold != 0.0f ? -hold : 0.0f;
}

// ---------------------------------------------------------------------------
// Set-up

int CQVGuard::Precalculate() {
    int result = ROW_PASS_ON;
    // Without a character id, only the process is scheduled.
    if (m_CharacterId != ACTOR_ID_NONE) {
        // A box guard given a character becomes a path guard.
        if (m_GuardType == GUARD_BOX) m_GuardType = GUARD_PATH;
        for (CQVActor* child : m_Children) {
            if (child && child->m_ClassType == CLASS_PATH_NODE) {
                m_PathMode = 1;
                // The path starts at the guard itself, so AdvanceNode moves from it to the first
                // node.
                m_CurrentNodeId = m_Id;
                AdvanceNode();
                break;
            }
        }
        CQVCharacter* character = nullptr;
        CQVCharacter* source = BodyTemplate();
        // A template being cloned now is none: this guard lies in that
        // copy, and each copy would clone it again inside the last clone.
        if (CurrentNode() != nullptr && source && g_ActorSystem && !CQVActorSystem::IsBeingCloned(source)) {
            character =
                AsCharacter(g_ActorSystem->CloneActor(source, CQVActorSystem::GetActorById(ACTOR_ID_SCENERY), 1));
        }
        if (character == nullptr) {
            // With no body the guard stops being operational, and the result of 0 keeps the
            // message from the base handler.
            m_Activity &= ~ACTIVITY_OPERATIONAL;
            NoteOperationalLost();
            return 0;
        }
        // Linked both ways: the guard finds its body by id, and the body knows its controller.
        m_BodyId = character->m_Id;
        character->m_ControllerId = m_Id;
        Matrix world = GetWorldMatrix();
        // Row 3 holds the translation, so this raises the body by 40 along y.
        world.m[3][1] += kBodyRaise;
        character->SendValue(MSG_SET_MATRIX, world);
        m_HomePosition = character->GetWorldPosition();
        character->SendValue<uint32_t>(MSG_SET_MASTER, 1);
        character->SendValue(MSG_SET_HOLD_TIME, 0.0f);
        // The command spy makes the body pass what it handles back as MSG_COMMAND_SPY. Direction
        // behaviour 0 makes its look follow its body.
        character->SendValue<uint32_t>(MSG_ADD_COMMANDSPY, m_Id);
        character->SendValue<uint32_t>(MSG_SET_DIRECTION_BEHAVIOUR, 0);
        m_StartHealth = character->AskValue<float>(MSG_GET_HEALTH);
        m_CurrentAttack = 0;
        m_AttackBag.Clear();
        // The bag is refilled on each call, with attack i weighted by its row.
        for (uint32_t i = 0; i < m_Attacks.size(); ++i) m_AttackBag.Add(i, m_Attacks[i].randWeight);
    }
    // Process is scheduled once, whether or not a body was made.
    if (!HasProcess()) ScheduleProcess();
    return result;
}

// The Character a body may be cloned from: anything else is no body.
CQVCharacter* CQVGuard::BodyTemplate() const {
    CQVCharacter* source = AsCharacter(CQVActorSystem::GetActorById(m_CharacterId));
    if (source == nullptr) return nullptr;
    // A template that would make this guard again is refused.
    return MakesItAgain(source) ? nullptr : source;
}

// True when cloning the template would make this guard again, or an actor
// it lies in, as the body is made and started: the template holds it, or
// what the template holds makes it then (a guard whose template does, a
// Spawn Point that spawns on start with a list naming it, and so on). Each
// copy would then clone the template again, without end. What is looked
// through is each actor that cloning makes with all it holds, once.
bool CQVGuard::MakesItAgain(CQVActor* source) const {
    // Depth-first over the actors that cloning would make; each one is looked through once.
    std::vector<CQVActor*> pending{source};
    std::unordered_set<const CQVActor*> seen;
    while (!pending.empty()) {
        CQVActor* made = pending.back();
        pending.pop_back();
        if (made == nullptr || seen.contains(made)) continue;
        // If the made actor holds this guard, or an actor this guard lies in, cloning would
        // repeat.
        if (CQVActorSystem::IsWithin(this, made)) return true;
        std::vector<CQVActor*> held{made};
        // Every descendant of the made actor, with the made actor itself first.
        CollectDescendantsArgs collect{0xFFFFFFFF, 0xFFFFFFFF, &held};
        made->HandleMessage(MSG_COLLECT_DESCENDANTS, Args_Of(&collect));
        for (CQVActor* actor : held) {
            if (!seen.insert(actor).second) continue;
            // An unreadable name counts as a repeat.
            if (!AddWhatItMakes(actor, &pending)) return true;
        }
    }
    return false;
}

void CQVGuard::CopyGuard(const CQVGuard& source) {
    // Copying onto itself is skipped.
    if (&source == this) return;
    kGuardMessages.Copy(*this, source);
}

// ---------------------------------------------------------------------------
// Messages

int CQVGuard::HandleMessage(uint32_t id, MessageArgs args) {
    // The row table goes first; a row that ends the message returns its result here.
    if (const RowResult row = kGuardMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_COMMAND_SPY: {
        // What the body handled; it never reaches the base handler here.
        const MessageArgs* block = Args_Pointer<const MessageArgs>(id, args, 4);
        const CQVActor* from = Args_Pointer<const CQVActor>(id, args, 4 + sizeof(void*));
        // Only the guard's own body is heard, and only while the guard is operational.
        if (IsOperational() && block && from && from->m_Id == m_BodyId && Body())
            OnBodyMessage(Args_Get<uint32_t>(args), *block);
        return 1;
    }
    case MSG_PRECALCULATE:
        if (Precalculate() == 0) return 0;
        break;
    case MSG_CREATE:
        // A copy from another guard takes its fields. A create with no source gets the box areas,
        // and a source of another class changes nothing here.
        if (auto* source = dynamic_cast<CQVGuard*>(Args_Pointer<CQVActor>(id, args))) {
            CopyGuard(*source);
        } else if (Args_Pointer<CQVActor>(id, args) == nullptr) {
            BuildBoxAreas();
        }
        break;
    case MSG_GUARD_NETWORKHUNT: {
        // Only a Character can be hunted; anything else under the id changes nothing.
        CQVCharacter* hunted = AsCharacter(CQVActorSystem::GetActorById(Args_Get<uint32_t>(args)));
        if (hunted == nullptr) break;
        SetTarget(hunted);
        // The network hunt makes the guard operational and its body master.
        m_Activity |= ACTIVITY_OPERATIONAL;
        TellWord(MSG_SET_MASTER, 1);
        SetState(m_GuardType == GUARD_HUNTED ? GUARD_HUNTED_STATE : GUARD_HUNT);
        break;
    }
    case MSG_ADD_GUARD_HIT_EFFECT:
        m_HitEffects.push_back(HitEffect{});
        // The new row becomes the selected one.
        m_CurrentHitEffect = static_cast<int32_t>(m_HitEffects.size()) - 1;
        break;
    case MSG_DELETE_GUARD_HIT_EFFECT:
        // Deletes only a selected row; the selection is cleared either way.
        if (SelectedHitEffect()) m_HitEffects.erase(m_HitEffects.begin() + m_CurrentHitEffect);
        m_CurrentHitEffect = -1;
        break;
    case MSG_ADD_GUARD_ATTACK_PARAM:
        m_Attacks.push_back(AttackParam{});
        m_CurrentAttack = static_cast<int32_t>(m_Attacks.size()) - 1;
        break;
    case MSG_DELETE_GUARD_ATTACK_PARAM:
        if (SelectedAttack()) m_Attacks.erase(m_Attacks.begin() + m_CurrentAttack);
        m_CurrentAttack = -1;
        break;
    default:
        break;
    }
    // Every other message, and most of those handled here, continue to the base handler.
    return CQVActor::HandleMessage(id, args);
}

// ---------------------------------------------------------------------------
// Actor files

int CQVGuard::Serialize(CQVActorArchive* archive, uint32_t flags) {
    // The base actor is read or written first; a failure stops here.
    if (!CQVActor::Serialize(archive, flags)) return 0;
    const uint32_t version = archive->version;
    const bool reading = archive->direction == ARCHIVE_READING;
    // Each later block exists only from its file version on, in this order.
    if (version >= 1) {
        WordBlock block;
        block.Word(&m_CharacterId);
        block.Word(&m_NodeTurnDistance);
        block.Word(&m_UseNodeTime);
        block.Word(&m_GuardType);
        block.Word(&m_RootNodeTime);
        block.Word(&m_HitDistance);
        block.Word(&m_JumpInterval);
        // One reserved word closes the block.
        block.Reserved();
        block.Transfer(archive);
    }
    if (version >= 12) {
        // Each row takes four words: a count that the rest of the file cannot hold is a damaged record.
        uint32_t count = static_cast<uint32_t>(m_HitEffects.size());
        if (!archive->SerializeCount(&count, 16)) return 0;
        // Reading sizes the list before the rows are filled.
        if (reading) m_HitEffects.resize(count);
        for (HitEffect& effect : m_HitEffects) {
            WordBlock block;
            block.Word(&effect.type);
            block.Word(&effect.value);
            block.Word(&effect.time);
            block.Reserved();
            block.Transfer(archive);
        }
        WordBlock hit;
        hit.Word(&m_GethitId);
        hit.Word(&m_DamageId);
        hit.Word(&m_HoldTime);
        hit.Transfer(archive);
        // The selection is cleared after reading, as no saved index goes with the rows.
        if (reading) m_CurrentHitEffect = -1;
    }
    if (version >= 13) {
        uint32_t count = static_cast<uint32_t>(m_Attacks.size());
        if (!archive->SerializeCount(&count, 16)) return 0;
        // Attack rows follow the same pattern: weight, multiplier, delay and one reserved word.
        if (reading) m_Attacks.resize(count);
        for (AttackParam& attack : m_Attacks) {
            WordBlock block;
            block.Word(&attack.randWeight);
            block.Word(&attack.effectMul);
            block.Word(&attack.evalDelay);
            block.Reserved();
            block.Transfer(archive);
        }
        if (reading) m_CurrentAttack = -1;
    }
    if (version >= 16) {
        WordBlock block;
        block.Word(&m_DeadType);
        block.Word(&m_DeadDelay);
        block.Transfer(archive);
    }
    if (version >= 18) archive->SerializeDword(&m_FightDistance);
    // From version 53 on, the initial state is stored too.
    if (version >= 53) archive->SerializeDword(&m_State);
    // Any failure during the transfer gives 0.
    return archive->HasFailed() ? 0 : 1;
}

void CQVGuard::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_GUARD];
    // The class is named and its lineage given from the base class.
    record.Define("Guard", "Guard Character Control", {CLASS_BASE, CLASS_GUARD});
    kGuardMessages.AddSheet(record);
}
