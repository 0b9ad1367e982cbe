#include "services/storage/SaveStorage.h"

#include "kernel/base/FileSystem.h"
#include "kernel/base/Path.h"
#include "platform/File.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr char DEVICE_NAME[] = "Hard Disc";
constexpr char FREE_SPACE_TEXT[] = "100 MB";
constexpr char OPEN_ERROR[] = "File Open Error:";
constexpr char WRITE_ERROR[] = "File Write Error:";
constexpr char READ_ERROR[] = "File Read Error:";

SaveStorage& Storage() { return CQVStorage::Get().State(); }

std::string DiskPath(const std::string& name) { return CQVFilePath(Storage().root + "\\" + name).Resolve(); }

void CopyText(const char* text, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return;
    const size_t length = std::min<size_t>(std::strlen(text), size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
}

// A save is named by a plain file name: a separator or a parent step would
// put the file outside the save folder.
bool IsPlainName(const char* name) {
    if (name == nullptr || name[0] == 0) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    const size_t length = std::strlen(name);
    if (length >= sizeof(SaveEntry::name)) return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

void PutWord(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWord(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

bool WriteAll(std::FILE* file, const void* data, size_t size) {
    return std::fwrite(data, 1, size, file) == size;
}

// The temporary file of a save, made new: never opened through a link or a
// file already at its name, which would have the save written wherever that
// points. An entry left there (by a crash, or planted) is removed once,
// itself and not what it points to; a folder stays and fails the write.
std::FILE* CreateTemporary(const std::string& path) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), kFlags, 0666);
    if (fd < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0) fd = ::open(path.c_str(), kFlags, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) ::close(fd);
    return file;
}

// A write or read on path that failed with the system's error (0: none
// given; a reader's own words, when it has them, stand for the error's).
// The save folder's own state says first what the player has to mend: a
// folder that is missing, or a file or a device in its place.
int Fail(const char* text, const std::string& path, int error, bool reading, const std::string& why = {}) {
    SaveStorage& storage = Storage();
    StorageFailure& failure = storage.failure;
    failure.path = path;
    failure.system = !why.empty() ? why : error == 0 ? std::string()
                                        : error == ENOENT ? "no such file or folder"
                                                          : std::strerror(error);
    const std::string folder = CQVFilePath(storage.root).Resolve();
    std::error_code code;
    const fs::file_status status = fs::status(folder, code);
    if (status.type() == fs::file_type::not_found) {
        failure.fault = StorageFault::FolderMissing;
        failure.path = folder;
    } else if (!code && !fs::is_directory(status)) {
        failure.fault = StorageFault::NotAFolder;
        failure.path = folder;
    } else if (reading) {
        failure.fault = StorageFault::Damaged;
    } else if (error == EACCES || error == EPERM || error == EROFS) {
        failure.fault = StorageFault::NotWritable;
        failure.path = folder;
    } else if (error == ENOSPC || error == EDQUOT) {
        failure.fault = StorageFault::Full;
    } else {
        failure.fault = StorageFault::Other;
    }
    return Storage_SetError(text);
}

}  // namespace

CQVStorage& CQVStorage::Get() {
    static CQVStorage storage;
    return storage;
}

int Storage_Init(uint32_t) {
    SaveStorage& storage = Storage();
    storage.deviceCount = 1;
    storage.deviceName = DEVICE_NAME;
    return 1;
}

void Storage_SetRoot(const std::string& root) {
    SaveStorage& storage = Storage();
    storage.root = root;
    storage.listCurrent = 0;
}

int Storage_SetError(const char* text) {
    Storage().errorText = text ? text : "";
    return 0;
}

const char* Storage_GetError() { return Storage().errorText.c_str(); }

const StorageFailure& Storage_GetFailure() { return Storage().failure; }

uint32_t Storage_GetDeviceState(uint32_t) { return STORAGE_DEVICE_STATE_READY; }

int Storage_GetDeviceCount(uint32_t, uint32_t* count) {
    if (count) *count = Storage().deviceCount;
    return 1;
}

int Storage_GetDeviceName(uint32_t, char* buffer, uint32_t size) {
    CopyText(DEVICE_NAME, buffer, size);
    return 1;
}

int Storage_GetDeviceSize(uint32_t, uint32_t* freeBytes, uint32_t* totalBytes) {
    if (freeBytes) *freeBytes = STORAGE_DEVICE_BYTES;
    if (totalBytes) *totalBytes = STORAGE_DEVICE_BYTES;
    return 1;
}

int Storage_GetFreeSpaceText(uint32_t, char* buffer, uint32_t size) {
    CopyText(FREE_SPACE_TEXT, buffer, size);
    return 1;
}

