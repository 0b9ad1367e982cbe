#pragma once
// Names that stand for no regular file, made by a test where a program
// looks for one of its files: a named pipe no one writes to, links to
// devices whose reads never end, a folder. A program must refuse each at
// once, and say why.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

enum class NotAFileKind { Pipe, Zero, Random, Folder };

struct NotAFile {
    const char* name;
    NotAFileKind kind;
    const char* why;  // what the programs say of it
};

inline const NotAFile kNotAFiles[] = {
    {"NamedPipe", NotAFileKind::Pipe, "a named pipe, not a file"},
    {"LinkToDevZero", NotAFileKind::Zero, "a device, not a file"},
    {"LinkToDevUrandom", NotAFileKind::Random, "a device, not a file"},
    {"Folder", NotAFileKind::Folder, "a folder, not a file"},
};

// Makes it at path, in place of whatever was there; false when it could not be made.
inline bool NotAFile_Make(const std::filesystem::path& path, NotAFileKind kind) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    std::filesystem::create_directories(path.parent_path(), error);
    switch (kind) {
    case NotAFileKind::Pipe: return ::mkfifo(path.c_str(), 0600) == 0;
    case NotAFileKind::Zero: std::filesystem::create_symlink("/dev/zero", path, error); return !error;
    case NotAFileKind::Random: std::filesystem::create_symlink("/dev/urandom", path, error); return !error;
    case NotAFileKind::Folder: return std::filesystem::create_directory(path, error);
    }
    return false;
}

// For INSTANTIATE_TEST_SUITE_P's names.
inline std::string NotAFile_Name(const testing::TestParamInfo<NotAFile>& info) { return info.param.name; }
