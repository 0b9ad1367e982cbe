// A level opened ("Open File" on "Scenery") by a script that a timed
// message runs, while the frame's pass of the timed messages goes on. The
// level's own timed messages were saved at a clock near zero, so they are
// already due when it is read a second in: a level that reopens itself
// would fire its message again in the same pass, reopening it again while
// the levels it replaced wait for the actor system's next step. Each firing
// reopens it once, the pass ends, the replaced level is freed at the next
// step and the next pass fires the new level's message: for a one-shot
// message, a periodic one due every frame, one in the every-frame list and
// a script of ten "Unload File" and "Open File" pairs. A level that opens
// another one is opened once, and the other level's message fires in the
// next pass, once.
//
// Every load is counted, and those past a cap are refused: a pass that
// reopens the level without end fails the test instead of running away.

#include "apps/game/ActorClasses.h"
#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/FrameTime.h"
#include "kernel/script/Script.h"
#include "tests/support/ResetGlobals.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Scheduling flags of the saved records the levels hold: one-shot, periodic
// without catch-up and every frame, each kept with its actor.
constexpr uint32_t FLAGS_SAVED_ONCE = 0x1200;
constexpr uint32_t FLAGS_SAVED_PERIODIC = 0x1B00;
constexpr uint32_t FLAGS_SAVED_EVERY_FRAME = 0x1100;
constexpr uint8_t CHANNEL = 1;

// Each level file holds two actors: the one whose message opens a level,
// and one beside it.
constexpr uint32_t kActorsPerLevel = 2;
constexpr uint32_t kMostLevelsRead = 64;
uint32_t g_ActorsRead = 0;

void CountActorRead(int) { ++g_ActorsRead; }
bool PastTheCap() { return g_ActorsRead >= kMostLevelsRead * kActorsPerLevel; }
uint32_t LevelsRead() { return g_ActorsRead / kActorsPerLevel; }

constexpr float kFrame = 0.25f;

class LevelOpenedByATimedMessage : public testing::Test {
protected:
    void SetUp() override {
        folder = TestFolder_Path("qv_reopen_");
        fs::remove_all(folder);
        fs::create_directories(folder / "Data");
        ResetGlobals();
        ActorClasses_Install();
        ASSERT_EQ(RegisterActorClasses(), 1);
        Script_Init();
        g_ActorSystem->m_BaseDirectory = folder.string();
        scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
        marker = g_ActorSystem->CreateActor(CLASS_BASE, "Marker", nullptr,
                                            CQVActorSystem::GetActorById(ACTOR_ID_GLOBAL), ACTOR_ID_ANY, 1, 0);
        ASSERT_NE(marker, nullptr);
        g_ActorsRead = 0;
        g_ActorSystem->m_LoadCallback = &CountActorRead;
        g_ActorLoadStop = &PastTheCap;
    }
    void TearDown() override {
        g_ActorLoadStop = nullptr;
        ResetGlobals();
        fs::remove_all(folder);
    }

    // Writes a level of two actors under "Scenery": "Opener", whose script
    // runs on "Action Start" and which holds a saved "Action Start"
    // scheduled with the flags, a second in (the clock stands at zero), and
    // "Beside". The scenery is empty again afterwards.
    void WriteLevel(const char* name, const std::string& script, uint32_t flags, float period = 0.0f) {
        CQVActor* opener = g_ActorSystem->CreateActor(CLASS_BASE, "Opener", nullptr, scenery, 3000, 1, 0);
        ASSERT_NE(opener, nullptr);
        ASSERT_NE(g_ActorSystem->CreateActor(CLASS_BASE, "Beside", nullptr, scenery, 3001, 1, 0), nullptr);
        CQVScript record;
        record.name = "Open";
        record.boundMessage = MSG_ACTION_START;
        record.source = script;
        opener->m_Scripts.push_back(record);
        ASSERT_NE(g_ActorSystem->ScheduleMessage(opener, MSG_ACTION_START, nullptr, flags, 1.0f, 0.0f, period, nullptr,
                                                 CHANNEL),
                  nullptr);
        ASSERT_EQ(g_ActorSystem->SaveActors((folder / "Data" / name).c_str(), 3000, 7000, 0), 1);
        scenery->HandleMessage(MSG_UNLOAD_FILE, nullptr);
        g_ActorSystem->RunPendingDeletes();
        ASSERT_TRUE(scenery->m_Children.empty());
    }

    // One frame as the frame loop runs it: the clock, the actor system's
    // step (which frees what the last frame deleted), the timed messages.
    static void Frame() {
        g_FrameTime = kFrame;
        ++g_FrameNumber;
        g_ActorSystem->UpdateClock(&g_GlobalClock);
        g_ActorSystem->Process();
        g_ActorSystem->RunTimedMessagePass();
    }

    static CQVActor* Opener() { return CQVActorSystem::FindActorByName("Opener", ACTOR_ID_ANY); }

    fs::path folder;
    CQVActor* scenery = nullptr;
    CQVActor* marker = nullptr;
};