int Storage_Write(uint32_t, const char* name, const void* data, uint32_t size) {
    if (data == nullptr || size == 0) return 0;
    if (!IsPlainName(name)) return Fail(OPEN_ERROR, CQVFilePath(Storage().root).Resolve(), EINVAL, false);
    Storage().listCurrent = 0;
    const std::string target = DiskPath(name);
    const std::string temporary = target + ".part";
    std::FILE* file = CreateTemporary(temporary);
    if (file == nullptr) return Fail(OPEN_ERROR, target, errno, false);
    uint8_t header[SAVE_FILE_HEADER_SIZE];
    PutWord(header, SAVE_FILE_FORMAT);
    PutWord(header + 4, size);
    // The first step that fails says why.
    int fault = 0;
    const auto step = [&fault](bool done) {
        if (!done && fault == 0) fault = errno != 0 ? errno : EIO;
        return done;
    };
    errno = 0;
    bool written = step(WriteAll(file, header, sizeof header)) && step(WriteAll(file, data, size));
    written = step(std::fflush(file) == 0) && written;
    written = step(std::fclose(file) == 0) && written;
    std::error_code error;
    if (written) {
        fs::rename(temporary, target, error);
        if (!error) {
            Storage().failure = StorageFailure{};
            return 1;
        }
        fault = error.value();
    }
    fs::remove(temporary, error);
    return Fail(WRITE_ERROR, target, fault, false);
}

int Storage_List(uint32_t, uint32_t* count) {
    if (count == nullptr) return 0;
    SaveStorage& storage = Storage();
    if (storage.listCurrent) {
        *count = static_cast<uint32_t>(storage.entries.size());
        return 1;
    }
    storage.entries.clear();
    *count = 0;
    std::error_code error;
    const fs::path folder = CQVFilePath(storage.root).Resolve();
    fs::directory_iterator it(folder, error);
    if (error) return 0;
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        // Only regular files hold saves: a folder holds none, and a pipe or
        // a device would hold the game at its opening or never end.
        if (!it->is_regular_file(error) || error) continue;
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name.size() >= sizeof(SaveEntry::name)) continue;
        std::FILE* file = Platform_OpenRegularFile((folder / name).c_str());
        // A file that cannot be read, or is too short for its header, is no save.
        if (file == nullptr) continue;
        uint8_t header[SAVE_FILE_HEADER_SIZE];
        const bool whole = std::fread(header, 1, sizeof header, file) == sizeof header;
        std::fclose(file);
        if (!whole) continue;
        SaveEntry& entry = storage.entries.emplace_back();
        std::memcpy(entry.name, name.c_str(), name.size() + 1);
        entry.size = GetWord(header + 4);
    }
    *count = static_cast<uint32_t>(storage.entries.size());
    storage.listCurrent = 1;
    return storage.entries.empty() ? 0 : 1;
}

int Storage_Read(uint32_t, uint32_t index, void* buffer, uint32_t size) {
    const SaveEntry* entry = Storage_GetEntry(index);
    if (entry == nullptr || buffer == nullptr) return 0;
    const std::string path = DiskPath(entry->name);
    if (size != entry->size) return Fail(READ_ERROR, path, 0, true, "not a saved game of this size");
    // The file may have been replaced since it was listed, by a pipe too.
    std::string why;
    std::FILE* file = Platform_OpenRegularFile(path.c_str(), &why);
    if (file == nullptr) return Fail(OPEN_ERROR, path, errno, true, why);
    uint8_t header[SAVE_FILE_HEADER_SIZE];
    bool whole = std::fread(header, 1, sizeof header, file) == sizeof header;
    // A file that changed since it was listed is read only when it still
    // holds the size listed, so the buffer never gets more than it holds.
    whole = whole && GetWord(header + 4) == size && std::fread(buffer, 1, size, file) == size;
    std::fclose(file);
    if (!whole) return Fail(READ_ERROR, path, 0, true, "cut short or changed since it was listed");
    Storage().failure = StorageFailure{};
    return 1;
}

int Storage_Find(uint32_t, const char* name, uint32_t* index) {
    if (name == nullptr || index == nullptr) return 0;
    const std::vector<SaveEntry>& entries = Storage().entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (strcasecmp(entries[i].name, name) == 0) {
            *index = static_cast<uint32_t>(i);
            return 1;
        }
    }
    return 0;
}

const SaveEntry* Storage_GetEntry(uint32_t index) {
    SaveStorage& storage = Storage();
    return index < storage.entries.size() ? &storage.entries[index] : nullptr;
}

void Storage_Reset() {
    SaveStorage& storage = Storage();
    storage.entries.clear();
    storage.listCurrent = 0;
    storage.errorText.clear();
    storage.failure = StorageFailure{};
    storage.root = "C:";
    storage.capture.reset();
}
