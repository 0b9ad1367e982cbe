/*
 * Implements the slower parts of CQVArchive behind the header's inline fast paths. Sync hands
 * buffered writes and the read window back to the file system before any direct file-system call.
 * ReadSlowPart refills the window from bytes the file system lends or from the lazily made 64 KiB
 * buffer. Transfers too large for the buffer go straight to the file. String and count reads check
 * stored lengths against the bytes that remain. Archive_OpenTemporaryBeside retries exclusive
 * creation under fresh names.
 */
#include "kernel/base/Archive.h"
#include "kernel/base/Work.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <unistd.h>

// The buffer comes with the first write or the first read the file system
// cannot lend its own bytes for: a stream on a file held in memory never
// needs it.
CQVArchive::CQVArchive() : fileSystem(FileSystem_GetCurrent()) {}

// Allocated once; later calls return the same buffer.
uint8_t* CQVArchive::Buffer() {
    if (!m_buffer) m_buffer.reset(new uint8_t[ARCHIVE_BUFFER_SIZE]);
    return m_buffer.get();
}

CQVArchive::~CQVArchive() { Close(); }

bool CQVArchive::Open(const char* name, const char* mode, uint64_t largest) {
    Close();
    m_tooLarge = false;
    if (name == nullptr || mode == nullptr) return false;
    direction = std::strchr(mode, 'w') != nullptr ? ARCHIVE_WRITING : ARCHIVE_READING;
    m_failed = false;
    m_writeError = 0;
    handle = fileSystem->Open(name, mode);
    if (handle == nullptr) return false;
    m_writing = direction == ARCHIVE_WRITING;
    // Writing makes the buffer now, because WriteRaw's fast path writes into m_buffer whenever
    // m_writing is set.
    if (m_writing) Buffer();
    m_fileSize = direction == ARCHIVE_READING ? fileSystem->GetSize(handle) : 0;
    // With largest 1000, a 1500-byte file is closed again, and Open returns false with IsTooLarge
    // true.
    if (direction == ARCHIVE_READING && largest != 0 && m_fileSize > largest) {
        Close();
        m_tooLarge = true;
        return false;
    }
    // A file opened to be read is, by and large, read whole.
    Work_AddBytes(m_fileSize);
    return true;
}

// Without a handle nothing is buffered, so transfers fail until the next Open.
int CQVArchive::Close() {
    // Returns 0 without a handle; otherwise the file system's close result, after pending writes
    // are sent.
    if (handle == nullptr) return 0;
    Sync();
    const int result = fileSystem->Close(handle);
    handle = nullptr;
    m_writing = false;
    m_fileSize = 0;
    return result;
}

bool CQVArchive::Flush() {
    if (handle == nullptr) return false;
    Sync();
    errno = 0;
    // errno is cleared first, so FailWrite records only this flush's error.
    if (direction == ARCHIVE_WRITING && fileSystem->Flush(handle) != 0) FailWrite();
    return !m_failed;
}

void CQVArchive::Sync() {
    if (handle == nullptr) return;
    if (m_writeUsed > 0) {
        Work_AddBytes(m_writeUsed);
        errno = 0;
        if (fileSystem->Write(m_buffer.get(), 1, m_writeUsed, handle) != m_writeUsed) FailWrite();
        m_writeUsed = 0;
    }
    if (m_readStart >= 0) {
        // The file is moved back only when unread bytes remain; a window read to its end already
        // matches the file position, which sits at the window's end.
        if (m_readPtr < m_readLimit) {
            fileSystem->Seek(handle, m_readStart + (m_readPtr - m_readBase), FILE_SEEK_SET);
        }
        DropWindow();
    }
}

// With a window the position is its start plus the bytes used: start 4096 with 10 used gives 4106.
// When writing, the bytes still buffered are added to the file's position.
int64_t CQVArchive::Tell() {
    if (handle == nullptr) return -1;
    if (m_readStart >= 0) return m_readStart + (m_readPtr - m_readBase);
    const int64_t position = fileSystem->Tell(handle);
    return position < 0 ? position : position + m_writeUsed;
}

int CQVArchive::Seek(int64_t offset, int32_t origin) {
    if (handle == nullptr) return -1;
    if (origin == FILE_SEEK_CUR) {
        const int64_t position = Tell();
        // A relative seek is made absolute from the stream's own position, which differs from the
        // file's while a window or buffered write exists. Results below 0 or past INT64_MAX are
        // refused.
        if (position < 0 || offset < -position || offset > INT64_MAX - position) return -1;
        offset += position;
        origin = FILE_SEEK_SET;
    }
    Sync();
    return fileSystem->Seek(handle, offset, origin);
}

