/*
 * A linear congruential generator on one global state, and a weighted bag whose draw subtracts
 * each run's weight from a ticket until the ticket falls inside a run.
 */
#include "kernel/base/Random.h"

namespace {
uint32_t g_RandomState = 1;
}

void Random_Seed(uint32_t seed) { g_RandomState = seed; }

int Random_Next() {
    g_RandomState = g_RandomState * 214013u + 2531011u;
    return static_cast<int>((g_RandomState >> 16) & 0x7FFF);
}

void RandomBag::Add(uint32_t value, uint32_t weight) {
    if (weight == 0) return;
    m_Runs.push_back({value, weight});
    m_Size += weight;
}

uint32_t RandomBag::Draw() const {
    if (m_Size == 0) return 0;
    // Runs of weights 3 and 5 give size 8; a next value of 13 gives ticket 5, past the first run,
    // leaving 2, so the second value is drawn.
    uint64_t ticket = static_cast<uint64_t>(Random_Next()) % m_Size;
    for (const RandomRun& run : m_Runs) {
        if (ticket < run.weight) return run.value;
        ticket -= run.weight;
    }
    return 0;
}
