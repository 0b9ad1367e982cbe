/*
 * Drives a parent Character as its controller actor. A message table binds the editor sheet's rows
 * to fields, and also drives copying. Precalculate ties the controller to its body, registers it
 * as the body's command spy and schedules a per-frame MSG_PROCESS. Process advances the clock and
 * timers, handles death, suspension and the not-drawn timers, records the trail, then runs the
 * step of the current state. SetState runs ExitState and then EnterState, which send the
 * state-change notifications to the controller itself. Serialize reads and writes version-gated
 * blocks in a fixed file order.
 */
#include "actors/characters/AIPlayer.h"

#include "actors/characters/FightRows.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/actors/WordBlock.h"
#include "kernel/base/Archive.h"
#include "kernel/base/FrameTime.h"

#include <cstdio>

namespace {

// The motions by AIMotion, and whether the body stands while one plays.
struct AIMotionEntry {
    // The motion string sent with MSG_SET_MOTION; when standing is true, SetCharacterMotion sets
    // m_StationaryMotion to 1 after sending it.
    const char* name;
    bool standing;
};
// Indexed by the AIMotion values, so the order must match that enum: AI_MOTION_WALK is 3 and gives
// {"N_Forward", false}.
constexpr AIMotionEntry kAIMotions[AI_MOTION_COUNT] = {
    {"R_Forward", false},  {"R_Forward1", false}, {"N_Neutral", true}, {"N_Forward", false},
    {"N_Guarding", true},  {"N_Exhausted", true}, {"N_Dead", true},    {"M_Neutral", true},
    {"M_Forward", false},  {"M_Attack0", false},
};

// The flags given with the MSG_PROCESS that Precalculate schedules.
constexpr uint32_t FLAGS_EVERY_FRAME = 0x100;
// The last argument of that ScheduleMessage call.
constexpr uint8_t PROCESS_CHANNEL = 2;

// The sample period given to m_Trail.Start when a fight or a follow begins.
constexpr float kTrailPeriod = 0.2f;
// Seconds ScaredStep waits in the scared state before it returns to idle.
constexpr float kScaredTime = 2.0f;
// The hurt amount sent to the body when the not-drawn delay removes it.
constexpr float kHiddenHurt = 100000.0f;

// A sheet choice list: a label, then name and value pairs, so "Static" stores 1, which is
// AI_TYPE_STATIC.
constexpr const char* kTypeList = "Type:|Normal|0|Static|1|";
// The values 0 to 2 are the StartFollowType values.
constexpr const char* kStartFollowList =
    "Start Follow:|On Action|0|On Follow Distance|1|On Hearing And Vision|2|";
// The values 0 to 3 are the AIDeathType values used by DeadStep.
constexpr const char* kDeathList = "Type:|Non|0|Delete|1|Spawn Random|2|Spawn On Place|3|";

// Rows in sheet order. Each field row binds a set and a get message to a member, with an editor
// label and widget kind; SheetRow rows only lay out the sheet or send a button message.
// HandleMessage offers every message to this table before its own switch.
constexpr MessageRow kAIPlayerRows[] = {
    SheetRow("AI Player Properties", PROP_TITLE),
    SheetRow("Set AI Type.", PROP_SEPARATOR),
    FieldRow<&CQVAIPlayer::m_AIType>(MSG_SET_AI_PLAYER_TYPE, MSG_GET_AI_PLAYER_TYPE, kTypeList, PROP_CHOICE),
    BoolRow<&CQVAIPlayer::m_CanOpenDoor>(MSG_SET_AI_PLAYER_CAN_OPEN_DOOR, MSG_GET_AI_PLAYER_CAN_OPEN_DOOR,
                                         "Can Open Door:", PROP_CHECK),
    BoolRow<&CQVAIPlayer::m_NeverRunInFight>(MSG_SET_AI_PLAYER_NEVER_RUN_IN_FIGHT,
                                             MSG_GET_AI_PLAYER_NEVER_RUN_IN_FIGHT, "Never Run In Fight:", PROP_CHECK),
    SheetRow("Delete If Not Drawn:", PROP_SEPARATOR),
    BoolRow<&CQVAIPlayer::m_DeleteIfNotDrawn>(MSG_SET_AI_PLAYER_DELETE_IF_NOT_DRAWN,
                                              MSG_GET_AI_PLAYER_DELETE_IF_NOT_DRAWN, "Use Delete If Not Drawn:",
                                              PROP_CHECK),
    FieldRow<&CQVAIPlayer::m_DeleteDelay>(MSG_SET_AI_PLAYER_DELETE_IF_NOT_DRAWN_TIME,
                                          MSG_GET_AI_PLAYER_DELETE_IF_NOT_DRAWN_TIME, "Delete Delay:", PROP_TIME),
    SheetRow("Not Drawn Event Timer:", PROP_SEPARATOR),
    FieldRow<&CQVAIPlayer::m_NotDrawnEventTime>(MSG_SET_AI_PLAYER_NOT_DRAWN_EVENT_TIME,
                                                MSG_GET_AI_PLAYER_NOT_DRAWN_EVENT_TIME, "Time:", PROP_TIME),
    SheetRow("Follow Properties", PROP_TITLE),
    FieldRow<&CQVAIPlayer::m_StartFollowType>(MSG_SET_AI_PLAYER_START_FOLLOW_TYPE,
                                              MSG_GET_AI_PLAYER_START_FOLLOW_TYPE, kStartFollowList, PROP_CHOICE),
    FieldRow<&CQVAIPlayer::m_FollowDistance>(MSG_SET_AI_PLAYER_FOLLOW_DISTANCE, MSG_GET_AI_PLAYER_FOLLOW_DISTANCE,
                                             "Distance:", PROP_REAL),
    FieldRow<&CQVAIPlayer::m_FollowMinTime>(MSG_SET_AI_PLAYER_FOLLOW_MIN_TIME, MSG_GET_AI_PLAYER_FOLLOW_MIN_TIME,
                                            "Min Time:", PROP_TIME),
    FieldRow<&CQVAIPlayer::m_FollowMaxTime>(MSG_SET_AI_PLAYER_FOLLOW_MAX_TIME, MSG_GET_AI_PLAYER_FOLLOW_MAX_TIME,
                                            "Max Time:", PROP_TIME),
    FieldRow<&CQVAIPlayer::m_FollowGroup>(MSG_SET_AI_PLAYER_FOLLOW_GROUP_5B3, MSG_GET_AI_PLAYER_FOLLOW_GROUP,
                                          "Follow Group:", PROP_GROUP_MASK),
    SheetRow("Fight Properties", PROP_TITLE),
    FieldRow<&CQVAIPlayer::m_FightDistance>(MSG_SET_AI_PLAYER_FIGHT_DISTANCE, MSG_GET_AI_PLAYER_FIGHT_DISTANCE,
                                            "Fight Dist:", PROP_REAL),
    FieldRow<&CQVAIPlayer::m_HitDistance>(MSG_SET_AI_PLAYER_FIGHT_HIT_DISTANCE,
                                          MSG_GET_AI_PLAYER_FIGHT_HIT_DISTANCE, "Hit Dist:", PROP_REAL),
    FieldRow<&CQVAIPlayer::m_FightGroup>(MSG_SET_AI_PLAYER_FIGHT_GROUP_5BC, MSG_GET_AI_PLAYER_FIGHT_GROUP,
                                         "Fight Group:", PROP_GROUP_MASK),
    PickerRow<&CQVAIPlayer::AttackNames, &CQVAIPlayer::m_SelectedAttack>(
        MSG_SELECT_AI_PLAYER_ATTACK, MSG_AI_PLAYER_ATTACK_NAMES, "Attack", PROP_PICKER),
    SheetRow("Add Attack|Add|", PROP_BUTTON, MSG_ADD_AI_PLAYER_ATTACK_PARAM),
    SheetRow("Delete Attack|Delete|", PROP_BUTTON, MSG_DELETE_AI_PLAYER_ATTACK_PARAM),
    SheetRow("Attack Param", PROP_SEPARATOR),
    FieldRow<&CQVAIPlayer::SelectedAttack, &AttackParam::randWeight>(
        MSG_SET_AI_PLAYER_ATTACK_PARAM_RAND_WEIGHT, MSG_GET_AI_PLAYER_ATTACK_PARAM_RAND_WEIGHT, "Rand", PROP_UINT),
    FieldRow<&CQVAIPlayer::SelectedAttack, &AttackParam::evalDelay>(MSG_SET_AI_PLAYER_ATTACK_PARAM_EVAL_DELAY,
                                                                     MSG_GET_AI_PLAYER_ATTACK_PARAM_EVAL_DELAY,
                                                                     "Eval Delay", PROP_TIME),
    FieldRow<&CQVAIPlayer::SelectedAttack, &AttackParam::effectMul>(MSG_SET_AI_PLAYER_ATTACK_PARAM_EFFECT_MUL,
                                                                     MSG_GET_AI_PLAYER_ATTACK_PARAM_EFFECT_MUL,
                                                                     "Eff Mul", PROP_REAL),
    BoolRow<&CQVAIPlayer::m_CanFightInGoTo>(MSG_SET_AI_PLAYER_START_FIGHT_IN_GO_TO_STATE,
                                            MSG_GET_AI_PLAYER_START_FIGHT_IN_GO_TO_STATE, "Can Fight In Go To State:",
                                            PROP_CHECK),
    SheetRow("Hit Effect Properties", PROP_TITLE),
    SheetRow("Character Animation Effect", PROP_SEPARATOR),
    FieldRow<&CQVAIPlayer::m_GethitId>(MSG_SET_AI_PLAYER_HIT_GETHIT_ID, MSG_GET_AI_PLAYER_HIT_GETHIT_ID, kHitGethitList,
                                       PROP_CHOICE),
    FieldRow<&CQVAIPlayer::m_DamageId>(MSG_SET_AI_PLAYER_HIT_DAMAGE_ID, MSG_GET_AI_PLAYER_HIT_DAMAGE_ID, kHitDamageList,
                                       PROP_CHOICE),
    FieldRow<&CQVAIPlayer::m_HoldTime>(MSG_SET_AI_PLAYER_HIT_HOLD_TIME, MSG_GET_AI_PLAYER_HIT_HOLD_TIME,
                                       "Character Hold Time", PROP_TIME),
    SheetRow("Hit Effect Management", PROP_SEPARATOR),
    PickerRow<&CQVAIPlayer::HitEffectNames, &CQVAIPlayer::m_SelectedHitEffect>(
        MSG_SELECT_AI_PLAYER_HIT_EFFECT, MSG_AI_PLAYER_HIT_EFFECT_NAMES, "Effect", PROP_PICKER),
    SheetRow("Add Effect|Add|", PROP_BUTTON, MSG_ADD_AI_PLAYER_HIT_EFFECT),
    SheetRow("Delete Effect|Delete|", PROP_BUTTON, MSG_DELETE_AI_PLAYER_HIT_EFFECT),
    SheetRow("Hit Effect", PROP_SEPARATOR),
    FieldRow<&CQVAIPlayer::SelectedHitEffect, &HitEffect::type>(
        MSG_SET_AI_PLAYER_HIT_EFFECT_TYPE, MSG_GET_AI_PLAYER_HIT_EFFECT_TYPE, kHitEffectList, PROP_CHOICE),
    FieldRow<&CQVAIPlayer::SelectedHitEffect, &HitEffect::value>(
        MSG_SET_AI_PLAYER_HIT_EFFECT_VALUE, MSG_GET_AI_PLAYER_HIT_EFFECT_VALUE, "Value", PROP_REAL),
    FieldRow<&CQVAIPlayer::SelectedHitEffect, &HitEffect::time>(
        MSG_SET_AI_PLAYER_HIT_EFFECT_TIME, MSG_GET_AI_PLAYER_HIT_EFFECT_TIME, "Time", PROP_TIME),
    SheetRow("Death Properties", PROP_TITLE),
    FieldRow<&CQVAIPlayer::m_DeathType>(MSG_SET_AI_PLAYER_DEATH_TYPE, MSG_GET_AI_PLAYER_DEATH_TYPE, kDeathList,
                                        PROP_CHOICE),
    FieldRow<&CQVAIPlayer::m_DeathDelay>(MSG_SET_AI_PLAYER_DEATH_DELAY, MSG_GET_AI_PLAYER_DEATH_DELAY, "Delay",
                                         PROP_TIME),
    SheetRow("Memory Properties", PROP_TITLE),
    BoolRow<&CQVAIPlayer::m_UseMemory>(MSG_SET_AI_PLAYER_USE_MEMORY, MSG_GET_AI_PLAYER_USE_MEMORY, "Use Memory:",
                                       PROP_CHECK),

    // A pair without a sheet row.
    FieldRow<&CQVAIPlayer::m_TurnSpeed>(MSG_SET_AI_PLAYER_TURN_SPEED, MSG_GET_AI_PLAYER_TURN_SPEED),
};

// What a copy takes besides the fields the rows bind; the links are set by hand.
constexpr MessageTable kAIPlayerMessages{
    kAIPlayerRows,
    CopiedFields<&CQVAIPlayer::m_StationaryMotion, &CQVAIPlayer::m_LoopMotion, &CQVAIPlayer::m_State,
                 &CQVAIPlayer::m_PreviousState, &CQVAIPlayer::m_TimeInState, &CQVAIPlayer::m_InitialHealth,
                 &CQVAIPlayer::m_Drawn, &CQVAIPlayer::m_SteerYaw, &CQVAIPlayer::m_Cooldown,
                 &CQVAIPlayer::m_AttackEvalTimer, &CQVAIPlayer::m_SpawnNotify, &CQVAIPlayer::m_HeightTimer,
                 &CQVAIPlayer::m_StuckAnchor, &CQVAIPlayer::m_StuckTimer, &CQVAIPlayer::m_NotDrawnTimer,
                 &CQVAIPlayer::m_Trail, &CQVAIPlayer::m_RouteConnector, &CQVAIPlayer::m_NodeList,
                 &CQVAIPlayer::m_NodeIndex, &CQVAIPlayer::m_NodeStep, &CQVAIPlayer::m_CanJump, &CQVAIPlayer::m_GoToPoints,
                 &CQVAIPlayer::m_GoToMotion, &CQVAIPlayer::m_SightTick, &CQVAIPlayer::m_LostTime,
                 &CQVAIPlayer::m_SeenTime, &CQVAIPlayer::m_Seen, &CQVAIPlayer::m_ScareTimer,
                 &CQVAIPlayer::m_RouteMemories, &CQVAIPlayer::m_RouteIndex, &CQVAIPlayer::m_TimeSinceTarget,
                 &CQVAIPlayer::m_Attacks, &CQVAIPlayer::m_SelectedAttack, &CQVAIPlayer::m_AttackTickets,
                 &CQVAIPlayer::m_HitEffects, &CQVAIPlayer::m_SelectedHitEffect>()};

// A new row with the defaults, chosen.
template <typename T>
void AddRow(std::vector<T>& rows, int32_t* selected) {
    // The new default row becomes the selection: with two rows present it lands at index 2 and the
    // selection becomes 2.
    rows.push_back(T{});
    *selected = static_cast<int32_t>(rows.size()) - 1;
}

// The chosen row goes, when there is one; nothing is chosen afterwards.
template <typename T>
void DeleteRow(std::vector<T>& rows, int32_t* selected) {
    // Erases only when FightRows_At finds a row at the selection; the selection is reset to -1 in
    // both cases.
    if (FightRows_At(rows, *selected)) rows.erase(rows.begin() + *selected);
    *selected = -1;
}

}  // namespace

