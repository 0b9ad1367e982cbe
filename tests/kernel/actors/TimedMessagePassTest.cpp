#include "ActorTestSupport.h"
#include "AdoptActor.h"

#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystemHandler.h"
#include "kernel/actors/DrawGroups.h"

#include <algorithm>
#include <cstring>

namespace {

// A message with one Real argument that the base actor does not answer, so
// firing it only records it.
constexpr uint32_t VALUE_MESSAGE = MSG_ACTION_START_VALUE;

class TimedPassTest : public ActorSystemFixture {
protected:
    void SetUp() override {
        ActorSystemFixture::SetUp();
        actor = Make("timed");
        g_Seen.clear();
    }

    // Puts the global clock at a time for the current frame, as the frame
    // loop's refresh would.
    static void SetClock(float now) {
        g_GlobalClock.time = now;
        g_GlobalClock.frameStamp = g_FrameNumber;
    }

    // One frame: the clock advances by dt and the pass runs.
    void Frame(float dt) {
        g_FrameTime = dt;
        ++g_FrameNumber;
        system->UpdateClock(&g_GlobalClock);
        system->RunTimedMessagePass();
    }

    std::vector<float> Firings(uint32_t id) const {
        std::vector<float> values;
        for (const SeenMessage& seen : g_Seen) {
            if (seen.actorId == actor->m_Id && seen.id == id) values.push_back(seen.real);
        }
        return values;
    }

    CQVActor* actor = nullptr;
};

struct ModeCase {
    const char* label;
    uint8_t mode;
    float nextFire;  // also the fire time
    float endTime;
    float period;
    float now;
    std::vector<float> values; // the first float at each firing
    float expectedNext;
    bool cancelled;
};

class TimedModeTest : public TimedPassTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(TimedModeTest, FiresByItsRule) {
    const ModeCase& c = GetParam();
    SetClock(0.0f);
    float block = -1.0f;
    TimedMessage* record = system->ScheduleMessage(actor, VALUE_MESSAGE, Args_Of(&block), uint32_t{c.mode} << 8,
                                                   0.0f, 0.0f, c.period, nullptr, 1);
    ASSERT_NE(record, nullptr);
    record->fireTime = c.nextFire;
    record->nextFire = c.nextFire;
    record->endTime = c.endTime;
    SetClock(c.now);
    system->RunTimedMessages(&g_GlobalClock, 1);

