#pragma once
// Hashes of what a level, a script or a file names (actor names, paths,
// library names, record ids), for the tables those names are filed in.
// A hash anyone can compute lets a level's author choose tens of thousands
// of names that fall on one spot of a table, so that each look-up walks
// them all; these are keyed by a secret drawn once per process from the
// system's random source (SipHash-2-4), so no file can aim at a spot.
// The key changes where a name lies in a table, never what a look-up
// answers: nothing may depend on the order a keyed table holds its keys
// in, and no keyed hash is stored in a file.

#include <cstddef>
#include <cstdint>
#include <string_view>

// SipHash-2-4 of the bytes under a given key: the engine's hashes, and a
// check of the function itself against the reference's answers.
uint64_t KeyedHash_WithKey(uint64_t key0, uint64_t key1, const void* bytes, size_t size);

uint64_t KeyedHash_Of(std::string_view text);
// The hash of the text with A to Z lowered: texts equal ignoring case (as
// library names and the pack's paths compare) hash alike.
uint64_t KeyedHash_OfNoCase(std::string_view text);
// A number read from a file (an id).
uint64_t KeyedHash_OfWord(uint64_t word);

// For the standard unordered containers whose keys come from files or
// scripts.
struct KeyedTextHash {
    size_t operator()(std::string_view text) const { return KeyedHash_Of(text); }
};
struct KeyedWordHash {
    size_t operator()(uint64_t word) const { return KeyedHash_OfWord(word); }
};
