#include "platform/Stack.h"

#include <pthread.h>

#include <cstdint>

namespace {

// The lowest usable address of this thread's stack, found once a thread
// (0: not yet asked; 1: its bounds could not be told).
thread_local uintptr_t t_StackLow = 0;

uintptr_t StackLow() {
    if (t_StackLow != 0) return t_StackLow;
    t_StackLow = 1;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return t_StackLow;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &address, &size) == 0 && address != nullptr) {
        // The lowest page may be the guard page, which the attributes of
        // the first thread count as stack.
        t_StackLow = reinterpret_cast<uintptr_t>(address) + 4096;
    }
    pthread_attr_destroy(&attr);
    return t_StackLow;
}

struct StackWork {
    int (*work)(void*);
    void* context;
    int result;
};

void* RunStackWork(void* argument) {
    auto* stackWork = static_cast<StackWork*>(argument);
    stackWork->result = stackWork->work(stackWork->context);
    return nullptr;
}

}  // namespace

size_t Platform_StackLeft() {
    const uintptr_t low = StackLow();
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (low == 1) return SIZE_MAX;
    return here > low ? here - low : 0;
}

int Platform_RunWithStack(size_t bytes, int (*work)(void*), void* context) {
    StackWork stackWork{work, context, 0};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return work(context);
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attr, bytes) == 0 &&
                         pthread_create(&thread, &attr, &RunStackWork, &stackWork) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return work(context);
    pthread_join(thread, nullptr);
    return stackWork.result;
}
