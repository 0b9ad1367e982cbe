#pragma once
// The root of the actor tree and the owner of every actor: the id table, the
// factory, deletion, moving and copying within the tree, lookups by id, name
// and path, message sending, timed-message scheduling and the replication
// hook. Exactly one instance exists, reached through g_ActorSystem.

#include "kernel/actors/Actor.h"
#include "kernel/actors/ClassTypes.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

class CQVLibraryItem;
struct Contact;
struct RayFilter;
struct TimedMessage;

constexpr uint32_t ACTOR_ID_GLOBAL = 1;
constexpr uint32_t ACTOR_ID_SCENERY = 2;
constexpr uint32_t ACTOR_ID_CLIPBOARD = 3;
constexpr uint32_t ACTOR_ID_ENVIRONMENT = 14;
constexpr uint32_t ACTOR_ID_INVENTORY = 16;
constexpr uint32_t ACTOR_ID_SYSTEM_LIMIT = 10;   // ids below it cannot be deleted
constexpr uint32_t ACTOR_ID_FIRST_FREE = 8000;   // run-time ids start here
constexpr uint32_t ACTOR_ID_MAX = 500000;        // higher ids are refused
constexpr uint32_t ACTOR_TABLE_INITIAL = 8000;
constexpr uint32_t ACTOR_ID_ANY = 0xFFFFFFFF;    // CreateActor: take a free id

// One actor class as the program supplies it: the kernel knows the classes
// of the scene, character and gameplay libraries (and its own file actors)
// only through this table.
struct ActorClassInfo {
    uint32_t type;
    CQVActor* (*create)();        // an actor with the class's defaults and its class type set
    void (*registerProperties)(); // fills the class's record in g_ClassRecords
};

// Installs the class table; RegisterActorClasses registers the classes in
// the table's order and the factory creates each type through it. The table
// must outlive the actor system.
// setFileRange gives a FileIO system actor its id range and file name.
void ActorClasses_SetTable(const ActorClassInfo* classes, size_t count,
                           void (*setFileRange)(CQVActor* fileIO, uint32_t firstId, uint32_t lastId,
                                                const char* fileName));

// Registers every class, then creates the actor system and its system
// actors; 1, or 0 when the actor system cannot be made.
int RegisterActorClasses();

// One message recorded for replay.
struct ReplayLogEntry {
    uint32_t frame;
    uint32_t targetId;
    uint32_t messageId;
    uint8_t* args; // heap copy of the packed argument block
};

// A frame that keeps actors across the messages it sends holds the
// deletions made while it runs. A script does: the statement it runs may
// delete its own actor or an ancestor ("Unload File" on "Scenery", a Guard
// or a Path rebuilding its children), while the script itself, the loop
// over its actor's scripts, the handler that raised the event, the walk
// that reached the actor and a button's own handler go on reading them. An
// actor deleted while a hold stands leaves the world at once, as any
// deleted actor does, and its memory stays until the actor system's next
// step, so those frames read an actor that is gone, never freed memory.
class ActorDeletionHold {
public:
    ActorDeletionHold() {
        if (s_Count++ == 0) s_LastBornBefore = CQVActor::LastBorn();
    }
    ~ActorDeletionHold() { --s_Count; }
    ActorDeletionHold(const ActorDeletionHold&) = delete;
    ActorDeletionHold& operator=(const ActorDeletionHold&) = delete;
    static bool Standing() { return s_Count != 0; }
    // Whether the actor was made while the holds stood: made and deleted
    // inside them, it is memory only the hold keeps.
    static bool MadeWithin(const CQVActor& actor) { return s_Count != 0 && actor.m_Born > s_LastBornBefore; }

private:
    static inline uint32_t s_Count = 0;
    static inline uint64_t s_LastBornBefore = 0;
};

class CQVActorSystem : public CQVActor {
public:
    CQVActorSystem();
    ~CQVActorSystem() override;

    static CQVActorSystem* Get();

