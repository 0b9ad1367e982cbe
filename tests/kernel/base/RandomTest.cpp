#include "kernel/base/Random.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Random, ClassicSequence) {
    // The runtime generator's sequence for seed 1, the same on every machine.
    Random_Seed(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected) EXPECT_EQ(Random_Next(), value);
    Random_Seed(1);
    EXPECT_EQ(Random_Next(), 41);
}

// A bag kept as its runs draws what the bag filled with each value weight
// times would draw, draw by draw, on the same seed.
TEST(Random, ABagDrawsAsTheListOfItsTicketsDoes) {
    const std::vector<std::vector<uint32_t>> weights = {
        {1}, {3, 1}, {0, 2, 0, 5}, {2, 0, 1}, {1, 1, 1, 1, 1, 1, 1}, {7, 13, 1, 30}, {RANDOM_MAX + 1, 4},
    };
    for (const std::vector<uint32_t>& row : weights) {
        RandomBag bag;
        std::vector<uint32_t> list;
        for (uint32_t i = 0; i < row.size(); ++i) {
            bag.Add(i, row[i]);
            list.insert(list.end(), row[i], i);
        }
        for (uint32_t seed : {1u, 99u}) {
            Random_Seed(seed);
            std::vector<uint32_t> drawn, expected;
            for (int n = 0; n < 200; ++n) drawn.push_back(bag.Draw());
            Random_Seed(seed);
            for (int n = 0; n < 200; ++n) expected.push_back(list[static_cast<size_t>(Random_Next()) % list.size()]);
            EXPECT_EQ(drawn, expected) << row.size() << " weights, seed " << seed;
        }
    }
}

// Weights no list could hold, whose sum passes 32 bits: the draw still takes
// one step of the generator, and draws as weights of the generator's range
// would, so a weight read from a file needs no bound.
TEST(Random, HugeWeightsDrawAsTheGeneratorsRangeDoes) {
    RandomBag bag;
    EXPECT_TRUE(bag.Empty());
    bag.Add(5, 0);
    EXPECT_TRUE(bag.Empty());
    RandomBag bounded;
    for (uint32_t value : {0u, 1u, 2u}) {
        bag.Add(value, 0xFFFFFFFFu);
        bounded.Add(value, RANDOM_MAX + 1);
    }
    Random_Seed(3);
    std::vector<uint32_t> drawn, expected;
    for (int n = 0; n < 50; ++n) drawn.push_back(bag.Draw());
    const int next = Random_Next();
    Random_Seed(3);
    for (int n = 0; n < 50; ++n) expected.push_back(bounded.Draw());
    EXPECT_EQ(Random_Next(), next);
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(drawn, std::vector<uint32_t>(50, 0u)) << "no draw reaches past the first run";
}
