/*
 * Tests for the actor system's draw groups: finding the group that holds a point, drawing the
 * groups reachable from the camera through open connectors, entering and leaving group lists, the
 * collision and mover lists, connectivity queries, and moving actors changing groups. TestGroup,
 * TestConnector and Member log the draw and membership messages they get into g_Seen through
 * Record and count OnVisible calls, and Member also logs each Update into g_Updates. SetUp resets
 * the clock's previous time, the update log and the id counter before each test. The fixture's
 * helpers build cells, connectors and members and adopt each into the actor table with ids
 * counting up from 7000.
 */
#include "ActorTestSupport.h"
#include "AdoptActor.h"

#include "kernel/actors/DrawGroups.h"

#include <algorithm>
#include <memory>

namespace {

// Next actor id Adopt hands out; SetUp puts it back to 7000 so every test numbers its actors the
// same way.
uint32_t g_NextTestId = 7000;

// Only the actor id and message id matter here; the other two fields are always zero, and SeenIds
// reads the ids back per actor through SeenBy.
void Record(const CQVActor* actor, uint32_t id) { g_Seen.push_back(SeenMessage{actor->m_Id, id, 0, 0.0f}); }

// Logs only draw start and stop and then defers to the base class, so the group's own handling of
// every message still runs.
class TestGroup : public CQVDrawGroupBase {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_ON_DRAW_START || id == MSG_ON_DRAW_STOP) Record(this, id);
        return CQVDrawGroupBase::HandleMessage(id, args);
    }
    // Counts first and then calls the base, which the open-groups test relies on to update the
    // group's tree exactly once.
    void OnVisible(float dt) override {
        ++visibleCount;
        CQVDrawGroupBase::OnVisible(dt);
    }
    int visibleCount = 0;
};

// Counts OnVisible without calling the base, so a connector made visible has no further effect
// beyond the count.
class TestConnector : public CQVDrawGroupConnectorBase {
public:
    void OnVisible(float dt) override { ++visibleCount; }
    int visibleCount = 0;
};

// Notes its updates, and the draw and membership messages it receives.
class Member : public CQVActor {
public:
    // Logs the draw, membership and moving callbacks, then passes every message on to CQVActor
    // whatever its id.
    int HandleMessage(uint32_t id, MessageArgs args) override {
        switch (id) {
        case MSG_ON_DRAW_START:
        case MSG_ON_DRAW_STOP:
        case MSG_ON_ENTER_DRAWGROUP:
        case MSG_ON_EXIT_DRAWGROUP:
        case MSG_ON_INVALID_DRAWGROUP:
        case MSG_CALLBACK_START_MOVING:
        case MSG_CALLBACK_END_MOVING:
            Record(this, id);
            break;
        default:
            break;
        }
        return CQVActor::HandleMessage(id, args);
    }
    // Logging before the base update makes g_Updates show the order in which the draw pass updated
    // the actors, which PortalsLeadOnlyThroughOpenConnectors checks.
    void Update() override {
        g_Updates.push_back(m_Id);
        CQVActor::Update();
    }
    void OnVisible(float dt) override { ++visibleCount; }
    int visibleCount = 0;
    // Shared by all Members; cleared in SetUp so one test's updates never reach the next.
    static inline std::vector<uint32_t> g_Updates;
};

class DrawGroupTest : public ActorSystemFixture {
protected:
    void SetUp() override {
        ActorSystemFixture::SetUp();
        // New actors were not drawn in the frame before.
        g_GlobalClock.previousTime = -1.0f;
        Member::g_Updates.clear();
        g_NextTestId = 7000;
    }

    // Puts an actor into the table under its parent (Global when none).
    template <typename T>
    T* Adopt(T* actor, CQVActor* parent = nullptr) {
        // The actor is adopted under Global when no parent is given, with the next sequential test
        // id.
        return AdoptActor(actor, g_NextTestId++, parent ? parent : global);
    }

