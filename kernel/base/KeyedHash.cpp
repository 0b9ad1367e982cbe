#include "kernel/base/KeyedHash.h"

#include <bit>
#include <cstring>
#include <ctime>

#include <sys/random.h>
#include <unistd.h>

namespace {

struct Key {
    uint64_t k0;
    uint64_t k1;
};

// The secret comes from the kernel's random source. Should that fail (a
// kernel without getrandom), the clock, the process id and where the
// program was loaded still differ from run to run.
Key DrawKey() {
    uint64_t words[2] = {};
    if (getrandom(words, sizeof words, 0) == static_cast<ssize_t>(sizeof words)) return {words[0], words[1]};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t here = reinterpret_cast<uintptr_t>(&words);
    return {static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ here,
            static_cast<uint64_t>(now.tv_sec) ^ (static_cast<uint64_t>(getpid()) << 32) ^ std::rotl(here, 29)};
}

const Key& ProcessKey() {
    static const Key key = DrawKey();
    return key;
}

uint64_t LoadWord(const unsigned char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// A to Z lowered in each byte of the word at once: bytes 0x41 to 0x5A gain
// 0x20, every other byte (0x80 and above too) is left as it is.
uint64_t LowerWord(uint64_t x) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low7 = x & ~kHigh;
    const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
    const uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;
    const uint64_t upper = atLeastA & ~aboveZ & ~x & kHigh;
    return x | (upper >> 2);
}

struct SipState {
    uint64_t v0, v1, v2, v3;

    void Round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void Take(uint64_t word) {
        v3 ^= word;
        Round();
        Round();
        v0 ^= word;
    }
};

template <bool kLower>
uint64_t SipHash(const Key& key, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    SipState s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
               key.k1 ^ 0x7465646279746573ull};
    const size_t whole = size & ~size_t{7};
    for (size_t at = 0; at < whole; at += 8) {
        const uint64_t word = LoadWord(bytes + at);
        s.Take(kLower ? LowerWord(word) : word);
    }
    uint64_t last = static_cast<uint64_t>(size) << 56;
    uint64_t tail = 0;
    for (size_t i = whole; i < size; ++i) tail |= static_cast<uint64_t>(bytes[i]) << (8 * (i - whole));
    // The tail's empty bytes are zero, which lowering leaves alone.
    last |= kLower ? LowerWord(tail) : tail;
    s.Take(last);
    s.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i) s.Round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

uint64_t KeyedHash_WithKey(uint64_t key0, uint64_t key1, const void* bytes, size_t size) {
    return SipHash<false>(Key{key0, key1}, bytes, size);
}

uint64_t KeyedHash_Of(std::string_view text) { return SipHash<false>(ProcessKey(), text.data(), text.size()); }

uint64_t KeyedHash_OfNoCase(std::string_view text) { return SipHash<true>(ProcessKey(), text.data(), text.size()); }

uint64_t KeyedHash_OfWord(uint64_t word) { return SipHash<false>(ProcessKey(), &word, sizeof word); }
