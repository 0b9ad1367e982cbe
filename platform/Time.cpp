/*
 * Serves the high-resolution counter, tick count, sleep and thread CPU time from POSIX clocks; the
 * counter reads CLOCK_MONOTONIC in nanoseconds, so its frequency is fixed at 10^9.
 */
#include "platform/Time.h"

#include <ctime>

namespace {

int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

bool Platform_QueryPerformanceFrequency(int64_t* frequency) {
    *frequency = 1000000000LL;
    return true;
}

bool Platform_QueryPerformanceCounter(int64_t* count) {
    *count = MonotonicNanoseconds();
    return true;
}

uint32_t Platform_GetTickCount() {
    // Truncating to 32 bits wraps after 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(MonotonicNanoseconds() / 1000000LL);
}

void Platform_Sleep(uint32_t milliseconds) {
    // 1500 ms becomes {1 s, 500000000 ns}; an interrupted nanosleep leaves the remainder in ts,
    // which the loop sleeps out.
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

uint64_t Platform_ThreadCpuMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}