    // The box is in the group's local space. The first group a test makes gets draw group id 2, as
    // the first test checks.
    TestGroup* Group(const Vector3& min, const Vector3& max, bool open = false) {
        TestGroup* group = Adopt(new TestGroup);
        group->m_BoxMin = min;
        group->m_BoxMax = max;
        group->m_Open = open ? 1 : 0;
        group->m_Flags |= ACTOR_DRAWGROUP_INHERITED;
        return group;
    }

    // A cube of side 10 starting at x0.
    TestGroup* Cell(float x0, bool open = false) {
        // Cells placed 10 apart share a face: Cell(0) spans x 0..10 and Cell(10) spans x 10..20,
        // and a point on x = 10 lies strictly inside neither.
        return Group(Vector3(x0, 0.0f, 0.0f), Vector3(x0 + 10.0f, 10.0f, 10.0f), open);
    }

    // The connector is listed in both groups, so a walk meets it from either side; the portal test
    // checks it is still made visible only once.
    TestConnector* Join(TestGroup* a, TestGroup* b, bool open) {
        TestConnector* connector = Adopt(new TestConnector);
        connector->m_GroupIds = {a->m_DrawGroupId, b->m_DrawGroupId};
        connector->m_Open = open ? 1 : 0;
        a->m_Connectors.push_back(connector->m_Id);
        b->m_Connectors.push_back(connector->m_Id);
        return connector;
    }

    // A moving, collision-free actor listed in a group.
    Member* Listed(TestGroup* group) {
        // Clearing the static and collision flags keeps the member out of the collision and mover
        // lists, so it lands only in the group's actor list.
        Member* member = Adopt(new Member);
        member->m_Flags &= ~(ACTOR_STATIC | ACTOR_COLLISION_ENABLED);
        member->m_DrawGroupId = group->m_DrawGroupId;
        system->AddToDrawGroup(member, 0);
        return member;
    }

    // A moving member entered into the group with one volume of the given
    // flags: by default neither solid nor a trigger, so that it enters the
    // passive mover list.
    Member* Mover(TestGroup* group, uint32_t volumeFlags = 0x10) {
        // Only the static flag is cleared, so collision stays on and the member goes to a mover
        // list chosen by its volume's flags.
        Member* mover = Adopt(new Member);
        mover->m_Flags &= ~ACTOR_STATIC;
        mover->m_ColObjs.resize(1);
        mover->m_ColObjs[0].flags = volumeFlags;
        mover->m_DrawGroupId = group->m_DrawGroupId;
        system->AddToDrawGroup(mover, 0);
        return mover;
    }

    // Walks the table in id order and skips empty slots, so expected lists are in id order, not
    // the order groups were visited.
    static std::vector<uint32_t> DrawnIds() {
        std::vector<uint32_t> ids;
        for (CQVDrawGroupBase* group : g_DrawGroups) {
            if (group && group->m_Drawn) ids.push_back(group->m_DrawGroupId);
        }
        return ids;
    }

    std::vector<uint32_t> SeenIds(const CQVActor* actor) const { return SeenBy(actor); }
};

