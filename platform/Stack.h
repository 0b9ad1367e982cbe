#pragma once
// The calling thread's stack: how much of it is left, and work run on a
// thread whose stack is large enough for deep nesting (scripts that set off
// scripts, thousands deep, each a chain of message handlers).

#include "platform/sanitizer/Sanitizers.h"

#include <cstddef>

// Bytes between the caller's frame and the lowest usable address of the
// calling thread's stack; SIZE_MAX when the stack's bounds cannot be told.
size_t Platform_StackLeft();

// Runs work(context) on a new thread whose stack reserves `bytes` of address
// space (pages are only committed as the stack grows into them), waits for
// it and returns its result. When no such thread can be made, runs it on the
// calling thread, whose own stack then sets how deep it may nest.
int Platform_RunWithStack(size_t bytes, int (*work)(void*), void* context);

// The stack the game and the test runner give the work that runs scripts,
// which nest 12,000 runs deep with a reserve below them. A Spawn Point
// asking itself again from its spawn's script takes under a kilobyte a
// nest, a block calling itself 1.6 KB. An address-sanitized build keeps
// every local of a frame apart, between guard zones, and takes eight to
// eleven kilobytes a nest and a larger reserve: its stack is larger, so
// that the same chains nest as deep there.
#if QV_ADDRESS_SANITIZER
constexpr size_t PLATFORM_DEEP_STACK_BYTES = size_t{192} << 20;
#else
constexpr size_t PLATFORM_DEEP_STACK_BYTES = size_t{64} << 20;
#endif
