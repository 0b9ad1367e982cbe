#include "apps/game/StartFile.h"

#include "platform/File.h"

#include <cstdio>
#include <iterator>

namespace {

enum class LineRead { Line, End, TooLong };

// One line without its line end, read into a buffer of kStartLineMax
// bytes and never more: a line that does not fit is refused.
LineRead ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        // One byte more than the buffer holds: the CR of a CR LF line end.
        if (line.size() > kStartLineMax) return LineRead::TooLong;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kStartLineMax) return LineRead::TooLong;
    return any ? LineRead::Line : LineRead::End;
}

}  // namespace

bool StartFile_Read(const std::string& path, StartFile* out, std::string* problem) {
    // A pipe in its place would hold the start until something writes to
    // it, a device would never end: only a regular file is a start file.
    std::FILE* file = Platform_OpenRegularFile(path.c_str(), problem);
    if (file == nullptr) return false;
    *out = StartFile{};
    std::string* lines[] = {&out->baseDirectory, &out->startScene, &out->globalsFile, &out->windowTitle};
    bool good = true;
    for (size_t i = 0; i < std::size(lines) && good; ++i) {
        const LineRead read = ReadLine(file, *lines[i]);
        if (read == LineRead::TooLong) {
            if (problem) {
                *problem = "line " + std::to_string(i + 1) + " is longer than " + std::to_string(kStartLineMax) + " bytes";
            }
            *out = StartFile{};
            good = false;
        } else if (read == LineRead::End) {
            break;
        }
    }
    std::fclose(file);
    return good;
}

std::string StartFile_WhereToStart(const std::filesystem::path& workingFolder, const std::filesystem::path& program) {
    std::string said = "no such file in " + workingFolder.string() +
                       "; start the game in its data folder, the one that holds init.txt";
    const std::filesystem::path sample = program.parent_path().parent_path().parent_path() / "sample";
    std::error_code error;
    if (!program.empty() && std::filesystem::is_regular_file(sample / "init.txt", error))
        said += " (the sample's is " + sample.lexically_normal().string() + ")";
    return said;
}