TEST_F(DrawGroupTest, FindsTheFirstGroupStrictlyHoldingThePoint) {
    TestGroup* a = Cell(0.0f);
    TestGroup* b = Group(Vector3(5.0f, 0.0f, 0.0f), Vector3(20.0f, 10.0f, 10.0f));
    EXPECT_EQ(a->m_DrawGroupId, 2u);
    EXPECT_EQ(b->m_DrawGroupId, 3u);
    // The point lies in both a and b; the search starts at the given id, so starting at 2 returns
    // a and starting at 3 returns b.
    EXPECT_EQ(system->FindDrawGroupAt(Vector3(7.0f, 5.0f, 5.0f), 2), 2u);
    EXPECT_EQ(system->FindDrawGroupAt(Vector3(7.0f, 5.0f, 5.0f), 3), 3u);
    // x = 15 is outside a (0..10), so the search starting at 2 moves on to b (5..20).
    EXPECT_EQ(system->FindDrawGroupAt(Vector3(15.0f, 5.0f, 5.0f), 2), 3u);
    // x = 10 and y = 10 are on a's box faces and y = 10 is on b's too; only strict insides count.
    EXPECT_EQ(system->FindDrawGroupAt(Vector3(10.0f, 10.0f, 5.0f), 2), DRAWGROUP_NONE) << "on the boundary";
    EXPECT_EQ(system->FindDrawGroupAt(Vector3(7.0f, 5.0f, 5.0f), 4), DRAWGROUP_NONE);
    // A start past the last group finds nothing rather than wrapping round.
    EXPECT_EQ(system->FindDrawGroupAt(Vector3(7.0f, 5.0f, 5.0f), 1000), DRAWGROUP_NONE);
    // The box follows the group's world matrix.
    a->m_Position = Vector3(100.0f, 0.0f, 0.0f);
    a->InvalidateTransform();
    // Moving a by 100 on x puts its box at 100..110, so (105,5,5) is inside a and (7,5,5) is now
    // held only by b.
    EXPECT_EQ(system->FindDrawGroupAt(Vector3(105.0f, 5.0f, 5.0f), 2), 2u);
    EXPECT_EQ(system->FindDrawGroupAt(Vector3(7.0f, 5.0f, 5.0f), 2), 3u);
    // So does its box, changed after a search, and the box it answers with.
    b->m_BoxMax = Vector3(12.0f, 10.0f, 10.0f);
    EXPECT_EQ(system->FindDrawGroupAt(Vector3(15.0f, 5.0f, 5.0f), 2), DRAWGROUP_NONE);
    Vector3 box[2];
    // The answer fills box[0] and box[1]; box[1] carries the changed local maximum.
    b->HandleMessage(MSG_GET_DRAWGROUP_AABOX, Args_Of(box));
    EXPECT_EQ(box[1].x, 12.0f);
    // The built-in groups are never found.
    EXPECT_EQ(system->FindDrawGroupAt(Vector3(0.0f, 0.0f, 0.0f), 0), DRAWGROUP_NONE);
}

// Cells a, b, c, d run along x; a–b and b–d are open, a–c is closed. The camera at (5,5,5) stands
// in a, so the walk reaches a, b, then d through b, and stops at the closed door to c.
TEST_F(DrawGroupTest, PortalsLeadOnlyThroughOpenConnectors) {
    TestGroup* a = Cell(0.0f);
    TestGroup* b = Cell(10.0f);
    TestGroup* c = Cell(20.0f);
    TestGroup* d = Cell(30.0f);
    TestConnector* ab = Join(a, b, true);
    TestConnector* ac = Join(a, c, false);
    Join(b, d, true);
    Member* inA = Listed(a);
    Member* inB = Listed(b);
    Member* inC = Listed(c);
    Member* inD = Listed(d);
    g_DrawCameraPosition = Vector3(5.0f, 5.0f, 5.0f);
    g_GlobalClock.time = 2.0f;

    system->DrawVisibleGroups(0.02f);
    EXPECT_EQ(DrawnIds(), (std::vector<uint32_t>{a->m_DrawGroupId, b->m_DrawGroupId, d->m_DrawGroupId}));
    EXPECT_EQ(Member::g_Updates, (std::vector<uint32_t>{inA->m_Id, inB->m_Id, inD->m_Id}));
    EXPECT_EQ(ab->visibleCount, 1) << "met from both of its groups, made visible once";
    EXPECT_EQ(ac->visibleCount, 1) << "a closed connector is visible, the group behind it is not";
    EXPECT_EQ(c->visibleCount, 0);
    EXPECT_EQ(SeenIds(a), std::vector<uint32_t>{MSG_ON_DRAW_START});
    // The inventory actor is updated to the clock time on every draw pass, whichever groups are
    // drawn.
    EXPECT_FLOAT_EQ(CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY)->m_LastUpdateTime, 2.0f);
    EXPECT_TRUE(std::find(Member::g_Updates.begin(), Member::g_Updates.end(), inC->m_Id) == Member::g_Updates.end());

    // The camera moves behind the closed connector: the others stop drawing.
    g_Seen.clear();
    Member::g_Updates.clear();
    // Camera now in c, whose only connector is closed, so c alone is drawn and a, b and d, drawn
    // last pass, each get one stop message.
    g_DrawCameraPosition = Vector3(25.0f, 5.0f, 5.0f);
    system->DrawVisibleGroups(0.02f);
    EXPECT_EQ(DrawnIds(), (std::vector<uint32_t>{c->m_DrawGroupId}));
    EXPECT_EQ(SeenIds(c), std::vector<uint32_t>{MSG_ON_DRAW_START});
    for (TestGroup* stopped : {a, b, d}) EXPECT_EQ(SeenIds(stopped), std::vector<uint32_t>{MSG_ON_DRAW_STOP});
    EXPECT_EQ(Member::g_Updates, std::vector<uint32_t>{inC->m_Id});
}

