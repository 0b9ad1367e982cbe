#pragma once
// How much of the calling thread's stack a piece of work takes: the stack
// below the caller is painted, the work runs, and the deepest byte it
// changed tells. For tests that hold a reserve of stack against what the
// deepest work needs.

#include <cstddef>
#include <functional>

// The bytes below the caller's frame that work touched, at most window
// (the stack left, when less); 0 when the stack's bounds cannot be told.
size_t StackMeter_Measure(const std::function<void()>& work, size_t window);