// The class type is what Character() and the class record rely on; the links need this controller
// as their owner.
CQVAIPlayer::CQVAIPlayer() {
    m_ClassType = CLASS_AI_PLAYER;
    SetLinkOwners();
}

// Only the target link is released here.
CQVAIPlayer::~CQVAIPlayer() {
    m_TargetLink.Unlink();
}

// Called from the constructor and again on the init messages, so new, loaded and copied
// controllers all own their links.
void CQVAIPlayer::SetLinkOwners() {
    m_CharacterLink.SetOwner(this);
    m_TargetLink.SetOwner(this);
}

// Gives null unless the linked actor is a CLASS_CHARACTER, so every Tell, TellReal and TellText is
// silently dropped when there is no body.
CQVCharacter* CQVAIPlayer::Character() const {
    CQVActor* body = m_CharacterLink.target;
    return body && body->m_ClassType == CLASS_CHARACTER ? static_cast<CQVCharacter*>(body) : nullptr;
}

// The row at the attack selection, as FightRows_At finds it; the sheet's attack fields read and
// write through this.
AttackParam* CQVAIPlayer::SelectedAttack() { return FightRows_At(m_Attacks, m_SelectedAttack); }

// The same as SelectedAttack, for the hit-effect list and its selection.
HitEffect* CQVAIPlayer::SelectedHitEffect() { return FightRows_At(m_HitEffects, m_SelectedHitEffect); }