TEST_F(DrawGroupTest, CameraOutsideEveryGroupUpdatesOnlyTheHud) {
    TestGroup* a = Cell(0.0f);
    Member* inA = Listed(a);
    g_DrawCameraPosition = Vector3(5.0f, 5.0f, 5.0f);
    system->DrawVisibleGroups(0.02f);
    g_Seen.clear();
    Member::g_Updates.clear();
    g_GlobalClock.time = 3.0f;
    // (-50,5,5) lies in no group; nothing is drawn, yet the groups from the previous pass get no
    // stop message and a keeps m_Drawing at 1.
    g_DrawCameraPosition = Vector3(-50.0f, 5.0f, 5.0f);
    system->DrawVisibleGroups(0.02f);
    EXPECT_TRUE(g_Seen.empty()) << "no group stops drawing";
    EXPECT_TRUE(Member::g_Updates.empty());
    EXPECT_EQ(a->m_Drawing, 1u);
    EXPECT_FLOAT_EQ(CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY)->m_LastUpdateTime, 3.0f);
    (void)inA;
}

TEST_F(DrawGroupTest, AnOpenGroupShowsTheNextGroupHoldingTheCamera) {
    // All three groups hold the camera. The open outer group (id 2) leads on to the next group
    // holding the camera, inner (id 3); inner is closed, so third is never reached.
    TestGroup* outer = Group(Vector3(0.0f, 0.0f, 0.0f), Vector3(100.0f, 10.0f, 10.0f), true);
    TestGroup* inner = Cell(0.0f);
    TestGroup* third = Cell(0.0f);
    g_DrawCameraPosition = Vector3(5.0f, 5.0f, 5.0f);
    system->DrawVisibleGroups(0.02f);
    EXPECT_EQ(DrawnIds(), (std::vector<uint32_t>{outer->m_DrawGroupId, inner->m_DrawGroupId}))
        << "the closed inner group hides the third";
    // Once outer is closed, the search for the camera stops at it.
    outer->m_Open = 0;
    system->DrawVisibleGroups(0.02f);
    EXPECT_EQ(DrawnIds(), std::vector<uint32_t>{outer->m_DrawGroupId});
    (void)third;
}

TEST_F(DrawGroupTest, AGroupSeveralOpenGroupsLeadToIsVisitedOnce) {
    // Two open rooms joined by an open portal, inside a large cell made after
    // them: both lead on to the large cell, which is visited (and its tree
    // updated) once.
    TestGroup* a = Cell(0.0f, true);
    TestGroup* b = Cell(10.0f, true);
    // Made after a and b, so it has the highest id and is found from both open rooms.
    TestGroup* world = Group(Vector3(-100.0f, -100.0f, -100.0f), Vector3(100.0f, 100.0f, 100.0f));
    Join(a, b, true);
    // A child of world, counted in g_Updates to show world's tree is updated once despite two
    // routes in.
    Member* carried = Adopt(new Member, world);
    g_DrawCameraPosition = Vector3(5.0f, 5.0f, 5.0f);
    system->DrawVisibleGroups(0.02f);
    EXPECT_EQ(DrawnIds(), (std::vector<uint32_t>{a->m_DrawGroupId, b->m_DrawGroupId, world->m_DrawGroupId}));
    EXPECT_EQ(world->visibleCount, 1);
    EXPECT_EQ(std::count(Member::g_Updates.begin(), Member::g_Updates.end(), carried->m_Id), 1);
}