    CQVActor* CreateActor(uint32_t type, const char* name, CQVActor* source, CQVActor* parent, uint32_t id,
                          int init, uint32_t flags);
    int DeleteActor(CQVActor* actor);
    int QueueDelete(CQVActor* actor);
    // Deletes the queued actors, the last queued first (the start of the
    // actor system's per-frame step); first frees the actors deleted while
    // a hold stood, unless one still stands.
    void RunPendingDeletes();
    // Ends an actor that the table owned and that has left the table and
    // its parent's list, with its subtree: at once, or, while an
    // ActorDeletionHold stands, retired (CQVActor::Retire) and freed by the
    // next RunPendingDeletes that runs with no hold standing.
    static void DestroyActor(CQVActor* actor);
    // Frees the retired actors; nothing while a hold stands. The actor
    // system's destructor frees them whatever stands.
    static void FreeRetiredActors();
    // How many retired actors wait to be freed.
    static size_t RetiredCount();
    // The actor system's own per-frame step, first in every frame: the
    // deletes queued since the last one, then a requested level change
    // (ActorSystemProcess.cpp).
    void Process() override;
    // No actor is made, moved or copied deeper than an actor file may hold
    // (g_ActorLoadLimits.depth levels, the root counted): such a create,
    // move or copy is refused (null or 0) and changes nothing.
    int MoveActor(CQVActor* actor, CQVActor* newParent);
    // The world holds no more actors than one load may read
    // (g_ActorLoadLimits.actors), so that every world the game holds can be
    // saved and loaded again: how many more it has room for, the actors
    // retired and not yet freed not counted. A create, or a copy of more
    // actors than there is room for, is refused (null) and changes nothing;
    // the first such refusal is named (reportWorldFull), no later one.
    static size_t Room();
    // How many creates and copies the world has refused for want of room so
    // far. While the naming is held (a mission's start, which ends the game
    // in failure when it is refused anything) a refusal is counted and not
    // named; once it is let go, the next refusal is named as before.
    static size_t RoomRefusals();
    static void HoldRoomRefusalNaming(bool held);
    // How many creates, copies and moves the world has refused so far
    // because an actor would stand deeper than g_ActorLoadLimits.depth
    // levels; the first such refusal is named (reportTooDeep), no later one.
    static size_t DepthRefusals();
    // Nor does the program keep more heap for the world than
    // g_ActorLoadLimits.memory: a create or a copy asked for while it holds
    // more is refused (null) and changes nothing, the first such refusal
    // named (reportMemoryFull). Those refused so far.
    static size_t MemoryRefusals();
    // A list a script grows on an actor (its command spies) holds at most
    // so many: one added past them is refused, the first refusal named
    // (reportListFull). Counts and names one.
    static void RefuseListEntry(const char* list, uint32_t most);
    static size_t ListRefusals();
    // The room a level change would leave: the world's room once the actors
    // it destroys (every actor from id 10 up) are gone.
    static size_t RoomAfterLevelChange();
    // A copy whose parent is the source or lies below it is refused (null):
    // the copy would be part of what it copies.
    CQVActor* CloneActor(CQVActor* source, CQVActor* parent, uint32_t flags);
    // Whether a clone of the actor is under way: from the copy's making to
    // the end of the messages the clone sends it (its precalculation, in
    // which a guard makes its body, among them).
    static bool IsBeingCloned(const CQVActor* source);
    CQVActor* CopyActorTree(CQVActor* source, CQVActor* parent, uint32_t flags);
    // The level an actor stands at: the actors from it up to the root, both
    // counted; the counting stops a level past the limit.
    static uint32_t LevelOf(const CQVActor* actor);
    // Whether the actor is the root or lies in its subtree.
    static bool IsWithin(const CQVActor* actor, const CQVActor* root);
    // Whether the parent's list holds the actor: looked for where it was
    // placed, then over the whole list.
    static bool IsListed(const CQVActor* parent, const CQVActor* actor);

    static CQVActor* GetActorById(uint32_t id);
    // The objects under "Scenery" (meshes, emitters, skinned figures).
    static std::vector<CQVActor*> SceneryObjects();
    // Each object gets "Load Resources", then `loaded` is called, until a
    // quit asked for stops the loads. An object's resources may delete
    // actors: only those still in the table under the id they had load.
    static void LoadObjectResources(const std::vector<CQVActor*>& objects, void (*loaded)(void*), void* context);
    static int32_t GetActorClassById(uint32_t id);
    static CQVActor* FindActorByName(const char* name, uint32_t type);
    static CQVActor* FindActorByPath(const char* path, CQVActor* from);
    static const char* GetActorPath(CQVActor* actor, CQVActor* from);
    uint32_t FindFreeActorId(uint32_t count);

