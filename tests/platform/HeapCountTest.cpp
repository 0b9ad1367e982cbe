// The heap's counter: every form of operator new adds the block it takes,
// every form of delete takes it off again, and the count stays whole when
// blocks are freed on another thread than the one that took them, however
// many threads come and go.

#include "platform/memory/HeapCount.h"
#include "platform/sanitizer/Sanitizers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

// Blocks far larger than what another thread of the test process might
// take meanwhile, so that the count's change is the block's.
constexpr size_t kBlock = size_t{1} << 20;
constexpr uint64_t kSlack = 64 * 1024;

struct alignas(256) OverAligned {
    uint8_t bytes[kBlock];
};

struct Form {
    const char* name;
    void* (*take)();
    void (*give)(void*);
};

const Form kForms[] = {
    {"plain", [] { return ::operator new(kBlock); }, [](void* p) { ::operator delete(p); }},
    {"allocator", [] { return static_cast<void*>(std::allocator<uint8_t>().allocate(kBlock)); },
     [](void* p) { std::allocator<uint8_t>().deallocate(static_cast<uint8_t*>(p), kBlock); }},
    {"array", [] { return static_cast<void*>(new uint8_t[kBlock]); }, [](void* p) { delete[] static_cast<uint8_t*>(p); }},
    {"aligned", [] { return static_cast<void*>(new OverAligned); }, [](void* p) { delete static_cast<OverAligned*>(p); }},
    {"aligned_array", [] { return static_cast<void*>(new OverAligned[1]); },
     [](void* p) { delete[] static_cast<OverAligned*>(p); }},
    {"nothrow", [] { return ::operator new(kBlock, std::nothrow); },
     [](void* p) { ::operator delete(p, std::nothrow); }},
    {"aligned_nothrow", [] { return ::operator new(kBlock, std::align_val_t{4096}, std::nothrow); },
     [](void* p) { ::operator delete(p, std::align_val_t{4096}); }},
};

class HeapCountForm : public testing::TestWithParam<Form> {};

TEST_P(HeapCountForm, TakesTheBlockOnAndOffTheCount) {
    const Form& form = GetParam();
    const uint64_t before = Heap_Held();
    void* block = form.take();
    ASSERT_NE(block, nullptr);
    const uint64_t held = Heap_Held();
    EXPECT_GE(held, before + kBlock);
    EXPECT_LT(held, before + kBlock + kSlack);
    form.give(block);
    EXPECT_LT(Heap_Held(), before + kSlack);
    EXPECT_GT(Heap_Held() + kSlack, before);
}

INSTANTIATE_TEST_SUITE_P(Forms, HeapCountForm, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

// Blocks taken on threads that end at once (three hundred of them, more
// than the counter's shards) and freed on this one, as a movie's frames
// decoded on its thread are freed by the game's: the count holds them
// while they live and nothing once they are freed.
TEST(HeapCount, BlocksFreedOnAnotherThreadLeaveTheCountWhole) {
    const uint64_t before = Heap_Held();
    std::vector<std::unique_ptr<uint8_t[]>> handed(300);
    for (std::unique_ptr<uint8_t[]>& block : handed) {
        std::thread([&block] { block.reset(new uint8_t[kBlock / 16]); }).join();
    }
    EXPECT_GE(Heap_Held(), before + handed.size() * kBlock / 16);
    handed.clear();
    handed.shrink_to_fit();
    EXPECT_LT(Heap_Held(), before + kSlack);
    // And the other way: taken here, freed on threads that end.
    std::vector<uint8_t*> taken;
    for (int i = 0; i < 200; ++i) taken.push_back(new uint8_t[kBlock / 16]);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&taken, t] {
            for (size_t i = static_cast<size_t>(t); i < taken.size(); i += 4) delete[] taken[i];
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_LT(Heap_Held(), before + kSlack);
    EXPECT_GT(Heap_Held() + kSlack, before);
}

// A request no heap can meet: the nothrow forms give null and say what was
// asked, the others throw as the standard's do when no handler is set.
// The sanitizer's allocator ends the process on such a request instead.
TEST(HeapCount, ARequestThatCannotBeMetIsNamed) {
    if (QV_ADDRESS_SANITIZER) GTEST_SKIP() << "the sanitizer's allocator ends the process on a request it cannot meet";
    const size_t huge = SIZE_MAX / 4;
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(Heap_FailedRequest(), huge);
    EXPECT_THROW(::operator delete(::operator new(huge / 2)), std::bad_alloc);
    EXPECT_EQ(Heap_FailedRequest(), huge / 2);
}

}  // namespace