// Names only depend on the row count; true picks the attack naming, false the hit-effect naming.
std::vector<std::string> CQVAIPlayer::AttackNames() const { return FightRows_Names(true, m_Attacks.size()); }

std::vector<std::string> CQVAIPlayer::HitEffectNames() const { return FightRows_Names(false, m_HitEffects.size()); }

// Sends a message with no arguments to the body, if there is one.
void CQVAIPlayer::Tell(uint32_t id) const {
    if (CQVCharacter* character = Character()) character->HandleMessage(id, nullptr);
}

// The argument points at the local copy of value, which lives for the length of the call.
void CQVAIPlayer::TellReal(uint32_t id, float value) const {
    if (CQVCharacter* character = Character()) character->HandleMessage(id, Args_Of(&value));
}

void CQVAIPlayer::TellText(uint32_t id, const char* text) const {
    if (CQVCharacter* character = Character()) character->HandleMessage(id, Args_Of(text));
}

// ---------------------------------------------------------------------------
// States

void CQVAIPlayer::SetCharacterMotion(uint32_t motion) {
    // An out-of-range motion is ignored. m_StationaryMotion is 0 while the body handles
    // MSG_SET_MOTION and becomes 1 afterwards only for standing motions: AI_MOTION_ATTACK
    // ("M_Attack0") leaves it 0, while AI_MOTION_NEUTRAL sets it back to 1.
    CQVCharacter* character = Character();
    if (character == nullptr || motion >= AI_MOTION_COUNT) return;
    m_StationaryMotion = 0;
    character->HandleMessage(MSG_SET_MOTION, Args_Of(kAIMotions[motion].name));
    if (kAIMotions[motion].standing) m_StationaryMotion = 1;
}

