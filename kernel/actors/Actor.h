#pragma once
// The base of every actor: identity, name, place in the actor tree, the
// transform with its cached matrices, collision objects, scripts, action
// timing, simulation state, the links that point at it and its pending timed
// messages. All behaviour is reached through the one message handler.

#include "kernel/actors/ActorLink.h"
#include "kernel/actors/ActorScript.h"
#include "kernel/actors/ChildIndex.h"
#include "kernel/actors/ColObj.h"
#include "kernel/actors/ArgAccess.h"
#include "kernel/base/Maths.h"
#include "kernel/base/Work.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CQVActor;
class CQVActorArchive;
struct ActorClock;
struct SimParams;
struct SimState;
struct TimedMessage;

class CQVMessageTarget {
public:
    virtual int HandleMessage(uint32_t id, MessageArgs args) = 0;
};

// ActorFlags bits.
constexpr uint32_t ACTOR_LOCAL_VALID = 0x1;
constexpr uint32_t ACTOR_WORLD_VALID = 0x2;
constexpr uint32_t ACTOR_INVERSE_VALID = 0x4;
constexpr uint32_t ACTOR_MOVED = 0x10;
constexpr uint32_t ACTOR_MOVED_LAST_STEP = 0x20;
constexpr uint32_t ACTOR_DRAWGROUP_INHERITED = 0x40;
constexpr uint32_t ACTOR_PRECALCULATED = 0x80;
constexpr uint32_t ACTOR_STATIC = 0x100;
constexpr uint32_t ACTOR_IN_DRAWGROUP = 0x400;
constexpr uint32_t ACTOR_DRAWGROUP_OPTION2 = 0x800;
constexpr uint32_t ACTOR_COLLISION_ENABLED = 0x1000;
constexpr uint32_t ACTOR_MASTER = 0x2000;
constexpr uint32_t ACTOR_SIMULATED = 0x4000;
constexpr uint32_t ACTOR_SAVED = 0x8000;
constexpr uint32_t ACTOR_DELETE_PENDING = 0x10000;
constexpr uint32_t ACTOR_HOLDS_GA_SLOT = 0x20000;
constexpr uint32_t ACTOR_PERSISTED_OPTION = 0x40000;
constexpr uint32_t ACTOR_FLAGS_MASK = 0x3FFFF; // the 18 bits of the field
// Deleted while frames that ran into it still held it: out of the world,
// its memory kept until the actor system's next step (CQVActor::Retire).
// Never saved nor copied.
constexpr uint32_t ACTOR_RETIRED = 0x100000;
// A new actor is static, collision-enabled and saved.
constexpr uint32_t ACTOR_FLAGS_INITIAL = 0x9900;

// Activity bits.
constexpr uint32_t ACTIVITY_OPERATIONAL = 0x1;
constexpr uint32_t ACTIVITY_ENABLED = 0x2;
constexpr uint32_t ACTIVITY_KILLED = 0x4;

// ActionFlags bits: propagation and chaining of Action Start, Action Stop and Kill.
constexpr uint32_t ACTION_BLOCK_START_FROM_PARENT = 0x1;
constexpr uint32_t ACTION_BLOCK_STOP_FROM_PARENT = 0x2;
constexpr uint32_t ACTION_BLOCK_KILL_FROM_PARENT = 0x4;
constexpr uint32_t ACTION_BLOCK_CMD_FROM_PARENT = 0x8;
constexpr uint32_t ACTION_BLOCK_START_TO_CHILDREN = 0x10;
constexpr uint32_t ACTION_BLOCK_STOP_TO_CHILDREN = 0x20;
constexpr uint32_t ACTION_BLOCK_KILL_TO_CHILDREN = 0x40;
constexpr uint32_t ACTION_BLOCK_CMD_TO_CHILDREN = 0x80;
constexpr uint32_t ACTION_DONT_EXEC_COMMAND = 0x100;
constexpr uint32_t ACTION_STOP_PRE_ON_START_POST = 0x200;
constexpr uint32_t ACTION_START_PRE_ON_STOP_POST = 0x400;
constexpr uint32_t ACTION_KILL_PRE_ON_START_POST = 0x800;
constexpr uint32_t ACTION_FORCE_DELETE_ON_KILL_POST = 0x1000;
constexpr uint32_t ACTION_STOP_LEAVE_DELAYED_START = 0x2000;
constexpr uint32_t ACTION_FLAGS_MASK = 0x3FFF;

