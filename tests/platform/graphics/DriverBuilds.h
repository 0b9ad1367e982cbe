#pragma once
// The pieces of machine code a software GL driver (llvmpipe) has built in
// this process so far. It builds each one in an LLVM module named after the
// variant (vertex, fragment, set-up) it makes for a shader and the states it
// meets first; the test binary exports the LLVM entry point the driver
// makes its modules with and counts them on their way through. On another
// driver nothing is counted.

#include <cstdint>

uint64_t DriverBuilds();
