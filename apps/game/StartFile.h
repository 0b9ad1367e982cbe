#pragma once
// The start file "init.txt": four lines, each taken whole.

#include <cstddef>
#include <filesystem>
#include <string>

struct StartFile {
    std::string baseDirectory;  // the game's folder, no trailing '\'
    std::string startScene;     // actor file opened into "Scenery"
    std::string globalsFile;    // actor file opened into "Global"
    std::string windowTitle;
};

// The longest line the start file's buffers take (its line end aside).
constexpr size_t kStartLineMax = 65536;

// Reads the four lines (CR LF or LF); missing lines are empty, lines after
// the fourth are ignored. False when the file cannot be opened, is no
// regular file (a pipe, a device) or one of the four lines is longer than
// kStartLineMax, with problem saying why.
bool StartFile_Read(const std::string& path, StartFile* out, std::string* problem = nullptr);

// What a start without a start file in its working folder adds to its
// line: the folder it was started in, and that the game starts in its data
// folder, the one holding init.txt; when the program lies in a build whose
// sample data folder is there (build/<kind>/bin/game beside build/sample),
// that folder is named.
std::string StartFile_WhereToStart(const std::filesystem::path& workingFolder, const std::filesystem::path& program);
