#pragma once
// A desktop on a virtual display of the test's own: a real window manager
// (openbox, jwm) running on it, and the test as an X client of that display
// which moves and presses the pointer as a player's mouse does (XTest) and
// reads where the windows stand and what states the desktop gave them.
// Include after the test framework: the X headers define words such as
// None and Bool.

#include "tests/support/ChildProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Whether a program of the name is on PATH, for a test that skips without it.
inline bool Desktop_ProgramInstalled(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (size_t at = 0; at <= folders.size();) {
        const size_t end = std::min(folders.find(':', at), folders.size());
        const std::string folder = folders.substr(at, end - at);
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// Waits (up to twenty seconds, a bound only against a hung run) until the
// condition holds, running between looks what a test must keep going (its
// window's pump, say); false when it never did.
inline bool Desktop_WaitUntil(const std::function<bool()>& done, const std::function<void()>& between = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
        if (between) between();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The window manager's process, started on the display with a home folder
// of its own (no user's settings for it play a part: it runs as the
// system's files set it up); ended with the test.
class DesktopManager {
public:
    DesktopManager(const std::string& program, const std::string& display, const std::filesystem::path& home) {
        std::error_code error;
        std::filesystem::create_directories(home, error);
        const ChildEnvironment env({"DISPLAY=" + display, "HOME=" + home.string(), "XDG_CONFIG_HOME",
                                    "XDG_CONFIG_DIRS", "WAYLAND_DISPLAY"});
        std::vector<std::string> arguments = {program};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_Pid, program.c_str(), &actions, nullptr, argv.data(), env.Get()) != 0) m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~DesktopManager() {
        if (m_Pid <= 0) return;
        ::kill(m_Pid, SIGTERM);
        if (WaitChildExit(m_Pid, 10000) < 0) {
            ::kill(m_Pid, SIGKILL);
            WaitChildExit(m_Pid, 10000);
        }
    }
    DesktopManager(const DesktopManager&) = delete;
    DesktopManager& operator=(const DesktopManager&) = delete;
    bool Started() const { return m_Pid > 0; }

private:
    pid_t m_Pid = -1;
};

struct DesktopPoint {
    int x = 0, y = 0;
    bool operator==(const DesktopPoint&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const DesktopPoint& p) {
    return os << "(" << p.x << ", " << p.y << ")";
}

struct DesktopRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const DesktopRect&) const = default;
    DesktopPoint Centre() const { return {x + width / 2, y + height / 2}; }
    bool Contains(DesktopPoint p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};
inline std::ostream& operator<<(std::ostream& os, const DesktopRect& r) {
    return os << r.width << "x" << r.height << " at (" << r.x << ", " << r.y << ")";
}

// The test's own connection to the display.
class Desktop {
public:
    explicit Desktop(const std::string& display) : m_Display(XOpenDisplay(display.c_str())) {
        if (m_Display == nullptr) return;
        m_Root = DefaultRootWindow(m_Display);
        // A window never shown, whose frame's extents the manager is asked for
        // whenever the test waits for it to catch up.
        m_Probe = XCreateSimpleWindow(m_Display, m_Root, 0, 0, 10, 10, 0, 0, 0);
        // Where the answers to the desktop's pings are sent.
        XSelectInput(m_Display, m_Root, SubstructureNotifyMask);
        XSync(m_Display, False);
    }
    ~Desktop() {
        if (m_Display != nullptr) XCloseDisplay(m_Display);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    bool Open() const { return m_Display != nullptr; }
    Display* Get() const { return m_Display; }
    Atom AtomOf(const char* name) const { return XInternAtom(m_Display, name, False); }

    // A window manager holds the screen (the root's redirection, which only
    // one client may) and names itself as the desktop standard asks.
    bool ManagerRunning() const {
        XWindowAttributes root{};
        return XGetWindowAttributes(m_Display, m_Root, &root) && (root.all_event_masks & SubstructureRedirectMask) &&
               WindowProperty(m_Root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).size() == 1;
    }

    // Waits until a manager runs and has answered a first request: one just
    // started may otherwise leave a window shown during its start unframed
    // until some other event wakes it.
    bool WaitForManager() { return Desktop_WaitUntil([&] { return ManagerRunning(); }) && Settle(); }

    // The manager has handled every event that reached it before this call:
    // it answers a request for a frame's extents in its turn.
    bool Settle() {
        XDeleteProperty(m_Display, m_Probe, AtomOf("_NET_FRAME_EXTENTS"));
        SendToManager(m_Probe, "_NET_REQUEST_FRAME_EXTENTS", {});
        int looks = 0;
        return Desktop_WaitUntil([&] {
            if (!Cardinals(m_Probe, "_NET_FRAME_EXTENTS").empty()) return true;
            // Asked again now and then: a manager still starting may have
            // taken the request in and gone to sleep over it.
            if (++looks % 20 == 0) SendToManager(m_Probe, "_NET_REQUEST_FRAME_EXTENTS", {});
            return false;
        });
    }

    // Where the window's client area stands on the screen, as the server has it.
    DesktopRect ClientArea(::Window window) const {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_Display, window, &attributes)) return {};
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(m_Display, window, m_Root, 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }
    // Framed by the manager (its parent is no longer the root) and shown.
    bool Managed(::Window window) const {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_Display, window, &root, &parent, &children, &count)) return false;
        if (children != nullptr) XFree(children);
        XWindowAttributes attributes{};
        return parent != m_Root && XGetWindowAttributes(m_Display, window, &attributes) &&
               attributes.map_state == IsViewable && Cardinals(window, "_NET_FRAME_EXTENTS").size() == 4;
    }
    // The frame's width on each side of the client area: left, right, top, bottom.
    std::vector<long> FrameExtents(::Window window) const { return Cardinals(window, "_NET_FRAME_EXTENTS"); }
    // A point in the middle of the title bar, and one on its close button
    // (the rightmost of its buttons in both managers' own look).
    DesktopPoint TitleBar(::Window window) const {
        const DesktopRect client = ClientArea(window);
        return {client.x + client.width / 2, client.y - static_cast<int>(FrameExtents(window).at(2)) / 2};
    }
    DesktopPoint CloseButton(::Window window) const {
        const DesktopRect client = ClientArea(window);
        return {client.x + client.width - 10, client.y - static_cast<int>(FrameExtents(window).at(2)) / 2};
    }
    bool HasState(::Window window, const char* state) const {
        const Atom wanted = AtomOf(state);
        for (unsigned long atom : WindowProperty(window, "_NET_WM_STATE", XA_ATOM))
            if (atom == wanted) return true;
        return false;
    }
    ::Window Focus() const {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_Display, &focus, &revert);
        return focus;
    }
    // Asks the manager to give the window the focus, as a pager or a task bar does.
    void Activate(::Window window) { SendToManager(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0}); }
    // The client window whose program has the process id (_NET_WM_PID) among
    // those the manager lists; 0 when none.
    ::Window ClientOf(pid_t pid) const {
        for (unsigned long window : WindowProperty(m_Root, "_NET_CLIENT_LIST", XA_WINDOW)) {
            const std::vector<long> owner = Cardinals(window, "_NET_WM_PID");
            if (owner.size() == 1 && owner[0] == pid) return window;
        }
        return 0;
    }
    // The desktop's ping (_NET_WM_PING) answered by the window's program,
    // which answers from its event pump: it has taken in what reached it
    // before. False when no answer came.
    bool Answers(::Window window) {
        const Atom protocols = AtomOf("WM_PROTOCOLS"), ping = AtomOf("_NET_WM_PING");
        const long stamp = ++m_Pings;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(m_Display, window, False, NoEventMask, &event);
        XSync(m_Display, False);
        return Desktop_WaitUntil([&] {
            while (XPending(m_Display) > 0) {
                XEvent answer{};
                XNextEvent(m_Display, &answer);
                if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
                    static_cast<Atom>(answer.xclient.data.l[0]) == ping && answer.xclient.data.l[1] == stamp)
                    return true;
            }
            return false;
        });
    }
    // A plain window of the test's own, shown.
    ::Window MakeWindow(const char* name, DesktopRect place) {
        const ::Window window =
            XCreateSimpleWindow(m_Display, m_Root, place.x, place.y, place.width, place.height, 0, 0, 0x808080);
        XStoreName(m_Display, window, name);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = place.x;
        hints.y = place.y;
        hints.width = place.width;
        hints.height = place.height;
        XSetWMNormalHints(m_Display, window, &hints);
        XMapWindow(m_Display, window);
        XSync(m_Display, False);
        return window;
    }

    // A window the manager leaves alone (as a menu or a notice is), shown
    // over every other; gone with Close.
    ::Window MakePopup(DesktopRect place) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0xC0C0C0;
        const ::Window window = XCreateWindow(m_Display, m_Root, place.x, place.y, place.width, place.height, 0,
                                              CopyFromParent, InputOutput, CopyFromParent,
                                              CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(m_Display, window);
        XSync(m_Display, False);
        return window;
    }
    void Close(::Window window) {
        XDestroyWindow(m_Display, window);
        XSync(m_Display, False);
    }

    // The mouse, as the device would move and press it.
    void MovePointer(DesktopPoint to) {
        XTestFakeMotionEvent(m_Display, -1, to.x, to.y, CurrentTime);
        XSync(m_Display, False);
    }
    void Button(unsigned int button, bool down) {
        XTestFakeButtonEvent(m_Display, button, down ? True : False, CurrentTime);
        XSync(m_Display, False);
    }
    void Key(KeySym key, bool down) {
        XTestFakeKeyEvent(m_Display, XKeysymToKeycode(m_Display, key), down ? True : False, CurrentTime);
        XSync(m_Display, False);
    }
    DesktopPoint Pointer() const {
        ::Window root = 0, child = 0;
        int x = 0, y = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;
        XQueryPointer(m_Display, m_Root, &root, &child, &x, &y, &windowX, &windowY, &mask);
        return {x, y};
    }
    DesktopRect Screen() const {
        return {0, 0, DisplayWidth(m_Display, DefaultScreen(m_Display)), DisplayHeight(m_Display, DefaultScreen(m_Display))};
    }

private:
    void SendToManager(::Window window, const char* message, const std::vector<long>& data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = AtomOf(message);
        event.xclient.format = 32;
        for (size_t i = 0; i < data.size() && i < 5; ++i) event.xclient.data.l[i] = data[i];
        XSendEvent(m_Display, m_Root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
        XSync(m_Display, False);
    }
    std::vector<unsigned long> WindowProperty(::Window window, const char* name, Atom type) const {
        std::vector<unsigned long> values;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_Display, window, AtomOf(name), 0, 1024, False, type, &actual, &format, &count, &after,
                               &data) == Success &&
            data != nullptr) {
            // Xlib hands 32-bit items over as longs.
            if (format == 32) values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
            XFree(data);
        }
        return values;
    }
    std::vector<long> Cardinals(::Window window, const char* name) const {
        std::vector<long> values;
        for (unsigned long value : WindowProperty(window, name, XA_CARDINAL)) values.push_back(static_cast<long>(value));
        return values;
    }
    Display* m_Display = nullptr;
    ::Window m_Root = 0;
    ::Window m_Probe = 0;
    long m_Pings = 0;
};
