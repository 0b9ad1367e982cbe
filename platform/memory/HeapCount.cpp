#include "platform/memory/HeapCount.h"

#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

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

void* Take(size_t size, size_t alignment) {
    void* block = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        block = std::malloc(size != 0 ? size : 1);
    } else {
        // aligned_alloc wants a whole number of alignments.
        const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
        if (rounded >= size) block = std::aligned_alloc(alignment, rounded != 0 ? rounded : alignment);
    }
    if (block != nullptr) [[likely]] {
        Count(static_cast<int64_t>(malloc_usable_size(block)));
    } else {
        g_FailedRequest.store(size != 0 ? size : 1, std::memory_order_relaxed);
    }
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

void Give(void* block) noexcept {
    if (block == nullptr) return;
    Count(-static_cast<int64_t>(malloc_usable_size(block)));
    std::free(block);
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

void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
void operator delete(void* block, std::size_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t) noexcept { Give(block); }
void operator delete(void* block, std::align_val_t) noexcept { Give(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Give(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Give(block); }
