// The game program with smaller bounds, set before it starts: the hostile
// levels that prove a stop the shipped game proves once at its own bounds
// play here to bounds of the test's choosing, in a fraction of the work.
// Each bound comes from a variable of the environment the test gives; one
// not given keeps the game's own. The program is the game's own main and
// library: nothing else differs.

#include "kernel/actors/ActorFiles.h"
#include "kernel/script/Script.h"

#include <cstdlib>

namespace {

// The variable's value as a count above 0, or 0.
uint64_t Count(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return end != text && *end == '\0' ? value : 0;
}

// Runs before main: the bounds are plain globals with constant initial
// values, so they hold these before the game reads them.
struct TestBounds {
    TestBounds() {
        if (const uint64_t actors = Count("QV_TEST_WORLD_ACTORS"); actors > 0 && actors <= UINT32_MAX)
            g_ActorLoadLimits.actors = static_cast<uint32_t>(actors);
        if (const uint64_t timers = Count("QV_TEST_ACTOR_TIMERS"); timers > 0 && timers <= UINT32_MAX)
            g_ActorLoadLimits.actorTimers = static_cast<uint32_t>(timers);
        if (const uint64_t work = Count("QV_TEST_PASS_WORK"); work > 0) {
            g_ScriptLimits.passWork = work;
            g_ScriptLimits.frameWork = work;
        }
    }
} g_TestBounds;

}  // namespace
