#pragma once
// Window-message helpers for tests that drive the platform's message pump.

#include "platform/Window.h"

#include <vector>

// Drains the queue and returns the messages in order.
inline std::vector<WindowMessage> TakeMessages() {
    std::vector<WindowMessage> messages;
    WindowMessage m;
    while (Platform_PeekMessage(&m, true)) messages.push_back(m);
    return messages;
}

// A window procedure for windows whose messages the test reads from the queue.
inline LRESULT IgnoreMessages(HWND, uint32_t, WPARAM, LPARAM) { return 0; }
