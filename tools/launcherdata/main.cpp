// Writes the launcher's sample menu ("shellmedia") into a folder and makes
// the product's settings key, as an installation does, with the folder as
// the installation folder; the router's "qvroute.ini" goes beside it.
//
// Usage: qv_make_launcher <folder> --game=<program>
//
// The settings key goes to the settings store of $XDG_CONFIG_HOME (else
// ~/.config); the menu's Play button starts <program>, and the folder holds
// it as "game" (a link), which the router starts.

#include "tools/ToolUsage.h"
#include "tools/launcherdata/LauncherData.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: qv_make_launcher <folder> --game=<program>\n";
    if (Tool_AsksForHelp(argc, argv)) return Tool_Usage(kUsage, true);
    if (argc != 3 || Tool_IsOption(argv[1]) || std::strncmp(argv[2], "--game=", 7) != 0) return Tool_Usage(kUsage, false);
    std::string error;
    if (!LauncherData_WriteSample(argv[1], argv[2] + 7, &error)) {
        std::fprintf(stderr, "qv_make_launcher: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
