// The last resort after a termination signal, in a process of its own each
// time: it ends a program whose quit-serving thread spends its grace of CPU
// time without ending, or that is held past the longest wait while it
// spends none, and leaves alone one that is only slow to be run.

#include "platform/Time.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

constexpr const char* kLine = "quit watch: ended\n";
constexpr int kEndedByItself = 7;

// What the thread that serves quits does once the signal came.
enum class AfterSignal { Spins, SleepsAWhileThenEnds, SleepsForGood };

void RunAfterSignal(AfterSignal after, uint32_t mostWaitMilliseconds) {
    Platform_CatchQuitSignals();
    if (!Platform_EndAfterQuitSignal(200, mostWaitMilliseconds, kLine)) ::_exit(2);
    std::raise(SIGTERM);
    switch (after) {
    case AfterSignal::Spins: {
        volatile uint64_t turns = 0;
        for (;;) turns = turns + 1;
    }
    case AfterSignal::SleepsAWhileThenEnds:
        // Five times the grace of wall time, none of it the thread's own:
        // the wall clock's grace would have ended it.
        Platform_Sleep(1000);
        ::_exit(kEndedByItself);
    case AfterSignal::SleepsForGood:
        for (;;) Platform_Sleep(1000);
    }
}

TEST(QuitWatchDeathTest, EndsAThreadSpendingItsGraceOrHeldPastTheLongestWaitOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The longest waits here are far past any run's, but the one row that
    // reaches its own.
    EXPECT_EXIT(RunAfterSignal(AfterSignal::Spins, 600000), testing::ExitedWithCode(0), kLine);
    EXPECT_EXIT(RunAfterSignal(AfterSignal::SleepsAWhileThenEnds, 600000), testing::ExitedWithCode(kEndedByItself),
                "^$");
    EXPECT_EXIT(RunAfterSignal(AfterSignal::SleepsForGood, 500), testing::ExitedWithCode(0), kLine);
}

}  // namespace
