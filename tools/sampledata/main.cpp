// Writes the sample data folder that `make run` starts the game on.
//
// Usage: qv_make_sample <folder> [--level] [--tour] [--camera=x,y,z,yaw,pitch] [--capture=seconds:file]...
//                       [--size=WxH] [--state=file]
//
// The game starts in the main menu; with --level or --capture it starts
// mission one at once, without the menus, and with --tour the tour of the
// rooms, where --camera holds the camera still at a place in place of the
// ride through them. Each --capture has the game save a picture of its
// screen at that time of the level it starts ("Capture Save" into the
// folder) and end after the last one; --size is the pictures' size
// (640x480 unless given); --state has the last capture also save the game
// into that file of the folder.

#include "tools/ToolUsage.h"
#include "tools/sampledata/SampleData.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool StartsWith(const std::string& text, const char* prefix, std::string* rest) {
    const std::string p(prefix);
    if (text.compare(0, p.size(), p) != 0) return false;
    *rest = text.substr(p.size());
    return true;
}

bool ParseCamera(const std::string& text, SampleShot* shot) {
    return std::sscanf(text.c_str(), "%f,%f,%f,%f,%f", &shot->position.x, &shot->position.y, &shot->position.z,
                       &shot->yaw, &shot->pitch) == 5;
}

bool ParseCapture(const std::string& text, SampleCapture* capture) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 == text.size()) return false;
    char* end = nullptr;
    capture->seconds = std::strtof(text.c_str(), &end);
    capture->file = text.substr(colon + 1);
    // A file name only: the game writes it into its own folder.
    return end == text.c_str() + colon && capture->seconds >= 0.0f && capture->file.find('/') == std::string::npos;
}

constexpr const char* kUsage =
    "usage: qv_make_sample <folder> [--level] [--tour] [--camera=x,y,z,yaw,pitch] [--capture=seconds:file]... "
    "[--size=WxH] [--state=file]\n";

int Usage() { return Tool_Usage(kUsage, false); }

}  // namespace

int main(int argc, char** argv) {
    if (Tool_AsksForHelp(argc, argv)) return Tool_Usage(kUsage, true);
    if (argc < 2 || Tool_IsOption(argv[1])) return Usage();
    SampleOptions options;
    bool level = false, tour = false;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        std::string value;
        if (argument == "--level") {
            level = true;
        } else if (argument == "--tour") {
            tour = true;
        } else if (StartsWith(argument, "--camera=", &value)) {
            tour = true;
            options.fixedCamera = ParseCamera(value, &options.shot);
            if (!options.fixedCamera) return Usage();
        } else if (StartsWith(argument, "--capture=", &value)) {
            SampleCapture capture;
            if (!ParseCapture(value, &capture)) return Usage();
            options.captures.push_back(capture);
        } else if (StartsWith(argument, "--size=", &value)) {
            if (std::sscanf(value.c_str(), "%dx%d", &options.captureWidth, &options.captureHeight) != 2 ||
                options.captureWidth <= 0 || options.captureHeight <= 0)
                return Usage();
        } else if (StartsWith(argument, "--state=", &value)) {
            if (value.empty() || value.find('/') != std::string::npos) return Usage();
            options.stateFile = value;
        } else {
            return Usage();
        }
    }
    options.start = tour ? SAMPLE_START_TOUR
                    : level || !options.captures.empty() ? SAMPLE_START_MISSION
                                                         : SAMPLE_START_MENU;
    std::string error;
    return SampleData_Write(argv[1], options, &error) ? 0 : 1;
}
