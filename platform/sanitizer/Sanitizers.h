#pragma once
// Which sanitizers instrument this build. gcc says so with macros of its
// own, clang through __has_feature; code asks these names instead.

#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QV_ADDRESS_SANITIZER
#define QV_ADDRESS_SANITIZER 0
#endif

// A sanitizer that watches every heap block: address, memory or thread.
#if QV_ADDRESS_SANITIZER || defined(__SANITIZE_THREAD__)
#define QV_HEAP_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define QV_HEAP_SANITIZER 1
#endif
#endif
#ifndef QV_HEAP_SANITIZER
#define QV_HEAP_SANITIZER 0
#endif
