/*
 * Gathers facts about the machine: the kernel and distribution names, the OpenGL driver's strings,
 * physical memory and the display modes. The graphics and display calls go through SDL after
 * Platform_Init. The graphics probe creates a hidden window and a throwaway OpenGL 3.3 core
 * context, reads glGetString, then destroys both and restores the context that was current before.
 */
#include "platform/shell/SystemInfo.h"

#include "platform/File.h"
#include "platform/Window.h"

#include <SDL2/SDL.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The names passed to glGetString for vendor, renderer and version.
constexpr uint32_t GL_VENDOR_NAME = 0x1F00;
constexpr uint32_t GL_RENDERER_NAME = 0x1F01;
constexpr uint32_t GL_VERSION_NAME = 0x1F02;

// The release file is a few lines of names and values.
constexpr uint64_t kLargestReleaseFile = 64 << 10;

// PRETTY_NAME="Debian GNU/Linux 12 (bookworm)" as its text.
std::string ReadPrettyName(const char* file) {
    std::vector<uint8_t> bytes;
    if (!Platform_ReadRegularFile(file, kLargestReleaseFile, &bytes)) return {};
    const std::string text(bytes.begin(), bytes.end());
    // Line by line; a last line without a line feed counts too, since end is clamped to the size.
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Only a line starting exactly with PRETTY_NAME= counts, and the first one found wins.
        if (line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
        std::string value = line.substr(12);
        while (!value.empty() && value.back() == '\r') value.pop_back();
        // Matching single or double quotes around the value are removed; anything escaped inside
        // them is left as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

// Display mode formats map to Direct3D formats; any other SDL format reports unknown.
D3DFORMAT FormatOf(uint32_t sdlFormat) {
    switch (sdlFormat) {
    case SDL_PIXELFORMAT_RGB565: return D3DFMT_R5G6B5;
    case SDL_PIXELFORMAT_RGB555: return D3DFMT_X1R5G5B5;
    case SDL_PIXELFORMAT_ARGB1555: return D3DFMT_A1R5G5B5;
    case SDL_PIXELFORMAT_RGB24: return D3DFMT_R8G8B8;
    case SDL_PIXELFORMAT_ARGB8888: return D3DFMT_A8R8G8B8;
    case SDL_PIXELFORMAT_RGB888: return D3DFMT_X8R8G8B8;
    default: return D3DFMT_UNKNOWN;
    }
}

}  // namespace

// False only when uname fails; an empty distribution is no failure. /usr/lib/os-release is read
// when /etc/os-release gives no name.
bool Platform_GetSystemVersion(PlatformSystemVersion* version) {
    struct utsname names {};
    if (::uname(&names) != 0) return false;
    version->kernelName = names.sysname;
    version->kernelRelease = names.release;
    version->machine = names.machine;
    version->distribution = ReadPrettyName("/etc/os-release");
    if (version->distribution.empty()) version->distribution = ReadPrettyName("/usr/lib/os-release");
    return true;
}

bool Platform_GetGraphicsInfo(PlatformGraphicsInfo* info) {
    if (!Platform_Init()) return false;
    // Asks for a 3.3 core context; a driver without one gives no context, and the call returns
    // false.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) return false;
    // The current context is saved first, since creating the new one makes that one current.
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    bool ok = false;
    if (context != nullptr) {
        using GetString = const unsigned char* (*)(uint32_t);
        // glGetString is looked up at run time through SDL; if it is missing, every string is
        // empty and the call returns false.
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        auto text = [&](uint32_t name) {
            const unsigned char* s = getString != nullptr ? getString(name) : nullptr;
            return s != nullptr ? std::string(reinterpret_cast<const char*>(s)) : std::string();
        };
        info->renderer = text(GL_RENDERER_NAME);
        info->vendor = text(GL_VENDOR_NAME);
        info->version = text(GL_VERSION_NAME);
        // Success needs a renderer and a version; the vendor may be empty.
        ok = !info->renderer.empty() && !info->version.empty();
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
    // The caller's context is restored only when one was current before.
    if (previousContext != nullptr) SDL_GL_MakeCurrent(previousWindow, previousContext);
    return ok;
}

uint64_t Platform_GetPhysicalMemory() {
    struct sysinfo memory {};
    if (::sysinfo(&memory) != 0) return 0;
    // totalram counts units of mem_unit bytes; for example 4194304 units of 4096 bytes is 16 GiB.
    // Zero means the query failed.
    return static_cast<uint64_t>(memory.totalram) * memory.mem_unit;
}

bool Platform_GetDisplayModes(int display, std::vector<PlatformDisplayMode>* modes) {
    // The list is cleared first, so after a failure it holds the modes read before the failing
    // one, or none.
    modes->clear();
    if (!Platform_Init()) return false;
    const int count = SDL_GetNumDisplayModes(display);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(display, i, &mode) != 0) return false;
        modes->push_back(PlatformDisplayMode{static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                                             static_cast<uint32_t>(mode.refresh_rate), FormatOf(mode.format)});
    }
    return true;
}
