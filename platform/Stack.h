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

// The stack the game and the test runner give the work that runs scripts.
// A Spawn Point asking itself again from its spawn's script takes under a
// kilobyte a nest, so this holds tens of thousands of nests; a chain that
// never ends touches all of it before it is stopped, which its memory then
// shows. An address-sanitized build keeps every local of a frame apart,
// between guard zones, and takes eight to eleven kilobytes a nest: its
// stack is larger, so that the chains of ten thousand that an optimised
// build nests with room to spare nest whole there too.
#if QV_ADDRESS_SANITIZER
constexpr size_t PLATFORM_DEEP_STACK_BYTES = size_t{160} << 20;
#else
constexpr size_t PLATFORM_DEEP_STACK_BYTES = size_t{64} << 20;
#endif