    const std::vector<float> fired = Firings(VALUE_MESSAGE);
    ASSERT_EQ(fired.size(), c.values.size());
    for (size_t i = 0; i < fired.size(); ++i) {
        // Values the rule leaves alone keep the scheduled block's -1.
        EXPECT_NEAR(fired[i], c.values[i], 1e-5f) << "firing " << i;
    }
    EXPECT_NEAR(record->nextFire, c.expectedNext, 1e-5f);
    EXPECT_EQ((record->state & TIMED_STATE_CANCELLED) != 0, c.cancelled);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TimedModeTest,
    testing::Values(
        ModeCase{"OnceDue", 2, 0.0f, 0.0f, 0.0f, 0.35f, {-1.0f}, 0.0f, true},
        ModeCase{"OnceNotYetDue", 2, 0.35f, 0.0f, 0.0f, 0.35f, {}, 0.35f, false},
        ModeCase{"CatchUpFiresPerElapsedPeriod", 3, 0.0f, 0.0f, 0.1f, 0.35f, {-1, -1, -1, -1}, 0.4f, false},
        ModeCase{"UntilEndFiresWhileBeforeTheEnd", 4, 0.0f, 1.0f, 0.1f, 0.35f, {-1, -1, -1, -1}, 0.4f, false},
        ModeCase{"UntilEndPassedIsCancelledUnfired", 4, 0.0f, 0.25f, 0.1f, 0.35f, {}, 0.0f, true},
        ModeCase{"LerpCatchUpWritesEachProgress", 5, 0.0f, 1.0f, 0.1f, 0.35f, {0.0f, 0.1f, 0.2f, 0.3f}, 0.4f, false},
        // The end is compared with the clock, not with the next firing.
        ModeCase{"LerpCatchUpPastTheEndFiresOneOnly", 5, 0.0f, 0.15f, 0.1f, 0.35f, {1.0f}, 0.0f, true},
        ModeCase{"PeriodicFiresOnce", 11, 0.0f, 0.0f, 0.1f, 0.35f, {-1.0f}, 0.45f, false},
        ModeCase{"LerpFiresOnceWithProgress", 13, 0.0f, 1.0f, 0.1f, 0.35f, {0.0f}, 0.45f, false},
        ModeCase{"LerpAfterTheEndWritesOne", 13, 0.0f, 0.3f, 0.1f, 0.35f, {1.0f}, 0.0f, true},
        ModeCase{"Mode0NeverFires", 0, 0.0f, 1.0f, 0.1f, 0.35f, {}, 0.0f, false},
        ModeCase{"Mode8NeverFires", 8, 0.0f, 1.0f, 0.1f, 0.35f, {}, 0.0f, false},
        ModeCase{"Mode12NeverFires", 12, 0.0f, 1.0f, 0.1f, 0.35f, {}, 0.0f, false},
        ModeCase{"Mode15NeverFires", 15, 0.0f, 1.0f, 0.1f, 0.35f, {}, 0.0f, false},
        // A period that cannot move the next firing fires once and ends.
        ModeCase{"CatchUpWithoutPeriodEnds", 3, 0.0f, 0.0f, 0.0f, 0.35f, {-1.0f}, 0.0f, true},
        ModeCase{"UntilEndWithNegativePeriodEnds", 4, 0.0f, 1.0f, -1.0f, 0.35f, {-1.0f}, 0.0f, true},
        ModeCase{"LerpCatchUpWithoutPeriodEnds", 5, 0.0f, 1.0f, 0.0f, 0.35f, {0.0f}, 0.0f, true},
        ModeCase{"CatchUpWithAPeriodLostInTheTimeEnds", 3, 1000.0f, 0.0f, 1e-6f, 2000.0f, {-1.0f}, 1000.0f, true}),
    [](const testing::TestParamInfo<ModeCase>& info) { return info.param.label; });

TEST_F(TimedPassTest, LerpWritesTheReachedProgressEachFrameThenOne) {
    SetClock(0.0f);
    float block = -1.0f;
    TimedMessage* record = system->ScheduleMessage(actor, VALUE_MESSAGE, Args_Of(&block), 0x0d00, 0.0f, 1.0f,
                                                   0.25f, nullptr, 1);
    ASSERT_NE(record, nullptr);
    for (int i = 0; i < 6; ++i) Frame(0.3f);
    // Firings at 0.3 (progress 0), 0.6 (0.55 reached), 0.9 (0.85), 1.2 (past the end).
    const std::vector<float> fired = Firings(VALUE_MESSAGE);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_FLOAT_EQ(fired[0], 0.0f);
    EXPECT_NEAR(fired[1], 0.55f, 1e-5f);
    EXPECT_NEAR(fired[2], 0.85f, 1e-5f);
    EXPECT_FLOAT_EQ(fired[3], 1.0f);
    EXPECT_TRUE(actor->m_TimedMessages.empty()) << "released by the pass after its cancel";
}

TEST_F(TimedPassTest, OnceWithoutDelayWaitsForTheClockToAdvance) {
    Frame(0.1f);
    actor->ScheduleMessage(VALUE_MESSAGE, nullptr, 0x200, 0.0f, 0.0f, 0.0f);
    system->RunTimedMessagePass();
    EXPECT_TRUE(Firings(VALUE_MESSAGE).empty());
    Frame(0.1f);
    EXPECT_EQ(Firings(VALUE_MESSAGE).size(), 1u);
    Frame(0.1f);
    EXPECT_EQ(Firings(VALUE_MESSAGE).size(), 1u);
    EXPECT_EQ(actor->FindTimedMessage(VALUE_MESSAGE), nullptr);
}

TEST_F(TimedPassTest, PerFrameRecordFiresEveryPassUntilCancelled) {
    TimedMessage* record = system->ScheduleMessage(actor, MSG_PROCESS, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 2);
    for (int i = 0; i < 3; ++i) Frame(0.02f);
    EXPECT_EQ(Firings(MSG_PROCESS).size(), 3u);
    actor->CancelTimedMessage(record);
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_EQ(Firings(MSG_PROCESS).size(), 3u);
    EXPECT_EQ(actor->FindTimedMessage(MSG_PROCESS), nullptr);
}

TEST_F(TimedPassTest, NextFrameRecordFiresOnceAndIsReleasedAtOnce) {
    system->ScheduleMessage(actor, VALUE_MESSAGE, nullptr, 0x700, 0.0f, 0.0f, 0.0f, nullptr, 0);
    Frame(0.02f);
    EXPECT_EQ(Firings(VALUE_MESSAGE).size(), 1u);
    EXPECT_EQ(actor->FindTimedMessage(VALUE_MESSAGE), nullptr);
    Frame(0.02f);
    EXPECT_EQ(Firings(VALUE_MESSAGE).size(), 1u);
}

TEST_F(TimedPassTest, UnlinkedRecordNeverFiresAndIsFoundByTag) {
    TimedMessage* record = system->ScheduleMessage(actor, VALUE_MESSAGE, nullptr, 0x6AB, -1.0f, 0.0f, 0.0f, nullptr, 1);
    for (int i = 0; i < 3; ++i) Frame(0.1f);
    EXPECT_TRUE(Firings(VALUE_MESSAGE).empty());
    EXPECT_EQ(actor->FindTimedMessageByTag(0xAB), record);
    EXPECT_EQ(record->state & TIMED_STATE_LINKED, 0);
}

TEST_F(TimedPassTest, ARecordOnAChannelBeyondTheFourNeverRuns) {
    EXPECT_EQ(system->ScheduleMessage(actor, VALUE_MESSAGE, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 4), nullptr);
    // As a damaged file would give it: kept by its actor, never linked.
    TimedMessage* record = NewTimedMessage();
    record->actor = actor;
    record->messageId = VALUE_MESSAGE;
    record->mode = 1;
    record->channel = 200;
    actor->m_TimedMessages.push_back(record);
    system->LinkTimedMessage(record);
    EXPECT_EQ(record->state & TIMED_STATE_LINKED, 0);
    Frame(0.1f);
    system->RunTimedMessages(&g_GlobalClock, 200);
    EXPECT_TRUE(Firings(VALUE_MESSAGE).empty());
}

TEST_F(TimedPassTest, RescheduledRecordsFireAtTheirNewTime) {
    TimedMessage* early = actor->ScheduleMessage(VALUE_MESSAGE, nullptr, 0x200, 10.0f, 0.0f, 0.0f);
    TimedMessage* late = actor->ScheduleMessage(MSG_KILL_VALUE, nullptr, 0x200, 0.05f, 0.0f, 0.0f);
    Frame(0.02f);
    actor->RescheduleTimedMessage(early, -0.01f);
    actor->RescheduleTimedMessage(late, 10.0f);
    Frame(0.1f);
    EXPECT_EQ(Firings(VALUE_MESSAGE).size(), 1u);
    EXPECT_TRUE(Firings(MSG_KILL_VALUE).empty());
    // Past its new time the moved record fires once, and never again.
    Frame(10.0f);
    EXPECT_EQ(Firings(MSG_KILL_VALUE).size(), 1u);
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(Firings(MSG_KILL_VALUE).size(), 1u);
    EXPECT_EQ(Firings(VALUE_MESSAGE).size(), 1u);

    // A record the caller owns, scheduled again while still pending.
    TimedMessage owned{};
    system->ScheduleMessage(actor, MSG_ACTION_STOP_VALUE, nullptr, 0x200, 10.0f, 0.0f, 0.0f, &owned, 1);
    Frame(0.1f);
    system->ScheduleMessage(actor, MSG_ACTION_STOP_VALUE, nullptr, 0x200, -1.0f, 0.0f, 0.0f, &owned, 1);
    Frame(0.1f);
    EXPECT_EQ(Firings(MSG_ACTION_STOP_VALUE).size(), 1u);
    Frame(0.1f);
    EXPECT_EQ(owned.state & TIMED_STATE_LINKED, 0) << "released, and not freed";
    // The first scheduling's entry is still in the actor's list: dropped with the record.
    system->ReleaseTimedMessage(&owned);
    std::erase(actor->m_TimedMessages, &owned);
}

// A lerp of period 1/30 s on a clock of 60 frames a second is due every
// second frame, and fires on each of them, whatever time the clock shows
// when it starts (the clock's sums of frame times round differently).
TEST_F(TimedPassTest, ALerpStepsOnEveryFrameItIsDue) {
    for (const float start : {0.0f, 0.05f, 5.0f}) {
        SetClock(start);
        g_Seen.clear();
        float block = 0.0f;
        actor->ScheduleMessage(VALUE_MESSAGE, Args_Of(&block), 0x0D00, 0.0f, 1.0f, 1.0f / 30.0f);
        std::vector<int> frames;
        for (int frame = 1; frame <= 70; ++frame) {
            const size_t before = Firings(VALUE_MESSAGE).size();
            Frame(1.0f / 60.0f);
            if (Firings(VALUE_MESSAGE).size() > before) frames.push_back(frame);
        }
        std::vector<int> everySecond;
        for (int frame = 1; frame <= 61; frame += 2) everySecond.push_back(frame);
        EXPECT_EQ(frames, everySecond) << "starting at " << start;
        EXPECT_EQ(Firings(VALUE_MESSAGE).back(), 1.0f);
    }
}

// A fade moved later steps on from its new time and ends with one 1.0.
TEST_F(TimedPassTest, RescheduledLerpEndsOnce) {
    float block = 0.0f;
    TimedMessage* fade = actor->ScheduleMessage(VALUE_MESSAGE, Args_Of(&block), 0x0D00, 0.05f, 0.5f, 0.1f);
    Frame(0.02f);
    actor->RescheduleTimedMessage(fade, 0.4f);
    for (int i = 0; i < 12; ++i) Frame(0.1f);
    const std::vector<float> values = Firings(VALUE_MESSAGE);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(std::count(values.begin(), values.end(), 1.0f), 1);
    EXPECT_EQ(values.back(), 1.0f);
    // The first firing is at the new time: by then the fade is half way.
    EXPECT_GT(values.front(), 0.0f);
}

TEST_F(TimedPassTest, AHandlerRunsTheChannelsOfAnotherClock) {
    // A Time Instance runs its own clock from its per-frame step.
    class Instance : public RecordingActor {
    public:
        int HandleMessage(uint32_t id, MessageArgs args) override {
            if (id == MSG_PROCESS) g_ActorSystem->RunTimedMessages(&clock, 1);
            return RecordingActor::HandleMessage(id, args);
        }
        ActorClock clock;
    };
    auto* instance = AdoptActor(new Instance, 7502, global);
    instance->clock.flags = 0;
    instance->clock.owner = instance;
    CQVActor* connected = Make("connected");
    connected->m_Clock = &instance->clock;
    system->ScheduleMessage(instance, MSG_PROCESS, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 2);
    system->ScheduleMessage(connected, VALUE_MESSAGE, nullptr, 0x300, 0.0f, 0.0f, 0.05f, nullptr, 1);
    system->ScheduleMessage(connected, MSG_KILL_VALUE, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 1);
    for (int i = 0; i < 3; ++i) Frame(0.1f);
    size_t periodic = 0;
    size_t perFrame = 0;
    for (const SeenMessage& seen : g_Seen) {
        if (seen.actorId != connected->m_Id) continue;
        periodic += seen.id == VALUE_MESSAGE;
        perFrame += seen.id == MSG_KILL_VALUE;
    }
    EXPECT_EQ(perFrame, 3u);
    EXPECT_EQ(periodic, 6u) << "one firing per 0.05 s the connected clock advanced";
    while (!connected->m_TimedMessages.empty()) system->ReleaseTimedMessage(connected->m_TimedMessages.back());
    connected->m_Clock = &g_GlobalClock;
}

TEST_F(TimedPassTest, PausedClockHoldsTimedRecordsWhilePerFrameRecordsFire) {
    actor->ScheduleMessage(VALUE_MESSAGE, nullptr, 0x200, 0.05f, 0.0f, 0.0f);
    system->ScheduleMessage(actor, MSG_PROCESS, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 2);
    system->m_PauseWord = 1;
    for (int i = 0; i < 4; ++i) Frame(0.1f);
    EXPECT_FLOAT_EQ(g_GlobalClock.time, 0.0f);
    EXPECT_TRUE(Firings(VALUE_MESSAGE).empty());
    EXPECT_EQ(Firings(MSG_PROCESS).size(), 4u);
    system->m_PauseWord = 0;
    Frame(0.1f);
    EXPECT_EQ(Firings(VALUE_MESSAGE).size(), 1u);
}

// Three messages the base actor only records, and what one frame fired of
// them (the actor's own "BaseProcess" after its creation runs on channel 3).
constexpr uint32_t kFirst = MSG_ACTION_START_VALUE, kSecond = MSG_ACTION_STOP_VALUE, kThird = MSG_KILL_VALUE;

class FiringOrder : public TimedPassTest {
protected:
    std::vector<uint32_t> FiredInOneFrame(float dt) {
        Frame(dt);
        std::vector<uint32_t> seen = SeenBy(actor);
        std::erase(seen, static_cast<uint32_t>(MSG_BASEPROCESS));
        return seen;
    }
};

TEST_F(FiringOrder, ChannelsRunInOrderAndOldestRecordFirst) {
    system->ScheduleMessage(actor, kThird, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 2);
    system->ScheduleMessage(actor, kFirst, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 0);
    system->ScheduleMessage(actor, kSecond, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 0);
    EXPECT_EQ(FiredInOneFrame(0.02f), (std::vector<uint32_t>{kFirst, kSecond, kThird}));
}

// Timed records that fall due in one pass fire oldest first, whatever
// their due times: the list is walked, not sorted by time.
TEST_F(FiringOrder, DueTimedRecordsFireInLinkOrderNotByDueTime) {
    system->ScheduleMessage(actor, kFirst, nullptr, 0x200, 0.03f, 0.0f, 0.0f, nullptr, 1);
    system->ScheduleMessage(actor, kSecond, nullptr, 0x200, 0.01f, 0.0f, 0.0f, nullptr, 1);
    system->ScheduleMessage(actor, kThird, nullptr, 0x200, 0.02f, 0.0f, 0.0f, nullptr, 1);
    EXPECT_EQ(FiredInOneFrame(0.05f), (std::vector<uint32_t>{kFirst, kSecond, kThird}));
}

// Destroys actors from inside its handlers: itself on "Kill Value", the
// victim on "Action Stop Value".
class DestroyingActor : public RecordingActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        const int result = RecordingActor::HandleMessage(id, args);
        if (id == MSG_ACTION_STOP_VALUE && victim) g_ActorSystem->DeleteActor(victim);
        if (id == MSG_KILL_VALUE) g_ActorSystem->DeleteActor(this);
        return result;
    }
    CQVActor* victim = nullptr;
};

