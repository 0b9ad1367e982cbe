#pragma once
// The game folder the level fuzz target plays its levels in: a resource
// library whose items a level's scripts and sheets name (pictures in each
// format the engine reads, materials, meshes, the skinned figure and its
// motions, sounds, a light), their files, and an empty globals file.
// Everything else in the folder is what a level wrote, and goes again.

#include <filesystem>
#include <string>

// Writes the folder (made when missing); false, with the reason, otherwise.
bool LevelFolder_Write(const std::filesystem::path& folder, std::string* error);

// Removes what a level wrote in the folder (saves, captures, files its
// scripts named), leaving what LevelFolder_Write wrote.
void LevelFolder_Clean(const std::filesystem::path& folder);