    static int SendMessage(uint32_t id, uint32_t message, MessageArgs args);
    static int BroadcastMessage(uint32_t message, MessageArgs args);
    static int SendMessageToChildren(CQVActor* actor, uint32_t message, MessageArgs args);
    void PrecalculateAll();
    static uint32_t CountSavedActors(uint32_t first, uint32_t last);
    static uint32_t GetIdSpan(uint32_t first, uint32_t last);
    int SetError(const char* format, ...);
    // The error of a load past g_ActorLoadLimits; 0.
    int OverBudget();
    const char* GetError() const { return m_ErrorText; }

    // Actor files: SaveActors writes the flagged actors with ids in [first,
    // last); LoadActors creates every record at its stored id; ImportActors
    // reads a file under fresh ids below parent. A damaged file changes
    // nothing and gives 0.
    int SaveActors(const char* fileName, uint32_t first, uint32_t last, uint32_t flags);
    int LoadActors(const char* fileName, uint32_t flags);
    // 1 when a level change to the file would read every record of it; the
    // records are made, read and deleted again, and the world is left as it
    // was.
    int CheckActorFile(const char* fileName);
    // The same for files a level change loads one after the other (a
    // mission's globals, then its level): 1 when each would be read through
    // to its last record and all of them together fit the room the level
    // change leaves. 0 otherwise, with the error text set and the index of
    // the first file that would not load into *failed.
    int CheckLevelFiles(const std::vector<std::string>& files, size_t* failed = nullptr);
    int ImportActors(const char* fileName, CQVActor* parent);
    int ImportActorsFromArchive(CQVActorArchive* archive, CQVActor* parent);

    uint32_t GetLoadVersion() const { return m_LoadVersion; }
    void SetLoadVersion(uint32_t version) { m_LoadVersion = version; }

    // Timed messages: scheduling links a record into the actor's clock;
    // cancelling queues it for release at the next pass.
    TimedMessage* ScheduleMessage(CQVActor* actor, uint32_t messageId, MessageArgs args, uint32_t flags,
                                  float delay, float duration, float period, TimedMessage* record,
                                  uint8_t channel);
    // Links a record into its actor's clock (a loaded record, or step 8 of
    // scheduling); unlinked modes and linked records stay as they are.
    void LinkTimedMessage(TimedMessage* record);
    void CancelTimedMessage(TimedMessage* record);
    void ReleaseTimedMessage(TimedMessage* record);
    // Releases the records cancelled since the last pass, as the pass's
    // first step.
    void ReleaseCancelledTimedMessages();
    // Fires the due records of one channel of a clock; the frame's pass runs
    // the four channels of the global clock.
    void RunTimedMessages(ActorClock* clock, uint8_t channel);
    void RunTimedMessagePass();
    // The record was linked by a load during the pass that runs: it waits
    // for the next one.
    bool HeldByLoad(const TimedMessage* record) const;

    // Pausing, the draw pass and the draw-group lookups of the frame.
    void SetPaused(uint32_t pause, CQVActor* pauseActor, uint32_t pauseOverride);
    // An actor that goes is no pause actor any more; a pause it held ends.
    void ForgetPauseActor(const CQVActor* actor);
    void ProcessNetworkInput();
    uint32_t FindDrawGroupAt(const Vector3& point, uint32_t start);
    int UpdateDrawGroup(CQVActor* actor);
    void DrawVisibleGroups(float dt);
    void VisitDrawGroup(uint32_t group, float dt);
    int AreDrawGroupsConnected(int32_t a, int32_t b);
    CQVActor* m_PauseActor = nullptr; // runs while paused
    uint32_t m_PauseOverride = 0;     // not 0: the normal frame runs although paused
    uint32_t m_CursorCentring = 1;

    // Draw-group membership of an actor.
    int AddToDrawGroup(CQVActor* actor, int force);
    int RemoveFromDrawGroup(CQVActor* actor, int force);

    // The replication hook: messages that a networked or recorded game would
    // repeat elsewhere. Nothing here records or sends, so it has no effect.
    void ReplicateMessage(uint32_t targetId, uint32_t messageId, MessageArgs args);
    void ReplicateMessageFromCharacter(uint32_t targetId, uint32_t messageId, MessageArgs args);
    void ReplicateMessageTo(uint32_t peer, uint32_t targetId, uint32_t messageId, MessageArgs args);

