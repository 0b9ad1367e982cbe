// The timed-message records a level file brings: they meet the bounds that
// scheduled records meet (one actor's, the world's), whatever their mode
// (the per-frame ones too, which the engine never saves), each bound named
// once and the rest of the file read as usual; they are read in counted steps,
// as many for each record whatever their number; and a quit asked for while
// a level of many records is read stops the read, the world unchanged.

#include "tests/kernel/fileactors/FileActorsFixture.h"

#include "kernel/actors/ActorSystemHandler.h"
#include "kernel/base/Work.h"

#include <vector>

namespace {

// One timed record as files of version 50 on store it: mode, channel, tag,
// message, an empty block, and the one time of a one-shot.
void AddRecord(Bytes& b, uint8_t mode, float time) {
    b.U8(mode).U8(1).U8(0).U32(MSG_ACTION_START).U32(0);
    if (mode == TIMED_MODE_ONCE) b.F32(time);
}

class TimedRecordsLoad : public FileActorsTest {
protected:
    void SetUp() override {
        FileActorsTest::SetUp();
        named = namedActors = 0;
        g_ActorSystemServices.reportTimersFull = [](uint32_t most, bool oneActor) {
            ++(oneActor ? namedActors : named);
            EXPECT_EQ(most, oneActor ? TIMED_ACTOR_PENDING_MOST : TimedMessages_Most());
        };
    }
    void TearDown() override {
        g_ActorSystemServices.reportTimersFull = nullptr;
        g_ActorLoadStop = nullptr;
        FileActorsTest::TearDown();
    }

    // A level file of plain actors under "Scenery" from id 3000 on, the
    // i-th holding records[i] records of the mode, then one actor "After"
    // without any: each actor's bytes are those the engine writes, its
    // timed records put in place of the none it held.
    void WriteLevel(const std::string& name, const std::vector<uint32_t>& records,
                    uint8_t mode = TIMED_MODE_ONCE) {
        const uint32_t count = static_cast<uint32_t>(records.size()) + 1;
        Bytes file;
        file.Words({ACTOR_FILE_VERSION, count, 3000, count});
        for (uint32_t i = 0; i < count; ++i) {
            CQVActor* actor = Make(CLASS_BASE, i + 1 < count ? "Timed" : "After", scenery, 3000 + i);
            CQVActorArchive archive;
            ASSERT_TRUE(archive.Open("Data/One.qva", "wb"));
            archive.version = ACTOR_FILE_VERSION;
            ASSERT_EQ(actor->Serialize(&archive, 0), 1);
            archive.Close();
            system->DeleteActor(actor);
            // The record ends with its timed-record count and its
            // simulation style, both 0.
            const std::string plain = ReadData("One.qva");
            file.Raw(plain.substr(0, plain.size() - 8));
            const uint32_t held = i < records.size() ? records[i] : 0;
            file.U32(held);
            for (uint32_t r = 0; r < held; ++r) AddRecord(file, mode, 100.0f + static_cast<float>(r));
            file.U32(0);
        }
        system->RunPendingDeletes();
        WriteData(name, file.data);
    }

    // The file's records an actor holds (each also holds a step of its own).
    static size_t HeldBy(uint32_t id) {
        CQVActor* actor = CQVActorSystem::GetActorById(id);
        if (actor == nullptr) return 0;
        size_t held = 0;
        for (const TimedMessage* record : actor->m_TimedMessages) held += record->messageId == MSG_ACTION_START;
        return held;
    }