TEST_F(TimedPassTest, ActorsDestroyedByAHandlerAreNeverTouchedAgain) {
    auto* killer = AdoptActor(new DestroyingActor, 7500, global);
    CQVActor* victim = Make("victim");
    killer->victim = victim;
    const uint32_t victimId = victim->m_Id;

    // Oldest first: the killer's step destroys the victim, whose records
    // are next in the walk, then the killer destroys itself mid-walk.
    system->ScheduleMessage(killer, MSG_ACTION_STOP_VALUE, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 2);
    system->ScheduleMessage(victim, MSG_PROCESS, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 2);
    system->ScheduleMessage(victim, VALUE_MESSAGE, nullptr, 0x300, -1.0f, 0.0f, 0.1f, nullptr, 2);
    system->ScheduleMessage(killer, MSG_KILL_VALUE, nullptr, 0x200, -1.0f, 0.0f, 0.0f, nullptr, 2);
    system->ScheduleMessage(killer, VALUE_MESSAGE, nullptr, 0x300, -1.0f, 0.0f, 0.1f, nullptr, 2);
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_EQ(CQVActorSystem::GetActorById(7500), nullptr);
    EXPECT_EQ(CQVActorSystem::GetActorById(victimId), nullptr);
    for (const SeenMessage& seen : g_Seen) {
        EXPECT_FALSE(seen.actorId == victimId && seen.id == MSG_PROCESS) << "the destroyed victim was fired";
    }
}