// The controller leaves the trail: no more samples, and it walks it no more.
void CQVAIPlayer::StopTrail() {
    // Both are needed: Stop ends the sampling, and follow = 0 keeps the steering from walking the
    // samples already taken.
    m_Trail.Stop();
    m_Trail.follow = 0;
}

// Setting the current state again does nothing, so no exit or enter messages repeat. The exit runs
// with both ends known before the enter, so the paired messages such as follow-to-fight go out
// before the new state's start message.
void CQVAIPlayer::SetState(int32_t state) {
    if (state == m_State) return;
    const int32_t old = m_State;
    m_PreviousState = old;
    m_State = state;
    m_TimeInState = 0.0f;
    ExitState(old, state);
    EnterState(state);
}

// Each state sends its own stop message first, then a message for the specific pair when the
// destination matches; for example FOLLOW to FIGHT sends STOP_FOLLOW, then FOLLOW_TO_FIGHT.
// Leaving fight or follow stops the trail and resets m_TimeSinceTarget.
void CQVAIPlayer::ExitState(int32_t old, int32_t next) {
    switch (old) {
    case AI_STATE_IDLE:
        SendSelf(MSG_ON_AI_PLAYER_STOP_IDLE);
        if (next == AI_STATE_FOLLOW) SendSelf(MSG_ON_AI_PLAYER_IDLE_TO_FOLLOW);
        break;
    case AI_STATE_FIGHT:
        StopTrail();
        SendSelf(MSG_ON_AI_PLAYER_STOP_FIGHT);
        m_TimeSinceTarget = 0.0f;
        break;
    case AI_STATE_FOLLOW:
        StopTrail();
        SendSelf(MSG_ON_AI_PLAYER_STOP_FOLLOW);
        if (next == AI_STATE_IDLE) SendSelf(MSG_ON_AI_PLAYER_FOLLOW_TO_IDLE);
        if (next == AI_STATE_SCARED) SendSelf(MSG_ON_AI_PLAYER_FOLLOW_TO_SCARED);
        if (next == AI_STATE_FIGHT) SendSelf(MSG_ON_AI_PLAYER_FOLLOW_TO_FIGHT);
        m_TimeSinceTarget = 0.0f;
        break;
    case AI_STATE_DEAD:
        SendSelf(MSG_ON_AI_PLAYER_STOP_DEAD);
        break;
    case AI_STATE_GO_TO:
        // Leaving go-to drops any points that were not reached.
        m_GoToPoints.clear();
        break;
    case AI_STATE_SCARED:
        SendSelf(MSG_ON_AI_PLAYER_STOP_SCARED);
        if (next == AI_STATE_IDLE) SendSelf(MSG_ON_AI_PLAYER_SCARED_TO_IDLE);
        if (next == AI_STATE_FOLLOW) SendSelf(MSG_ON_AI_PLAYER_SCARED_TO_FOLLOW);
        break;
    default:
        break;
    }
}