constexpr uint32_t ACTOR_ID_NONE = 0xFFFFFFFF;

// The command spies one actor holds at most: each message it takes is told
// to every one, and a copy of it makes a link to each.
constexpr uint32_t ACTOR_COMMAND_SPIES_MOST = 1024;

class CQVActor : public CQVMessageTarget {
public:
    CQVActor();
    CQVActor(const CQVActor&) = delete;
    CQVActor& operator=(const CQVActor&) = delete;

    // Virtual operations in slot order; classes append further slots.
    int HandleMessage(uint32_t id, MessageArgs args) override;
    virtual ~CQVActor();
    virtual int Serialize(CQVActorArchive* archive, uint32_t flags);
    virtual void Process();
    virtual void Update();
    virtual void PrepareRender();
    virtual void OnVisible(float dt); // reached by the draw pass (draw groups, connectors, doors)
    // True for a class whose handler does something on "On Draw Start" or
    // "On Draw Stop" itself: a cell starting or stopping being drawn sends
    // them only to such actors and to those with spies or scripts bound to
    // them, so its cost follows the actors that listen, not its tree.
    virtual bool AnswersDrawChanges() const { return false; }
    // The file this actor imports as its level is loaded, as its list names
    // it, with the file's path into *path when asked for; null when it
    // imports none. A check of a level counts what its actors import.
    virtual const std::string* FileImportedOnLoad(std::string* /*path*/) const { return nullptr; }

    // Member-wise copy of every base field but the class type; "Create" calls it before a class
    // copies its own fields, and "Init Copy" repairs what must not be shared.
    void CopyFrom(const CQVActor& source);

    void UpdateWorldMatrix();
    void UpdateInverseWorldMatrix();
    void InvalidateTransform();
    void BaseProcess();
    void UpdateClock(ActorClock* clock);
    // Brings the actor's clock up to this frame unless it is advanced by
    // the frame loop (manual) or already current.
    static void RefreshClock(CQVActor* actor);
    void SetWorldRotation(const Quaternion& q);
    const Matrix& GetWorldMatrix();
    const Matrix& GetInverseWorldMatrix();
    Vector3 GetWorldPosition();

    // The actor's own pending timed messages.
    TimedMessage* FindTimedMessage(uint32_t messageId) const;
    TimedMessage* FindTimedMessageWithArg(uint32_t messageId, uint32_t value) const;
    TimedMessage* FindTimedMessageByTag(uint8_t tag) const;
    void CancelTimedMessages(uint32_t messageId);
    void CancelTimedMessagesByTag(uint8_t tag);
    void CancelTimedMessage(TimedMessage* record);
    TimedMessage* ScheduleMessage(uint32_t messageId, MessageArgs args, uint32_t flags, float delay,
                                  float duration, float period);
    void RescheduleTimedMessage(TimedMessage* record, float delay);
    // The per-frame step's "Process" (every frame, clock channel 2): one
    // pending record at most, scheduled when there is none; cancelled when
    // the actor has nothing more to do each frame.
    void ScheduleProcess();
    void CancelProcess();
    bool HasProcess() const;
    // Runs the actor's scripts bound to the message, in list order, with
    // the given caller (an event another actor caused).
    void RunScriptsBoundTo(uint32_t id, CQVActor* caller);
    float GetTimedMessageRemaining(TimedMessage* record);

    void EnableMarkedColObjs(bool on);
    void EnableUnmarkedColObjs(bool on);

    // A message whose block is one value, and one whose block is one answer
    // (the initial value where the actor gives none).
    template <typename T>
    int SendValue(uint32_t id, T value) {
        return HandleMessage(id, Args_Of(&value));
    }
    template <typename T>
    T AskValue(uint32_t id, T initial = T{}) {
        HandleMessage(id, Args_Of(&initial));
        return initial;
    }

