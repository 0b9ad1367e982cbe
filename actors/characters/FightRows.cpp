#include "actors/characters/FightRows.h"

#include <cstdio>

std::string FightRows_Name(bool attacks, size_t index) {
    char text[32];
    std::snprintf(text, sizeof text, attacks ? "Attack%zu" : "Hit Effect %zu", index);
    return text;
}

void FightRows_Select(bool attacks, size_t count, const char* text, int32_t* chosen) {
    for (size_t i = 0; i < count; ++i) {
        if (FightRows_Name(attacks, i) == text) {
            *chosen = static_cast<int32_t>(i);
            return;
        }
    }
}

void FightRows_Names(bool attacks, size_t count, std::vector<std::string>* out) {
    out->clear();
    for (size_t i = 0; i < count; ++i) out->push_back(FightRows_Name(attacks, i));
}
