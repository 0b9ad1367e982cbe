#include "platform/shell/MessageBox.h"

#include "platform/Text.h"
#include "platform/Window.h"

#include <SDL2/SDL.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// How often a box on show looks for a termination signal.
constexpr std::chrono::milliseconds kSignalPoll{20};

bool HasDisplay() {
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

// The processes this one has started and not yet reaped.
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    const pid_t self = ::getpid();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(file, stat)) continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const size_t close = stat.rfind(')');
        char state = 0;
        int parent = 0;
        if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == self)
            children.push_back(static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10)));
    }
    return children;
}

// Ends the processes this one started since before was taken: the boxes
// the toolkit shows in processes of their own. reap: they are waited for
// here, not by the toolkit.
void EndBoxes(const std::vector<pid_t>& before, bool reap) {
    for (pid_t child : Children()) {
        if (std::find(before.begin(), before.end(), child) != before.end()) continue;
        ::kill(child, SIGKILL);
        if (reap) ::waitpid(child, nullptr, 0);
    }
}

// The toolkit shows its box in a process of its own and waits for it,
// where a signal either goes unheard or ends the wait with the box still
// on show; a box no one answers would keep the program from ending. While
// it shows, a watcher ends that process when a termination signal comes
// (the processes the program started before stay), and what the toolkit
// left is ended after it; the signal stays for the program's own loop,
// which then ends as it does elsewhere.
bool ShowBox(uint32_t flags, const std::string& text, const std::string& caption, SDL_Window* owner) {
    Platform_CatchQuitSignals();
    const std::vector<pid_t> before = Children();
    std::mutex mutex;
    std::condition_variable closed;
    bool done = false;
    std::thread watcher([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!done) {
            if (Platform_QuitSignalled()) EndBoxes(before, false);
            closed.wait_for(lock, kSignalPoll);
        }
    });
    const bool shown = SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), owner) == 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    closed.notify_one();
    watcher.join();
    if (Platform_QuitSignalled()) EndBoxes(before, true);
    return shown;
}

}  // namespace

void Platform_MessageBox(HWND parent, const std::string& text, const std::string& caption, PlatformMessageIcon icon) {
    const std::string utf8Text = Text_Cp1252ToUtf8(text);
    const std::string utf8Caption = Text_Cp1252ToUtf8(caption);
    // A quit already asked for is not held up by a box that waits for a click.
    if (HasDisplay() && !Platform_QuitRequested()) {
        const uint32_t flags = icon == MESSAGE_ICON_ERROR         ? SDL_MESSAGEBOX_ERROR
                               : icon == MESSAGE_ICON_EXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                                  : SDL_MESSAGEBOX_INFORMATION;
        SDL_Window* owner = parent != nullptr ? static_cast<SDL_Window*>(Platform_GetNativeWindow(parent)) : nullptr;
        if (ShowBox(flags, utf8Text, utf8Caption, owner)) return;
    }
    // Names read from files stand in the text: on a terminal they must not
    // move its cursor or send it commands. The text's own lines stay.
    std::fprintf(stderr, "%s: %s\n", Text_Printable(utf8Caption).c_str(), Text_Printable(utf8Text, true).c_str());
    std::fflush(stderr);
}
