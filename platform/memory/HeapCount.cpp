#include "platform/memory/HeapCount.h"

#include "platform/sanitizer/Sanitizers.h"

#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if QV_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace {

// Far more than the threads of a run that allocate at once (the game's,
// the software rasteriser's, a movie's, the sound streams'); the last one
// is shared, with locked adds, by threads past the others.
constexpr uint32_t kShards = 128;

struct alignas(64) Shard {
    // Written by its one thread with a plain store, read by any.
    std::atomic<int64_t> held{0};
    std::atomic<bool> taken{false};
};

Shard g_Shards[kShards];
Shard& g_SharedShard = g_Shards[kShards - 1];
// The shards ever taken, the shared one apart: the sum reads no further.
std::atomic<uint32_t> g_ShardsUsed{0};
std::atomic<size_t> g_FailedRequest{0};

thread_local constinit Shard* t_Shard = nullptr;

pthread_key_t g_ShardKey;
bool g_HaveShardKey = false;
pthread_once_t g_ShardKeyOnce = PTHREAD_ONCE_INIT;

// A thread that ends gives its shard, with the count it holds, to the next
// thread; what it frees after this (other keys' destructors) goes to the
// shared one.
void GiveShardBack(void* shard) {
    t_Shard = &g_SharedShard;
    static_cast<Shard*>(shard)->taken.store(false, std::memory_order_release);
}

void MakeShardKey() { g_HaveShardKey = pthread_key_create(&g_ShardKey, &GiveShardBack) == 0; }

Shard* TakeShard() {
    pthread_once(&g_ShardKeyOnce, &MakeShardKey);
    for (uint32_t i = 0; g_HaveShardKey && i + 1 < kShards; ++i) {
        Shard& shard = g_Shards[i];
        bool free = false;
        if (shard.taken.load(std::memory_order_relaxed) ||
            !shard.taken.compare_exchange_strong(free, true, std::memory_order_acquire))
            continue;
        if (pthread_setspecific(g_ShardKey, &shard) != 0) {
            shard.taken.store(false, std::memory_order_release);
            break;
        }
        uint32_t used = g_ShardsUsed.load(std::memory_order_relaxed);
        while (used < i + 1 && !g_ShardsUsed.compare_exchange_weak(used, i + 1, std::memory_order_relaxed)) {
        }
        return &shard;
    }
    return &g_SharedShard;
}

inline void Count(int64_t bytes) {
    Shard* shard = t_Shard;
    if (shard == nullptr) [[unlikely]]
        shard = t_Shard = TakeShard();
    if (shard == &g_SharedShard) [[unlikely]] {
        shard->held.fetch_add(bytes, std::memory_order_relaxed);
        return;
    }
    shard->held.store(shard->held.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
}

// Each block begins with a header of its own: the room before what the
// caller gets, kHeader bytes for the plain forms and the alignment for the
// aligned ones (so that what follows it keeps its alignment), whose last 16
// bytes say how far back the block begins and what the caller asked for.
// The count is the request and that room, the same in every build and on
// every machine, whatever the allocator rounds its blocks to.
constexpr size_t kHeader = 16;
static_assert(kHeader >= alignof(std::max_align_t) && kHeader >= 2 * sizeof(size_t));

struct Header {
    size_t front;
    size_t size;
};

inline size_t FrontOf(size_t alignment) { return alignment <= kHeader ? kHeader : alignment; }

inline Header* HeaderOf(void* block) { return reinterpret_cast<Header*>(static_cast<char*>(block) - kHeader); }

void* Take(size_t size, size_t alignment) {
    const size_t front = FrontOf(alignment);
    void* base = nullptr;
    if (size <= SIZE_MAX - front) [[likely]] {
        // An aligned block is not rounded up to a whole number of
        // alignments (as aligned_alloc would want): it ends where the
        // request does, and the sanitizer sees a step past it.
        if (front == kHeader) {
            base = std::malloc(front + size);
        } else if (posix_memalign(&base, alignment, front + size) != 0) {
            base = nullptr;
        }
    }
    if (base == nullptr) [[unlikely]] {
        g_FailedRequest.store(size != 0 ? size : 1, std::memory_order_relaxed);
        return nullptr;
    }
    void* block = static_cast<char*>(base) + front;
    *HeaderOf(block) = Header{front, size};
    // A step back from the block into its header is a fault the sanitizer
    // names, as one into the allocator's own room would be.
    ASAN_POISON_MEMORY_REGION(HeaderOf(block), kHeader);
    Count(static_cast<int64_t>(front + size));
    return block;
}

// As the standard's: the installed handler is asked to make room (or to
// end the program) until the block is had; without one, std::bad_alloc.
void* TakeOrHandle(size_t size, size_t alignment) {
    for (;;) {
        if (void* block = Take(size, alignment)) [[likely]]
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

// alignment is what the form of delete was told, 0 for the plain ones; the
// header says where the block begins whatever form gives it back.
void Give(void* block, size_t alignment) noexcept {
    if (block == nullptr) return;
#if QV_ADDRESS_SANITIZER
    // A block given back twice, or one this counter never made, is not read:
    // the sanitizer's free names the fault at the place it begins.
    void* base = static_cast<char*>(block) - FrontOf(alignment);
    if (!__sanitizer_get_ownership(base)) {
        std::free(base);
        return;
    }
    ASAN_UNPOISON_MEMORY_REGION(HeaderOf(block), kHeader);
#else
    (void)alignment;
#endif
    const Header header = *HeaderOf(block);
    Count(-static_cast<int64_t>(header.front + header.size));
    std::free(static_cast<char*>(block) - header.front);
}

}  // namespace

uint64_t Heap_Held() {
    int64_t held = g_SharedShard.held.load(std::memory_order_relaxed);
    const uint32_t used = g_ShardsUsed.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < used; ++i) held += g_Shards[i].held.load(std::memory_order_relaxed);
    return held > 0 ? static_cast<uint64_t>(held) : 0;
}

size_t Heap_FailedRequest() { return g_FailedRequest.load(std::memory_order_relaxed); }

// The engine's callers of the nothrow forms look at the null they give and
// stop: those are not asked to the handler, whose end would leave them no
// say.
void* operator new(std::size_t size) { return TakeOrHandle(size, 0); }
void* operator new[](std::size_t size) { return TakeOrHandle(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return TakeOrHandle(size, static_cast<size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return TakeOrHandle(size, static_cast<size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Take(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Take(size, static_cast<size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Take(size, static_cast<size_t>(alignment));
}

void operator delete(void* block) noexcept { Give(block, 0); }
void operator delete[](void* block) noexcept { Give(block, 0); }
void operator delete(void* block, std::size_t) noexcept { Give(block, 0); }
void operator delete[](void* block, std::size_t) noexcept { Give(block, 0); }
void operator delete(void* block, std::align_val_t alignment) noexcept { Give(block, static_cast<size_t>(alignment)); }
void operator delete[](void* block, std::align_val_t alignment) noexcept { Give(block, static_cast<size_t>(alignment)); }
void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept {
    Give(block, static_cast<size_t>(alignment));
}
void operator delete[](void* block, std::size_t, std::align_val_t alignment) noexcept {
    Give(block, static_cast<size_t>(alignment));
}
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block, 0); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block, 0); }
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    Give(block, static_cast<size_t>(alignment));
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    Give(block, static_cast<size_t>(alignment));
}
