#pragma once
// The sample written into a scenario's folder. The test run writes the
// main menu's and mission one's plain folders once, with the tool
// (QV_SHARED_SAMPLE names where; see CMakeLists.txt), and a scenario on
// either copies that folder, which costs a fraction of building the
// sample again in every scenario process; a copy of its own, since the
// game writes saves and key bindings into its folder. Any other sample,
// or one asked for without the shared folders (the binary run by hand),
// is written here.

#include "tools/sampledata/SampleData.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline bool WriteSampleFolder(const std::filesystem::path& folder, const SampleOptions& options, std::string* error) {
    namespace fs = std::filesystem;
    const char* shared = std::getenv("QV_SHARED_SAMPLE");
    const bool plain = options.start != SAMPLE_START_TOUR && !options.fixedCamera && options.captures.empty() &&
                       options.stateFile.empty();
    if (shared != nullptr && *shared != 0 && plain) {
        const fs::path from = fs::path(shared) / (options.start == SAMPLE_START_MENU ? "menu" : "mission");
        std::error_code failed;
        if (fs::is_directory(from, failed)) {
            fs::copy(from, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, failed);
            if (!failed) return true;
            *error = "cannot copy the shared sample " + from.string() + ": " + failed.message();
            return false;
        }
    }
    return SampleData_Write(folder, options, error);
}
