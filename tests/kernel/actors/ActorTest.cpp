/*
 * Tests the actor kernel with GoogleTest: the defaults of a new CQVActor, transform invalidation
 * and lazy recomputation down a parent chain, and the base-process record that follows movement.
 * It also covers clock refresh under pause, speed and owner scaling, ActorLink back-link
 * bookkeeping when targets die or links are re-targeted, and global slots driven by names. The
 * rest checks CopyFrom isolation and timed message scheduling and lookup. Most tests use
 * ActorSystemFixture, whose Make creates named actors (optionally under a parent). Globals such as
 * g_FrameNumber, g_FrameTime and g_GlobalClock are set before the call that reads them.
 */
#include "ActorTestSupport.h"

#include "kernel/actors/SimState.h"
#include "kernel/base/Random.h"
#include "kernel/base/Work.h"

namespace {

using ActorTest = ActorSystemFixture;

// Pins the constructor defaults. Ids are all ones, scale, rotation and world matrix are identity,
// and the clock is g_GlobalClock. m_Flags and m_Activity are compared as raw numbers, so any
// change to their bit layout or default must be matched here.
TEST(ActorDefaults, NewActorStartsUnplacedStaticAndSaved) {
    CQVActor actor;
    EXPECT_EQ(actor.m_ClassType, 0u);
    EXPECT_EQ(actor.m_Id, 0xFFFFFFFFu);
    EXPECT_EQ(actor.m_ParentId, 0xFFFFFFFFu);
    EXPECT_EQ(actor.m_DrawGroupId, 0xFFFFFFFFu);
    EXPECT_EQ(actor.m_Scale.x, 1.0f);
    EXPECT_EQ(actor.m_Scale.z, 1.0f);
    EXPECT_EQ(actor.m_Rotation.w, 1.0f);
    EXPECT_EQ(actor.m_Rotation.x, 0.0f);
    EXPECT_EQ(actor.m_Flags, 0x9900u);
    EXPECT_EQ(actor.m_Activity, 3u);
    EXPECT_EQ(actor.m_Clock, &g_GlobalClock);
    EXPECT_EQ(actor.m_SelectedColObj, -1);
    EXPECT_EQ(actor.m_World.m[0][0], 1.0f);
    EXPECT_EQ(actor.m_World.m[3][0], 0.0f);
    EXPECT_EQ(actor.m_Parent, nullptr);
}

// A size guard: it fails once the base actor reaches 1024 bytes.
TEST(ActorDefaults, BaseActorStaysSmall) { EXPECT_LT(sizeof(CQVActor), 1024u); }

// Invalidating only the parent must clear the valid bits, set ACTOR_MOVED and attach a
// base-process record on every descendant, not just on the actor called.
TEST_F(ActorTest, ParentMoveInvalidatesTheWholeSubtree) {
    CQVActor* parent = Make("parent");
    CQVActor* child = Make("child", parent);
    CQVActor* grandchild = Make("grandchild", child);
    parent->m_Position = Vector3(1.0f, 0.0f, 0.0f);
    child->m_Position = Vector3(0.0f, 2.0f, 0.0f);
    child->m_Scale = Vector3(2.0f, 2.0f, 2.0f);
    grandchild->m_Position = Vector3(0.0f, 0.0f, 3.0f);
    parent->InvalidateTransform();
    for (CQVActor* actor : {parent, child, grandchild}) {
        EXPECT_FALSE(actor->m_Flags & (ACTOR_LOCAL_VALID | ACTOR_WORLD_VALID | ACTOR_INVERSE_VALID));
        EXPECT_TRUE(actor->m_Flags & ACTOR_MOVED);
        EXPECT_NE(actor->m_BaseProcessRecord, nullptr);
    }
    // Reading the grandchild recomputes its ancestors first.
    const Vector3 world = grandchild->GetWorldPosition();
    // Worked value: the grandchild's local z of 3 is scaled by the child's scale of 2 to give 6.
    // The child's y of 2 and the parent's x of 1 are added, giving (1, 2, 6).
    EXPECT_FLOAT_EQ(world.x, 1.0f);
    EXPECT_FLOAT_EQ(world.y, 2.0f);
    EXPECT_FLOAT_EQ(world.z, 6.0f);
    for (CQVActor* actor : {parent, child, grandchild}) EXPECT_TRUE(actor->m_Flags & ACTOR_WORLD_VALID);
    const Matrix& inverse = grandchild->GetInverseWorldMatrix();
    // The world matrix scales by 2 and translates by (1, 2, 6), so the inverse translation is -(1,
    // 2, 6)/2. Its z term is -3, held in row 3.
    EXPECT_FLOAT_EQ(inverse.m[3][2], -3.0f);
    EXPECT_TRUE(grandchild->m_Flags & ACTOR_INVERSE_VALID);
}

// The first invalidation creates the record. A second invalidation while it is live must reuse it,
// so the actor never holds more than one timed message for base processing.
TEST_F(ActorTest, OneBaseProcessRecordWhileMovingAndOneMoreAtRest) {
    CQVActor* actor = Make("mover");
    actor->InvalidateTransform();
    TimedMessage* record = actor->m_BaseProcessRecord;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->messageId, static_cast<uint32_t>(MSG_BASEPROCESS));
    EXPECT_EQ(record->mode, 1);
    EXPECT_EQ(record->channel, 3);
    actor->InvalidateTransform();
    EXPECT_EQ(actor->m_BaseProcessRecord, record);
    EXPECT_EQ(actor->m_TimedMessages.size(), 1u);

