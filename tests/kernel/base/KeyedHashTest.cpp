#include "kernel/base/KeyedHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace {

// The reference's answers for the key 00 01 .. 0f over the messages
// 00 01 .. (n-1): a check that the rounds, the tail and the length byte
// are all as the function is defined.
TEST(KeyedHash, GivesTheReferenceAnswers) {
    uint8_t message[64];
    for (int i = 0; i < 64; ++i) message[i] = static_cast<uint8_t>(i);
    const uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
    const struct {
        size_t size;
        uint64_t hash;
    } answers[] = {{0, 0x726fdb47dd0e0e31ull}, {1, 0x74f839c593dc67fdull}, {63, 0x958a324ceb064572ull}};
    for (const auto& answer : answers) EXPECT_EQ(KeyedHash_WithKey(k0, k1, message, answer.size), answer.hash);
}

// Texts equal ignoring the case of A to Z hash alike, whatever their length
// (whole words and the tail), and every other byte (the letters' neighbours
// '@', '[', '`', '{', and bytes from 0x80 on) keeps its own hash.
TEST(KeyedHash, IgnoresTheCaseOfAToZOnly) {
    const std::string mixed = "MiXeD CaSe Az@[`{\x80\xC1\xDA\xFF ZZZzzz0123456789";
    std::string lowered = mixed;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::set<uint64_t> seen;
    for (size_t size = 0; size <= mixed.size(); ++size) {
        const std::string_view text(mixed.data(), size);
        EXPECT_EQ(KeyedHash_OfNoCase(text), KeyedHash_Of(std::string_view(lowered.data(), size))) << size;
        seen.insert(KeyedHash_OfNoCase(text));
    }
    EXPECT_EQ(seen.size(), mixed.size() + 1);
    // Bytes 0x20 apart that are no letters A to Z stay apart.
    const std::pair<const char*, const char*> apart[] = {{"@", "`"}, {"[", "{"}, {"\xC1", "\xE1"}, {"\xDA", "\xFA"}};
    for (const auto& [a, b] : apart) EXPECT_NE(KeyedHash_OfNoCase(a), KeyedHash_OfNoCase(b)) << a;
}

}  // namespace