TEST_F(TimedPassTest, RecordScheduledByAHandlerFiresInTheSameRunWhenDue) {
    class Scheduler : public RecordingActor {
    public:
        int HandleMessage(uint32_t id, MessageArgs args) override {
            if (id == MSG_PROCESS && !scheduled) {
                scheduled = true;
                g_ActorSystem->ScheduleMessage(this, MSG_KILL_VALUE, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 2);
                g_ActorSystem->ScheduleMessage(this, MSG_ACTION_STOP_VALUE, nullptr, 0x200, -1.0f, 0.0f, 0.0f,
                                               nullptr, 2);
            }
            return RecordingActor::HandleMessage(id, args);
        }
        bool scheduled = false;
    };
    auto* scheduler = AdoptActor(new Scheduler, 7501, global);
    system->ScheduleMessage(scheduler, MSG_PROCESS, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr, 2);
    Frame(0.02f);
    EXPECT_EQ(SeenBy(scheduler),
              (std::vector<uint32_t>{MSG_PROCESS, MSG_KILL_VALUE, MSG_ACTION_STOP_VALUE}));
}

TEST_F(TimedPassTest, ScaledClockWithATimeParentRunsAtTheProductOfScales) {
    // A Time Instance's clock: owned by an actor that itself runs on the
    // global clock, whose owner (the actor system) gives the parent scale.
    ActorClock clock;
    clock.ownScale = 0.5f;
    clock.flags = 0;
    CQVActor* owner = Make("instance");
    clock.owner = owner;
    system->m_GlobalSpeedMultiplier = 2.0f;
    actor->m_Clock = &clock;
    system->ScheduleMessage(actor, VALUE_MESSAGE, nullptr, 0x200, 0.25f, 0.0f, 0.0f, nullptr, 1);
    Frame(0.1f);
    EXPECT_FLOAT_EQ(g_GlobalClock.effectiveScale, 2.0f);
    EXPECT_FLOAT_EQ(g_GlobalClock.dt, 0.2f);
    system->RunTimedMessages(&clock, 1);
    EXPECT_FLOAT_EQ(clock.effectiveScale, 1.0f);
    EXPECT_FLOAT_EQ(clock.time, 0.1f);
    EXPECT_TRUE(Firings(VALUE_MESSAGE).empty());
    for (int i = 0; i < 2; ++i) {
        Frame(0.1f);
        system->RunTimedMessages(&clock, 1);
    }
    EXPECT_EQ(Firings(VALUE_MESSAGE).size(), 1u) << "due once the scaled clock passed 0.25";
    actor->m_Clock = &g_GlobalClock;
    system->m_GlobalSpeedMultiplier = 1.0f;
    // The records of the test clock go before the clock does.
    while (!actor->m_TimedMessages.empty()) system->ReleaseTimedMessage(actor->m_TimedMessages.back());
}