    // A moving step: the delta follows the world position.
    g_FrameNumber = 1;
    actor->Update();
    g_FrameNumber = 2;
    actor->m_Position = Vector3(2.0f, 0.0f, 0.0f);
    actor->InvalidateTransform();
    // Fire runs the record once. The world x went from 0 to 2 since the last step, so the delta is
    // 2 and the actor is not static.
    Fire(record);
    EXPECT_FLOAT_EQ(actor->m_DeltaPosition.x, 2.0f);
    EXPECT_FALSE(actor->m_Flags & ACTOR_STATIC);
    EXPECT_TRUE(actor->m_Flags & ACTOR_MOVED_LAST_STEP);
    EXPECT_EQ(actor->m_BaseProcessRecord, record);

    // The step after the last movement notes the rest and ends the record.
    Fire(record);
    EXPECT_FLOAT_EQ(actor->m_DeltaPosition.x, 0.0f);
    EXPECT_TRUE(actor->m_Flags & ACTOR_STATIC);
    EXPECT_EQ(actor->m_BaseProcessRecord, nullptr);
    EXPECT_TRUE(record->state & TIMED_STATE_CANCELLED);
}

// ownScale 0.5 times the global multiplier 2 gives an effective scale of 1. One frame of 0.1 then
// advances time to 0.1, and frameStamp takes the frame number 7.
TEST_F(ActorTest, ClockRefreshFollowsPauseAndSpeed) {
    CQVActor* actor = Make("clocked");
    ActorClock clock;
    clock.ownScale = 0.5f;
    clock.flags = CLOCK_GLOBAL_SPEED;
    system->m_GlobalSpeedMultiplier = 2.0f;
    g_FrameTime = 0.1f;
    g_FrameNumber = 7;
    actor->UpdateClock(&clock);
    EXPECT_FLOAT_EQ(clock.effectiveScale, 1.0f);
    EXPECT_FLOAT_EQ(clock.time, 0.1f);
    EXPECT_EQ(clock.frameStamp, 7u);
    system->m_PauseWord = 1;
    // While paused, time stays at 0.1, but the history still shifts: previousTime takes 0.1 and
    // olderTime takes the earlier 0.
    actor->UpdateClock(&clock);
    EXPECT_FLOAT_EQ(clock.time, 0.1f);
    EXPECT_FLOAT_EQ(clock.previousTime, 0.1f);
    EXPECT_FLOAT_EQ(clock.olderTime, 0.0f);
    system->m_PauseWord = 0;

    // A clock owned by an actor on a scaled clock takes that clock's scale.
    ActorClock parentClock;
    parentClock.effectiveScale = 3.0f;
    parentClock.flags = CLOCK_MANUAL;
    CQVActor* timeInstance = Make("time");
    CQVActor* owner = Make("owner");
    timeInstance->m_Clock = &parentClock;
    parentClock.owner = timeInstance;
    ActorClock ownerClock;
    ownerClock.owner = timeInstance;
    owner->m_Clock = &ownerClock;
    ActorClock child;
    child.owner = owner;
    child.flags = 0;
    actor->UpdateClock(&child);
    EXPECT_FLOAT_EQ(child.effectiveScale, 3.0f);
    // Both actors are pointed back at the global clock because parentClock and ownerClock are
    // locals that die with this test.
    timeInstance->m_Clock = &g_GlobalClock;
    owner->m_Clock = &g_GlobalClock;
}

