// The heap's counter: every form of operator new adds the size it was asked
// for and its block's header, every form of delete takes the same off again
// (an unsized one too), the same figures in every build; the count stays
// whole when blocks are freed on another thread than the one that took
// them, however many threads come and go; and the sanitizer still names a
// step past a block, into its header, and a block given back twice.

#include "platform/memory/HeapCount.h"
#include "platform/sanitizer/Sanitizers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBlock = size_t{1} << 20;
// The header before a block of a plain form, or of an aligned one asking
// for no more than the plain forms give.
constexpr uint64_t kHeader = 16;

struct alignas(64) Aligned64 {
    uint8_t bytes[100];
};
static_assert(sizeof(Aligned64) == 128);

// An array of a type with a destructor is asked for with a word before it
// holding its length.
struct Destructed {
    ~Destructed() { value = 0; }
    int32_t value = 1;
};

struct Form {
    const char* name;
    void* (*take)();
    void (*give)(void*);
    // What the block is counted as: the request and its header.
    uint64_t counted;
    size_t alignment;
};

const Form kForms[] = {
    {"plain", [] { return ::operator new(13); }, [](void* p) { ::operator delete(p); }, 13 + kHeader, 16},
    {"plain_empty", [] { return ::operator new(0); }, [](void* p) { ::operator delete(p); }, kHeader, 16},
    {"plain_large", [] { return ::operator new(kBlock); }, [](void* p) { ::operator delete(p); }, kBlock + kHeader, 16},
    {"allocator_sized", [] { return static_cast<void*>(std::allocator<uint8_t>().allocate(1000)); },
     [](void* p) { std::allocator<uint8_t>().deallocate(static_cast<uint8_t*>(p), 1000); }, 1000 + kHeader, 16},
    {"array_unsized", [] { return static_cast<void*>(new uint8_t[77]); },
     [](void* p) { delete[] static_cast<uint8_t*>(p); }, 77 + kHeader, 16},
    {"array_with_length", [] { return static_cast<void*>(new Destructed[3]); },
     [](void* p) { delete[] static_cast<Destructed*>(p); }, 3 * sizeof(Destructed) + sizeof(size_t) + kHeader, 4},
    {"aligned", [] { return static_cast<void*>(new Aligned64); }, [](void* p) { delete static_cast<Aligned64*>(p); },
     sizeof(Aligned64) + 64, 64},
    {"aligned_array", [] { return static_cast<void*>(new Aligned64[2]); },
     [](void* p) { delete[] static_cast<Aligned64*>(p); }, 2 * sizeof(Aligned64) + 64, 64},
    {"aligned_unsized", [] { return ::operator new(24, std::align_val_t{256}); },
     [](void* p) { ::operator delete(p, std::align_val_t{256}); }, 24 + 256, 256},
    {"aligned_no_more_than_plain", [] { return ::operator new(24, std::align_val_t{8}); },
     [](void* p) { ::operator delete(p, std::align_val_t{8}); }, 24 + kHeader, 8},
    {"nothrow", [] { return ::operator new(5, std::nothrow); }, [](void* p) { ::operator delete(p, std::nothrow); },
     5 + kHeader, 16},
    {"nothrow_array", [] { return ::operator new[](9, std::nothrow); },
     [](void* p) { ::operator delete[](p, std::nothrow); }, 9 + kHeader, 16},
    {"aligned_nothrow", [] { return ::operator new(7, std::align_val_t{4096}, std::nothrow); },
     [](void* p) { ::operator delete(p, std::align_val_t{4096}, std::nothrow); }, 7 + 4096, 4096},
};

class HeapCountForm : public testing::TestWithParam<Form> {};

// No other thread of the test process allocates meanwhile: the figures are
// exact.
TEST_P(HeapCountForm, AddsTheRequestAndItsHeaderAndTakesThemOffAgain) {
    const Form& form = GetParam();
    const uint64_t before = Heap_Held();
    void* block = form.take();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Heap_Held() - before, form.counted);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % form.alignment, 0u);
    form.give(block);
    EXPECT_EQ(Heap_Held(), before);
}

INSTANTIATE_TEST_SUITE_P(Forms, HeapCountForm, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

// Blocks taken on threads that end at once (three hundred of them, more
// than the counter's shards) and freed on this one, as a movie's frames
// decoded on its thread are freed by the game's: the count holds them
// while they live and nothing once they are freed.
TEST(HeapCount, BlocksFreedOnAnotherThreadLeaveTheCountWhole) {
    constexpr size_t kSize = kBlock / 16;
    std::vector<std::unique_ptr<uint8_t[]>> handed(300);
    const uint64_t before = Heap_Held();
    for (std::unique_ptr<uint8_t[]>& block : handed) {
        std::thread([&block] { block.reset(new uint8_t[kSize]); }).join();
    }
    EXPECT_EQ(Heap_Held(), before + handed.size() * (kSize + kHeader));
    handed.clear();
    EXPECT_EQ(Heap_Held(), before);
    // And the other way: taken here, freed on threads that end.
    std::vector<uint8_t*> taken(200);
    for (uint8_t*& block : taken) block = new uint8_t[kSize];
    std::vector<std::thread> threads;
    threads.reserve(4);
    const uint64_t held = Heap_Held();
    for (size_t t = 0; t < 4; ++t) {
        threads.emplace_back([&taken, t] {
            for (size_t i = t; i < taken.size(); i += 4) delete[] taken[i];
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(held - Heap_Held(), taken.size() * (kSize + kHeader));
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

#if QV_ADDRESS_SANITIZER
// What the sanitizer says of a fault with a counted block.
struct Fault {
    const char* name;
    void (*make)();
    const char* report;
};

char* volatile g_Block = nullptr;

const Fault kFaults[] = {
    {"StepPastAPlainBlock",
     [] {
         g_Block = static_cast<char*>(::operator new(13));
         g_Block[13] = 1;
     },
     "heap-buffer-overflow"},
    {"StepPastAnAlignedBlock",
     [] {
         g_Block = static_cast<char*>(::operator new(100, std::align_val_t{64}));
         g_Block[100] = 1;
     },
     "heap-buffer-overflow"},
    {"StepBackIntoTheHeader",
     [] {
         g_Block = new char[8];
         g_Block[-1] = 1;
     },
     "use-after-poison"},
    {"DeleteTwice",
     [] {
         g_Block = new char[8];
         delete[] g_Block;
         delete[] g_Block;
     },
     "attempting double-free"},
    {"DeleteAnAlignedBlockTwice",
     [] {
         Aligned64* block = new Aligned64;
         delete block;
         delete block;
     },
     "attempting double-free"},
};

class HeapCountFault : public testing::TestWithParam<Fault> {};

// The sanitizer keeps a thread of its own: the fault is made in a fresh
// run of the test binary rather than a fork of this one.
TEST_P(HeapCountFault, IsNamedByTheSanitizer) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(GetParam().make(), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(Faults, HeapCountFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });
#endif

}  // namespace
