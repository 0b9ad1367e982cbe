/*
 * Interns names into a fixed array of at most 4096 heap copies, with a hash map from each copy's
 * text to its index. The map's string_views point into those copies, which live until the table is
 * destroyed.
 */
#include "kernel/base/NameTable.h"

#include <cstring>

CQVNameTable g_NameTable;

namespace {
char g_EmptyName[] = "";
}

CQVNameTable::CQVNameTable() : entries(new char*[kMaxEntries]()), count(1) {
    entries[0] = g_EmptyName;
    m_Index.emplace(std::string_view(g_EmptyName), 0);
}

CQVNameTable::~CQVNameTable() {
    // Starts at 1: entry 0 is the static empty string and was never allocated.
    for (uint32_t i = 1; i < count; ++i) delete[] entries[i];
    delete[] entries;
}

uint32_t CQVNameTable::FindOrAdd(const char* name) {
    if (name == nullptr) name = "";
    const std::string_view text(name);
    if (const auto found = m_Index.find(text); found != m_Index.end()) return found->second;
    if (count == kMaxEntries) return 0;
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, name, text.size() + 1);
    entries[count] = copy;
    m_Index.emplace(std::string_view(copy, text.size()), count);
    return count++;
}

const char* CQVNameTable::GetName(uint32_t index) const { return index < count ? entries[index] : g_EmptyName; }
