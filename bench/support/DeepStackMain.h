#pragma once
// A benchmark's entry on a stack as deep as the game's own, so that chains
// of scripts nest there as they do in the game.

#include "platform/Stack.h"

#include <benchmark/benchmark.h>

struct DeepStackArgs {
    int argc;
    char** argv;
};

inline int RunBenchmarksOnDeepStack(int argc, char** argv) {
    DeepStackArgs args{argc, argv};
    return Platform_RunWithStack(
        PLATFORM_DEEP_STACK_BYTES,
        [](void* context) {
            auto* given = static_cast<DeepStackArgs*>(context);
            benchmark::Initialize(&given->argc, given->argv);
            if (benchmark::ReportUnrecognizedArguments(given->argc, given->argv)) return 1;
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            return 0;
        },
        &args);
}