const std::string kOpenOwn = "/Scenery.open_file(\"Own.qva\");\n";

std::string UnloadAndOpenOwn(int pairs) {
    std::string script;
    for (int i = 0; i < pairs; ++i) script += "/Scenery.unload_file();\n" + kOpenOwn;
    return script;
}

struct ReopenCase {
    const char* name;
    std::string script;
    uint32_t flags;
    float period;
    uint32_t levelsPerFiring;
};

void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class LevelReopensItself : public LevelOpenedByATimedMessage, public testing::WithParamInterface<ReopenCase> {};

TEST_P(LevelReopensItself, OncePerFiringAndTheReplacedLevelIsFreedAtTheNextStep) {
    const ReopenCase& c = GetParam();
    WriteLevel("Own.qva", c.script, c.flags, c.period);
    if (HasFatalFailure()) return;
    ASSERT_EQ(scenery->HandleMessage(MSG_OPEN_FILE, Args_Of("Own.qva")), 1);
    ASSERT_EQ(LevelsRead(), 1u);
    // A message of the every-frame list that stays: the pass goes on past
    // the level's records to it, and from it to whatever was linked since.
    ASSERT_NE(g_ActorSystem->ScheduleMessage(marker, MSG_ACTION_STOP_POST, nullptr, 0x100, 0.0f, 0.0f, 0.0f, nullptr,
                                             CHANNEL),
              nullptr);

    // The periodic and one-shot messages are due a second in.
    const bool everyFrame = c.flags == FLAGS_SAVED_EVERY_FRAME;
    while (!everyFrame && g_GlobalClock.time + kFrame <= 1.0f) {
        Frame();
        ASSERT_EQ(LevelsRead(), 1u) << "the level reopened before its message was due";
    }
    for (uint32_t frame = 1; frame <= 4; ++frame) {
        Frame();
        ASSERT_EQ(LevelsRead(), 1 + frame * c.levelsPerFiring) << "levels read by the pass of frame " << frame;
        ASSERT_NE(Opener(), nullptr) << "frame " << frame;
        // The levels replaced in this pass wait for the next step, and no more.
        EXPECT_EQ(CQVActorSystem::RetiredCount(), c.levelsPerFiring * kActorsPerLevel) << "frame " << frame;
        EXPECT_EQ(scenery->m_Children.size(), kActorsPerLevel);
    }
    g_ActorSystem->RunPendingDeletes();
    EXPECT_EQ(CQVActorSystem::RetiredCount(), 0u);
}

const ReopenCase kReopenCases[] = {
    {"OneShot", kOpenOwn, FLAGS_SAVED_ONCE, 0.0f, 1},
    {"PeriodicDueEveryFrame", kOpenOwn, FLAGS_SAVED_PERIODIC, 0.0f, 1},
    {"InTheEveryFrameList", kOpenOwn, FLAGS_SAVED_EVERY_FRAME, 0.0f, 1},
    {"TenUnloadAndOpenPairs", UnloadAndOpenOwn(10), FLAGS_SAVED_ONCE, 0.0f, 10},
};

INSTANTIATE_TEST_SUITE_P(Messages, LevelReopensItself, testing::ValuesIn(kReopenCases),
                         [](const testing::TestParamInfo<ReopenCase>& info) { return info.param.name; });

// A level whose one-shot message opens another level: one load, the first
// level freed at the next step, and the second level's message, already
// due, fires in the next pass, once.
TEST_F(LevelOpenedByATimedMessage, AnotherLevelIsOpenedOnceAndItsMessageFiresInTheNextPass) {
    WriteLevel("Two.qva", "/Global/Marker.set_kill_delay(2.5);", FLAGS_SAVED_ONCE);
    WriteLevel("One.qva", "/Scenery.open_file(\"Two.qva\");", FLAGS_SAVED_ONCE);
    if (HasFatalFailure()) return;
    ASSERT_EQ(scenery->HandleMessage(MSG_OPEN_FILE, Args_Of("One.qva")), 1);
    while (LevelsRead() == 1) {
        Frame();
        ASSERT_LT(g_GlobalClock.time, 3.0f) << "level two never came";
    }
    EXPECT_EQ(LevelsRead(), 2u);
    EXPECT_EQ(marker->m_KillDelay, 0.0f) << "level two's message fired in the pass that read it";
    EXPECT_EQ(CQVActorSystem::RetiredCount(), kActorsPerLevel);
    Frame();
    EXPECT_EQ(CQVActorSystem::RetiredCount(), 0u);
    EXPECT_EQ(marker->m_KillDelay, 2.5f) << "level two's message did not fire in the next pass";
    marker->m_KillDelay = 0.0f;
    for (int frame = 0; frame < 4; ++frame) Frame();
    EXPECT_EQ(marker->m_KillDelay, 0.0f) << "level two's one-shot message fired again";
    EXPECT_EQ(LevelsRead(), 2u);
}

}  // namespace
