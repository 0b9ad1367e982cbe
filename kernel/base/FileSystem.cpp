/*
 * Implements the file interface twice: for the disk, where a handle is a stdio stream and an open
 * for reading admits only a regular file, and for memory, where a handle is a heap
 * MemoryFileHandle over an existing buffer. File_ReadWhole sits on top of either: it opens through
 * FileSystem_GetCurrent, asks the size before reading, and reads in pieces. File_ReplaceOnDisk
 * renames a finished temporary file over its target, then syncs the folder. Work_Add and
 * Work_AddBytes count synced files and bytes read as they happen.
 */
#include "kernel/base/FileSystem.h"
#include "kernel/base/Work.h"

#include "kernel/base/Path.h"
#include "platform/File.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CQVFileSystem* g_CurrentFileSystem = nullptr;
CQVStdioFileSystem g_StdioFileSystem;
CQVMemoryFileSystem* g_MemoryFileSystem = nullptr;

namespace {

// Each thread's last refused open for reading: the sound stream's thread
// opens files of its own.
thread_local std::string t_ReadRefusal;

}  // namespace

// The caller's position is remembered and restored around the seek to the end, so it is left
// unchanged; a failed Tell (negative) gives size 0.
uint64_t CQVFileSystem::GetSize(void* handle) {
    const int64_t position = Tell(handle);
    Seek(handle, 0, FILE_SEEK_END);
    const int64_t size = Tell(handle);
    Seek(handle, position, FILE_SEEK_SET);
    return size < 0 ? 0u : static_cast<uint64_t>(size);
}

CQVFileSystem* FileSystem_GetCurrent() {
    return g_CurrentFileSystem != nullptr ? g_CurrentFileSystem : CQVStdioFileSystem::GetInstance();
}

CQVStdioFileSystem* CQVStdioFileSystem::GetInstance() { return &g_StdioFileSystem; }

void* CQVStdioFileSystem::Open(const char* name, const char* mode) {
    if (name == nullptr || mode == nullptr) return nullptr;
    // Resolve turns the engine path into this disk's own name before either kind of open.
    const std::string path = CQVFilePath(name).Resolve();
    // Every file the game reads (actor files, the library, pictures, sounds)
    // is read here: only a regular file is one.
    if (mode[0] == 'r' && std::strchr(mode, '+') == nullptr) {
        // Only "r" without '+' comes here, so "r+" and every write go straight to fopen;
        // Platform_OpenRegularFile writes its refusal text into this thread's slot.
        std::FILE* file = Platform_OpenRegularFile(path.c_str(), &t_ReadRefusal);
        // A missing file (ENOENT) leaves no refusal text, and a success clears one left by an
        // earlier open.
        if (file != nullptr || errno == ENOENT) t_ReadRefusal.clear();
        return file;
    }
    return std::fopen(path.c_str(), mode);
}

const std::string& CQVStdioFileSystem::LastRefusal() { return t_ReadRefusal; }

int CQVStdioFileSystem::Close(void* handle) { return std::fclose(static_cast<std::FILE*>(handle)); }

int CQVStdioFileSystem::Flush(void* handle) {
    std::FILE* file = static_cast<std::FILE*>(handle);
    // fflush moves stdio's buffer to the kernel and ferror catches an earlier failed write; only
    // after both does fsync push the kernel's copy to the medium, and any step failing gives -1.
    if (std::fflush(file) != 0 || std::ferror(file)) return -1;
    Work_Add(WORK_FILE_SYNCED);
    return fsync(fileno(file)) == 0 ? 0 : -1;
}