    // Packs C-style arguments by the message's argument types into the shared
    // argument buffer and sends the message to this actor.
    int SendMessageArgs(uint32_t id, ...);
    CQVActor* FindChild(const char* name);
    // The first child in list order that bears the name, or null; found
    // through the index of the children's names among many children.
    CQVActor* FindListedChild(std::string_view name);
    static CQVActor* FindDescendantByName(CQVActor* actor, const char* name);
    static CQVActor* FindChildByName(CQVActor* actor, const char* name);
    static CQVActor* FindDescendantByClass(CQVActor* actor, uint32_t type);
    // The actor a name gives from this actor: a GA slot name (with an
    // optional path below the slot's actor) or a path.
    CQVActor* ResolveActorName(const char* name);
    // Makes m the world matrix: the local transform is recomputed against
    // the parent's world matrix; the scale is kept.
    void SetWorldMatrix(const Matrix& m);

    // What the destructor does to the actor and its subtree, the memory
    // kept: every actor of the subtree departs (Depart), leaves the id
    // table, the GA slots, the draw groups, the clocks, the pending deletes
    // and the links that point at it, loses its parent and children, is
    // marked retired and is appended to `retired`, whose owner frees it
    // later. For a deletion made while frames that hold the actor still run
    // (see ActorDeletionHold).
    void Retire(std::vector<CQVActor*>& retired);
    bool IsRetired() const { return (m_Flags & ACTOR_RETIRED) != 0; }

    // Ends, once, what a player perceives of the actor (OnDepart): as it
    // is retired, before the rest of its subtree, or, for an actor deleted
    // at once, first in its destructor. A departed actor takes up no such
    // effect again (a sound, the camera, the focus, a light).
    void Depart();
    bool HasDeparted() const { return m_Departed; }

    // Sends a message to every child, in child-list order; the list is
    // re-read after each send, since a handler may change it.
    void SendToChildren(uint32_t id, MessageArgs args);

    // Code that changes m_Children tells the list, so that the index of its
    // names follows it: a child appended at its end, a child about to leave
    // it (the list shrinks, or its place is emptied until the deletions
    // under way end), the emptied places taken out, any other change.
    void NoteChildAppended(CQVActor* child);
    void NoteChildLeaving(CQVActor* child, bool shrinks = true);
    void NoteChildrenCompacted();
    void NoteChildrenChanged();
    // The children listed, the places emptied by the deletions under way
    // not counted.
    size_t ChildCount() const { return m_Children.size() - std::min<size_t>(m_ChildHoles, m_Children.size()); }
    // Gives the actor a name, telling its parent's list.
    void Rename(std::string name);

    uint32_t IsOperational() const { return m_Activity & ACTIVITY_OPERATIONAL; }

    // The base pairs' members, called by the rows of the base's tables.
    bool IsEnabled() const { return (m_Activity & ACTIVITY_ENABLED) != 0; }
    bool IsOperationalBool() const { return IsOperational() != 0; }
    int OnSetEnabled(bool enabled);
    int OnSetOperational(bool operational);
    int OnSetName(const char* name);
    // "Current Normalized Time" through the class's own time messages.
    float AskNormalizedTime();
    void TellNormalizedTime(float t);
    // An ordinary actor takes the draw group of its ancestors.
    bool InheritsDrawGroupId() const { return true; }
    // The collision object the collision rows edit; null when none is selected.
    ColObj* SelectedColObj();
    // The names the collision objects are picked by, in order.
    std::vector<std::string> ColObjNames() const;
    // The selected object's subtype (0 to 3), kept as its flag bits.
    uint32_t SelectedSubtype();
    void SetSelectedSubtype(uint32_t subtype);
    // "Set Collision Enable": the flag and every object's active bit.
    void SetCollisionEnabled(bool on);
    // The simulation parameter block, made when it is first asked for.
    SimParams* SimParamsBlock();
    // The per-frame and update slots of many classes: the base step, only
    // while the actor is operational.
    void ProcessDefault();
    void UpdateDefault();

    static void RegisterProperties();

