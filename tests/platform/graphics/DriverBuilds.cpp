#include "DriverBuilds.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<uint64_t> g_DriverBuilds{0};

}  // namespace

uint64_t DriverBuilds() { return g_DriverBuilds.load(std::memory_order_relaxed); }

// The driver's modules on their way into the LLVM library; its helpers go
// into modules of other names.
extern "C" __attribute__((visibility("default"))) void* LLVMModuleCreateWithNameInContext(const char* name,
                                                                                         void* context) {
    using Create = void* (*)(const char*, void*);
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "LLVMModuleCreateWithNameInContext"));
    if (name != nullptr && std::strstr(name, "variant") != nullptr) g_DriverBuilds.fetch_add(1, std::memory_order_relaxed);
    return next != nullptr ? next(name, context) : nullptr;
}
