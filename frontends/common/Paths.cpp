#include "frontends/common/Paths.h"

#include "kernel/base/Path.h"
#include "platform/shell/ShellOpen.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

std::string Frontend_DiskPath(const std::string& name) {
    return Platform_IsAddress(name) ? name : CQVFilePath(name).Resolve();
}

std::FILE* Frontend_OpenFile(const std::string& name, std::string* why) {
    const auto refuse = [why](const char* text) -> std::FILE* {
        if (why != nullptr) *why = text;
        return nullptr;
    };
    if (name.empty()) return refuse("no file is named");
    const std::string path = Frontend_DiskPath(name);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return refuse("no such file");
    if (!std::filesystem::is_regular_file(status)) return refuse("not a file");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    return file != nullptr ? file : refuse(std::strerror(errno));
}
