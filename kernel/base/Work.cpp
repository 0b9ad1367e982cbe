#include "kernel/base/Work.h"

#include <cstdint>

thread_local constinit uint64_t g_WorkDone = 0;
thread_local constinit uint64_t g_WorkPollAt = UINT64_MAX;

namespace {

using QuitCheck = bool (*)();
thread_local constinit QuitCheck g_QuitCheck = nullptr;
thread_local constinit bool g_QuitAsked = false;
using PollHook = void (*)();
thread_local constinit PollHook g_PollHook = nullptr;

}  // namespace

void Work_Poll()
{
    g_WorkPollAt = g_QuitCheck ? g_WorkDone + WORK_POLL_UNITS : UINT64_MAX;
    if (g_QuitCheck && g_PollHook)
        g_PollHook();
    if (g_QuitCheck && !g_QuitAsked && g_QuitCheck())
        g_QuitAsked = true;
}

void Work_SetQuitCheck(bool (*check)())
{
    g_QuitCheck = check;
    g_WorkPollAt = check ? g_WorkDone + WORK_POLL_UNITS : UINT64_MAX;
}

bool Work_QuitAsked() { return g_QuitAsked; }

void Work_SetPollHook(void (*hook)()) { g_PollHook = hook; }

void Work_ResetQuit() { g_QuitAsked = false; }
