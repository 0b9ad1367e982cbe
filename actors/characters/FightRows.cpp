/*
 * Builds the sheet names of a fighting controller's rows, "Attack0", "Attack1", ... or "Hit Effect
 * 0", ..., one per index.
 */
#include "actors/characters/FightRows.h"

#include <cstdio>

std::vector<std::string> FightRows_Names(bool attacks, size_t count) {
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, attacks ? "Attack%zu" : "Hit Effect %zu", i);
        names.emplace_back(text);
    }
    return names;
}