    // The game-level commands (ActorSystemHandler.cpp); every message then
    // reaches the base handler.
    int HandleMessage(uint32_t id, MessageArgs args) override;
    // The ids of the actors (from id 1 up) with exactly this name and class type.
    static std::vector<uint32_t> FindActorsByName(const char* name, uint32_t type);
    // The loading screen of a level change (LoadingScreen.cpp).
    void StartLoadingScreen(uint32_t count);
    void UpdateLoadingScreen(const char* text);
    void EndLoadingScreen();
    // The collision and simulation pass of the frame (Collision*.cpp).
    void RunCollisionPass(float dt);
    void SimulateBody(CQVActor* actor, float fraction);
    void UpdateColObjVolumes(CQVActor* actor);
    void FindContacts(const std::list<CQVActor*>& movers, uint32_t mode);
    int TestColObjPair(ColObj* a, ColObj* b, uint32_t mode);
    ColObj* RayCast(const RayFilter& filter, const Vector3& from, const Vector3& to, Vector3* hitPoint,
                    Vector3* hitNormal);

    uint32_t m_DifficultyLevel = 0;
    uint32_t m_PendingLoad = 0;    // 1: the next frame's step changes the level
    uint32_t m_NewGame = 0;        // 1: load files B then A and send "Start Game"; 0: a saved game
    // 1: the new game is a mission's start, made whole or not at all: a file
    // that does not load whole, or a create or copy refused for want of
    // room while it loads and starts, ends the game as a failed start
    // (endInFailure), with nothing of it left to play. Any other request
    // clears it.
    uint32_t m_MissionStart = 0;
    std::string m_LoadFileA;       // the level or save to load
    std::string m_LoadFileB;       // loaded first for a new game
    std::string m_LoadingText;
    uint32_t m_CollectResources = 0;
    std::vector<CQVLibraryItem*> m_CollectedResources;
    std::vector<uint32_t> m_ListenerEffects;
    float m_LoadBarColor[4] = {0.6f, 0.9f, 0.4f, 1.0f};
    Vector3 m_LoadBarPosition = Vector3(0.0f, 0.0f, 0.0f);
    float m_LoadBarTextColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Vector3 m_LoadBarTextPosition = Vector3(0.0f, 0.0f, 0.0f);

    char m_ErrorText[512];
    uint32_t m_LoadVersion = 1;              // version of the actor file being read
    void (*m_LoadCallback)(int) = nullptr;   // called with 0 after every actor read from a file
    uint32_t m_GridSnapSetting = 4;
    uint32_t m_GridSpaceSetting = 2;
    float m_GridUnit = 100.0f;
    uint32_t m_PauseWord = 0;
    float m_GlobalSpeedMultiplier = 1.0f;
    std::string m_BaseDirectory;

    // Where the search for one free id may start (see FindFreeActorId).
    uint32_t m_FreeIdHint = ACTOR_ID_FIRST_FREE;

    std::vector<TimedMessage*> m_CancelledTimedMessages;
    uint32_t m_InTimedMessagePass = 0;
    uint32_t m_TimedPassNumber = 0;  // counts the passes; a record's loadPass names one

    uint32_t m_ReplayState = 0; // 0 idle, 2 recording; nothing switches recording on
    uint32_t m_ReplayFrame = 0;
    uint32_t m_NetworkSync = 1;
    std::vector<ReplayLogEntry> m_ReplayLog;

