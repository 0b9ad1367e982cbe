#pragma once
// An X server of the test's own (Xvfb, on a display number it picks), for
// what has to show in a real window on a display, and a look at what a
// window there shows (as the X tool "xwd" dumps it).

#include "tests/support/ChildProcess.h"
#include "tests/support/Scenario.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class VirtualDisplay {
public:
    // A screen of the size, 24 bits deep.
    explicit VirtualDisplay(const std::string& screen = "1280x1024x24") {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> arguments = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                                              "-screen", "0", screen};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_Pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The server writes its display number when it is ready.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (m_Pid > 0 && ::poll(&ready, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) m_Display = ":" + number;
    }
    ~VirtualDisplay() {
        if (m_Pid <= 0) return;
        ::kill(m_Pid, SIGCONT);
        ::kill(m_Pid, SIGTERM);
        if (WaitChildExit(m_Pid, 10000) < 0) {
            ::kill(m_Pid, SIGKILL);
            WaitChildExit(m_Pid, 10000);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    // ":N", or empty when no server could be started.
    const std::string& Name() const { return m_Display; }
    // Stops the server where it stands, as a hung desktop does: its clients
    // wait on it from their next round trip on; or lets it go on.
    bool Hang(bool hung) const { return m_Pid > 0 && ::kill(m_Pid, hung ? SIGSTOP : SIGCONT) == 0; }

    // What the window of the title shows on this display now, as "xwd"
    // dumps it; false with the reason in *error when it cannot be had.
    bool Shows(const std::string& title, CapturedImage* image, std::string* error) const {
        const std::filesystem::path dump =
            std::filesystem::temp_directory_path() / ("qv_window_" + std::to_string(::getpid()) + ".xwd");
        std::vector<std::string> arguments = {"xwd", "-display", m_Display, "-name", title, "-silent", "-out",
                                              dump.string()};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, "xwd", nullptr, nullptr, argv.data(), environ) != 0) {
            *error = "cannot start xwd";
            return false;
        }
        const int status = WaitChildExit(pid, 30000);
        if (status != 0) {
            if (status < 0) {
                ::kill(pid, SIGKILL);
                WaitChildExit(pid, 10000);
            }
            *error = "xwd found no window \"" + title + "\" (status " + std::to_string(status) + ")";
            return false;
        }
        std::ifstream file(dump, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::filesystem::remove(dump);
        return DecodeXwd(bytes, image, error);
    }

private:
    // An X window dump in the Z format at 32 bits a pixel (what a 24-bit
    // screen gives): a header of big-endian words, the colour table, then
    // the rows top first.
    static bool DecodeXwd(const std::vector<uint8_t>& bytes, CapturedImage* image, std::string* error) {
        const auto word = [&](size_t i) {
            const uint8_t* p = bytes.data() + i * 4;
            return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        };
        if (bytes.size() < 100) {
            *error = "the window dump is too short";
            return false;
        }
        const uint32_t headerSize = word(0), format = word(2), width = word(4), height = word(5);
        const uint32_t byteOrder = word(7), bitsPerPixel = word(11), pitch = word(12);
        const uint32_t masks[3] = {word(14), word(15), word(16)};
        const uint32_t colours = word(19);
        const uint64_t start = uint64_t{headerSize} + uint64_t{colours} * 12;
        if (format != 2 || bitsPerPixel != 32 || pitch < width * 4 ||
            start + uint64_t{pitch} * height > bytes.size()) {
            *error = "the window dump is not a 32-bit Z image";
            return false;
        }
        const auto channel = [](uint32_t value, uint32_t mask) {
            if (mask == 0) return 0u;
            while ((mask & 1) == 0) {
                mask >>= 1;
                value >>= 1;
            }
            return value & mask & 0xFF;
        };
        image->width = width;
        image->height = height;
        image->pixels.resize(size_t{width} * height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = bytes.data() + start + uint64_t{y} * pitch + uint64_t{x} * 4;
                const uint32_t value = byteOrder == 0 ? (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0])
                                                      : (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
                image->pixels[size_t{y} * width + x] = 0xFF000000u | channel(value, masks[0]) << 16 |
                                                       channel(value, masks[1]) << 8 | channel(value, masks[2]);
            }
        return true;
    }

    pid_t m_Pid = -1;
    std::string m_Display;
};
