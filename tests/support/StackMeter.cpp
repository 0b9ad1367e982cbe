#include "tests/support/StackMeter.h"

#include "platform/Stack.h"

#include <cstdint>

namespace {

constexpr uint8_t kPaint = 0xA5;
// Left alone below the painting frame: the red zone and what the calls
// that paint and measure take themselves.
constexpr size_t kSkip = 16 * 1024;

// The painting writes below the live frames, where the sanitizer may still
// mark the slots of frames that have returned: it goes unchecked.
__attribute__((no_sanitize("address"), noinline)) void Paint(volatile uint8_t* low, volatile uint8_t* high) {
    for (volatile uint8_t* p = low; p < high; ++p) *p = kPaint;
}

__attribute__((no_sanitize("address"), noinline)) const volatile uint8_t* Lowest(const volatile uint8_t* low,
                                                                                   const volatile uint8_t* high) {
    const volatile uint8_t* p = low;
    while (p < high && *p == kPaint) ++p;
    return p;
}

}  // namespace

__attribute__((noinline)) size_t StackMeter_Measure(const std::function<void()>& work, size_t window) {
    const size_t left = Platform_StackLeft();
    if (left == SIZE_MAX || left <= 2 * kSkip) return 0;
    auto* here = static_cast<volatile uint8_t*>(__builtin_frame_address(0));
    volatile uint8_t* high = here - kSkip;
    const size_t span = window < left - 2 * kSkip ? window : left - 2 * kSkip;
    volatile uint8_t* low = high - span;
    Paint(low, high);
    work();
    const volatile uint8_t* lowest = Lowest(low, high);
    return static_cast<size_t>(here - lowest);
}
