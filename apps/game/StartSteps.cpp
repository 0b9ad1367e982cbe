/*
 * Holds the start's trace and quit-at settings and its clock in file-wide state. StartSteps_Begin
 * must run first: until it does, nothing is traced, no step raises a signal, and times would count
 * from zero. Each StartStep then raises, checks the quit and traces, in that order.
 */
#include "apps/game/StartSteps.h"

#include "platform/Time.h"
#include "platform/Window.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool g_Trace = false;
std::string g_QuitAt;
int64_t g_StartCount = 0;
uint64_t g_StartCpu = 0;

}  // namespace

void StartSteps_Begin() {
    const char* trace = std::getenv("QV_START_TRACE");
    g_Trace = trace != nullptr && std::strcmp(trace, "1") == 0;
    const char* quitAt = std::getenv("QV_QUIT_AT_START_STEP");
    g_QuitAt = quitAt != nullptr ? quitAt : "";
    Platform_QueryPerformanceCounter(&g_StartCount);
    g_StartCpu = Platform_ThreadCpuMilliseconds();
}

bool StartStep(const char* name) {
    // Raised before the quit check, so a quit that this signal brings about refuses the very step
    // it names.
    if (!g_QuitAt.empty() && g_QuitAt == name) std::raise(SIGTERM);
    if (Platform_QuitRequested()) return false;
    if (g_Trace) {
        int64_t now = 0;
        Platform_QueryPerformanceCounter(&now);
        std::fprintf(stderr, "game: start step \"%s\" at %lld ms, %llu ms CPU\n", name,
                     static_cast<long long>((now - g_StartCount) / 1000000),
                     static_cast<unsigned long long>(Platform_ThreadCpuMilliseconds() - g_StartCpu));
    }
    return true;
}

// Only looks at the quit: named steps go through Step, which raises and traces.
bool StartStepProgress::Report() { return !Platform_QuitRequested(); }
