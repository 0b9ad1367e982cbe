#pragma once
// The launcher Ambrel: reads its menu description and runs the menu window
// until it closes.

#include <string>

// The program's name: the caption of its messages.
inline constexpr const char* kLauncherName = "Ambrel";

class CQVLauncherApp {
public:
    // The whole run: the menu description, then the menu window until it
    // closes. Always false: the program ends when it returns.
    bool InitInstance();
    // The program's exit status after InitInstance: 1 when the menu could
    // not be read, its window not opened or its start-up failed, so that a
    // script can tell; else 0.
    int ExitStatus() const { return m_ExitStatus; }

private:
    int m_ExitStatus = 0;
};

// A message box of the launcher (OK button, the program's name as caption).
void Launcher_Message(const std::string& text);
// A message with what made it below it (which file, where and why), when
// anything did.
void Launcher_Message(const std::string& text, const std::string& detail);