// Records every link reported through MSG_INVALID_ACTORPOINTER, then hands the message on to
// RecordingActor.
struct LinkOwner : public RecordingActor {
    std::vector<ActorLink*> invalid;
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_INVALID_ACTORPOINTER) invalid.push_back(Args_Pointer<ActorLink>(id, args));
        return RecordingActor::HandleMessage(id, args);
    }
};

TEST_F(ActorTest, DestroyingATargetClearsEveryLinkAndTellsTheOwners) {
    CQVActor* target = Make("Target");
    LinkOwner first;
    LinkOwner second;
    ActorLink a;
    ActorLink b;
    ActorLink c;
    a.SetOwner(&first);
    b.SetOwner(&second);
    c.SetOwner(&second);
    a.SetTarget(target);
    b.SetTarget(target);
    c.SetTarget(target);
    EXPECT_EQ(target->m_BackLinks.size(), 3u);
    // c is unlinked before the deletion, so only a and b are left to clear and report. Each owner
    // must hear only of its own link.
    c.Unlink();
    EXPECT_EQ(target->m_BackLinks.size(), 2u);
    ASSERT_EQ(system->DeleteActor(target), 1);
    EXPECT_EQ(a.target, nullptr);
    EXPECT_EQ(b.target, nullptr);
    EXPECT_EQ(first.invalid, std::vector<ActorLink*>{&a});
    EXPECT_EQ(second.invalid, std::vector<ActorLink*>{&b});
    // A's trace must mention the target being added and must start with the owner being set, since
    // SetOwner ran first.
    EXPECT_NE(a.trace.find("  _ADD:Target"), std::string::npos);
    EXPECT_EQ(a.trace.rfind("  _Ow:", 0), 0u);
}

// An owner that, told of one link, drops the link that follows it.
struct DroppingOwner : public CQVActor {
    // Points at the test's vector, so a reported link's index can be found by pointer difference.
    // It must be set before any link is reported.
    std::vector<ActorLink>* links = nullptr;
    std::vector<size_t> told;
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_INVALID_ACTORPOINTER) {
            const size_t which = static_cast<size_t>(Args_Pointer<ActorLink>(id, args) - links->data());
            told.push_back(which);
            // Told of every tenth link, the owner unlinks the next one. Indices 1, 11, 21 and so
            // on must then never be reported. The size check keeps the last link from reaching
            // past the end.
            if (which % 10 == 0 && which + 1 < links->size()) (*links)[which + 1].Unlink();
        }
        return CQVActor::HandleMessage(id, args);
    }
};

// A hundred thousand links to one actor: re-targeted one by one, first bound
// first, and bound again to an actor that is then destroyed, which tells
// their owner in the order they were bound. Each link leaves the list in a
// step, whatever its place: the places gone over grow with the links, not
// with their square. A link the owner drops as it is told of another is
// not told of. Each link told counts its own work beside its owner's
// message: holders lie far apart in memory.
TEST_F(ActorTest, ManyLinksToOneActorLeaveItInStepsInProportionToThem) {
    constexpr size_t kLinks = 100000;
    CQVActor* first = Make("First");
    CQVActor* second = Make("Second");
    DroppingOwner owner;
    std::vector<ActorLink> links(kLinks);
    owner.links = &links;
    for (ActorLink& link : links) {
        link.SetOwner(&owner);
        link.SetTarget(first);
    }
    // g_BackLinkSteps is sampled before re-targeting. At most two steps per link are allowed, so
    // removal from the back-link list cannot depend on the link's position.
    uint64_t steps = g_BackLinkSteps;
    for (ActorLink& link : links) link.SetTarget(second);
    EXPECT_LE(g_BackLinkSteps - steps, 2 * kLinks);
    EXPECT_TRUE(first->m_BackLinks.empty());
    ASSERT_EQ(second->m_BackLinks.size(), kLinks);
    // The link bound first stays at the front of the new target's list.
    EXPECT_EQ(second->m_BackLinks.front(), &links[0]);

    steps = g_BackLinkSteps;
    const uint64_t before = g_WorkDone;
    ASSERT_EQ(system->DeleteActor(second), 1);
    EXPECT_LE(g_BackLinkSteps - steps, kLinks);
    // Each reported link must add WORK_BACK_LINK_TOLD plus one unit to g_WorkDone, beyond the
    // owner's own handling.
    EXPECT_GE(g_WorkDone - before, owner.told.size() * (WORK_BACK_LINK_TOLD + 1));
    std::vector<size_t> expected;
    // Expected order: 0, 2, 3, …, 10, 12, …. Reporting 0 drops 1, reporting 10 drops 11, and so
    // on.
    for (size_t i = 0; i < kLinks; ++i) {
        if (i % 10 != 1) expected.push_back(i);
    }
    EXPECT_TRUE(owner.told == expected) << "the owner was told out of order, or of a link it dropped";
    for (const ActorLink& link : links) ASSERT_EQ(link.target, nullptr);
}