// A record scheduled with an actor as its argument, at the top of its block
// or inside a nested command, and the actor deleted before it fires: the
// record fires with a null actor and nothing follows the dead one.
TEST_F(TimedPassTest, ARecordNamingAnActorThatDiedFiresWithNoActor) {
    const struct {
        const char* label;
        bool nested;
    } cases[] = {{"Set Orientation", false}, {"Action Command { Set Orientation }", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CQVActor* target = Make("Target");
        Matrix moved;
        Mat4_Identity(&moved);
        moved.m[3][0] = 9.0f;
        target->SetWorldMatrix(moved);
        uint8_t block[4 + sizeof target];
        const uint32_t nested = MSG_SET_ORIENTATION;
        std::memcpy(block, &nested, 4);
        std::memcpy(block + 4, &target, sizeof target);
        TimedMessage* record =
            c.nested ? actor->ScheduleMessage(MSG_ACTION_COMMAND, Args_Of(block, sizeof block), 0x200, 0.5f, 0.0f, 0.0f)
                     : actor->ScheduleMessage(MSG_SET_ORIENTATION, Args_Of(block + 4, sizeof target), 0x200, 0.5f,
                                              0.0f, 0.0f);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(system->DeleteActor(target), 1);
        system->RunPendingDeletes();
        const CQVActor* held = target;
        std::memcpy(&held, record->args.Data() + (c.nested ? 4 : 0), sizeof held);
        EXPECT_EQ(held, nullptr);
        for (int frame = 0; frame < 8; ++frame) Frame(0.1f);
        EXPECT_EQ(actor->GetWorldMatrix().m[3][0], 0.0f);
    }
}

// Answers "Get Character" with the actor it holds, as a Player does.
class Answering : public RecordingActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_GET_CHARACTER) Args_Set(args, 0, held);
        return RecordingActor::HandleMessage(id, args);
    }
    CQVActor* held = nullptr;
};

// A repeating record whose handler writes an actor into its block as it
// fires (a timed "Get Character") holds that actor from then on: the
// actor's destruction clears it there, as from a block that held it when
// the record was set.
TEST_F(TimedPassTest, AnActorItsHandlerWroteIntoARecordIsClearedThereWhenItGoes) {
    auto* answering = AdoptActor(new Answering, 7501, global);
    CQVActor* target = Make("Target");
    answering->held = target;
    CQVActor* none = nullptr;
    TimedMessage* record =
        system->ScheduleMessage(answering, MSG_GET_CHARACTER, Args_Of(&none), 0x300, -1.0f, 0.0f, 0.1f, nullptr, 2);
    ASSERT_NE(record, nullptr);
    Frame(0.02f);
    const CQVActor* held = nullptr;
    std::memcpy(&held, record->args.Data(), sizeof held);
    ASSERT_EQ(held, target) << "the handler wrote its answer";
    ASSERT_EQ(system->DeleteActor(target), 1);
    system->RunPendingDeletes();
    std::memcpy(&held, record->args.Data(), sizeof held);
    EXPECT_EQ(held, nullptr);
}

// An actor's destruction looks at the records that hold it alone: with a
// sixty thousand records naming one target pending, a thousand other
// actors go without looking at any, and the target's going looks at its
// own, each of which then holds no actor.
TEST_F(TimedPassTest, ADestructionLooksAtTheRecordsThatHoldItsActorAlone) {
    CQVActor* target = Make("Target");
    constexpr int kRecords = 60000;
    std::vector<TimedMessage*> records;
    for (int i = 0; i < kRecords; ++i) {
        records.push_back(actor->ScheduleMessage(MSG_SET_ORIENTATION, Args_Of(&target), 0x200, 100.0f, 0.0f, 0.0f));
        ASSERT_NE(records.back(), nullptr);
    }
    std::vector<CQVActor*> others;
    for (int i = 0; i < 1000; ++i) others.push_back(Make("Other"));
    uint64_t before = TimedMessages_ForgetSteps();
    for (CQVActor* other : others) ASSERT_EQ(system->DeleteActor(other), 1);
    system->RunPendingDeletes();
    EXPECT_EQ(TimedMessages_ForgetSteps() - before, 0u);
    before = TimedMessages_ForgetSteps();
    ASSERT_EQ(system->DeleteActor(target), 1);
    system->RunPendingDeletes();
    EXPECT_EQ(TimedMessages_ForgetSteps() - before, static_cast<uint64_t>(kRecords));
    for (TimedMessage* record : records) {
        const CQVActor* held = target;
        std::memcpy(&held, record->args.Data(), sizeof held);
        ASSERT_EQ(held, nullptr);
    }
    while (!actor->m_TimedMessages.empty()) system->ReleaseTimedMessage(actor->m_TimedMessages.back());
}

// The block of "TimerCommand" that asks for the value message after a delay.
struct TimerCommandBlock {
    float delay;
    uint32_t id = VALUE_MESSAGE;
    float value = 0.0f;
};

// Past this many firings a test's chain of timed messages stops asking for
// more, far past what the bounds let through: a bound undone fails its test
// in seconds rather than running for ever.
constexpr uint64_t kWatchdogFirings = uint64_t{64} * TIMED_ACTOR_PENDING_MOST;

// Each firing of the value message asks, through "TimerCommand", for
// `lines` more of it after `delay`: an "Action Start" script holding
// `this.timercommand(delay, action_start());` that many times.
class FanningActor : public CQVActor {
public:
    FanningActor(int lines, float delay) : m_Lines(lines), m_Delay(delay) {}
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id != VALUE_MESSAGE) return CQVActor::HandleMessage(id, args);
        if (++fired > kWatchdogFirings) return 1;
        TimerCommandBlock block{m_Delay};
        for (int i = 0; i < m_Lines; ++i) CQVActor::HandleMessage(MSG_TIMERCOMMAND, Args_Of(&block));
        return 1;
    }
    uint64_t fired = 0;

