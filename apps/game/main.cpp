#include "apps/game/CommandLine.h"
#include "apps/game/GameMain.h"
#include "platform/Stack.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    App_EndOnAllocationFailure();
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    // Asked what it takes, the game says so and starts nothing.
    if (CommandLine_AsksForHelp(commandLine)) {
        CommandLine_PrintHelp(stdout);
        return EXIT_SUCCESS;
    }
    // The game runs on a thread of its own whose stack holds scripts that
    // set off scripts thousands deep, as a level's chains of spawns do.
    const int result = Platform_RunWithStack(
        PLATFORM_DEEP_STACK_BYTES,
        [](void* line) { return WinMain(nullptr, nullptr, static_cast<const std::string*>(line)->c_str(), 1); },
        &commandLine);
    return App_StartupFailed() ? EXIT_FAILURE : result;
}
