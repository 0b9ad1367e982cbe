#pragma once
// The game's random numbers: the classic runtime generator (0 to 32767,
// seeded by Random_Seed), the same sequence on every machine.

#include <cstdint>
#include <vector>

constexpr int RANDOM_MAX = 32767;

void Random_Seed(uint32_t seed);
int Random_Next();

// One stretch of a RandomBag: a value held weight times.
struct RandomRun {
    uint32_t value;
    uint32_t weight;
    bool operator==(const RandomRun&) const = default;
};

// A bag that holds each value added as many times as its weight, in the
// order added, and draws as bag[rand() % size] would draw from it, without
// being filled: it keeps its runs and finds the draw by summing them in 64
// bits, so a weight from a file sizes nothing and needs no bound: a draw
// never reaches past the generator's range.
class RandomBag {
public:
    void Clear() {
        m_Runs.clear();
        m_Size = 0;
    }
    // The value weight times after what the bag holds; 0 times adds nothing.
    void Add(uint32_t value, uint32_t weight);
    bool Empty() const { return m_Size == 0; }
    // One value drawn from a bag that is not empty: the generator is used
    // only then, as a bag of no tickets is not drawn from.
    uint32_t Draw() const;
    const std::vector<RandomRun>& Runs() const { return m_Runs; }

private:
    std::vector<RandomRun> m_Runs;
    uint64_t m_Size = 0;
};
