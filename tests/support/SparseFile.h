#pragma once
// Files of gigabytes that take no room on the disk (all zeros, with no
// block written), and what this process has read so far as the kernel
// counts it: a test that a reader refuses such a file from its size, without
// reading it, compares the counts before and after.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

constexpr uint64_t kSparseTwoGiB = uint64_t{2} << 30;
// A size whose low 32 bits say 16: a reader that keeps sizes in 32 bits takes it for 16 bytes.
constexpr uint64_t kSparseFourGiBAnd16 = (uint64_t{4} << 30) + 16;

// A file of size bytes at path, in place of what was there; false when it could not be made.
inline bool SparseFile_Make(const std::string& path, uint64_t size) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    const bool sized = ::ftruncate(descriptor, static_cast<off_t>(size)) == 0;
    return ::close(descriptor) == 0 && sized;
}

struct ProcessReads {
    uint64_t bytes = 0;  // what the reads returned
    uint64_t calls = 0;  // how many reads were made
};

// This process's reads so far, from /proc/self/io.
inline ProcessReads ProcessReads_Now() {
    ProcessReads reads;
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value) {
        if (name == "rchar:") reads.bytes = value;
        if (name == "syscr:") reads.calls = value;
    }
    return reads;
}
