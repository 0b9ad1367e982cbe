#include "apps/game/GameMain.h"
#include "platform/memory/HeapCount.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

namespace {

// Written without taking any memory: there is none to take. The size is
// told when the allocation asked for one (0: a size past any the library
// may ask for).
[[noreturn]] void EndOutOfMemory(size_t request) {
    char asked[40] = "";
    if (request != 0) std::snprintf(asked, sizeof asked, " of %zu bytes", request);
    char line[200];
    const int length = std::snprintf(line, sizeof line,
                                     "game: out of memory: an allocation%s failed, and the game ends (its saves stay "
                                     "as they were last written)\n",
                                     asked);
    if (length > 0) {
        const size_t size = static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, size);
    }
    ::_exit(EXIT_FAILURE);
}

void EndOnFailedAllocation() { EndOutOfMemory(Heap_FailedRequest()); }

// The standard library reports a size past what it can ask for (a
// container or an array too large to have) by throwing: that is an
// allocation failing too. Any other end goes on as before.
[[noreturn]] void EndUncaught() {
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            EndOutOfMemory(0);
        } catch (const std::length_error&) {
            EndOutOfMemory(0);
        } catch (...) {
        }
    }
    std::abort();
}

}  // namespace

void App_EndOnAllocationFailure() {
    std::set_new_handler(&EndOnFailedAllocation);
    std::set_terminate(&EndUncaught);
}