TEST_F(DrawGroupTest, ADoorConnectorMakesItsDoorVisible) {
    TestGroup* a = Cell(0.0f);
    TestGroup* b = Cell(10.0f);
    Member* door = Adopt(new Member);
    // The connector is a child of the door actor and is listed only in a; its m_Open is left
    // unset, and b is not drawn.
    TestConnector* connector = Adopt(new TestConnector, door);
    connector->m_Type = CONNECTOR_TYPE_DOOR;
    connector->m_GroupIds = {a->m_DrawGroupId, b->m_DrawGroupId};
    a->m_Connectors.push_back(connector->m_Id);
    g_DrawCameraPosition = Vector3(5.0f, 5.0f, 5.0f);
    system->DrawVisibleGroups(0.02f);
    // For a door connector the parent door is made visible, not the connector.
    EXPECT_EQ(door->visibleCount, 1);
    EXPECT_EQ(connector->visibleCount, 0);
    EXPECT_EQ(DrawnIds(), std::vector<uint32_t>{a->m_DrawGroupId}) << "a closed door";
}

TEST_F(DrawGroupTest, AddingTwiceEntersOnceUnlessForced) {
    TestGroup* a = Cell(0.0f);
    Member* member = Listed(a);
    // Already entered, so a plain add (0) adds no second node.
    system->AddToDrawGroup(member, 0);
    EXPECT_EQ(a->m_Actors.size(), 1u);
    // Forced add (1) puts a second node into the list.
    system->AddToDrawGroup(member, 1);
    EXPECT_EQ(a->m_Actors.size(), 2u);
    // Removing once takes out one node and clears ACTOR_IN_DRAWGROUP even though a node remains.
    system->RemoveFromDrawGroup(member, 0);
    EXPECT_EQ(a->m_Actors.size(), 1u);
    EXPECT_EQ(member->m_Flags & ACTOR_IN_DRAWGROUP, 0u);
    // Four calls: the add in Listed, two adds here and one remove.
    EXPECT_EQ(g_DrawGroupCounters.calls, 4u);
}

// Leaving takes the actor out wherever it stands, the others keep their
// order, and an actor still leaves its group after the lists were reset
// (where it stood is forgotten then, not followed into emptied lists).
TEST_F(DrawGroupTest, LeavingKeepsTheOrderOfTheOthers) {
    TestGroup* a = Cell(0.0f);
    Member* first = Listed(a);
    Member* middle = Listed(a);
    Member* last = Listed(a);
    system->RemoveFromDrawGroup(middle, 0);
    EXPECT_EQ(a->m_Actors, (std::list<CQVActor*>{first, last}));
    // Re-entering appends at the end, not at the old place.
    system->AddToDrawGroup(middle, 0);
    EXPECT_EQ(a->m_Actors, (std::list<CQVActor*>{first, last, middle}));

    Member* mover = Mover(a);
    ASSERT_EQ(g_PassiveMovers, std::list<CQVActor*>{mover});
    // The table is emptied; a is put back at its own id below, with m_Slot matching, so removals
    // still find the group.
    DrawGroups_Reset();
    // The group stays reachable by its id (and leaves the table when it goes).
    ASSERT_EQ(g_DrawGroups.size(), a->m_DrawGroupId);
    g_DrawGroups.push_back(a);
    a->m_Slot = a->m_DrawGroupId;
    system->RemoveFromDrawGroup(last, 0);
    system->RemoveFromDrawGroup(mover, 0);
    EXPECT_EQ(a->m_Actors, (std::list<CQVActor*>{first, middle}));
    EXPECT_TRUE(g_PassiveMovers.empty());
}

