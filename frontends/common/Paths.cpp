#include "frontends/common/Paths.h"

#include "kernel/base/FileSystem.h"
#include "kernel/base/Path.h"
#include "platform/shell/ShellOpen.h"

#include <cerrno>
#include <cstring>

std::string Frontend_DiskPath(const std::string& name) {
    return Platform_IsAddress(name) ? name : CQVFilePath(name).Resolve();
}

std::FILE* Frontend_OpenFile(const std::string& name, std::string* why) {
    const auto refuse = [why](const char* text) -> std::FILE* {
        if (why != nullptr) *why = text;
        return nullptr;
    };
    if (name.empty()) return refuse("no file is named");
    // Opened as the game opens its files: a regular file only, and nothing
    // in its place (a pipe) waited on.
    std::FILE* file = File_OpenRegularForReading(Frontend_DiskPath(name).c_str());
    if (file != nullptr) return file;
    return refuse(errno == ENOENT ? "no such file" : errno == EINVAL ? "not a file" : std::strerror(errno));
}