// A link set again and again (a controller's enemy, every frame) keeps a
// trace of its newest doings, not of everything it ever did.
TEST_F(ActorTest, ALinkSetAgainAndAgainKeepsItsTraceBounded) {
    CQVActor* target = Make("Target");
    ActorLink link;
    // This alternates null and target. The last pass, at i = 99999, is odd and sets target; the
    // one before sets null. That pair forms the newest trace tail checked below.
    for (int i = 0; i < 100000; ++i) link.SetTarget(i % 2 ? target : nullptr);
    // The trace is allowed to grow to twice ACTOR_LINK_TRACE_KEPT before trimming, but must never
    // fall below the kept length.
    EXPECT_LE(link.trace.size(), 2 * ACTOR_LINK_TRACE_KEPT);
    EXPECT_GE(link.trace.size(), ACTOR_LINK_TRACE_KEPT);
    const std::string newest = "  _To:NULL  _To:Target";
    ASSERT_GE(link.trace.size(), newest.size());
    EXPECT_EQ(link.trace.substr(link.trace.size() - newest.size()), newest);
    link.Unlink();
}

TEST_F(ActorTest, ALinkThatDiesFirstLeavesItsTarget) {
    CQVActor* target = Make("Target");
    {
        ActorLink link;
        link.SetTarget(target);
        // Copying a bound link registers a second back link on the target. Leaving the scope must
        // remove both.
        ActorLink copy = link;
        EXPECT_EQ(target->m_BackLinks.size(), 2u);
    }
    EXPECT_TRUE(target->m_BackLinks.empty());
}

TEST_F(ActorTest, ALinkResolvesPathsAndGlobalSlots) {
    CQVActor* door = Make("GA5_Door");
    door->HandleMessage(MSG_SET_NAME, Args_Of("GA5_Door"));
    CQVActor* handle = Make("Handle", door);
    ActorLink link;
    link.SetOwner(global);
    link.targetName = "GA5/Handle";
    // The first path element, GA5, reaches the door by the global slot its name took through
    // MSG_SET_NAME. Handle is then found among its children.
    EXPECT_EQ(link.Resolve(), 1);
    EXPECT_EQ(link.target, handle);
    link.targetName = "GA6";
    EXPECT_EQ(link.Resolve(), 1);
    // An unresolvable name still returns 1 and leaves the previous target bound.
    EXPECT_EQ(link.target, handle); // not found: the binding stays
    link.targetName = "../Scenery";
    EXPECT_EQ(link.Resolve(), 1);
    EXPECT_EQ(link.target, CQVActorSystem::GetActorById(ACTOR_ID_SCENERY));
    link.targetName = "";
    // Only an empty name makes Resolve return 0.
    EXPECT_EQ(link.Resolve(), 0);
}

// A name paired with the slot number Script_ParseGAIndex must return for it.
struct GACase {
    const char* name;
    int slot;
};

class GAIndexTest : public testing::TestWithParam<GACase> {};

TEST_P(GAIndexTest, ParsesTheSlotNumber) { EXPECT_EQ(Script_ParseGAIndex(GetParam().name), GetParam().slot); }

// Up to three digits after an exact "GA" are read, and any text after them is ignored. Four
// digits, a lowercase prefix, a non-digit, a bare "GA" or an empty name all give 0.
INSTANTIATE_TEST_SUITE_P(Names, GAIndexTest,
                         testing::Values(GACase{"GA1", 1}, GACase{"GA12", 12}, GACase{"GA123", 123},
                                         GACase{"GA1234", 0}, GACase{"GA12_Door", 12}, GACase{"GA1X", 1},
                                         GACase{"Ga5", 0}, GACase{"GAx", 0}, GACase{"GA", 0}, GACase{"", 0}));

