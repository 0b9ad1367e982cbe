// The leak check at exit runs in every test binary that makes a device: the
// GL driver's threads, however many the machine's cores give, must not stop
// it, and a leak must still be reported.

#include "platform/sanitizer/Sanitizers.h"
#include "tests/services/mesh/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#if QV_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

class LeakCheckTest : public MeshDeviceTest {};

#if QV_ADDRESS_SANITIZER
constexpr uintptr_t kHide = 0x5A5A5A5A5A5A5A5Au;

// A block whose only pointer is hidden from the scan, made on a thread of
// its own that has ended when the check runs: no stale copy the allocator's
// frames left on a stack (or the sanitizer's stand-in frames) keeps it
// reachable.
uintptr_t LeakABlock() {
    uintptr_t hidden = 0;
    std::thread([&hidden] { hidden = reinterpret_cast<uintptr_t>(new int[64]) ^ kHide; }).join();
    return hidden;
}
#endif

TEST_F(LeakCheckTest, ALeakIsReportedWhileTheDriversThreadsRun) {
#if QV_ADDRESS_SANITIZER
    ASSERT_NE(Device(), nullptr);
    // Nothing left over so far: the device and its driver hold no leak.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    const volatile uintptr_t hidden = LeakABlock();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 1);
    delete[] reinterpret_cast<int*>(hidden ^ kHide);
#else
    GTEST_SKIP() << "leak detection comes with the sanitizer build";
#endif
}

}  // namespace
