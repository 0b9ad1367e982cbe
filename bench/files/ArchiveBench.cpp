/*
 * Measures reading about 10 MB of mixed records through CQVArchive, beside two yardsticks over the
 * same bytes: one memcpy of the whole buffer and a hand parse with memcpy per field. MixedFile
 * builds the bytes once into a function-local static, and all three benchmarks share it. Each
 * reports the whole file's size per iteration as bytes processed, so their throughputs can be
 * compared directly. Only the archive benchmark sets g_CurrentFileSystem to the file, and it sets
 * it back to null afterwards.
 */
#include "tools/fixtures/MemoryFile.h"
#include "kernel/base/Archive.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

constexpr size_t kArchiveBytes = 10 * 1024 * 1024;

// Appends the value's bytes in host order; the inline parser copies them back the same way.
void PutBytes(std::vector<uint8_t>* out, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// A record count, then records of an int, a float, a vector and a name of 6
// to 29 characters, as actor fields are stored, up to 10 MB.
FixedMemoryFileSystem& MixedFile() {
    static FixedMemoryFileSystem file;
    if (file.bytes.empty()) {
        // The last record can pass 10 MB by at most 53 bytes (24 fixed plus a 29-character name),
        // so 64 spare bytes keep the reserve from growing.
        file.bytes.reserve(kArchiveBytes + 64);
        // The first 4 bytes hold the record count, which is unknown until the loop ends and is
        // copied in afterwards.
        file.bytes.resize(4);
        uint32_t records = 0;
        // The size is checked only between whole records, so the bytes end on a record boundary;
        // for example, record 0 takes 24 + 6 = 30 bytes and record 23 takes 24 + 29 = 53.
        for (uint32_t i = 0; file.bytes.size() < kArchiveBytes; ++i, ++records) {
            const int32_t id = static_cast<int32_t>(i);
            const float scale = static_cast<float>(i) * 0.5f;
            const float position[3] = {1.0f, 2.0f, static_cast<float>(i)};
            const std::string name = "Actor_" + std::string(i % 24, 'x');
            const uint32_t length = static_cast<uint32_t>(name.size());
            PutBytes(&file.bytes, &id, 4);
            PutBytes(&file.bytes, &scale, 4);
            PutBytes(&file.bytes, position, 12);
            PutBytes(&file.bytes, &length, 4);
            PutBytes(&file.bytes, name.data(), length);
        }
        std::memcpy(file.bytes.data(), &records, 4);
    }
    return file;
}

void BM_ArchiveReadMixed(benchmark::State& state) {
    FixedMemoryFileSystem& file = MixedFile();
    g_CurrentFileSystem = &file;
    // Declared outside the loop so that each record's name can reuse the string's buffer.
    std::string name;
    for (auto _ : state) {
        CQVArchive ar;
        ar.Open("mixed.bin", "rb");
        int64_t sum = 0;
        uint32_t records = 0;
        ar.SerializeCount(&records, 24);
        for (uint32_t i = 0; i < records; ++i) {
            int32_t id = 0;
            float scale = 0.0f;
            float position[3];
            ar.SerializeFields(&id, &scale, &position);
            ar.SerializeString(name);
            sum += id + static_cast<int64_t>(scale) + static_cast<int64_t>(position[2]) + name.size();
        }
        benchmark::DoNotOptimize(sum);
    }
    g_CurrentFileSystem = nullptr;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.bytes.size()));
}
BENCHMARK(BM_ArchiveReadMixed)->Unit(benchmark::kMillisecond);

// The yardstick: the same bytes copied in one piece.
void BM_MemcpySameBytes(benchmark::State& state) {
    FixedMemoryFileSystem& file = MixedFile();
    std::vector<uint8_t> target(file.bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), file.bytes.data(), file.bytes.size());
        // Both calls keep the copy from being removed as unused work.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.bytes.size()));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

// For comparison: the same fields taken inline from the bytes, without
// checks or a stream.
void BM_InlineParseSameBytes(benchmark::State& state) {
    FixedMemoryFileSystem& file = MixedFile();
    std::string name;
    for (auto _ : state) {
        // Skips the 4-byte count; records are read until the end of the bytes instead.
        const uint8_t* p = file.bytes.data() + 4;
        const uint8_t* end = file.bytes.data() + file.bytes.size();
        int64_t sum = 0;
        while (p < end) {
            int32_t id;
            float scale;
            float position[3];
            uint32_t length;
            std::memcpy(&id, p, 4);
            std::memcpy(&scale, p + 4, 4);
            std::memcpy(position, p + 8, 12);
            std::memcpy(&length, p + 20, 4);
            // 24 fixed bytes: id at 0, scale at 4, position at 8, name length at 20.
            p += 24;
            name.assign(reinterpret_cast<const char*>(p), length);
            p += length;
            sum += id + static_cast<int64_t>(scale) + static_cast<int64_t>(position[2]) + name.size();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.bytes.size()));
}
BENCHMARK(BM_InlineParseSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