TEST_F(ActorTest, GlobalSlotsGoWithTheirActor) {
    CQVActor* first = Make("a");
    CQVActor* second = Make("b");
    first->HandleMessage(MSG_SET_NAME, Args_Of("GA7_Lift"));
    second->HandleMessage(MSG_SET_NAME, Args_Of("GA7_Other"));
    // The first actor to claim slot 7 keeps it. The second, with the same number, does not get
    // ACTOR_HOLDS_GA_SLOT.
    EXPECT_EQ(g_GAVariables[7], first);
    EXPECT_FALSE(second->m_Flags & ACTOR_HOLDS_GA_SLOT);
    // Renaming frees the old slot and takes the new one. Deleting the actor then frees slot 12.
    first->HandleMessage(MSG_SET_NAME, Args_Of("GA12_Lift"));
    EXPECT_EQ(g_GAVariables[7], nullptr);
    EXPECT_EQ(g_GAVariables[12], first);
    ASSERT_EQ(system->DeleteActor(first), 1);
    EXPECT_EQ(g_GAVariables[12], nullptr);
}

TEST_F(ActorTest, CopyTakesNothingThatBelongsToTheSource) {
    CQVActor* source = Make("source");
    CQVActor* spy = Make("spy");
    source->m_SimParams = new SimParams;
    source->m_SimState = new SimState;
    source->m_SimState->contactCount = 5;
    source->m_CommandSpies.push_back(std::make_unique<ActorLink>());
    source->m_CommandSpies.back()->SetTarget(spy);
    source->ScheduleMessage(MSG_KILL, nullptr, 0x1200, 1.0f, 0.0f, 0.0f);
    system->QueueDelete(source);
    ActorLink link;
    link.SetTarget(source);

    CQVActor copy;
    copy.CopyFrom(*source);
    // The copy gets its own SimParams and a SimState with the same values. It gets no timed
    // messages, back links or delete-pending flag from the queued-for-delete source.
    EXPECT_NE(copy.m_SimParams, source->m_SimParams);
    ASSERT_NE(copy.m_SimState, nullptr);
    EXPECT_EQ(copy.m_SimState->contactCount, 5u);
    EXPECT_TRUE(copy.m_TimedMessages.empty());
    EXPECT_TRUE(copy.m_BackLinks.empty());
    EXPECT_FALSE(copy.m_Flags & ACTOR_DELETE_PENDING);
    ASSERT_EQ(copy.m_CommandSpies.size(), 1u);
    EXPECT_EQ(copy.m_CommandSpies[0]->target, spy);
    // Each command spy is copied as a new link to the same target, so the spy now carries two back
    // links.
    EXPECT_EQ(spy->m_BackLinks.size(), 2u);
    // The stack copy's children and id are reset before it is destroyed, so its teardown does not
    // act on them.
    copy.m_Children.clear();
    copy.m_Id = ACTOR_ID_NONE;
}

// Counts the records naming actor across every channel's per-frame and timed lists of the global
// clock. The lists are walked from head.next up to the tail sentinel.
size_t RecordsOf(const CQVActor* actor) {
    size_t count = 0;
    for (const auto& channel : g_GlobalClock.channels) {
        for (const TimedMessageList* list : {&channel.perFrame, &channel.timed}) {
            for (const TimedMessage* r = list->head.next; r != &list->tail; r = r->next) count += r->actor == actor;
        }
    }
    return count;
}

TEST_F(ActorTest, DestroyingAnActorReleasesItsRecords) {
    CQVActor* actor = Make("timed");
    TimedMessage* kill = actor->ScheduleMessage(MSG_KILL, nullptr, 0x1200, 1.0f, 0.0f, 0.0f);
    ASSERT_NE(kill, nullptr);
    actor->CancelTimedMessage(kill);
    actor->InvalidateTransform();
    // The cancelled kill stays in its list until released, which with the base-process record
    // gives two.
    EXPECT_EQ(RecordsOf(actor), 2u);
    EXPECT_EQ(system->m_CancelledTimedMessages.size(), 1u);
    ASSERT_EQ(system->DeleteActor(actor), 1);
    EXPECT_TRUE(system->m_CancelledTimedMessages.empty());
    EXPECT_EQ(RecordsOf(actor), 0u);
}

