#pragma once
// Monotonic time sources and sleeping.

#include <cstdint>

// The high-resolution counter: CLOCK_MONOTONIC in nanoseconds.
bool Platform_QueryPerformanceFrequency(int64_t* frequency);
bool Platform_QueryPerformanceCounter(int64_t* count);
// Milliseconds since an arbitrary start, wrapping at 32 bits.
uint32_t Platform_GetTickCount();
void Platform_Sleep(uint32_t milliseconds);
// The CPU time the calling thread has taken, in milliseconds: a busy
// machine does not stretch it, as it does the wall clock. A system call to
// read, for bounds looked at now and then.
uint64_t Platform_ThreadCpuMilliseconds();