private:
    int m_Lines;
    float m_Delay;
};

class TimedBound : public TimedPassTest {
protected:
    void SetUp() override {
        TimedPassTest::SetUp();
        named = 0;
        namedActors = 0;
        g_ActorSystemServices.reportTimersFull = [](uint32_t most, bool oneActor) {
            ++(oneActor ? namedActors : named);
            EXPECT_EQ(most, oneActor ? TIMED_ACTOR_PENDING_MOST : TimedMessages_Most());
        };
    }
    void TearDown() override {
        g_ActorSystemServices.reportTimersFull = nullptr;
        TimedPassTest::TearDown();
        EXPECT_EQ(TimedMessages_Held(), 0u) << "records outlived their world";
    }
    static inline int named = 0;        // the world's bound
    static inline int namedActors = 0;  // one actor's
};

struct FanOutCase {
    const char* name;
    int lines;
    float delay;
    float dt;
};

class TimedFanOut : public TimedBound, public testing::WithParamInterface<FanOutCase> {};

// Timed messages that multiply, two or ten from each firing, right away or
// a tenth of a second on: the actor's pending records reach its bound, far
// below the world's, and stay there, the first refused one is named and no
// other, each frame fires no more than the bound, and frames go on. Once
// the actor goes, so do its records, pending or cancelled.
TEST_P(TimedFanOut, IsHeldAtTheBoundAndFramesGoOn) {
    const FanOutCase& c = GetParam();
    auto* fan = AdoptActor(new FanningActor(c.lines, c.delay), 7502, global);
    TimerCommandBlock start{c.delay};
    fan->HandleMessage(MSG_TIMERCOMMAND, Args_Of(&start));
    uint32_t mostHeld = 0;
    int framesAtTheBound = 0;
    for (int frame = 0; frame < 400 && framesAtTheBound < 4; ++frame) {
        const uint64_t before = fan->fired;
        Frame(c.dt);
        EXPECT_LE(fan->fired - before, TIMED_ACTOR_PENDING_MOST) << "frame " << frame;
        EXPECT_LE(TimedMessages_Held(), TIMED_ACTOR_PENDING_MOST) << "frame " << frame;
        mostHeld = std::max(mostHeld, TimedMessages_Held());
        framesAtTheBound += fan->m_TimedMessages.size() == TIMED_ACTOR_PENDING_MOST;
    }
    EXPECT_EQ(mostHeld, TIMED_ACTOR_PENDING_MOST);
    EXPECT_EQ(framesAtTheBound, 4);
    EXPECT_GT(TimedMessages_Refusals(), 0u);
    EXPECT_EQ(namedActors, 1);
    EXPECT_EQ(named, 0);
    // The chain goes on at the bound, each frame firing what the last made room for.
    const uint64_t before = fan->fired;
    for (int frame = 0; frame < 3; ++frame) Frame(c.dt);
    EXPECT_GT(fan->fired, before);
    EXPECT_EQ(namedActors, 1);

    ASSERT_EQ(system->DeleteActor(fan), 1);
    system->RunPendingDeletes();
    EXPECT_EQ(TimedMessages_Held(), 0u);
    Frame(c.dt);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimedFanOut,
                         testing::Values(FanOutCase{"TwoAtOnce", 2, 0.0f, 0.02f},
                                         FanOutCase{"TenAtOnce", 10, 0.0f, 0.02f},
                                         FanOutCase{"TwoATenthOn", 2, 0.1f, 0.05f},
                                         FanOutCase{"TenATenthOn", 10, 0.1f, 0.05f}),
                         [](const testing::TestParamInfo<FanOutCase>& info) { return std::string(info.param.name); });

// Many actors fanning out together meet the world's bound before each
// reaches its own: the world holds that many, the first refusal is named,
// and frames go on. (A world of a tenth of the room, and so of the bound,
// that a full world holds.)
TEST_F(TimedBound, ManyActorsFanningOutMeetTheWorldsBound) {
    g_ActorLoadLimits.actors = 25000;
    EXPECT_EQ(TimedMessages_Most(), 100000u);
    constexpr int kFans = 8;
    std::vector<FanningActor*> fans;
    for (int i = 0; i < kFans; ++i) {
        fans.push_back(AdoptActor(new FanningActor(2, 0.0f), 7600 + static_cast<uint32_t>(i), global));
        TimerCommandBlock start{0.0f};
        fans.back()->HandleMessage(MSG_TIMERCOMMAND, Args_Of(&start));
    }
    uint32_t mostHeld = 0;
    for (int frame = 0; frame < 40 && named == 0; ++frame) {
        Frame(0.02f);
        mostHeld = std::max(mostHeld, TimedMessages_Held());
    }
    EXPECT_EQ(named, 1);
    EXPECT_EQ(namedActors, 0) << "no actor reached its own bound";
    EXPECT_EQ(mostHeld, TimedMessages_Most());
    const uint64_t before = fans[0]->fired;
    Frame(0.02f);
    EXPECT_GT(fans[0]->fired, before) << "frames go on";
    for (FanningActor* fan : fans) {
        ASSERT_EQ(system->DeleteActor(fan), 1);
    }
    system->RunPendingDeletes();
    EXPECT_EQ(TimedMessages_Held(), 0u);
}

