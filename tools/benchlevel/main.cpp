// Writes the whole-game benchmark's level into a data folder the game starts
// in. Usage:
//   qv_make_benchlevel [--characters=N] [--crowd=N] [--end-file=NAME] [--state-file=NAME]
//                      [--mark=SECONDS] [--shot=x,y,z,yaw[,pitch]] <folder> <actors> [frames [capture-seconds]]

#include "tools/ToolUsage.h"
#include "tools/benchlevel/BenchLevel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Help is checked before any parsing, so asking for help prints the usage and succeeds whatever
// else is on the line.
int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: qv_make_benchlevel [--characters=N] [--crowd=N] [--end-file=NAME] [--state-file=NAME]\n"
        "                          [--mark=SECONDS] [--shot=x,y,z,yaw[,pitch]] <folder> <actors> [frames [capture-seconds]]\n";
    if (Tool_AsksForHelp(argc, argv)) return Tool_Usage(kUsage, true);
    BenchLevelOrder order;
    long characters = 0, crowd = 0;
    std::vector<const char*> args;
    // Options are matched by prefix wherever they stand. Anything else that is not an option is
    // kept, in order, as a positional argument: folder, actors, frames, capture seconds.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--characters=", 13) == 0) {
            // strtol with no end pointer reads text that is not a number as 0, so
            // "--characters=abc" means no characters and still passes the range check below.
            characters = std::strtol(argv[i] + 13, nullptr, 10);
        } else if (std::strncmp(argv[i], "--crowd=", 8) == 0) {
            crowd = std::strtol(argv[i] + 8, nullptr, 10);
        } else if (std::strncmp(argv[i], "--end-file=", 11) == 0) {
            order.endFile = argv[i] + 11;
        } else if (std::strncmp(argv[i], "--state-file=", 13) == 0) {
            order.stateFile = argv[i] + 13;
        } else if (std::strncmp(argv[i], "--mark=", 7) == 0) {
            order.markSeconds = std::strtof(argv[i] + 7, nullptr);
        } else if (std::strncmp(argv[i], "--shot=", 7) == 0) {
            SampleShot shot;
            // sscanf returns how many fields it converted, so pitch may be left out. With only
            // four fields, shot.pitch keeps the value SampleShot starts with.
            if (std::sscanf(argv[i] + 7, "%f,%f,%f,%f,%f", &shot.position.x, &shot.position.y, &shot.position.z,
                            &shot.yaw, &shot.pitch) < 4) {
                std::fprintf(stderr, "qv_make_benchlevel: --shot=x,y,z,yaw[,pitch]\n");
                return 2;
            }
            order.shot = shot;
        } else if (Tool_IsOption(argv[i])) {
            return Tool_Usage(kUsage, false);
        } else {
            args.push_back(argv[i]);
        }
    }
    // The folder and the actor count are required; frames and capture seconds may follow.
    if (args.size() < 2 || args.size() > 4) return Tool_Usage(kUsage, false);
    const long actors = std::strtol(args[1], nullptr, 10);
    // The default of 600 matches BenchLevelOrder's own default.
    const long frames = args.size() >= 3 ? std::strtol(args[2], nullptr, 10) : 600;
    // The ranges are checked on the signed longs, before the casts to uint32_t, so a negative
    // value is rejected rather than wrapping to a huge count.
    if (actors < 1 || actors > 200000 || frames < 1 || frames > 1000000 || characters < 0 || characters > 3000 ||
        crowd < 0 || crowd > 3000) {
        std::fprintf(stderr, "qv_make_benchlevel: actors from 1 to 200000, frames from 1, characters and crowd from 0 "
                             "to 3000\n");
        return 2;
    }
    order.actors = static_cast<uint32_t>(actors);
    order.frames = static_cast<uint32_t>(frames);
    order.characters = static_cast<uint32_t>(characters);
    order.crowd = static_cast<uint32_t>(crowd);
    // Without a fourth argument captureSeconds stays at -1, which the order treats as no capture.
    if (args.size() == 4) order.captureSeconds = std::strtof(args[3], nullptr);
    BenchLevelCounts made;
    std::string error;
    // The exit code is 1 when the level cannot be written and 2 for bad arguments.
    if (!BenchLevel_Write(args[0], order, &made, &error)) {
        std::fprintf(stderr, "qv_make_benchlevel: %s\n", error.c_str());
        return 1;
    }
    std::printf("%u actors: %u rooms, %u mesh objects, %u lights, %u emitters, %u bodies, %u sounds, %u markers\n",
                made.actors, made.rooms, made.meshes, made.lights, made.emitters, made.bodies, made.sounds,
                made.markers);
    // The characters line is printed only when the plan produced any characters.
    if (made.characters > 0) {
        std::printf("%u characters: %u guards, %u AI Players, %u AI Player 2s, in %u actors\n", made.characters,
                    made.guards, made.aiPlayers, made.aiPlayers2, made.characterActors);
    }
    return 0;
}