// An actor entered again while it still stood in its group's list leaves
// from both of its nodes, the later one first, and a mover from the mover
// list it stands in.
TEST_F(DrawGroupTest, AnActorEnteredTwiceLeavesBothOfItsNodes) {
    TestGroup* a = Cell(0.0f);
    Member* other = Listed(a);
    Member* member = Listed(a);
    Member* last = Listed(a);
    // Forced while already listed: member now has nodes at positions 2 and 4.
    system->AddToDrawGroup(member, 1);
    ASSERT_EQ(a->m_Actors, (std::list<CQVActor*>{other, member, last, member}));
    // The first forced removal takes the later node, leaving member in its original place.
    system->RemoveFromDrawGroup(member, 1);
    EXPECT_EQ(a->m_Actors, (std::list<CQVActor*>{other, member, last}));
    system->RemoveFromDrawGroup(member, 1);
    EXPECT_EQ(a->m_Actors, (std::list<CQVActor*>{other, last}));

    Member* mover = Mover(a);
    ASSERT_EQ(g_PassiveMovers, std::list<CQVActor*>{mover});
    system->RemoveFromDrawGroup(mover, 0);
    EXPECT_TRUE(g_PassiveMovers.empty());
    EXPECT_TRUE(g_ActiveMovers.empty());
    EXPECT_EQ(a->m_Actors, (std::list<CQVActor*>{other, last}));
}

TEST_F(DrawGroupTest, AChildFollowsItsEnteredParent) {
    TestGroup* a = Cell(0.0f);
    Member* parent = Adopt(new Member);
    parent->m_Flags &= ~ACTOR_COLLISION_ENABLED;
    // The child keeps collision off too, so it does not enter the group's collision lists on its
    // own.
    Member* child = Adopt(new Member, parent);
    child->m_Flags &= ~ACTOR_COLLISION_ENABLED;
    parent->m_DrawGroupId = a->m_DrawGroupId;
    system->AddToDrawGroup(parent, 0);
    // The child takes on the group id and the flag, yet only the parent is in a's actor list.
    EXPECT_EQ(child->m_DrawGroupId, a->m_DrawGroupId) << "the subtree follows through Set DrawGroup";
    EXPECT_NE(child->m_Flags & ACTOR_IN_DRAWGROUP, 0u);
    EXPECT_EQ(a->m_Actors, std::list<CQVActor*>{parent});
}

TEST_F(DrawGroupTest, StaticCollidersFileTheirVolumesMoversTheirActors) {
    TestGroup* a = Cell(0.0f);
    // Left with its default flags, so its three volumes are filed as static colliders.
    Member* wall = Adopt(new Member);
    wall->m_ColObjs.resize(3);
    wall->m_DrawGroupId = a->m_DrawGroupId;
    system->AddToDrawGroup(wall, 0);
    // Per-group list of volume pointers, indexed by draw group id; held by reference and checked
    // to be empty after removal.
    std::vector<ColObj*>& list = g_DrawGroupColObjs[a->m_DrawGroupId];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2], &wall->m_ColObjs[2]);
    EXPECT_EQ(wall->m_ColObjs[0].owner, wall);
    EXPECT_EQ(SeenIds(wall), std::vector<uint32_t>{MSG_CALLBACK_END_MOVING});
    EXPECT_EQ(g_DrawGroupCounters.staticColObjs, 3u);

    // COLOBJ_ACTIVE sends this mover to the active list; the default volume flags send the next
    // one to the passive list.
    Member* mover = Mover(a, COLOBJ_ACTIVE | 0x10);
    Member* passive = Mover(a);
    EXPECT_EQ(g_ActiveMovers, std::list<CQVActor*>{mover});
    EXPECT_EQ(g_PassiveMovers, std::list<CQVActor*>{passive});
    EXPECT_NE(mover->m_SimState, nullptr) << "the contact record is made first";
    EXPECT_EQ(SeenIds(mover), std::vector<uint32_t>{MSG_CALLBACK_START_MOVING});
    // Counts both movers, active and passive alike.
    EXPECT_EQ(g_DrawGroupCounters.movers, 2u);

    system->RemoveFromDrawGroup(wall, 0);
    system->RemoveFromDrawGroup(mover, 0);
    system->RemoveFromDrawGroup(passive, 0);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(g_ActiveMovers.empty());
    EXPECT_TRUE(g_PassiveMovers.empty());
    // Removing the wall takes its three volumes out and brings the static count back to zero.
    EXPECT_EQ(g_DrawGroupCounters.staticColObjs, 0u);
}

