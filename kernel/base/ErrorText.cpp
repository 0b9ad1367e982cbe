/*
 * Keeps one service's printf-formatted error text together with a stamp taken from a counter
 * shared by every text. Each set raises the counter, so Newest can tell which of several texts was
 * set last, and Clear's stamp of 0 loses to any set text.
 */
#include "kernel/base/ErrorText.h"

#include <cstdio>

namespace {

// Texts are only set on the game thread.
uint64_t NextStamp() {
    static uint64_t stamp = 0;
    return ++stamp;
}

}  // namespace

int ErrorText::Set(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetV(format, args);
    va_end(args);
    return 0;
}

int ErrorText::SetV(const char* format, va_list args) {
    std::vsnprintf(m_Text, sizeof m_Text, format, args);
    m_Stamp = NextStamp();
    return 0;
}

void ErrorText::Clear() {
    m_Text[0] = '\0';
    m_Stamp = 0;
}

const char* ErrorText::Newest(std::initializer_list<const ErrorText*> texts) {
    const ErrorText* newest = nullptr;
    for (const ErrorText* text : texts) {
        // On equal stamps the earlier text in the list is kept, so when all are cleared the first
        // one's empty text is returned.
        if (newest == nullptr || text->m_Stamp > newest->m_Stamp) newest = text;
    }
    return newest != nullptr ? newest->m_Text : "";
}