// An ordinary level's timers, thousands on many actors, due over a second:
// every one fires once, none is refused or named, and once fired and
// released none is held.
TEST_F(TimedBound, AnOrdinaryLevelsThousandsOfTimersAllFire) {
    constexpr int kActors = 50;
    constexpr int kTimersEach = 120;
    std::vector<CQVActor*> actors;
    for (int i = 0; i < kActors; ++i) actors.push_back(Make("Timed"));
    const uint32_t heldBefore = TimedMessages_Held();
    for (int t = 0; t < kTimersEach; ++t) {
        for (CQVActor* timed : actors) {
            float value = static_cast<float>(t);
            ASSERT_NE(timed->ScheduleMessage(VALUE_MESSAGE, Args_Of(&value), 0x1200, 0.01f * static_cast<float>(t % 100),
                                             0.0f, 0.0f),
                      nullptr);
        }
    }
    EXPECT_EQ(TimedMessages_Held(), heldBefore + kActors * kTimersEach);
    for (int frame = 0; frame < 70; ++frame) Frame(0.02f);
    for (CQVActor* timed : actors) {
        size_t count = 0;
        for (const SeenMessage& seen : g_Seen) count += seen.actorId == timed->m_Id && seen.id == VALUE_MESSAGE;
        EXPECT_EQ(count, static_cast<size_t>(kTimersEach)) << timed->m_Id;
    }
    EXPECT_EQ(TimedMessages_Refusals(), 0u);
    EXPECT_EQ(named, 0);
    EXPECT_EQ(TimedMessages_Held(), heldBefore);
}

// Fires the value message and, each time, links one more at once: one due
// already (delay -1), or one of the next frame, which is released as it
// fires, so the world never holds more than one.
class ChainingActor : public CQVActor {
public:
    explicit ChainingActor(uint32_t flags) : m_Flags(flags) {}
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id != VALUE_MESSAGE) return CQVActor::HandleMessage(id, args);
        if (++fired < kWatchdogFirings) ScheduleMessage(VALUE_MESSAGE, nullptr, m_Flags, -1.0f, 0.0f, 0.0f);
        return 1;
    }
    uint64_t fired = 0;

private:
    uint32_t m_Flags;
};

// A record whose firing links the next, due at once, would keep one run,
// and the frame, going for ever: each run fires at most its count of the
// records it links, and the rest wait for the next run.
TEST_F(TimedBound, ARecordLinkingTheNextAtOnceEndsTheRun) {
    const struct {
        const char* name;
        uint32_t flags;
        bool refused;  // the chain ends at the bound of pending records
    } cases[] = {{"next frame, released as it fires", 0x700, false}, {"once, due at once", 0x200, true}};
    uint32_t id = 7503;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* chain = AdoptActor(new ChainingActor(c.flags), id++, global);
        chain->ScheduleMessage(VALUE_MESSAGE, nullptr, c.flags, -1.0f, 0.0f, 0.0f);
        Frame(0.02f);
        EXPECT_GE(chain->fired, TIMED_RUN_EXTRA_FIRINGS / 2);
        EXPECT_LE(chain->fired, TIMED_RUN_EXTRA_FIRINGS + 1u);
        EXPECT_EQ(TimedMessages_Refusals() > 0, c.refused);
        const uint64_t first = chain->fired;
        Frame(0.02f);
        if (!c.refused) {
            EXPECT_EQ(chain->fired - first, TIMED_RUN_EXTRA_FIRINGS + 1u) << "the chain goes on, a bound a run";
        }
        ASSERT_EQ(system->DeleteActor(chain), 1);
        system->RunPendingDeletes();
        Frame(0.02f);
    }
}

// A record that must catch up on more periods than a run's extra firings
// (a file's record due 100 seconds ago, each 1/1024 s) fires that many in
// one run and the rest in the next: none is lost.
TEST_F(TimedBound, ACatchUpFarBehindIsSpreadOverRuns) {
    constexpr float kPeriod = 1.0f / 1024.0f;
    SetClock(0.0f);
    TimedMessage* record = system->ScheduleMessage(actor, VALUE_MESSAGE, nullptr, 0x300, 0.0f, 0.0f, kPeriod, nullptr, 1);
    ASSERT_NE(record, nullptr);
    SetClock(100.0f);
    system->RunTimedMessages(&g_GlobalClock, 1);
    EXPECT_EQ(Firings(VALUE_MESSAGE).size(), TIMED_RUN_EXTRA_FIRINGS + 1u);
    system->RunTimedMessages(&g_GlobalClock, 1);
    system->RunTimedMessages(&g_GlobalClock, 1);
    // One firing for each period that began before 100.
    EXPECT_EQ(Firings(VALUE_MESSAGE).size(), 102400u);
    EXPECT_FLOAT_EQ(record->nextFire, 100.0f);
}

// A world may hold far more timed messages than one actor's fan-out ever
// gets to: tens of thousands of actors each arming their own, or fewer
// arming a few each, past the 65,536 that were once the world's bound. Each
// fires once, none is refused, and they fire in the order they were armed,
// which is the order of their times.
struct ManyTimersCase {
    const char* name;
    int actors;
    int each;
};

class ManyTimers : public TimedBound, public testing::WithParamInterface<ManyTimersCase> {};

TEST_P(ManyTimers, FireEveryOneInOrder) {
    const ManyTimersCase& c = GetParam();
    std::vector<CQVActor*> actors;
    for (int i = 0; i < c.actors; ++i) actors.push_back(Make("Timed"));
    SetClock(0.0f);
    const int total = c.actors * c.each;
    for (int t = 0; t < c.each; ++t) {
        for (int i = 0; i < c.actors; ++i) {
            const int k = t * c.actors + i;
            float value = static_cast<float>(k);
            // Spread over two seconds, later ones armed later.
            const float delay = 0.01f + 2.0f * static_cast<float>(k) / static_cast<float>(total);
            ASSERT_NE(actors[static_cast<size_t>(i)]->ScheduleMessage(VALUE_MESSAGE, Args_Of(&value), 0x200, delay,
                                                                       0.0f, 0.0f),
                      nullptr);
        }
    }
    EXPECT_GE(TimedMessages_Held(), static_cast<uint32_t>(total));
    g_Seen.clear();
    for (int frame = 0; frame < 120; ++frame) Frame(0.02f);
    std::vector<float> fired;
    for (const SeenMessage& seen : g_Seen) {
        if (seen.id == VALUE_MESSAGE) fired.push_back(seen.real);
    }
    ASSERT_EQ(fired.size(), static_cast<size_t>(total));
    for (int k = 0; k < total; ++k) {
        if (fired[static_cast<size_t>(k)] != static_cast<float>(k)) {
            ADD_FAILURE() << "firing " << k << " was " << fired[static_cast<size_t>(k)];
            break;
        }
    }
    EXPECT_EQ(TimedMessages_Refusals(), 0u);
    EXPECT_EQ(named + namedActors, 0);
}

