#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// What a name stands for when it is not a regular file.
std::string NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISFIFO(mode)) return "a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    return "not a file";
}

}  // namespace

std::string Platform_LargerThanText(uint64_t largest) { return "larger than " + std::to_string(largest) + " bytes"; }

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
    if (largest != 0 && static_cast<uint64_t>(status.st_size) > largest) return refuse(EFBIG, Platform_LargerThanText(largest));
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
    const int descriptor = ::fileno(file);
    struct stat status {};
    const uint64_t opened = ::fstat(descriptor, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
    // The size the file had at its opening comes in one read, with room for
    // one byte more: a file that grew since says so by that byte, and is
    // read on in larger pieces up to one byte past the bound.
    const uint64_t past = largest < UINT64_MAX ? largest + 1 : largest;
    bytes->resize(static_cast<size_t>(std::min(opened, largest) + 1));
    size_t have = 0;
    bool ok = true;
    for (;;) {
        if (have == bytes->size()) {
            if (have >= past) {
                if (why != nullptr) *why = Platform_LargerThanText(largest);
                ok = false;
                break;
            }
            bytes->resize(static_cast<size_t>(std::min<uint64_t>(past, std::max<uint64_t>(2 * have, 65536))));
        }
        const ssize_t n = ::read(descriptor, bytes->data() + have, bytes->size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (why != nullptr) *why = SystemText(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
        if (have > largest) {
            if (why != nullptr) *why = Platform_LargerThanText(largest);
            ok = false;
            break;
        }
    }
    std::fclose(file);
    if (ok) {
        bytes->resize(have);
    } else {
        bytes->clear();
        bytes->shrink_to_fit();
    }
    return ok;
}