uint64_t CQVArchive::GetSize() {
    if (handle == nullptr) return 0;
    // Only pending writes are synced; a read window does not change the size.
    if (m_writeUsed > 0) Sync();
    return fileSystem->GetSize(handle);
}

uint64_t CQVArchive::GetRemainingSlow() {
    const int64_t position = Tell();
    if (position < 0) return 0;
    const uint64_t size = direction == ARCHIVE_READING ? m_fileSize : GetSize();
    return static_cast<uint64_t>(position) < size ? size - static_cast<uint64_t>(position) : 0;
}

uint32_t CQVArchive::ReadSlow(void* data, uint32_t bytes) {
    const uint32_t moved = ReadSlowPart(data, bytes);
    // Any short read marks the archive failed, but the bytes that did arrive are still returned.
    if (moved < bytes) m_failed = true;
    return moved;
}

uint32_t CQVArchive::ReadSlowPart(void* data, uint32_t bytes) {
    if (handle == nullptr) return 0;
    if (m_writing) {
        // A read on a writing stream goes straight to the file.
        Sync();
        return fileSystem->Read(data, 1, bytes, handle);
    }
    auto* out = static_cast<uint8_t*>(data);
    const uint32_t buffered = static_cast<uint32_t>(m_readLimit - m_readPtr);
    if (buffered > 0) std::memcpy(out, m_readPtr, buffered);
    const uint32_t rest = bytes - buffered;
    // next is where the file system stands: just past the window, or its own position without one.
    // A negative answer falls back to a direct read.
    const int64_t next = m_readStart >= 0 ? m_readStart + (m_readLimit - m_readBase) : fileSystem->Tell(handle);
    DropWindow();
    if (next < 0) return buffered + fileSystem->Read(out + buffered, 1, rest, handle);

    // A file system that holds the file in memory lends its bytes.
    uint64_t mapped = 0;
    // The view covers mapped bytes from the current position; seeking past them keeps the file's
    // position at the window's end.
    const uint8_t* view = fileSystem->MapRead(handle, &mapped);
    if (view != nullptr && mapped > 0 && mapped <= INT64_MAX &&
        fileSystem->Seek(handle, static_cast<int64_t>(mapped), FILE_SEEK_CUR) == 0) {
        m_readBase = m_readPtr = view;
        m_readLimit = view + mapped;
    } else if (rest >= ARCHIVE_BUFFER_SIZE) {
        // Large reads go straight into place.
        return buffered + fileSystem->Read(out + buffered, 1, rest, handle);
    } else {
        // Otherwise up to 64 KiB are read into the buffer; near the end of the file the window is
        // smaller.
        m_readBase = m_readPtr = Buffer();
        m_readLimit = m_readBase + fileSystem->Read(Buffer(), 1, ARCHIVE_BUFFER_SIZE, handle);
    }
    m_readStart = next;
    // Takes at most what the new window holds: with rest 100 and 40 bytes left, take is 40, and
    // ReadSlow marks the failure.
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(rest, static_cast<size_t>(m_readLimit - m_readPtr)));
    if (take > 0) std::memcpy(out + buffered, m_readPtr, take);
    m_readPtr += take;
    return buffered + take;
}

uint32_t CQVArchive::WriteSlow(const void* data, uint32_t bytes) {
    errno = 0;
    const uint32_t moved = WriteSlowPart(data, bytes);
    if (moved < bytes) FailWrite();
    return moved;
}

uint32_t CQVArchive::WriteSlowPart(const void* data, uint32_t bytes) {
    if (handle == nullptr) return 0;
    if (!m_writing) {
        // A write on a reading stream goes straight to the file, at the
        // stream's position.
        Sync();
        const uint32_t written = fileSystem->Write(data, 1, bytes, handle);
        const int64_t end = fileSystem->Tell(handle);
        // A write past the old end grows m_fileSize, so GetRemaining and later bound checks see
        // the new bytes.
        if (end > 0) m_fileSize = std::max(m_fileSize, static_cast<uint64_t>(end));
        return written;
    }
    // Reached only when the buffer cannot take the bytes, so it is emptied first. A transfer of 64
    // KiB or more is written directly; a smaller one starts the empty buffer.
    Sync();
    if (bytes >= ARCHIVE_BUFFER_SIZE) {
        Work_AddBytes(bytes);
        return fileSystem->Write(data, 1, bytes, handle);
    }
    std::memcpy(m_buffer.get(), data, bytes);
    m_writeUsed = bytes;
    return bytes;
}