INSTANTIATE_TEST_SUITE_P(Worlds, ManyTimers,
                         testing::Values(ManyTimersCase{"SeventyThousandActorsOneEach", 70000, 1},
                                         ManyTimersCase{"FiftyThousandActorsFourEach", 50000, 4}),
                         [](const testing::TestParamInfo<ManyTimersCase>& info) { return info.param.name; });

// Once the scripts of a frame have spent its work, the timed messages and
// the per-frame steps wait for the next frame, in their order, and none is
// lost: the steps that waited fire first in their list's next turn, the
// rest after them, so that each fires in its turn however few a frame has
// room for; and the next frame begins with the list that did not get to
// fire, so that steps spending every frame do not keep the timed messages
// from their turn.
size_t g_SpentAfter = 0;  // firings in the frame before it counts as spent
size_t g_FrameBegan = 0;  // where the frame's firings begin in g_Seen
bool SpentAfterFirings() {
    return static_cast<size_t>(std::count_if(g_Seen.begin() + static_cast<std::ptrdiff_t>(g_FrameBegan), g_Seen.end(),
                                             [](const SeenMessage& seen) {
                                                 return seen.id == VALUE_MESSAGE || seen.id == MSG_ACTION_STOP_VALUE;
                                             })) >= g_SpentAfter;
}

TEST_F(TimedBound, TimedMessagesAndStepsWaitWhileTheFramesWorkIsSpent) {
    bool (*const installed)() = g_ScriptFrameSpent;
    g_ScriptFrameSpent = &SpentAfterFirings;
    SetClock(0.0f);
    for (int k = 0; k < 10; ++k) {
        float value = static_cast<float>(k);
        ASSERT_NE(actor->ScheduleMessage(VALUE_MESSAGE, Args_Of(&value), 0x200, 0.01f, 0.0f, 0.0f), nullptr);
    }
    // Four per-frame steps, the first the oldest.
    for (int k = 0; k < 4; ++k) {
        float step = 100.0f + static_cast<float>(k);
        ASSERT_NE(actor->ScheduleMessage(MSG_ACTION_STOP_VALUE, Args_Of(&step), 0x100, 0.0f, 0.0f, 0.0f), nullptr);
    }
    g_Seen.clear();
    std::vector<std::vector<float>> steps, timed;
    for (size_t spentAfter : {0, 2, 3, 6, 100}) {
        g_FrameBegan = g_Seen.size();
        g_SpentAfter = spentAfter;
        Frame(0.02f);
        std::vector<float> stepped, fired;
        for (size_t i = g_FrameBegan; i < g_Seen.size(); ++i) {
            if (g_Seen[i].id == MSG_ACTION_STOP_VALUE) stepped.push_back(g_Seen[i].real);
            if (g_Seen[i].id == VALUE_MESSAGE) fired.push_back(g_Seen[i].real);
        }
        steps.push_back(stepped);
        timed.push_back(fired);
    }
    EXPECT_EQ(steps, (std::vector<std::vector<float>>{
                         {}, {100, 101}, {}, {102, 103, 100, 101}, {100, 101, 102, 103}}));
    EXPECT_EQ(timed, (std::vector<std::vector<float>>{{}, {}, {0, 1, 2}, {3, 4}, {5, 6, 7, 8, 9}}));
    g_ScriptFrameSpent = installed;
}

// A frame spent as its timed records' turn began leaves the next frame to
// begin with that turn; a new world begins with the first turn all the same
// (its per-frame steps, then its timed records), whatever the last world's
// frame left.
TEST_F(TimedBound, ANewWorldBeginsWithTheFirstTurn) {
    bool (*const installed)() = g_ScriptFrameSpent;
    g_ScriptFrameSpent = &SpentAfterFirings;
    SetClock(0.0f);
    float value = 1.0f, step = 100.0f;
    ASSERT_NE(actor->ScheduleMessage(VALUE_MESSAGE, Args_Of(&value), 0x200, 0.01f, 0.0f, 0.0f), nullptr);
    ASSERT_NE(actor->ScheduleMessage(MSG_ACTION_STOP_VALUE, Args_Of(&step), 0x100, 0.0f, 0.0f, 0.0f), nullptr);
    const auto frame = [&](size_t spentAfter) {
        g_Seen.clear();
        g_FrameBegan = 0;
        g_SpentAfter = spentAfter;
        Frame(0.02f);
        std::vector<uint32_t> ids;
        for (const SeenMessage& seen : g_Seen) {
            if (seen.id == VALUE_MESSAGE || seen.id == MSG_ACTION_STOP_VALUE) ids.push_back(seen.id);
        }
        return ids;
    };
    // The step fires and spends the frame: the timed record waits.
    EXPECT_EQ(frame(1), std::vector<uint32_t>{MSG_ACTION_STOP_VALUE});
    ++g_WorldGeneration;
    EXPECT_EQ(frame(100), (std::vector<uint32_t>{MSG_ACTION_STOP_VALUE, VALUE_MESSAGE}));
    g_ScriptFrameSpent = installed;
}

}  // namespace