TEST_F(DrawGroupTest, IdsBeyondTheListTableAreRefused) {
    // Makes group 2 only, so id 3 is a list slot with no group, and the larger ids lie beyond the
    // lists.
    Cell(0.0f);
    Member* member = Adopt(new Member);
    member->m_ColObjs.resize(1);
    for (uint32_t id : {3u, 1024u, 5000u, 0xFFFFFFF0u}) {
        member->m_DrawGroupId = id;
        // Refused adds return 0 and leave the flag clear; removal returns 1 for the same ids.
        EXPECT_EQ(system->AddToDrawGroup(member, 0), 0) << id;
        EXPECT_EQ(member->m_Flags & ACTOR_IN_DRAWGROUP, 0u);
        EXPECT_EQ(system->RemoveFromDrawGroup(member, 1), 1) << id;
    }
    // A group table grown past the lists still refuses those ids.
    std::vector<std::unique_ptr<TestGroup>> groups;
    while (g_DrawGroups.size() <= DRAWGROUP_LIST_COUNT) groups.push_back(std::make_unique<TestGroup>());
    member->m_DrawGroupId = DRAWGROUP_LIST_COUNT;
    // The refusal depends on DRAWGROUP_LIST_COUNT, not on how many groups exist.
    EXPECT_EQ(system->AddToDrawGroup(member, 0), 0);
    EXPECT_EQ(system->RemoveFromDrawGroup(member, 1), 1);
    member->m_DrawGroupId = DRAWGROUP_NONE;
}

TEST_F(DrawGroupTest, GroupsConnectThroughOpenConnectorsOnly) {
    TestGroup* a = Cell(0.0f);
    TestGroup* b = Cell(10.0f);
    TestGroup* c = Cell(20.0f);
    Join(a, b, true);
    Join(a, c, false);
    const auto id = [](TestGroup* g) { return static_cast<int32_t>(g->m_DrawGroupId); };
    // Equal ids count as connected, as does -1 on either side.
    EXPECT_EQ(system->AreDrawGroupsConnected(5, 5), 1);
    EXPECT_EQ(system->AreDrawGroupsConnected(5, -1), 1);
    EXPECT_EQ(system->AreDrawGroupsConnected(-1, 5), 1);
    EXPECT_EQ(system->AreDrawGroupsConnected(id(a), id(b)), 1);
    EXPECT_EQ(system->AreDrawGroupsConnected(id(b), id(a)), 1);
    EXPECT_EQ(system->AreDrawGroupsConnected(id(a), id(c)), 0);
    // b reaches c only through a and the closed a–c connector, so they are not connected.
    EXPECT_EQ(system->AreDrawGroupsConnected(id(b), id(c)), 0);
    // An id with no group is never connected.
    EXPECT_EQ(system->AreDrawGroupsConnected(900, id(c)), 0);
}