// Entering a state sets up its motion, trail or flags, then announces it with a start message to
// the controller itself.
void CQVAIPlayer::EnterState(int32_t state) {
    switch (state) {
    case AI_STATE_IDLE:
        SetCharacterMotion(AI_MOTION_NEUTRAL);
        m_LoopMotion = AI_MOTION_NEUTRAL;
        SendSelf(MSG_ON_AI_PLAYER_START_IDLE);
        break;
    case AI_STATE_FIGHT:
        SendSelf(MSG_ON_AI_PLAYER_START_FIGHT);
        // Only the normal type trails the target and looks for a helper; a static controller skips
        // both and only plays the attack motion.
        if (m_AIType == AI_TYPE_NORMAL) {
            m_Trail.Start(Target(), kTrailPeriod);
            FindHelperForTarget(Target());
        }
        SetCharacterMotion(AI_MOTION_ATTACK);
        // Entering a fight counts the target as seen.
        m_Seen = 1;
        ChooseFightMove();
        break;
    case AI_STATE_FOLLOW:
        // A follow samples the target's positions with the same period as a fight.
        m_Trail.Start(Target(), kTrailPeriod);
        SendSelf(MSG_ON_AI_PLAYER_START_FOLLOW);
        break;
    case AI_STATE_DEAD:
        SendSelf(MSG_ON_AI_PLAYER_START_DEAD);
        break;
    case AI_STATE_GO_TO:
        StopTrail();
        break;
    case AI_STATE_SCARED:
        SendSelf(MSG_ON_AI_PLAYER_START_SCARED);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The per-frame step

void CQVAIPlayer::Process() {
    // Nothing at all runs, the base Process included, while the actor is not operational.
    if (!IsOperational()) return;
    ActorClock* clock = m_Clock;
    // A clock shared by several actors is advanced only once per frame, because its frameStamp is
    // compared with the global frame number; a manual clock is never advanced here.
    if (!(clock->flags & CLOCK_MANUAL) && clock->frameStamp != g_FrameNumber) UpdateClock(clock);
    const float dt = clock->dt;
    m_FrameDt = dt;
    CQVCharacter* character = Character();
    // Death is checked before suspension, so a suspended body with no health still enters the dead
    // state, and the dead state keeps stepping while the body is suspended.
    if (character && character->m_Health <= 0.0f && m_State != AI_STATE_DEAD) SetState(AI_STATE_DEAD);
    // A suspended, living body freezes the controller: its timers do not advance and the base
    // Process does not run.
    if (character && character->IsSuspended() && m_State != AI_STATE_DEAD) return;
    m_TimeInState += dt;
    m_TimeSinceTarget += dt;
    // The cooldown keeps falling below zero; readers compare it, nothing clamps it.
    m_Cooldown -= dt;
    bool stop = false;
    // When the not-drawn delay removes the body, the state step and the base Process are skipped
    // for this frame.
    NotDrawnStep(dt, &stop);
    if (stop) return;
    // The trail records in every state; it only takes samples while started.
    m_Trail.Record(dt);
    switch (m_State) {
    case AI_STATE_IDLE:
        IdleStep();
        break;
    case AI_STATE_CONNECTOR:
        ConnectorStep();
        break;
    case AI_STATE_FIGHT:
        FightStep();
        break;
    case AI_STATE_FOLLOW:
        FollowStep();
        break;
    case AI_STATE_DEAD:
        DeadStep();
        break;
    case AI_STATE_GO_TO:
        GoToStep();
        break;
    case AI_STATE_SCARED:
        ScaredStep();
        break;
    default:
        break;
    }
    // The base Process runs last, after the state step has issued its messages.
    CQVActor::Process();
}

// The timer only grows while the body is not drawn. Deletion wins over the event. The delete flag
// is cleared, so removal happens once: with a 5 s delay, the first frame past 5 s removes the body
// and sends the large hurt.
void CQVAIPlayer::NotDrawnStep(float dt, bool* stop) {
    if (m_Drawn) return;
    m_NotDrawnTimer += dt;
    if (m_DeleteIfNotDrawn && m_NotDrawnTimer > m_DeleteDelay) {
        m_NotDrawnTimer = 0.0f;
        m_DeleteIfNotDrawn = 0;
        SetState(AI_STATE_REMOVED);
        TellReal(MSG_HURT, kHiddenHurt);
        *stop = true;
    } else if (m_NotDrawnEventTime != 0.0f && m_NotDrawnTimer > m_NotDrawnEventTime) {
        m_NotDrawnTimer = 0.0f;
        SendSelf(MSG_ON_AI_PLAYER_NOT_DRAWN_TIMER);
    }
}

// Idle stops both actions on every frame, not just once on entry.
void CQVAIPlayer::IdleStep() {
    Tell(MSG_CC_RACTION1_STOP);
    Tell(MSG_CC_RACTION2_STOP);
    m_LoopMotion = AI_MOTION_NEUTRAL;
}

// Any scare lasts just over kScaredTime, 2 s, measured from the state change.
void CQVAIPlayer::ScaredStep() {
    if (m_TimeInState > kScaredTime) SetState(AI_STATE_IDLE);
    m_LoopMotion = AI_MOTION_NEUTRAL;
}

// Both actions stop each frame. Removal or revival waits until the death delay has passed and also
// until the body is not drawn, so it never happens in view. AI_DEATH_NONE leaves the controller
// dead for good.
void CQVAIPlayer::DeadStep() {
    Tell(MSG_CC_RACTION1_STOP);
    Tell(MSG_CC_RACTION2_STOP);
    if (m_TimeInState <= m_DeathDelay || m_Drawn) return;
    switch (m_DeathType) {
    case AI_DEATH_DELETE:
        SetState(AI_STATE_REMOVED);
        Tell(MSG_KILL);
        break;
    case AI_DEATH_SPAWN_RANDOM:
    case AI_DEATH_SPAWN_ON_PLACE: {
        // Both spawn types revive in the same way here: the health from Precalculate is restored,
        // the dead lock is released, and the controller goes idle.
        TellReal(MSG_SET_HEALTH, m_InitialHealth);
        const uint32_t off = 0;
        if (CQVCharacter* character = Character()) character->HandleMessage(MSG_SET_DEAD_LOCK, Args_Of(&off));
        SetState(AI_STATE_IDLE);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Set-up

int CQVAIPlayer::Precalculate() {
    // The controller only takes a body when its parent is a Character; otherwise every Tell is a
    // no-op.
    if (m_Parent && m_Parent->m_ClassType == CLASS_CHARACTER) {
        auto* character = static_cast<CQVCharacter*>(m_Parent);
        m_CharacterLink.SetTarget(character);
        // Clearing the spies before adding its own id leaves this controller as the body's only
        // command spy at that point.
        character->HandleMessage(MSG_REMOVE_ALL_COMMANDSPY, nullptr);
        const uint32_t self = m_Id;
        character->HandleMessage(MSG_ADD_COMMANDSPY, Args_Of(&self));
        character->m_ControllerId = m_Id;
        const uint32_t on = 1;
        character->HandleMessage(MSG_SET_MASTER, Args_Of(&on));
        TellReal(MSG_SET_HOLD_TIME, 0.0f);
        float health = 0.0f;
        // The body writes its health into the local; DeadStep gives it back on revival.
        character->HandleMessage(MSG_GET_HEALTH, Args_Of(&health));
        m_InitialHealth = health;
        const uint32_t direction = 0;
        character->HandleMessage(MSG_SET_DIRECTION_BEHAVIOUR, Args_Of(&direction));
        const uint32_t type = CHARACTER_GUARD;
        character->HandleMessage(MSG_SET_CHARACTER_TYPE, Args_Of(&type));
    }
    // Added to, not made anew: the same rows held twice draw as once.
    for (uint32_t i = 0; i < m_Attacks.size(); ++i) m_AttackTickets.Add(i, m_Attacks[i].randWeight);
    // Jumping is allowed only when the skin lists a motion name beginning with 'J' or 'j'.
    m_CanJump = 0;
    if (CQVCharacter* character = Character()) {
        if (CQVActor* skin = FindDescendantByClass(character, CLASS_SKINOBJECT)) {
            std::vector<std::string> names;
            std::vector<std::string>* list = &names;
            // The skin fills the vector through the pointer that is passed to it.
            skin->HandleMessage(MSG_SET_MOTIONSTRINGLIST_448, Args_Of(&list));
            for (const std::string& name : names) {
                if (!name.empty() && (name[0] == 'J' || name[0] == 'j')) m_CanJump = 1;
            }
        }
    }
    // The lookup keeps a repeated Precalculate from scheduling a second per-frame MSG_PROCESS.
    if (FindTimedMessage(MSG_PROCESS) == nullptr && g_ActorSystem) {
        g_ActorSystem->ScheduleMessage(this, MSG_PROCESS, nullptr, FLAGS_EVERY_FRAME, 0.0f, 0.0f, 0.0f, nullptr,
                                       PROCESS_CHANNEL);
    }
    // A fight or a follow saved with a level has lost its target: start idle, quietly.
    if (m_State == AI_STATE_FIGHT || m_State == AI_STATE_FOLLOW) {
        m_State = AI_STATE_IDLE;
        m_PreviousState = -1;
    }
    if (CQVCharacter* character = Character()) {
        character->m_MotionIndex = 0xFFFFFFFF;
        character->HandleMessage(MSG_SET_MOTION, Args_Of("N_Neutral"));
    }
    // HandleMessage ignores this result and passes the message on anyway.
    return ROW_PASS_ON;
}

// Copying an actor onto itself is skipped. The table copies the row-bound fields and the listed
// runtime fields; the links are pointed at the source's actors rather than copied.
void CQVAIPlayer::CopyAIPlayer(const CQVAIPlayer& source) {
    if (&source == this) return;
    kAIPlayerMessages.Copy(*this, source);
    m_CharacterLink.SetTarget(source.m_CharacterLink.target);
    m_TargetLink.SetTarget(source.Target());
}

// ---------------------------------------------------------------------------
// Messages

void CQVAIPlayer::SetGroupBit(uint32_t* mask, MessageArgs args) {
    // The group number is read from offset 0 and the on flag from offset 4. Group 3 with a nonzero
    // flag sets bit 0x4; group 0 or 33 is ignored.
    const uint32_t group = Args_Get<uint32_t>(args);
    const bool on = Args_Get<uint32_t>(args, 4) != 0;
    // Groups are numbered 1 to 32.
    if (group < 1 || group > 32) return;
    const uint32_t bit = 1u << (group - 1);
    *mask = on ? (*mask | bit) : (*mask & ~bit);
}

// Any earlier points are replaced. If the controller is already in go-to, SetState returns early,
// so the new point and motion take effect without an exit or enter.
void CQVAIPlayer::GoTo(const Vector3& point, uint32_t motion) {
    m_GoToPoints.assign(1, point);
    m_GoToMotion = motion;
    SetState(AI_STATE_GO_TO);
}

// The 5 s cooldown lets the backing-off motion play before "Action" or collisions can be handled
// again; the queue is cleared first so "M_Back" plays next.
void CQVAIPlayer::Obstacle() {
    m_Cooldown = 5.0f;
    Tell(MSG_MOTIONQUEUE_CLEAR);
    TellText(MSG_MOTIONQUEUE_PUSH_BACK, "M_Back");
    SetState(AI_STATE_IDLE);
}

int CQVAIPlayer::HandleMessage(uint32_t id, MessageArgs args) {
    // A row that ends the message returns its own result; the switch and the base handler are
    // skipped.
    if (const RowResult row = kAIPlayerMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_COMMAND_SPY: {
        // What the body handled; it never reaches the base handler here.
        const MessageArgs* block = Args_Pointer<const MessageArgs>(id, args, 4);
        const CQVActor* from = Args_Pointer<const CQVActor>(id, args, 4 + sizeof(void*));
        if (block && from && from == Character()) OnBodyMessage(Args_Get<uint32_t>(args), *block);
        return 1;
    }
    case MSG_INIT_NEW:
    case MSG_INIT_LOAD:
    case MSG_INIT_COPY:
        SetLinkOwners();
        break;
    case MSG_PRECALCULATE:
        Precalculate();
        break;
    case MSG_CREATE:
        // A source that is not an AI player is not copied.
        if (auto* source = dynamic_cast<CQVAIPlayer*>(Args_Pointer<CQVActor>(id, args))) CopyAIPlayer(*source);
        break;
    case MSG_KILL:
        // A dying controller detaches itself from the body's spies, then the base handler runs.
        Tell(MSG_REMOVE_ALL_COMMANDSPY);
        break;
    case MSG_INVALID_ACTORPOINTER:
        // A stale target pointer drops the target and makes the controller inactive.
        m_TargetLink.Unlink();
        SetState(AI_STATE_INACTIVE);
        break;
    case MSG_SPAWN_NOTIFY:
        m_SpawnNotify = Args_Get<uint32_t>(args);
        break;
    case MSG_SET_AI_PLAYER_STATE_IDLE:
        SetState(AI_STATE_IDLE);
        break;
    case MSG_SET_AI_PLAYER_STATE_SCARED:
        SetState(AI_STATE_SCARED);
        break;
    case MSG_SET_AI_PLAYER_STATE_INACTIVE:
        SetState(AI_STATE_INACTIVE);
        break;
    case MSG_ADD_AI_PLAYER_ATTACK_PARAM:
        AddRow(m_Attacks, &m_SelectedAttack);
        break;
    case MSG_DELETE_AI_PLAYER_ATTACK_PARAM:
        DeleteRow(m_Attacks, &m_SelectedAttack);
        break;
    case MSG_ADD_AI_PLAYER_HIT_EFFECT:
        AddRow(m_HitEffects, &m_SelectedHitEffect);
        break;
    case MSG_DELETE_AI_PLAYER_HIT_EFFECT:
        DeleteRow(m_HitEffects, &m_SelectedHitEffect);
        break;
    case MSG_SET_AI_PLAYER_FOLLOW_GROUP_5B5:
        SetGroupBit(&m_FollowGroup, args);
        break;
    case MSG_SET_AI_PLAYER_FIGHT_GROUP_5BE:
        SetGroupBit(&m_FightGroup, args);
        break;
    case MSG_AI_PLAYER_SEARCH_AND_GO_TO_ACTOR:
        SearchAndGoToActor(Args_TextOr(args));
        break;
    case MSG_AI_PLAYER_GO_TO_POSITION:
        // A plain position always uses the run motion.
        GoTo(Args_Get<Vector3>(args), AI_MOTION_RUN);
        break;
    case MSG_AI_PLAYER_GO_TO_ACTOR:
    case MSG_AI_PLAYER_WALK_TO_ACTOR:
    case MSG_AI_PLAYER_RUN_TO_ACTOR:
        // No actor, no walk: the state stays as it is.
        if (CQVActor* goal = Args_Pointer<CQVActor>(id, args))
            GoTo(goal->GetWorldPosition(), id == MSG_AI_PLAYER_WALK_TO_ACTOR ? AI_MOTION_WALK : AI_MOTION_RUN);
        break;
    case MSG_AI_PLAYER_OBSTACLE:
    case MSG_AI_PLAYER_SHAFT:
        Obstacle();
        break;
    case MSG_AI_PLAYER_OBSTACLE_JUMP:
        // Without jump motions an obstacle jump does nothing, while a shaft jump falls back to
        // backing off.
        if (m_CanJump) Tell(MSG_CC_JUMP);
        break;
    case MSG_AI_PLAYER_SHAFT_JUMP:
        if (m_CanJump) {
            Tell(MSG_CC_JUMP);
        } else {
            Obstacle();
        }
        break;
    default:
        break;
    }
    // Everything except the command spy and rows that end reaches the base handler, including the
    // messages handled above.
    return CQVActor::HandleMessage(id, args);
}

// ---------------------------------------------------------------------------
// Actor files

int CQVAIPlayer::Serialize(CQVActorArchive* archive, uint32_t flags) {
    // The base record comes first; if it fails, nothing of this class is read or written.
    if (!CQVActor::Serialize(archive, flags)) return 0;
    const uint32_t version = archive->version;
    const bool reading = archive->direction == ARCHIVE_READING;
    // Each block exists only in files at or above its version; reading an older file keeps the
    // current values. The blocks follow file order, not version order (19, 27, 19, 27 and so on),
    // so that order must not change.
    if (version >= 1) {
        WordBlock block;
        block.Word(&m_AIType);
        block.Word(&m_UseMemory);
        block.Word(&m_CanOpenDoor);
        block.Word(&m_CanFightInGoTo);
        block.Word(&m_DeleteIfNotDrawn);
        block.Word(&m_DeleteDelay);
        block.Word(&m_NotDrawnEventTime);
        block.Word(&m_NeverRunInFight);
        block.Transfer(archive);
    }
    if (version >= 19) {
        WordBlock block;
        block.Word(&m_FollowDistance);
        block.Word(&m_FollowMinTime);
        block.Word(&m_FollowMaxTime);
        block.Transfer(archive);
    }
    if (version >= 27) {
        WordBlock block;
        block.Word(&m_StartFollowType);
        block.Word(&m_FollowGroup);
        block.Transfer(archive);
    }
    if (version >= 19) {
        WordBlock block;
        block.Word(&m_FightDistance);
        block.Word(&m_HitDistance);
        block.Transfer(archive);
    }
    // The fight group is a single dword, not a word block.
    if (version >= 27) archive->SerializeDword(&m_FightGroup);
    if (version >= 19) {
        // Each row takes four words: a count that the rest of the file cannot hold is a damaged record.
        uint32_t count = static_cast<uint32_t>(m_HitEffects.size());
        if (!archive->SerializeCount(&count, 16)) return 0;
        // When reading, the list is rebuilt with default rows and then filled in place.
        if (reading) m_HitEffects.assign(count, HitEffect{});
        for (HitEffect& effect : m_HitEffects) {
            WordBlock block;
            block.Word(&effect.type);
            block.Word(&effect.value);
            block.Word(&effect.time);
            // Each row's fourth word is reserved, which makes up the 16 bytes per row the count
            // check uses.
            block.Reserved();
            block.Transfer(archive);
        }
        // The hit settings sit between the two lists in the file.
        WordBlock hit;
        hit.Word(&m_GethitId);
        hit.Word(&m_DamageId);
        hit.Word(&m_HoldTime);
        hit.Transfer(archive);
        count = static_cast<uint32_t>(m_Attacks.size());
        if (!archive->SerializeCount(&count, 16)) return 0;
        if (reading) m_Attacks.assign(count, AttackParam{});
        for (AttackParam& attack : m_Attacks) {
            WordBlock block;
            block.Word(&attack.randWeight);
            // The file order is weight, multiplier, delay, which differs from the sheet's order of
            // weight, delay, multiplier.
            block.Word(&attack.effectMul);
            block.Word(&attack.evalDelay);
            block.Reserved();
            block.Transfer(archive);
        }
        // The selections pointed into the lists the file replaced.
        if (reading) m_SelectedAttack = m_SelectedHitEffect = -1;
    }
    if (version >= 21) {
        WordBlock block;
        block.Word(&m_DeathType);
        block.Word(&m_DeathDelay);
        block.Transfer(archive);
    }
    // Turn speed has no sheet row, but it is still saved from version 41 onwards.
    if (version >= 41) archive->SerializeDword(&m_TurnSpeed);
    if (version >= 45) {
        WordBlock block;
        // The saved state comes back as it was; Precalculate later turns a saved fight or follow
        // into idle.
        block.Word(&m_TimeInState);
        block.Word(&m_State);
        block.Word(&m_PreviousState);
        block.Transfer(archive);
    }
    // A failure anywhere in the archive makes the whole record fail.
    return archive->HasFailed() ? 0 : 1;
}

void CQVAIPlayer::RegisterProperties() {
    // The record lists the base class and this class, and gets its property sheet from the row
    // table.
    ClassRecord& record = g_ClassRecords[CLASS_AI_PLAYER];
    record.Define("AI Player", "AI Player", {CLASS_BASE, CLASS_AI_PLAYER});
    kAIPlayerMessages.AddSheet(record);
}
