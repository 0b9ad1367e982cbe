#pragma once
// The game's content at start-up: the globals file into "Global", then,
// unless the globals define an actor named "Menu", the start scene into
// "Scenery"; then the global time, the precalculation of the tree, the
// start scene's objects' resources and the preparation of their draws.

#include <string>

// false when a file that had to load did not, with failedFile naming it;
// menuFound tells whether a "Menu" actor exists (and the start scene was
// therefore not loaded).
bool FileActors_LoadStartContent(const std::string& globalsFile, const std::string& startScene, bool* menuFound,
                                 std::string* failedFile = nullptr);