TEST_F(DrawGroupTest, MovingActorsChangeGroupsWithTheirNotifications) {
    TestGroup* a = Cell(0.0f);
    TestGroup* b = Cell(10.0f);
    Member* member = Adopt(new Member);
    member->m_Flags &= ~ACTOR_COLLISION_ENABLED;
    member->m_Position = Vector3(5.0f, 5.0f, 5.0f);
    member->InvalidateTransform();
    // The group is found from the actor's world position: (5,5,5) lies in a.
    system->UpdateDrawGroup(member);
    EXPECT_EQ(member->m_DrawGroupId, a->m_DrawGroupId);
    EXPECT_EQ(a->m_Actors, std::list<CQVActor*>{member});

    g_Seen.clear();
    member->m_Position = Vector3(15.0f, 5.0f, 5.0f);
    member->InvalidateTransform();
    system->UpdateDrawGroup(member);
    EXPECT_EQ(member->m_DrawGroupId, b->m_DrawGroupId);
    EXPECT_TRUE(a->m_Actors.empty());
    EXPECT_EQ(b->m_Actors, std::list<CQVActor*>{member});
    std::vector<uint32_t> seen = SeenIds(member);
    // END_MOVING is dropped before comparing, so only the exit-then-enter order is checked.
    std::erase(seen, static_cast<uint32_t>(MSG_CALLBACK_END_MOVING));
    EXPECT_EQ(seen, (std::vector<uint32_t>{MSG_ON_EXIT_DRAWGROUP, MSG_ON_ENTER_DRAWGROUP}));

    g_Seen.clear();
    // Same position, same group: no message is sent.
    system->UpdateDrawGroup(member);
    EXPECT_TRUE(SeenIds(member).empty()) << "no change, no message";

    member->m_Position = Vector3(500.0f, 5.0f, 5.0f);
    member->InvalidateTransform();
    // x = 500 is in no cell: the actor leaves b, gets exit then invalid, and its id becomes
    // DRAWGROUP_NONE.
    system->UpdateDrawGroup(member);
    EXPECT_EQ(member->m_DrawGroupId, DRAWGROUP_NONE);
    EXPECT_TRUE(b->m_Actors.empty());
    EXPECT_EQ(SeenIds(member), (std::vector<uint32_t>{MSG_ON_EXIT_DRAWGROUP, MSG_ON_INVALID_DRAWGROUP}));
}

TEST_F(DrawGroupTest, EnteringAGroupTakesOnItsDrawState) {
    TestGroup* drawn = Cell(0.0f);
    TestGroup* hidden = Cell(10.0f);
    g_DrawCameraPosition = Vector3(5.0f, 5.0f, 5.0f);
    system->DrawVisibleGroups(0.02f);
    ASSERT_EQ(drawn->m_Drawing, 1u);

    // Drawn last frame: its last update is the clock's previous time.
    Member* wasDrawn = Adopt(new Member);
    wasDrawn->m_Flags &= ~ACTOR_COLLISION_ENABLED;
    Member* child = Adopt(new Member, wasDrawn);
    // A last update equal to the clock's previous time counts as drawn last frame; entering the
    // undrawn group then gives a stop message.
    wasDrawn->m_LastUpdateTime = g_GlobalClock.previousTime;
    wasDrawn->m_DrawGroupId = hidden->m_DrawGroupId;
    g_Seen.clear();
    system->AddToDrawGroup(wasDrawn, 0);
    EXPECT_EQ(SeenIds(wasDrawn), (std::vector<uint32_t>{MSG_ON_DRAW_STOP, MSG_CALLBACK_END_MOVING}));
    // The child gets END_MOVING first, then DRAW_STOP along with its parent.
    EXPECT_EQ(SeenIds(child), (std::vector<uint32_t>{MSG_CALLBACK_END_MOVING, MSG_ON_DRAW_STOP}))
        << "the child follows into the group, then gets the draw state with its parent";

    Member* notDrawn = Adopt(new Member);
    notDrawn->m_Flags &= ~ACTOR_COLLISION_ENABLED;
    // One second before the previous time counts as not drawn, so entering the drawn cell gives a
    // start message.
    notDrawn->m_LastUpdateTime = g_GlobalClock.previousTime - 1.0f;
    notDrawn->m_DrawGroupId = drawn->m_DrawGroupId;
    g_Seen.clear();
    system->AddToDrawGroup(notDrawn, 0);
    EXPECT_EQ(SeenIds(notDrawn), (std::vector<uint32_t>{MSG_ON_DRAW_START, MSG_CALLBACK_END_MOVING}));
}

}  // namespace