// At clock time 10, a delay of 1.5 gives fireTime 11.5. Rescheduling with 4 gives nextFire 14.
TEST_F(ActorTest, TimedMessagesOfTheActor) {
    CQVActor* actor = Make("timed");
    g_GlobalClock.time = 10.0f;
    uint32_t id = 42;
    TimedMessage* spy = actor->ScheduleMessage(MSG_ADD_COMMANDSPY, Args_Of(&id), 0x02FD, 2.0f, 0.0f, 0.0f);
    TimedMessage* kill = actor->ScheduleMessage(MSG_KILL, nullptr, 0x1200, 1.5f, 0.0f, 0.0f);
    ASSERT_TRUE(spy && kill);
    EXPECT_FLOAT_EQ(kill->fireTime, 11.5f);
    EXPECT_EQ(kill->mode, 2);
    EXPECT_TRUE(kill->state & TIMED_STATE_SAVED);
    EXPECT_FALSE(spy->state & TIMED_STATE_SAVED);
    // The tag is the low byte of the 0x02FD argument, and only the 0x1200 schedule sets
    // TIMED_STATE_SAVED.
    EXPECT_EQ(spy->tag, 0xFD);
    EXPECT_EQ(actor->FindTimedMessage(MSG_KILL), kill);
    EXPECT_EQ(actor->FindTimedMessageWithArg(MSG_ADD_COMMANDSPY, 42), spy);
    EXPECT_EQ(actor->FindTimedMessageWithArg(MSG_ADD_COMMANDSPY, 43), nullptr);
    EXPECT_EQ(actor->FindTimedMessageByTag(0xFD), spy);
    EXPECT_FLOAT_EQ(actor->GetTimedMessageRemaining(kill), 1.5f);
    actor->RescheduleTimedMessage(kill, 4.0f);
    EXPECT_FLOAT_EQ(kill->nextFire, 14.0f);
    actor->CancelTimedMessages(MSG_KILL);
    EXPECT_TRUE(kill->state & TIMED_STATE_CANCELLED);
    // Cancelling null must be tolerated.
    actor->CancelTimedMessage(nullptr);
    EXPECT_EQ(system->ScheduleMessage(nullptr, MSG_KILL, nullptr, 0, 0, 0, 0, nullptr, 1), nullptr);
    // A null actor, or a last argument of 4, makes the system refuse and return null.
    EXPECT_EQ(system->ScheduleMessage(actor, MSG_KILL, nullptr, 0, 0, 0, 0, nullptr, 4), nullptr);
    // A message with arguments scheduled without a block gets a zeroed one.
    TimedMessage* zeroed = actor->ScheduleMessage(MSG_SET_POSITION, nullptr, 0x1200, 1.0f, 0.0f, 0.0f);
    ASSERT_NE(zeroed->args, nullptr);
    EXPECT_EQ(Args_Get<float>(zeroed->args, 8), 0.0f);
}

// The disable and enable calls act only on their own group. Object 0 stays active until the
// unmarked group is disabled, and re-enabling the marked group restores only object 1.
TEST_F(ActorTest, MarkedCollisionObjects) {
    CQVActor* actor = Make("collider");
    actor->m_ColObjs.resize(3);
    actor->m_ColObjs[1].flags |= COLOBJ_MARKED;
    actor->EnableMarkedColObjs(false);
    EXPECT_TRUE(actor->m_ColObjs[0].flags & COLOBJ_ACTIVE);
    EXPECT_FALSE(actor->m_ColObjs[1].flags & COLOBJ_ACTIVE);
    actor->EnableUnmarkedColObjs(false);
    EXPECT_FALSE(actor->m_ColObjs[0].flags & COLOBJ_ACTIVE);
    EXPECT_FALSE(actor->m_ColObjs[2].flags & COLOBJ_ACTIVE);
    actor->EnableMarkedColObjs(true);
    EXPECT_TRUE(actor->m_ColObjs[1].flags & COLOBJ_ACTIVE);
}

// The fixed seed makes the thousand draws repeatable. The upper bounds checked stay below 1 for
// both functions.
TEST(ActorRandom, UnitValuesStayInRange) {
    Random_Seed(1);
    for (int i = 0; i < 1000; ++i) {
        const float unit = Random_Unit();
        const float signedUnit = Random_SignedUnit();
        EXPECT_GE(unit, 0.0f);
        EXPECT_LE(unit, 0.9999f);
        EXPECT_GE(signedUnit, -1.0f);
        EXPECT_LE(signedUnit, 0.9998f);
    }
}

}  // namespace
