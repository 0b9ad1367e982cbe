#pragma once
// A growable byte buffer: the compiled code of a script, and the area in
// which the interpreter packs a statement's arguments. Code is never changed
// once compiled (a new compile starts from a cleared buffer), so copies of a
// script share it, and a run holds it while its record is erased or moved.

#include <algorithm>
#include <cstdint>
#include <memory>

// The capacity a growable buffer of this capacity takes when it must hold
// needed bytes: at least twice its capacity (16 at first), so that a buffer
// filled by many small appends is copied a few times in all, not once per
// kilobyte.
constexpr uint64_t Buffer_GrownCapacity(uint64_t capacity, uint64_t needed) {
    return std::max(needed, std::max<uint64_t>(16, 2 * capacity));
}

class ScriptBuffer {
public:
    // Appending n bytes beyond the capacity allocates
    // Buffer_GrownCapacity(capacity, length + n) bytes. A buffer bound to a
    // fixed area never grows: appending beyond it fails.
    bool Append(const void* bytes, uint32_t count);
    // Room for at least so many bytes in all, taken at once: a compile
    // that knows about how much code its text makes grows it no more.
    bool Reserve(uint32_t bytes);
    // Releases the data: no code, capacity 0.
    void Clear();
    // Writes into area (not owned) from offset length on.
    void Bind(uint8_t* area, uint32_t areaCapacity, uint32_t newLength);
    bool Owns() const { return storage != nullptr; }

    uint32_t capacity = 0;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    std::shared_ptr<uint8_t[]> storage;  // set when the buffer allocated its data
    bool fixed = false;                  // bound to an area it does not own
};
