#include "tools/fixtures/MemoryFile.h"
#include "kernel/base/PackFileSystem.h"
#include "tools/fixtures/PackWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kEntries = 10000;

std::string EntryName(int i, bool engineCase) {
    char name[64];
    std::snprintf(name, sizeof name, engineCase ? "Data\\Levels\\Mission_%05d.QVA" : "data\\levels\\mission_%05d.qva", i);
    return name;
}

// A name among 10,000 entries, asked for as the engine writes it (mixed case).
void BM_PackLookup(benchmark::State& state) {
    static FixedMemoryFileSystem file;
    std::vector<PackWriterEntry> entries;
    for (int i = 0; i < kEntries; ++i) entries.push_back({EntryName(i, false), "x"});
    file.bytes = PackWriter_Build(entries);
    CQVPackFileSystem* pack = CQVPackFileSystem::Open("pack.csa", &file);
    if (pack == nullptr) {
        state.SkipWithError("pack did not open");
        return;
    }
    std::vector<std::string> asked;
    for (int i = 0; i < kEntries; ++i) asked.push_back(EntryName((i * 7919) % kEntries, true));
    size_t next = 0;
    for (auto _ : state) {
        PackEntry* entry = pack->FindEntry(CQVFilePath(asked[next]));
        benchmark::DoNotOptimize(entry);
        if (++next == asked.size()) next = 0;
    }
    delete pack;
}
BENCHMARK(BM_PackLookup);

// Opening an archive whose table holds the entries given, each a file of a
// byte: 10,000 (a large game's data) and the most a pack may hold.
void BM_PackOpen(benchmark::State& state) {
    static FixedMemoryFileSystem file;
    std::vector<PackWriterEntry> entries;
    for (int64_t i = 0; i < state.range(0); ++i) entries.push_back({EntryName(static_cast<int>(i), false), "x"});
    file.bytes = PackWriter_Build(entries);
    for (auto _ : state) {
        CQVPackFileSystem* pack = CQVPackFileSystem::Open("pack.csa", &file);
        if (pack == nullptr) {
            state.SkipWithError("pack did not open");
            return;
        }
        benchmark::DoNotOptimize(pack->GetEntryCount());
        delete pack;
    }
}
BENCHMARK(BM_PackOpen)->Arg(kEntries)->Arg(PACK_MOST_ENTRIES)->Unit(benchmark::kMillisecond);

}  // namespace