    uint32_t m_ClassType = 0;
    uint32_t m_Id = ACTOR_ID_NONE;
    std::string m_Name;
    Vector3 m_Scale;
    Vector3 m_Position;
    Quaternion m_Rotation;
    Vector3 m_PrevPosition;
    Quaternion m_PrevRotation;
    Matrix m_World;
    Matrix m_InvWorld;
    Matrix m_Local;
    Vector3 m_PrevWorldPosition;
    Vector3 m_DeltaPosition; // change of the world position over the last moving step
    CQVActor* m_Parent = nullptr;
    uint32_t m_ParentId = ACTOR_ID_NONE;
    std::vector<CQVActor*> m_Children;
    // Places of m_Children the deletions under way emptied (null), taken
    // out as they end.
    uint32_t m_ChildHoles = 0;
    // Where the actor stood in its parent's list when it was last placed
    // there: a removal looks there first, then below (an erase before it
    // only moves it down).
    size_t m_ListSlot = 0;
    // Its order among its parent's children while the parent keeps an index
    // of their names.
    uint64_t m_ListOrder = 0;
    std::unique_ptr<ChildNameIndex> m_ChildIndex;
    ActorClock* m_Clock;
    std::vector<ColObj> m_ColObjs;
    SimState* m_SimState = nullptr;
    SimParams* m_SimParams = nullptr;
    uint32_t m_ActionFlags = 0;
    float m_KillDelay = 0.0f;        // seconds between "Kill Pre" and "Kill"
    float m_KillTime = 0.0f;         // seconds between "Kill" and "Kill Post"
    float m_ActionStartDelay = 0.0f; // seconds between "Action Start Pre" and "Action Start"
    float m_ActionStartTime = 0.0f;  // seconds between "Action Start" and "Action Start Post"
    float m_ActionStopDelay = 0.0f;
    float m_ActionStopTime = 0.0f;
    float m_ActionTime = 0.0f;
    uint32_t m_UserWord = 0;
    // Command spies are held through links, so a spy that dies leaves a
    // link to no one instead of a dangling pointer; such links are dropped
    // by the next message the actor takes, and never copied. At most
    // ACTOR_COMMAND_SPIES_MOST are held.
    std::vector<std::unique_ptr<ActorLink>> m_CommandSpies;
    float m_LastUpdateTime = 0.0f;
    std::vector<CQVScript> m_Scripts;
    uint32_t m_DrawGroupId = ACTOR_ID_NONE;
    uint32_t m_Flags = ACTOR_FLAGS_INITIAL;
    // While ACTOR_CONTACTED is set: the actor's place among the collision
    // pass's contacted actors, beside the flag that is read with it for
    // every contact.
    uint32_t m_ContactedIndex = 0;
    uint32_t m_Activity = ACTIVITY_OPERATIONAL | ACTIVITY_ENABLED;
    BackLinkList m_BackLinks;                     // links bound to this actor as target
    std::vector<TimedMessage*> m_TimedMessages;   // this actor's pending timed messages
    TimedMessage* m_BaseProcessRecord = nullptr;  // pending "BaseProcess" while the actor moves
    // Which message ids the pending records may have, a bit for each id
    // modulo 64, and how many records the bits account for: a look-up by
    // id whose bit is clear has nothing to find, so an actor holding tens
    // of thousands of records of other ids answers at once. Records put in
    // or taken out other than through the notes below leave the count
    // apart from the vector's size, and the bits are then taken again.
    mutable uint64_t m_TimedIdBits = 0;
    mutable size_t m_TimedIdCount = 0;
    bool m_TimedSweep = false;  // the pass is releasing some of this actor's records
    void NoteTimedMessageAdded(const TimedMessage* record);
    void NoteTimedMessageLeft();
    bool MayHoldTimedMessage(uint32_t messageId) const;
    size_t m_PendingDeleteSlot = 0;               // its place in the queue of deletions, while queued
    int32_t m_SelectedColObj = -1;
    // When the actor was made, counted over every actor the program makes:
    // tells an actor from one made later at the same address.
    const uint64_t m_Born;
    // The birth of the last actor made.
    static uint64_t LastBorn() { return s_LastBorn; }
    // How many actors exist: those of the tree, those retired and not yet
    // freed, and the records of a load still being read.
    static size_t Existing() { return s_Existing; }
    // Counts each time an actor left a parent's list or was destroyed:
    // while it stands still, no subtree has lost an actor, so what a walk
    // found of one (its actors, its levels) it holds still, or more.
    static uint64_t Departures() { return s_Departures; }
    static void NoteDeparture() { ++s_Departures; }
    // Counts each time an actor's operational bit may have been cleared
    // other than by "Set Operational" itself: code that clears it calls
    // this. While it and the departures stand still, every ancestor that
    // was seen operational still is.
    static void NoteOperationalLost() { ++s_OperationalLost; }

protected:
    // What ends for the player as the actor leaves the world: the sound it
    // plays, the camera or the focus it holds, its light. A class with such
    // an effect overrides this, calling its base's, and calls Depart() first
    // in its destructor; its memory waits for the destructor.
    virtual void OnDepart() {}

private:
    bool m_Departed = false;
    static inline uint64_t s_LastBorn = 0;
    static inline size_t s_Existing = 0;
    static inline uint64_t s_Departures = 0;
    static inline uint64_t s_OperationalLost = 0;
    static uint64_t OperationalStamp() { return s_Departures + s_OperationalLost; }