    static inline int named = 0;        // the world's bound
    static inline int namedActors = 0;  // one actor's
};

struct RecordsCase {
    const char* name;
    uint32_t actors;
    uint32_t records;  // each
    // What the load holds: each actor, the last one, the world.
    uint32_t eachHeld;
    uint32_t lastHeld;
    uint32_t worldHeld;
    int namedActors;
    int named;
    uint8_t mode = TIMED_MODE_ONCE;
};

// Sixteen actors of 65,600 records each bring more than one actor may hold
// and, from the sixteenth on, more than the world may: each of the first
// fifteen holds the most, the sixteenth what the world has room for. The
// same of records fired every frame: a level of ten million of them would
// otherwise take seconds a frame.
const RecordsCase kRecordsCases[] = {
    {"ordinary", 3, 2000, 2000, 2000, 6000, 0, 0},
    {"past_both_bounds", 16, 65600, TIMED_ACTOR_PENDING_MOST, 1000000 - 15 * TIMED_ACTOR_PENDING_MOST, 1000000, 1, 1},
    {"ordinary_every_frame", 3, 2000, 2000, 2000, 6000, 0, 0, TIMED_MODE_EVERY_FRAME},
    {"every_frame_past_both_bounds", 16, 65600, TIMED_ACTOR_PENDING_MOST, 1000000 - 15 * TIMED_ACTOR_PENDING_MOST,
     1000000, 1, 1, TIMED_MODE_EVERY_FRAME},
};

class TimedRecordsBound : public TimedRecordsLoad, public testing::WithParamInterface<RecordsCase> {};

TEST_P(TimedRecordsBound, HoldsWhatTheBoundsAllowAndReadsTheRest) {
    const RecordsCase& c = GetParam();
    ASSERT_EQ(TimedMessages_Most(), 1000000u);
    WriteLevel("Level.qva", std::vector<uint32_t>(c.actors, c.records), c.mode);
    EXPECT_EQ(system->CheckActorFile(DataPath("Level.qva").c_str()), 1);
    EXPECT_EQ(TimedMessages_Held(), 0u) << "the check makes no record";
    ASSERT_EQ(system->LoadActors(DataPath("Level.qva").c_str(), 0), 1) << system->GetError();
    for (uint32_t i = 0; i + 1 < c.actors; ++i) EXPECT_EQ(HeldBy(3000 + i), c.eachHeld) << "actor " << i;
    EXPECT_EQ(HeldBy(3000 + c.actors - 1), c.lastHeld);
    EXPECT_EQ(TimedMessages_Held(), c.worldHeld);
    EXPECT_EQ(namedActors, c.namedActors);
    EXPECT_EQ(named, c.named);
    // The file goes on past the records refused.
    CQVActor* after = CQVActorSystem::GetActorById(3000 + c.actors);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->m_Name, "After");
    EXPECT_EQ(HeldBy(after->m_Id), 0u);
}

INSTANTIATE_TEST_SUITE_P(Levels, TimedRecordsBound, testing::ValuesIn(kRecordsCases),
                         [](const testing::TestParamInfo<RecordsCase>& info) { return std::string(info.param.name); });

// The work counted for a level's records grows with their number and
// nothing else: twice the records, twice the work they add.
TEST_F(TimedRecordsLoad, RecordsAreReadInCountedStepsOfTheSameSize) {
    std::vector<uint64_t> loads, checks;
    for (uint32_t records : {0u, 6000u, 12000u}) {
        WriteLevel("Level.qva", {records, records});
        const uint64_t start = g_WorkDone;
        ASSERT_EQ(system->CheckActorFile(DataPath("Level.qva").c_str()), 1);
        const uint64_t checked = g_WorkDone;
        ASSERT_EQ(system->LoadActors(DataPath("Level.qva").c_str(), 0), 1);
        checks.push_back(checked - start);
        loads.push_back(g_WorkDone - checked);
        for (uint32_t id = 3000; id < 3003; ++id) system->DeleteActor(system->GetActorById(id));
        system->RunPendingDeletes();
    }
    // Each record's bytes count too, a unit for so many.
    const uint64_t slack = 2;
    EXPECT_NEAR(static_cast<double>(loads[2] - loads[1]), static_cast<double>(loads[1] - loads[0]), slack);
    EXPECT_NEAR(static_cast<double>(checks[2] - checks[1]), static_cast<double>(checks[1] - checks[0]), slack);
    EXPECT_GE(loads[1] - loads[0], 12000 * (WORK_TIMED_RECORD_READ + WORK_TIMED_RECORD_MADE));
    EXPECT_GE(checks[1] - checks[0], 12000 * WORK_TIMED_RECORD_READ);
    EXPECT_LT(checks[1] - checks[0], loads[1] - loads[0]) << "the check makes no record";
}

// A quit asked for while one actor's records are read (the third look: one
// before the actor, one for each 4,096 of its records; a look for each
// actor alone would come twice in this level) ends the check or the load
// as a failed one, and the world is as it was.
TEST_F(TimedRecordsLoad, AQuitDuringTheRecordsStopsTheReadAndChangesNothing) {
    WriteLevel("Level.qva", {40000});
    for (const bool check : {true, false}) {
        SCOPED_TRACE(check ? "check" : "load");
        static int asked = 0;
        asked = 0;
        g_ActorLoadStop = [] { return ++asked == 3; };
        const int read = check ? system->CheckActorFile(DataPath("Level.qva").c_str())
                               : system->LoadActors(DataPath("Level.qva").c_str(), 0);
        g_ActorLoadStop = nullptr;
        EXPECT_EQ(read, 0);
        EXPECT_EQ(asked, 3);
        EXPECT_STREQ(system->GetError(), "Error - Loading Actors");
        EXPECT_EQ(CQVActorSystem::GetActorById(3000), nullptr);
        EXPECT_EQ(TimedMessages_Held(), 0u);
    }
}

}  // namespace
