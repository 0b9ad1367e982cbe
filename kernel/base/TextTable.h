#pragma once
// The display texts of the game (menus, HUD, save slots, the loading
// screen), looked up by key, so that they live in one exchangeable file,
// "text.txt" in the data directory.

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
    // The text of the key. A missing key is added with itself as its text,
    // so it shows as its own name and is found directly the next time.
    std::string GetText(const std::string& key);

    // In file order, followed by the keys that were asked for and missing.
    std::vector<TextPair> pairs;
    // The file last loaded.
    std::string path;

private:
    std::string refusal;
};

extern CQVTextTable* g_TextTable;
