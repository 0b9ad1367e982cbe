#pragma once
// The error text a service keeps of its own: 512 characters, formatted as
// printf does. Each text is stamped when it is set, so that an object that
// speaks for several services (the engine) can give the one set last.

#include <cstdarg>
#include <cstdint>
#include <initializer_list>

class ErrorText {
public:
    // Always 0, so that a failing operation can return it.
    int Set(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int SetV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    const char* Get() const { return m_Text; }
    // Empty, and older than any text set.
    void Clear();

    // The text set last among these; empty when none was ever set.
    static const char* Newest(std::initializer_list<const ErrorText*> texts);

private:
    char m_Text[512] = {};
    uint64_t m_Stamp = 0;
};