    void ClearGASlot();
    // The destructor's and Retire's common part: the actor leaves every list
    // that finds it but its place in the tree.
    void LeaveWorld();
    void InitCommon();
    void InitLoadSteps();
    void InitCopySteps();
    void StartFade(uint32_t valueMessage, float start, float end, float time);
    // The base cases of the handler, after the spies and before the scripts.
    int HandleBaseCase(uint32_t id, MessageArgs args);
    int HandleOtherCase(uint32_t id, MessageArgs args);
    int HandleSwitchCase(uint32_t id, MessageArgs args);
    int OnInit(uint32_t id);
    int OnCreate(CQVActor* source);
    int OnDelete();
    int OnInvalidateOldPosition();
    int OnStartValue(float value);
    int OnFastDebug(MessageArgs args);
    int OnKillChain(uint32_t id, MessageArgs args);
    int OnActionChain(uint32_t id, MessageArgs args);
    // Sends pre at once, or schedules it for the next pass when the step it
    // leads to is running for this actor already.
    void SendFollowingStep(uint32_t pre, uint32_t step);
    int OnTimeMessage(uint32_t id, MessageArgs args);
    int OnSearch(uint32_t id, MessageArgs args);
    // The spies see the message, then the base case runs.
    int HandleSpiedMessage(uint32_t id, MessageArgs args);
    // Runs the scripts bound to an event.
    void RunEventScripts(uint32_t id);
    int RunEventScriptsAfter(uint32_t id, int result);
};

// The block CQVActor::SendMessageArgs packs into; every send through it
// reuses the buffer, so a handler reads its arguments before sending on.
constexpr size_t MESSAGE_ARG_BUFFER_SIZE = 4096;
extern uint8_t g_MessageArgBuffer[MESSAGE_ARG_BUFFER_SIZE];

// Messages handled by any actor since start-up.
extern uint32_t g_MessageCount;
// The developer gamma switch behind "FastDebug" {mode, red, green, blue};
// installed by the program, which knows the current camera.
extern void (*g_FastDebugApply)(uint32_t mode, uint32_t red, uint32_t green, uint32_t blue);

// Dispatch: the command spies see the message first, then the base case
// runs, then (HandleBaseCase) the actor's scripts bound to the message when
// it is an event.
// Kept in the header so that each class's handler reaches the base case
// with one call.
inline int CQVActor::HandleMessage(uint32_t id, MessageArgs args) {
    ++g_MessageCount;
    Work_Count(1);
    // Spies are rare: the common path falls straight through to the base case.
    if (!m_CommandSpies.empty()) [[unlikely]]
        return HandleSpiedMessage(id, args);
    return HandleBaseCase(id, args);
}

// (rand() mod 10000) x 0.0002 - 1, in [-1, 0.9998].
float Random_SignedUnit();
// (rand() mod 10000) x 0.0001, in [0, 0.9999].
float Random_Unit();