// Moves past the bytes without reading them; Seek's result is ignored.
void CQVArchive::SkipRead(uint32_t bytes) { Seek(bytes, FILE_SEEK_CUR); }

uint32_t CQVArchive::SerializeStringSlow(std::string& text) {
    if (direction != ARCHIVE_READING) {
        const uint32_t length = static_cast<uint32_t>(text.size());
        if (WriteRaw(&length, 4) != 4) return 0;
        return length == 0 || WriteRaw(text.data(), length) == length ? 1 : 0;
    }
    uint32_t length;
    if (ReadRaw(&length, 4) != 4) return 0;
    // A length of 0, or one with the top bit set, leaves the text unchanged and succeeds.
    if (static_cast<int32_t>(length) <= 0) return 1;
    // Checked before resizing, so a false length cannot force a huge allocation.
    if (length > GetRemaining()) {
        m_failed = true;
        return 0;
    }
    m_scratch.resize(length);
    if (ReadRaw(m_scratch.data(), length) != length) return 0;
    text.assign(m_scratch.data(), strnlen(m_scratch.data(), length));
    return 1;
}

uint32_t CQVArchive::SerializeCString(char* buffer, uint32_t capacity) {
    if (direction != ARCHIVE_READING) {
        const uint32_t length = static_cast<uint32_t>(strnlen(buffer, capacity));
        if (WriteRaw(&length, 4) != 4) return 0;
        return length == 0 || WriteRaw(buffer, length) == length ? 1 : 0;
    }
    uint32_t length;
    if (ReadRaw(&length, 4) != 4) return 0;
    if (capacity > 0) buffer[0] = '\0';
    // A stored empty string leaves the buffer empty; capacity 0 has no room for the terminator and
    // fails.
    if (length == 0) return capacity > 0 ? 1 : 0;
    if (static_cast<int32_t>(length) < 0 || length > GetRemaining()) {
        m_failed = true;
        return 0;
    }
    // The length must leave room for the terminator: capacity 16 takes at most 15 characters.
    if (length >= capacity) {
        // Stored for a larger buffer: skipped, so the fields after it still read right.
        SkipRead(length);
        return 0;
    }
    if (ReadRaw(buffer, length) != length) {
        buffer[0] = '\0';
        return 0;
    }
    buffer[length] = '\0';
    return 1;
}

uint32_t CQVArchive::SerializeCount(uint32_t* count, uint32_t itemSize) {
    if (direction != ARCHIVE_READING) return WriteRaw(count, 4) == 4 ? 1 : 0;
    // A stored 1000 with itemSize 12 needs 12000 bytes left; an itemSize of 0 counts as 1.
    uint32_t stored;
    // A product in 64 bits asks the same as a division by the item size,
    // without a division for every count of every record.
    if (ReadRaw(&stored, 4) != 4 ||
        static_cast<uint64_t>(stored) * std::max<uint32_t>(itemSize, 1) > GetRemaining()) {
        m_failed = true;
        *count = 0;
        return 0;
    }
    *count = stored;
    return 1;
}

uint32_t CQVArchive::Read(void* data, uint32_t size) {
    // An item of size 0 reports 0 items moved, without marking a failure.
    if (size == 0) return 0;
    return ReadRaw(data, size) == size ? 1 : 0;
}

uint32_t CQVArchive::Write(const void* data, uint32_t size) {
    if (size == 0) return 0;
    return WriteRaw(data, size) == size ? 1 : 0;
}

// Up to 16 names are tried, each built from the process id, a serial and a mixed clock value. The
// 'x' of the mode asks for creation only where no file exists; only EEXIST leads to another try.
bool Archive_OpenTemporaryBeside(CQVArchive* archive, const std::string& fileName, std::string* temporaryName) {
    static uint32_t s_Serial = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const uint64_t salt = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%d.%u.%llx.tmp", static_cast<int>(getpid()), ++s_Serial,
                      static_cast<unsigned long long>(salt * 0x9E3779B97F4A7C15ull >> 20));
        *temporaryName = fileName + suffix;
        if (archive->Open(temporaryName->c_str(), "wbx")) return true;
        if (errno != EEXIST) break;
    }
    return false;
}
