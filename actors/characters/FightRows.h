#pragma once
// The attack and hit-effect lists of a fighting controller (the AI Player,
// the Guard) as its sheet shows them: rows named "Attack0", "Attack1", ...
// and "Hit Effect 0", ..., one row of each list chosen by index for the
// sheet's value rows to show and change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The row at the index; null for an index outside the list (-1: none chosen).
template <typename T>
T* FightRows_At(std::vector<T>& rows, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < rows.size() ? &rows[static_cast<size_t>(index)] : nullptr;
}

// The names the sheet shows the count rows of the attacks or of the hit
// effects by, in order, for its picker rows to list and choose from.
std::vector<std::string> FightRows_Names(bool attacks, size_t count);