    // Table access for the actors' own bookkeeping.
    static CQVActor* GetTableSlot(uint32_t id);
    static void ClearTableSlot(uint32_t id);

private:
    CQVActor* ConstructClass(uint32_t type);
    // The records of an actor file, made and read but not yet in the table.
    struct LoadedRecord {
        CQVActor* actor;
        uint32_t id;
    };
    struct RecordIds;
    int ReadRecords(CQVActorArchive* archive, uint32_t count, uint32_t flags, const RecordIds& ids,
                    std::vector<LoadedRecord>* records);
    // The header and every record of an actor file, not yet in the table,
    // with the file's id range; 0 with the error text set when it cannot be read.
    int ReadActorFile(const char* fileName, uint32_t flags, std::vector<LoadedRecord>* records, uint32_t* first,
                      uint32_t* span);
    // What a load of these records (of a file's id range) would import
    // through their File actors, imports inside imports too, read as the
    // load reads it into the room left in *room and deleted again. `levels`
    // holds the records' levels in the tree (null: the file's own, each
    // read as standing at the top), `above` the files the File actors above
    // them import, nearest first, and `nesting` the imports under way. Once
    // the load would be past its limits the count says so (OverBudget).
    void CheckImports(const std::vector<LoadedRecord>& records, const std::vector<uint32_t>* levels, uint32_t first,
                      uint32_t span, const std::vector<const std::string*>& above, uint32_t nesting, size_t* room);
    void PlaceLoadedActor(CQVActor* actor, uint32_t id);
    void RemoveFromParentList(CQVActor* actor, CQVActor* parent);
    // Takes the actor's entry (the last listed under its id, when it is not
    // found where it was placed) out of the parent's list. While a run of
    // removals stands and the run itself removes it, its place is emptied
    // instead (see RemovalRun).
    static void RemoveChildEntry(CQVActor* parent, CQVActor* actor, bool inRun = false);
    // DeleteActor as a run of removals does it.
    int DeleteActorInRun(CQVActor* actor, bool inRun);
    // The removals of a run of deletions (the queue's, the run-time
    // actors'): each empties the removed actor's place in its parent's list
    // rather than erasing it, and every parent touched is compacted once as
    // the outermost run ends. A frame's deletions then take time that grows
    // with the actors removed and the lists touched, not with their
    // product; the order of the children that stay, and the order in which
    // the deletions are done and told, are kept. Meanwhile the lists hold
    // empty places (each parent's count of them in m_ChildHoles).
    class RemovalRun {
    public:
        RemovalRun();
        ~RemovalRun();
        RemovalRun(const RemovalRun&) = delete;
        RemovalRun& operator=(const RemovalRun&) = delete;
    };
    void DestroyInSlot(uint32_t id);
    // The recursive part of CopyActorTree, past its checks.
    CQVActor* CopySubtree(CQVActor* source, CQVActor* parent, uint32_t flags);
    // "Unload All Fileobjects": the actors made at run time go at once.
    void DestroyRunTimeActors();
    void NotifyRemoved(CQVActor* actor, CQVActor* parent);
    void NotifyAdded(CQVActor* actor, CQVActor* parent);
    void GrowTable(size_t size);
};

extern CQVActorSystem* g_ActorSystem;
// The camera whose motion places the engine's view each frame; set by the
// Camera actor that is active, null while none is.
extern CQVActor* g_CurrentCamera;
extern std::vector<CQVActor*> g_ActorTable;
extern std::vector<CQVActor*> g_PendingDeletes;
// Places of the deletion queue gone through since the program started: one
// as an actor is queued, one as a queued actor destroyed before its turn
// leaves the queue, one as the run takes a place. For tests and benchmarks.
extern uint64_t g_PendingDeleteSteps;
// Places of children's lists gone over by removals since the program
// started: one for each place looked at or moved as an actor is taken out
// of its parent's list, and one for each place as a run of deletions
// compacts a list. For tests and benchmarks.
extern uint64_t g_ChildListSteps;

// The actors library's globals back to their start, for a fresh run in one
// process (tests): every actor and the actor system go, the global clock
// stands at 0, the draw-group tables are emptied and the GA slots cleared.
// Installed hooks (script runner, network send, developer gamma) stay.
void Actors_Reset();

// The send operation of a network layer, addressed to one peer or to all;
// none is attached in this system, so replicated messages go nowhere.
constexpr uint32_t NETWORK_ALL_PEERS = 0xFFFFFFFF;
extern void (*g_NetworkSend)(uint32_t peer, const uint8_t* packet, uint32_t size);

// A do-nothing actor that stands in where a script names an actor that does
// not exist: every message to it returns 1 and changes nothing.
class NullActor : public CQVActor {
public:
    NullActor();
    int HandleMessage(uint32_t id, MessageArgs args) override;
    void Process() override;
    void Update() override;
    void PrepareRender() override;

    uint32_t m_Word = 0;
};

// The safe instance when the flag is non-zero, else the plain one.
NullActor* GetNullActor(int safe);
