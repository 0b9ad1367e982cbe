#pragma once
// The display texts of the game (menus, HUD, save slots, the loading
// screen), looked up by key, so that they live in one exchangeable file,
// "text.txt" in the data directory.

#include <cstdint>
#include <string>
#include <vector>

struct TextPair {
    std::string key;
    std::string text;
};

class CQVTextTable {
public:
    // Makes the one table on the first call; false when it cannot be allocated.
    static bool Create();
    static CQVTextTable* GetInstance();

    // 1 when the file was read (the table then holds its pairs), 0 when it
    // could not be opened or was refused (the table is left empty).
    int Load(const char* path);
    // Why the last Load gave no text from a file that is there: refused
    // ("larger than 16777216 bytes", "a named pipe, not a file") or read
    // and found to hold no pair ("an empty file"). Empty after a load that
    // gave texts, and when no file was there.
    const std::string& GetRefusal() const { return refusal; }
    // The text of the key: the first pair's of that key. A missing key is
    // added with itself as its text, so it shows as its own name and is
    // found directly the next time.
    std::string GetText(const std::string& key);

    // In file order, followed by the keys that were asked for and missing.
    const std::vector<TextPair>& Pairs() const { return m_Pairs; }
    // Pairs in place of a file's (a test's texts; no pair means none).
    void SetPairs(std::vector<TextPair> pairs);
    // The file last loaded.
    std::string path;

private:
    void Append(TextPair pair);
    // The slot of the key's first pair, or the empty slot it would take.
    size_t FindSlot(const std::string& key, uint32_t hash) const;

    std::vector<TextPair> m_Pairs;
    // The first pair of each key by a hash keyed per process, so that a
    // file of millions of keys is looked up in a step whatever its keys:
    // a pair's place plus one (0: empty) and its key's hash. A power of
    // two, at most half full.
    struct IndexSlot {
        uint32_t place = 0;
        uint32_t hash = 0;
    };
    std::vector<IndexSlot> m_Slots;
    size_t m_Keys = 0;
    std::string refusal;
};

extern CQVTextTable* g_TextTable;