FileWholeRead File_ReadWhole(const char* name, uint64_t largest, std::vector<uint8_t>* bytes, std::string* why) {
    // Cleared first, so every early return leaves bytes empty.
    bytes->clear();
    if (why != nullptr) why->clear();
    CQVFileSystem* files = FileSystem_GetCurrent();
    // Only this open's refusal may be said: one left by an earlier open is
    // no reason of this file's.
    t_ReadRefusal.clear();
    // A null name is reported as not opened, with the refusal text just cleared.
    void* handle = name != nullptr ? files->Open(name, "rb") : nullptr;
    if (handle == nullptr) {
        if (why != nullptr) *why = t_ReadRefusal;
        return FileWholeRead::NotOpened;
    }
    const uint64_t size = files->GetSize(handle);
    FileWholeRead result = FileWholeRead::Read;
    // The SIZE_MAX test only bites where size_t is 32-bit, where a 5 GiB file could not be held in
    // a vector.
    if (size > largest || size > SIZE_MAX) {
        result = FileWholeRead::TooLarge;
    } else {
        Work_AddBytes(size);
        bytes->resize(static_cast<size_t>(size));
        // In pieces a 32-bit count takes; a file that shrank since its size
        // was asked is cut short.
        for (size_t done = 0; done < bytes->size() && result == FileWholeRead::Read;) {
            // Each piece is at most 1 GiB, so its count fits Read's 32 bits; a 3 GiB file takes
            // three reads.
            const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(bytes->size() - done, 1u << 30));
            const uint32_t got = files->Read(bytes->data() + done, 1, piece, handle);
            // Only a read of 0 ends the loop early; a short nonzero read continues from where it
            // stopped.
            if (got == 0) result = FileWholeRead::CutShort;
            done += got;
        }
    }
    files->Close(handle);
    // The memory is given back as well, so a refused or cut file holds nothing.
    if (result != FileWholeRead::Read) {
        bytes->clear();
        bytes->shrink_to_fit();
    }
    return result;
}

// rename replaces the target in one step, so a reader sees either the old file or the whole new
// one.
bool File_ReplaceOnDisk(const std::string& temporary, const std::string& target) {
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        // The caller may say why the rename failed.
        const int error = errno;
        std::remove(temporary.c_str());
        // remove may set errno itself, so the rename's error is put back after it.
        errno = error;
        return false;
    }
    // The new name lives in the folder: it lasts once the folder is on the disk.
    const size_t slash = target.find_last_of('/');
    // "save/a.dat" gives "save", "a.dat" gives ".", and "/a.dat" gives "/".
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : target.substr(0, slash);
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is not synced, but the rename has happened, so the result is
    // still true.
    if (descriptor >= 0) {
        Work_Add(WORK_FILE_SYNCED);
        fsync(descriptor);
        close(descriptor);
    }
    return true;
}

uint32_t CQVStdioFileSystem::Read(void* destination, uint32_t size, uint32_t count, void* handle) {
    return static_cast<uint32_t>(std::fread(destination, size, count, static_cast<std::FILE*>(handle)));
}

uint32_t CQVStdioFileSystem::Write(const void* source, uint32_t size, uint32_t count, void* handle) {
    return static_cast<uint32_t>(std::fwrite(source, size, count, static_cast<std::FILE*>(handle)));
}

// ftello and fseeko work in off_t rather than ftell's long, matching the interface's 64-bit
// positions.
int64_t CQVStdioFileSystem::Tell(void* handle) { return ::ftello(static_cast<std::FILE*>(handle)); }

int CQVStdioFileSystem::Seek(void* handle, int64_t offset, int32_t origin) {
    return ::fseeko(static_cast<std::FILE*>(handle), static_cast<off_t>(offset), origin);
}

int CQVStdioFileSystem::IsEof(void* handle) { return std::feof(static_cast<std::FILE*>(handle)); }

// Made on the first call; each call also records it in g_MemoryFileSystem.
CQVMemoryFileSystem* CQVMemoryFileSystem::GetInstance() {
    static CQVMemoryFileSystem instance;
    g_MemoryFileSystem = &instance;
    return &instance;
}

void* CQVMemoryFileSystem::OpenBuffer(uint8_t* begin, uint64_t size, bool writable,
                                      std::shared_ptr<const void> owner) {
    // A failed allocation gives null instead of throwing; Close deletes the handle.
    auto* memory = new (std::nothrow) MemoryFileHandle;
    if (memory == nullptr) return nullptr;
    memory->begin = begin;
    // A null buffer gets size 0, so every read and write on it moves nothing.
    memory->size = begin != nullptr ? size : 0;
    memory->writable = writable;
    memory->owner = std::move(owner);
    return memory;
}

void* CQVMemoryFileSystem::Open(const char* name, const char* mode) { return nullptr; }

int CQVMemoryFileSystem::Close(void* handle) {
    delete static_cast<MemoryFileHandle*>(handle);
    return 0;
}

