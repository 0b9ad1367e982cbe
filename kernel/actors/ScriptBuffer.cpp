/*
 * Implements the buffer's growth and binding, and numbers each script as it is constructed. Append
 * and Reserve allocate a fresh block and copy the used bytes whenever the data is still held by
 * another owner, so a copy of a script never sees another's writes. Bind points the buffer at a
 * caller's area and makes it fixed, while Clear returns it to empty and growable.
 */
#include "kernel/actors/ScriptBuffer.h"

#include <algorithm>
#include <cstring>

#include "kernel/actors/ActorScript.h"

namespace {

// Far above any script; keeps the size arithmetic in 32 bits.
constexpr uint64_t kMaxBufferSize = 64u * 1024u * 1024u;

// Source of script serials; on wrapping it skips 0.
uint32_t g_NextScriptSerial = 0;

}  // namespace

bool ScriptBuffer::Append(const void* bytes, uint32_t count)
{
    // The sum is taken in 64 bits so that a count near 4 GiB cannot wrap and slip past the
    // capacity check.
    const uint64_t needed = static_cast<uint64_t>(length) + count;
    // Data shared with a copy of the script is never written.
    if (needed > capacity || (storage && storage.use_count() > 1)) {
        if (fixed || needed > kMaxBufferSize)
            return false;
        // Example: capacity 100, length 90 and count 20 ask for max(110, 200) = 200 bytes. The cap
        // keeps the request within 64 MiB, and needed is already below it, so the cast cannot
        // truncate.
        if (!Reserve(static_cast<uint32_t>(std::min(Buffer_GrownCapacity(capacity, needed), kMaxBufferSize))))
            return false;
    }
    if (count)
        std::memcpy(data + length, bytes, count);
    length += count;
    return true;
}

bool ScriptBuffer::Reserve(uint32_t bytes)
{
    const bool shared = storage && storage.use_count() > 1;
    if (bytes <= capacity && !shared)
        return true;
    if (fixed || bytes > kMaxBufferSize)
        return false;
    // Never shrinks: a shared buffer that already has room is copied at its present capacity.
    const uint32_t grown = std::max(bytes, capacity);
    std::shared_ptr<uint8_t[]> next = std::make_shared_for_overwrite<uint8_t[]>(grown);
    if (length)
        std::memcpy(next.get(), data, length);
    storage = std::move(next);
    data = storage.get();
    capacity = grown;
    return true;
}

void ScriptBuffer::Clear()
{
    storage.reset();
    data = nullptr;
    capacity = 0;
    length = 0;
    fixed = false;
}

void ScriptBuffer::Bind(uint8_t* area, uint32_t areaCapacity, uint32_t newLength)
{
    storage.reset();
    data = area;
    capacity = areaCapacity;
    length = std::min(newLength, areaCapacity);
    fixed = true;
}

CQVScript::CQVScript()
{
    // 0 stands for "no script" in compiled block calls.
    if (++g_NextScriptSerial == 0)
        ++g_NextScriptSerial;
    serial = g_NextScriptSerial;
}
