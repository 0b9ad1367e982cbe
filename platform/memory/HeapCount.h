#pragma once
// The heap the program holds through C++'s allocation, counted where it is
// taken: every form of the global operator new and delete (plain, array,
// sized, aligned, nothrow) is replaced by one that allocates with malloc (or
// posix_memalign), so that the sanitizers still see every block, and adds or
// takes off the size asked for and the block's header: 16 bytes, or the
// alignment for an aligned form. The header keeps the request, so that every
// form of delete, an unsized one too, gives back what was added; the figure
// is the same in every build and on every machine, however the allocator
// beneath rounds its blocks, so a bound on it stops the same data at the
// same place everywhere. Whatever the engine and the C++ libraries it drives
// allocate (a copied actor, a script's text, a record, a name, a container
// that grows) is counted so, with no call site counting its own.
//
// Each thread counts into a shard of its own, without a locked instruction:
// a block may be freed on another thread than the one that took it (a
// movie's frame is decoded on its thread and freed on the game's), so no
// one thread's count says what it holds, and the program's is the sum of
// the shards. The counter lives with every program's own objects, linked
// whole into each of them.

#include <cstddef>
#include <cstdint>

// Bytes the program holds through operator new now: the requests of the
// blocks it holds, and a header for each.
uint64_t Heap_Held();

// The size asked for by the last allocation that failed, 0 when none did:
// what a handler of the failure (std::set_new_handler) may say.
size_t Heap_FailedRequest();
