#include "frontends/common/Paths.h"

#include "kernel/base/Path.h"
#include "platform/File.h"
#include "platform/shell/ShellOpen.h"

std::string Frontend_DiskPath(const std::string& name) {
    return Platform_IsAddress(name) ? name : CQVFilePath(name).Resolve();
}

std::FILE* Frontend_OpenFile(const std::string& name, std::string* why, uint64_t largest) {
    if (name.empty()) {
        if (why != nullptr) *why = "no file is named";
        return nullptr;
    }
    // Opened as the game opens its files: a regular file only, and nothing
    // in its place (a pipe) waited on.
    return Platform_OpenRegularFile(Frontend_DiskPath(name).c_str(), why, largest);
}
