#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Returns null with errno set to error and *why to text.
std::FILE* Refuse(std::string* why, int error, std::string text) {
    if (why != nullptr) *why = std::move(text);
    errno = error;
    return nullptr;
}

std::string SystemText(int error) { return error == ENOENT ? "no such file" : std::strerror(error); }

std::string LargerThan(uint64_t largest) { return "larger than " + std::to_string(largest) + " bytes"; }

// What a name stands for when it is not a regular file.
std::string NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISFIFO(mode)) return "a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    return "not a file";
}

}  // namespace

std::FILE* Platform_OpenRegularFile(const char* path, std::string* why, uint64_t largest) {
    if (path == nullptr || *path == 0) return Refuse(why, ENOENT, "no file is named");
    // Opened without waiting: a pipe's opening would wait for a writer, a
    // device's might never end. Only then is it known what the name is.
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        return Refuse(why, error, SystemText(error));
    }
    const auto refuse = [&](int error, std::string text) {
        ::close(descriptor);
        return Refuse(why, error, std::move(text));
    };
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        return refuse(error, SystemText(error));
    }
    if (!S_ISREG(status.st_mode)) return refuse(EINVAL, NotAFile(status.st_mode));
    if (largest != 0 && static_cast<uint64_t>(status.st_size) > largest) return refuse(EFBIG, LargerThan(largest));
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        return refuse(error, SystemText(error));
    }
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr) {
        const int error = errno;
        return refuse(error, SystemText(error));
    }
    return file;
}

bool Platform_ReadRegularFile(const char* path, uint64_t largest, std::vector<uint8_t>* bytes, std::string* why) {
    bytes->clear();
    std::FILE* file = Platform_OpenRegularFile(path, why, largest);
    if (file == nullptr) return false;
    struct stat status {};
    if (::fstat(::fileno(file), &status) == 0) bytes->reserve(static_cast<size_t>(status.st_size));
    // Read in pieces up to one byte past the bound: a file that grew since
    // its opening says so by that byte.
    uint8_t piece[65536];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(piece, 1, sizeof piece, file);
        if (n == 0) {
            if (std::ferror(file)) {
                if (why != nullptr) *why = SystemText(errno);
                ok = false;
            }
            break;
        }
        if (bytes->size() + n > largest) {
            if (why != nullptr) *why = LargerThan(largest);
            ok = false;
            break;
        }
        bytes->insert(bytes->end(), piece, piece + n);
    }
    std::fclose(file);
    if (!ok) {
        bytes->clear();
        bytes->shrink_to_fit();
    }
    return ok;
}
