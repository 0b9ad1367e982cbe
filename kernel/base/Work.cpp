/*
 * Keeps each thread's work count and latched quit flag: Work_Poll, reached once the count passes
 * g_WorkPollAt, moves that mark on, runs the poll hook, then asks the quit check.
 */
#include "kernel/base/Work.h"

#include <cstdint>

thread_local constinit uint64_t g_WorkDone = 0;
thread_local constinit uint64_t g_WorkPollAt = UINT64_MAX;
thread_local constinit bool g_WorkQuitAsked = false;

namespace {

using QuitCheck = bool (*)();
thread_local constinit QuitCheck g_QuitCheck = nullptr;
using PollHook = void (*)();
thread_local constinit PollHook g_PollHook = nullptr;

}  // namespace

void Work_Poll()
{
    g_WorkPollAt = g_QuitCheck ? g_WorkDone + WORK_POLL_UNITS : UINT64_MAX;
    if (g_QuitCheck && g_PollHook)
        g_PollHook();
    // Once asked, the quit stays set and the check is not called again.
    if (g_QuitCheck && !g_WorkQuitAsked && g_QuitCheck())
        g_WorkQuitAsked = true;
}

void Work_SetQuitCheck(bool (*check)())
{
    g_QuitCheck = check;
    g_WorkPollAt = check ? g_WorkDone + WORK_POLL_UNITS : UINT64_MAX;
}

void Work_SetPollHook(void (*hook)()) { g_PollHook = hook; }

void Work_ResetQuit() { g_WorkQuitAsked = false; }