namespace {

// Bytes that a transfer of count items of size may move at the handle's
// position: never past the end of its buffer.
uint64_t Available(const MemoryFileHandle& memory, uint32_t size, uint32_t count) {
    // size and count are each 32-bit, so their product cannot overflow 64 bits; a position at or
    // past size leaves 0.
    const uint64_t wanted = static_cast<uint64_t>(size) * count;
    const uint64_t left = memory.current < memory.size ? memory.size - memory.current : 0;
    return std::min(wanted, left);
}

}  // namespace

uint32_t CQVMemoryFileSystem::Read(void* destination, uint32_t size, uint32_t count, void* handle) {
    auto* memory = static_cast<MemoryFileHandle*>(handle);
    // Size 0 returns before the division by size below.
    if (size == 0) return 0;
    const uint64_t bytes = Available(*memory, size, count);
    if (bytes > 0) std::memcpy(destination, memory->begin + memory->current, bytes);
    memory->current += bytes;
    // Whole items only: with 10 bytes left and size 4, all 10 bytes are copied and the position
    // moves by 10, but 2 is returned.
    return static_cast<uint32_t>(bytes / size);
}

uint32_t CQVMemoryFileSystem::Write(const void* source, uint32_t size, uint32_t count, void* handle) {
    auto* memory = static_cast<MemoryFileHandle*>(handle);
    // A handle opened not writable accepts no bytes.
    if (size == 0 || !memory->writable) return 0;
    const uint64_t bytes = Available(*memory, size, count);
    if (bytes > 0) std::memcpy(memory->begin + memory->current, source, bytes);
    memory->current += bytes;
    return static_cast<uint32_t>(bytes / size);
}

int64_t CQVMemoryFileSystem::Tell(void* handle) {
    return static_cast<int64_t>(static_cast<MemoryFileHandle*>(handle)->current);
}

int CQVMemoryFileSystem::Seek(void* handle, int64_t offset, int32_t origin) {
    auto* memory = static_cast<MemoryFileHandle*>(handle);
    int64_t base;
    switch (origin) {
    case FILE_SEEK_SET: base = 0; break;
    case FILE_SEEK_CUR: base = static_cast<int64_t>(memory->current); break;
    case FILE_SEEK_END: base = static_cast<int64_t>(memory->size); break;
    default: return 0;
    }
    // A position before the buffer is refused, one beyond it reads nothing.
    if (offset < 0 ? offset < -base : offset > INT64_MAX - base) return -1;
    memory->current = static_cast<uint64_t>(base + offset);
    return 0;
}

int CQVMemoryFileSystem::IsEof(void* handle) {
    const auto* memory = static_cast<MemoryFileHandle*>(handle);
    // A position that Seek left beyond size also counts as the end.
    return memory->current >= memory->size ? 1 : 0;
}

uint64_t CQVMemoryFileSystem::GetSize(void* handle) { return static_cast<MemoryFileHandle*>(handle)->size; }

const uint8_t* CQVMemoryFileSystem::MapRead(void* handle, uint64_t* size) {
    const auto* memory = static_cast<MemoryFileHandle*>(handle);
    // *size is written only when bytes are returned.
    if (memory->current >= memory->size) return nullptr;
    *size = memory->size - memory->current;
    return memory->begin + memory->current;
}

// Walks back from the end, filling the buffer from its right end, until a '.' or the name's first
// character, then puts '.' before what was copied; for "a.b.tga" it copies 'a', 'g', 't' and stops
// at the dot. At most 14 characters are kept after the dot.
const char* File_GetExtension(const char* name) {
    // One byte beyond the 16 keeps the result terminated whatever the name.
    static char buffer[17];
    buffer[16] = '\0';
    int out = 15;
    const char* p = name + std::strlen(name);
    buffer[out--] = *p;  // the terminating NUL
    int copied = 1;
    while (copied < 15 && p > name) {
        --p;
        if (*p == '.' || p == name) break;
        buffer[out--] = *p;
        ++copied;
    }
    buffer[out] = '.';
    return buffer + out;
}

std::string File_WriteFaultText(int error) {
    if (error == ENOENT) return "its folder does not exist";
    // Copied into the string at once, since strerror's own buffer may be reused by a later call.
    return std::strerror(error);
}
