// The whole-game benchmark: the real `game` program, headless (offscreen
// driver, llvmpipe with two rendering threads) at 800x600, on levels the
// benchmark generates (tools/benchlevel) of 1,000, 5,000 and 20,000 actors,
// and levels of 5,000 actors with 20, 50 and 200 skinned Characters under
// Guard, AI Player and AI Player 2 control (patrolling, following, hunting
// and fighting in the rooms along the camera's way), and one with a crowd of
// 200 brawlers cloned by a Spawn Point at one spot, each run for 600 fixed
// frames (QV_FRAME_STEP: every frame 1/60 s of game time and the same
// random seed), the camera moving through the rooms (standing before the
// crowd). The frames of a level with characters are counted from its
// eleventh second on: a guard notices nothing in its first ten, and a crowd
// is spawned by then (a larger crowd takes longer).
//
// For each level it reports
//   - frames per second over the level's frames (the wall clock; the fixed
//     step only fixes what each frame shows);
//   - the engine's own time per frame: the main thread's wall time outside
//     the GL driver (the preloaded frame timer, FrameTimer.cpp, times every
//     GL entry point and the present), capped in each frame by the main
//     thread's CPU time in that frame (so time the thread spent waiting for
//     the processor is not counted); its share of the frame, its 95th
//     percentile, the driver's time on the main thread (in GL calls and in
//     the present, where it waits for the rasteriser threads; the present
//     shown apart) and the main thread's CPU time;
//   - the time from starting the program to the end of the level's first
//     frame (reading the library, loading the actor files and resources),
//     cold and warm: Mesa keeps the machine code it builds for each shader
//     and state in its shader cache on disk, and a software driver spends
//     most of a cold start building it. The first run of a level starts on
//     an empty cache of its own (MESA_SHADER_CACHE_DIR in the level's
//     folder), the runs after it on what that run left there. Beside the
//     wall time, the process's CPU time to then (every thread; a shared
//     machine stretches the wall time, not this), and the pieces of machine
//     code the driver built before the first frame, in it and in the
//     frames after it (a piece built in a frame is a hitch);
//   - the peak resident memory of the game (ru_maxrss from wait4);
//   - the draw calls per frame (what the frustum and portals leave visible)
//     and the GL calls per frame.
// Targets, for the 5,000-actor level and for it with 50 characters: at
// least 60 fps, the engine under 25 % of the frame, the first frame within
// 0.5 s, under 200 MB.
//
// The machine may be shared: each level runs once cold, then --repeat times
// (3) warm, and the fastest warm run gives the frame figures; the warm
// first frame is the quickest of the warm runs, the peak memory the largest
// of all.
//
// The sample as `make run` starts it (its logo, then the main menu) runs
// the same way, cold and then warm: the time from its start to the first
// frame after the logo, and that frame's own time from the logo's last
// frame (the wait a player sees after the logo), with the CPU time and the
// driver's pieces built in it and in the frames after it. The start-up
// prepares what the first frames draw while the logo plays, so nothing
// should be left for that frame. --no-sample leaves it out.
//
// Each level with characters also runs once more, untimed, saving every
// actor as it ends (as "Save Game" does), to show that its characters were
// at work rather than standing: how many bodies walked, what every guard, AI
// Player and AI Player 2 was doing at the end. The engine's time per
// character (the level's engine time over its characters) shows how the
// characters' cost grows with their number.
//
// --soak=N runs the level with 200 characters (or the first with
// characters) for N frames more and reports the game's resident memory over
// the run: it should stay flat once the characters are at work.
//
// Options: --actors=N[,N...] (default 1000,5000,20000; "none" for no level
// without characters), --characters=N[,N...] (default 20,50,200; "none"),
// --crowd=N[,N...] (default 200; "none"),
// --cast-actors=N (the actors of the levels with characters, 5000),
// --frames=N (600), --repeat=N (3), --threads=N (LP_NUM_THREADS, 2), --soak=N (0),
// --profile (one more run of the level with 50 characters, or the 5,000-actor
// level, or the first given, under `perf record`, and its top functions),
// --keep (leave the generated folders in the temporary directory),
// --game=PATH (run another build's game, to compare two builds),
// --no-draw (the draw calls are not passed to the driver: the same levels
// with the rasteriser's drawing cut, to tell its cost from the rest),
// --no-check (no run to tell what the characters did), --no-sample.

#include "actors/characters/AIPlayer.h"
#include "actors/characters/AIPlayer2.h"
#include "actors/characters/Character.h"
#include "actors/characters/Guard.h"
#include "apps/game/ActorClasses.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "services/engine/Engine.h"
#include "services/mesh/KeyTrack.h"
#include "tools/benchlevel/BenchLevel.h"
#include "tools/sampledata/SampleData.h"
#include "tools/sampledata/SampleLevel.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kFrameStep = 1.0 / 60.0;
constexpr int kWidth = 800, kHeight = 600;
// The frames after the level's first whose engine time is shown one by one:
// rooms coming into view for the first time are met there.
constexpr size_t kFirstFramesShown = 10;

// A guard notices nothing in its first ten seconds: the frames of a level
// with characters are counted from a little after.
constexpr float kCastWarmSeconds = 10.5f;
// The crowd's clones come a twentieth of a second apart from half a second in.
constexpr float kCrowdEvery = 0.05f, kCrowdFrom = 0.5f;

// One level to measure: its actors, and the characters among them (a crowd
// at one spot, or squads over the rooms).
struct Level {
    uint32_t actors = 0;
    uint32_t characters = 0;
    bool crowd = false;
    std::string Name() const {
        return std::to_string(actors) + (characters ? "+" + std::to_string(characters) + (crowd ? "crowd" : "ch") : "");
    }
    // Where the counted frames start, 0 for the level's first frame.
    float WarmSeconds() const {
        if (characters == 0) return 0.0f;
        return crowd ? std::max(kCastWarmSeconds, kCrowdFrom + kCrowdEvery * static_cast<float>(characters) + 0.5f)
                     : kCastWarmSeconds;
    }
    // The frames the level runs: the warm-up and the counted ones.
    uint32_t Frames(uint32_t counted) const {
        return counted + static_cast<uint32_t>(std::ceil(WarmSeconds() / kFrameStep));
    }
};

struct Options {
    std::vector<uint32_t> actors{1000, 5000, 20000};
    std::vector<uint32_t> characters{20, 50, 200};
    std::vector<uint32_t> crowd{200};
    uint32_t castActors = 5000;
    uint32_t soak = 0;
    std::string game = QV_GAME;  // another build's game, to compare two builds on the same levels
    uint32_t frames = 600;
    int threads = 2;
    uint32_t repeat = 3;
    bool profile = false;
    bool keep = false;
    bool noDraw = false;
    bool check = true;  // the run that saves the game at its end, to tell what the characters did
    bool sample = true;
};

struct Frame {
    double wall = 0, cpu = 0, driver = 0, present = 0;
    uint64_t calls = 0, draws = 0;
    double processCpu = 0;  // every thread's
    uint64_t builds = 0;    // the driver's pieces of machine code so far
};

// A run's first frame: from the program's start to its end, the wall and
// the process's CPU time, and the driver's pieces built before it, in it and
// in the frames after it.
struct FirstFrame {
    double wallS = 0, cpuS = 0;
    uint64_t buildsBefore = 0, buildsIn = 0, buildsAfter = 0;
};

struct EntryTime {
    std::string name;
    uint64_t calls = 0;
    double seconds = 0;
};

// What a level's characters were doing, as far as the game saved as it
// ended tells: every guard, AI Player and AI Player 2 (the crowd's clones
// too), the guards' and AI Players' states as the run ended (an AI Player
// 2's state is not saved), and how many of the AI Players' and AI Player 2s'
// bodies placed in the start scene walked.
struct Activity {
    bool read = false;
    uint32_t aiPlayers = 0, aiPlayersWalked = 0, aiPlayersPlaced = 0, following = 0, fighting = 0;
    uint32_t aiPlayers2 = 0, aiPlayers2Walked = 0, aiPlayers2Placed = 0;
    uint32_t guards = 0, hunting = 0, patrolling = 0;
};

struct Result {
    Level level;
    Activity activity;
    BenchLevelCounts made;
    int status = -1;
    uint32_t frames = 0;
    double fps = 0;
    double frameMs = 0, engineMs = 0, driverMs = 0, presentMs = 0, cpuMs = 0;
    double engineP50 = 0, engineP95 = 0, frameP95 = 0;
    FirstFrame first;      // warm shader cache (the quickest warm run's)
    FirstFrame firstCold;  // empty shader cache
    std::vector<double> firstEngineMs;  // the engine's time in the frames right after the level's first
    double peakMb = 0;
    double draws = 0, calls = 0;
    std::vector<EntryTime> entries;  // the driver's time by entry point, the whole run
    std::string problem;
};

double Monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool ParseList(const char* text, std::vector<uint32_t>* out) {
    out->clear();
    if (std::strcmp(text, "none") == 0) return true;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const long value = std::strtol(item.c_str(), nullptr, 10);
        if (value < 1 || value > 200000) return false;
        out->push_back(static_cast<uint32_t>(value));
    }
    return !out->empty();
}

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name) -> const char* {
            const size_t length = std::strlen(name);
            return arg.compare(0, length, name) == 0 ? arg.c_str() + length : nullptr;
        };
        if (const char* v = value("--actors=")) {
            if (!ParseList(v, &options->actors)) return false;
        } else if (const char* v = value("--characters=")) {
            if (!ParseList(v, &options->characters)) return false;
        } else if (const char* v = value("--crowd=")) {
            if (!ParseList(v, &options->crowd)) return false;
        } else if (const char* v = value("--soak=")) {
            options->soak = static_cast<uint32_t>(std::clamp(std::strtol(v, nullptr, 10), 0L, 10000000L));
        } else if (const char* v = value("--cast-actors=")) {
            options->castActors = static_cast<uint32_t>(std::clamp(std::strtol(v, nullptr, 10), 1L, 200000L));
        } else if (const char* v = value("--frames=")) {
            options->frames = static_cast<uint32_t>(std::max(2L, std::strtol(v, nullptr, 10)));
        } else if (const char* v = value("--repeat=")) {
            options->repeat = static_cast<uint32_t>(std::clamp(std::strtol(v, nullptr, 10), 1L, 50L));
        } else if (const char* v = value("--threads=")) {
            options->threads = static_cast<int>(std::max(0L, std::strtol(v, nullptr, 10)));
        } else if (const char* v = value("--game=")) {
            // The game starts in the level's folder.
            options->game = fs::absolute(v).string();
        } else if (arg == "--profile") {
            options->profile = true;
        } else if (arg == "--keep") {
            options->keep = true;
        } else if (arg == "--no-draw") {
            options->noDraw = true;
        } else if (arg == "--no-check") {
            options->check = false;
        } else if (arg == "--no-sample") {
            options->sample = false;
        } else {
            return false;
        }
    }
    return true;
}

// Runs work in a child process, which writes its answer into the pipe it is
// handed; true with the answer read back when the child ends well. Work that
// runs the engine's actor system (the level's builder, a scene's loading)
// leaves its globals there, and this process keeps clear of them.
bool RunInChild(const std::function<bool(int)>& work, std::vector<char>* answer) {
    int pipes[2];
    if (pipe(pipes) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipes[0]);
        close(pipes[1]);
        return false;
    }
    if (pid == 0) {
        close(pipes[0]);
        _exit(work(pipes[1]) ? 0 : 1);
    }
    close(pipes[1]);
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(pipes[0], buffer, sizeof buffer)) > 0) answer->insert(answer->end(), buffer, buffer + got);
    close(pipes[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteAll(int to, const void* data, size_t bytes) {
    return write(to, data, bytes) == static_cast<ssize_t>(bytes);
}

bool WriteLevel(const fs::path& folder, const Level& level, uint32_t frames, BenchLevelCounts* made,
                std::string* error, const std::string& stateFile = {}) {
    std::vector<char> answer;
    const bool ran = RunInChild(
        [&](int out) {
            BenchLevelCounts counts;
            std::string problem;
            BenchLevelOrder order;
            order.actors = level.actors;
            order.characters = level.crowd ? 0 : level.characters;
            order.crowd = level.crowd ? level.characters : 0;
            order.frames = level.Frames(frames);
            if (level.WarmSeconds() > 0.0f) order.markSeconds = level.WarmSeconds();
            order.stateFile = stateFile;
            const bool ok = BenchLevel_Write(folder, order, &counts, &problem);
            if (!ok) std::fprintf(stderr, "bench_game: %s\n", problem.c_str());
            return WriteAll(out, &counts, sizeof counts) && ok;
        },
        &answer);
    if (!ran || answer.size() != sizeof *made) {
        *error = "cannot write the level in " + folder.string();
        return false;
    }
    std::memcpy(made, answer.data(), sizeof *made);
    return true;
}

// The game's environment: headless on llvmpipe whatever the caller's
// environment says (the figures are for that set-up), with the asked
// rendering threads, the fixed frame step, and what the caller adds.
std::vector<std::string> GameEnvironment(const Options& options, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    const char* drop[] = {"QV_FRAME_STEP=",   "LP_NUM_THREADS=",        "LD_PRELOAD=",     "QV_FRAME_TIMER_OUT=",
                          "SDL_VIDEODRIVER=", "LIBGL_ALWAYS_SOFTWARE=", "GALLIUM_DRIVER=", "QV_FRAME_TIMER_NO_DRAW=",
                          "MESA_SHADER_CACHE_DISABLE=", "MESA_SHADER_CACHE_DIR="};
    for (char** e = environ; *e != nullptr; ++e) {
        bool dropped = false;
        for (const char* prefix : drop) dropped = dropped || std::strncmp(*e, prefix, std::strlen(prefix)) == 0;
        if (!dropped) env.emplace_back(*e);
    }
    char step[64];
    std::snprintf(step, sizeof step, "QV_FRAME_STEP=%.9g", kFrameStep);
    env.emplace_back(step);
    env.push_back("LP_NUM_THREADS=" + std::to_string(options.threads));
    env.emplace_back("SDL_VIDEODRIVER=offscreen");
    env.emplace_back("LIBGL_ALWAYS_SOFTWARE=1");
    env.emplace_back("GALLIUM_DRIVER=llvmpipe");
    if (options.noDraw) env.emplace_back("QV_FRAME_TIMER_NO_DRAW=1");
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Starts a program in folder with env, its standard error to a file; its
// process, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& folder, const std::vector<std::string>& env,
            const fs::path& errors, double* started) {
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    *started = Monotonic();
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Runs a program in folder with env, its standard error to a file; the exit
// status (128 + signal when killed) and its resource use.
int Run(const std::vector<std::string>& argv, const fs::path& folder, const std::vector<std::string>& env,
        const fs::path& errors, rusage* usage, double* started) {
    const pid_t pid = Spawn(argv, folder, env, errors, started);
    if (pid < 0) return -1;
    int status = 0;
    *usage = rusage{};
    if (wait4(pid, &status, 0, usage) != pid) return -1;
    return ExitStatus(status);
}

bool ReadFrames(const fs::path& path, std::vector<size_t>* marks, std::vector<Frame>* frames,
                std::vector<EntryTime>* entries) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || line.compare(0, 5, "marks") != 0) return false;
    std::stringstream markText(line.substr(5));
    size_t mark = 0;
    while (markText >> mark) marks->push_back(mark);
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        if (line.compare(0, 6, "entry ") == 0) {
            std::string word;
            EntryTime e;
            if (fields >> word >> e.name >> e.calls >> e.seconds) entries->push_back(e);
            continue;
        }
        Frame f;
        if (fields >> f.wall >> f.cpu >> f.driver >> f.present >> f.calls >> f.draws >> f.processCpu >> f.builds)
            frames->push_back(f);
    }
    return true;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    return values[at];
}

// The level's own shader cache: emptied before its cold run, kept for the warm ones.
fs::path ShaderCache(const fs::path& folder) { return folder / "shader-cache"; }

// frames[at] ends the first frame of a run started at `started`.
FirstFrame FirstFrameOf(const std::vector<Frame>& frames, size_t at, double started) {
    FirstFrame f;
    f.wallS = frames[at].wall - started;
    f.cpuS = frames[at].processCpu;
    f.buildsBefore = at > 0 ? frames[at - 1].builds : 0;
    f.buildsIn = frames[at].builds - f.buildsBefore;
    f.buildsAfter = frames.back().builds - frames[at].builds;
    return f;
}

Result MeasureOnce(const Options& options, const Level& level, const fs::path& folder, const BenchLevelCounts& made) {
    Result result;
    result.level = level;
    result.made = made;
    const fs::path timings = folder / "frames.txt";
    const std::vector<std::string> env =
        GameEnvironment(options, {"LD_PRELOAD=" + std::string(QV_FRAME_TIMER), "QV_FRAME_TIMER_OUT=" + timings.string(),
                                  "MESA_SHADER_CACHE_DIR=" + ShaderCache(folder).string()});
    rusage usage{};
    double started = 0;
    result.status = Run({options.game, "-win=1", "-w=" + std::to_string(kWidth), "-h=" + std::to_string(kHeight)}, folder,
                        env, folder / "stderr.txt", &usage, &started);
    result.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;

    std::vector<size_t> marks;
    std::vector<Frame> frames;
    if (!ReadFrames(timings, &marks, &frames, &result.entries) || marks.empty() || marks.front() >= frames.size()) {
        result.problem = "no frame records (see " + (folder / "stderr.txt").string() + ")";
        return result;
    }
    // frames[first] is the level's first frame; the rate is taken over the
    // frames after it, which the first frame's end starts, or after the
    // level's second mark, where its warm-up ends.
    const size_t first = marks.front();
    const size_t from = level.WarmSeconds() > 0.0f ? marks.back() : first;
    const size_t last = frames.size() - 1;
    if (level.WarmSeconds() > 0.0f && (marks.size() < 2 || from >= last)) {
        result.problem = "the level ended in its warm-up (see " + (folder / "stderr.txt").string() + ")";
        return result;
    }
    result.first = FirstFrameOf(frames, first, started);
    result.frames = static_cast<uint32_t>(last - from);
    if (result.frames == 0) {
        result.problem = "the level ran one frame";
        return result;
    }
    const double n = result.frames;
    const double wall = frames[last].wall - frames[from].wall;
    const double driver = frames[last].driver - frames[from].driver;
    result.fps = n / wall;
    result.frameMs = wall / n * 1e3;
    result.driverMs = driver / n * 1e3;
    result.presentMs = (frames[last].present - frames[from].present) / n * 1e3;
    result.cpuMs = (frames[last].cpu - frames[from].cpu) / n * 1e3;
    result.draws = static_cast<double>(frames[last].draws - frames[from].draws) / n;
    result.calls = static_cast<double>(frames[last].calls - frames[from].calls) / n;
    // A frame's engine time is its wall time outside the driver, but never
    // more than the main thread's CPU time in the whole frame: on a shared
    // machine the thread may lose the processor between two GL calls, and
    // that wait is nobody's work.
    std::vector<double> engine, frame;
    double engineSum = 0;
    for (size_t i = first + 1; i <= last; ++i) {
        const double w = frames[i].wall - frames[i - 1].wall;
        const double outside = w - (frames[i].driver - frames[i - 1].driver);
        const double e = std::min(outside, frames[i].cpu - frames[i - 1].cpu);
        if (i <= first + kFirstFramesShown) result.firstEngineMs.push_back(e * 1e3);
        if (i <= from) continue;
        frame.push_back(w * 1e3);
        engine.push_back(e * 1e3);
        engineSum += e;
    }
    result.engineMs = engineSum / n * 1e3;
    result.engineP50 = Percentile(engine, 0.5);
    result.engineP95 = Percentile(engine, 0.95);
    result.frameP95 = Percentile(frame, 0.95);
    return result;
}

Result Measure(const Options& options, const Level& level, const fs::path& folder) {
    Result best;
    best.level = level;
    BenchLevelCounts made;
    if (!WriteLevel(folder, level, options.frames, &made, &best.problem)) return best;
    best.made = made;
    std::error_code ignored;
    fs::remove_all(ShaderCache(folder), ignored);
    const Result cold = MeasureOnce(options, level, folder, made);
    FirstFrame first;
    first.wallS = 1e9;
    double peak = cold.peakMb;
    bool measured = false;
    for (uint32_t run = 0; run < options.repeat; ++run) {
        const Result result = MeasureOnce(options, level, folder, made);
        if (!result.problem.empty()) {
            if (!measured) best = result;
            continue;
        }
        if (result.first.wallS < first.wallS) first = result.first;
        peak = std::max(peak, result.peakMb);
        if (!measured || result.fps > best.fps) best = result;
        measured = true;
    }
    if (measured) {
        best.first = first;
        best.peakMb = peak;
        if (cold.problem.empty()) best.firstCold = cold.first;
    }
    return best;
}

// The sample's first frame after the logo, cold and warm (the quickest warm
// run's).
struct SampleResult {
    struct Run {
        double startS = 0;         // from the program's start to the end of the first frame after the logo
        double frameS = 0;         // from the logo's last frame to the end of that frame
        double frameCpuS = 0;      // the process's CPU time in that time
        uint64_t buildsIn = 0;     // the driver's pieces built in it
        uint64_t buildsAfter = 0;  // and in the frames after it
    };
    Run warm, cold;
    std::string problem;
};

// The sample's start scene gets an actor that reads the back buffer as the
// game starts, after the logo and before the first frame: the frame timer's
// mark.
bool MarkSampleStart(const fs::path& folder) {
    constexpr uint32_t kFirstSceneId = 3000, kSceneIdEnd = 7000;
    if (CQVEngine::Create() != 1) return false;
    CQVEngine* engine = CQVEngine::GetInstance();
    engine->SetBaseFolder(folder.string());
    if (!engine->SerializeLibrary(SERIALIZE_READ)) return false;
    ActorClasses_Install();
    if (RegisterActorClasses() != 1) return false;
    g_ActorSystem->m_BaseDirectory = folder.string();
    if (!CQVActorSystem::SendMessage(ACTOR_ID_SCENERY, MSG_OPEN_FILE, Args_Of(kSampleStartFile))) return false;
    uint32_t id = kFirstSceneId;
    while (id < kSceneIdEnd && CQVActorSystem::GetActorById(id) != nullptr) ++id;
    CQVActor* mark = g_ActorSystem->CreateActor(CLASS_BASE, "Bench Mark", nullptr,
                                                CQVActorSystem::GetActorById(ACTOR_ID_SCENERY), id, 1, 0);
    if (mark == nullptr) return false;
    Sample_AddScript(mark, "Bench Mark", MSG_START_GAME, "sys.capture_backbuffer((64, 48));");
    return g_ActorSystem->SaveActors((folder / "Data" / kSampleStartFile).c_str(), kFirstSceneId, kSceneIdEnd, 0) == 1;
}

bool WriteSample(const fs::path& folder, std::string* error) {
    std::vector<char> answer;
    const bool written = RunInChild(
        [&](int) {
            SampleOptions sample;
            sample.start = SAMPLE_START_MENU;
            std::string problem;
            const bool ok = SampleData_Write(folder, sample, &problem);
            if (!ok) std::fprintf(stderr, "bench_game: %s\n", problem.c_str());
            return ok;
        },
        &answer);
    if (!written || !RunInChild([&](int) { return MarkSampleStart(folder); }, &answer)) {
        *error = "cannot write the sample in " + folder.string();
        return false;
    }
    return true;
}

// One run of the sample, to a few frames after its first one after the logo.
bool MeasureSampleOnce(const Options& options, const fs::path& folder, SampleResult::Run* run, std::string* problem) {
    constexpr int kFramesAfter = 30;
    const fs::path timings = folder / "frames.txt";
    fs::remove(timings);
    const std::vector<std::string> env = GameEnvironment(
        options, {"LD_PRELOAD=" + std::string(QV_FRAME_TIMER), "QV_FRAME_TIMER_OUT=" + timings.string(),
                  "QV_FRAME_TIMER_FRAMES_AFTER_MARK=" + std::to_string(kFramesAfter),
                  "MESA_SHADER_CACHE_DIR=" + ShaderCache(folder).string()});
    rusage usage{};
    double started = 0;
    const int status = Run({options.game, "-win=1", "-w=1024", "-h=768"}, folder, env, folder / "stderr.txt", &usage,
                           &started);
    std::vector<size_t> marks;
    std::vector<Frame> frames;
    std::vector<EntryTime> entries;
    if (status != 0 || !ReadFrames(timings, &marks, &frames, &entries) || marks.empty() || marks.front() == 0 ||
        marks.front() >= frames.size()) {
        *problem = "the sample's run gave no first frame (exit " + std::to_string(status) + ", see " +
                   (folder / "stderr.txt").string() + ")";
        return false;
    }
    const size_t at = marks.front();
    const FirstFrame first = FirstFrameOf(frames, at, started);
    run->startS = first.wallS;
    run->frameS = frames[at].wall - frames[at - 1].wall;
    run->frameCpuS = frames[at].processCpu - frames[at - 1].processCpu;
    run->buildsIn = first.buildsIn;
    run->buildsAfter = first.buildsAfter;
    return true;
}

SampleResult MeasureSample(const Options& options, const fs::path& folder) {
    SampleResult result;
    if (!WriteSample(folder, &result.problem)) return result;
    std::error_code ignored;
    fs::remove_all(ShaderCache(folder), ignored);
    if (!MeasureSampleOnce(options, folder, &result.cold, &result.problem)) return result;
    bool measured = false;
    for (uint32_t i = 0; i < options.repeat; ++i) {
        SampleResult::Run run;
        if (!MeasureSampleOnce(options, folder, &run, &result.problem)) return result;
        if (!measured || run.frameS < result.warm.frameS) result.warm = run;
        measured = true;
    }
    return result;
}

void PrintSample(const SampleResult& r) {
    std::printf("\nthe sample as `make run` starts it (1024x768), its first frame after the logo (warm: the quickest "
                "of the warm runs; cold: an empty shader cache):\n");
    if (!r.problem.empty()) {
        std::printf("  failed: %s\n", r.problem.c_str());
        return;
    }
    for (const auto& [name, run] : {std::pair{"warm", &r.warm}, std::pair{"cold", &r.cold}}) {
        std::printf("  %s: %6.1f ms from the logo's last frame (CPU %6.1f ms, every thread), %llu pieces of machine "
                    "code built in it, %llu in the 30 frames after; %.3f s from the start\n",
                    name, run->frameS * 1e3, run->frameCpuS * 1e3, static_cast<unsigned long long>(run->buildsIn),
                    static_cast<unsigned long long>(run->buildsAfter), run->startS);
    }
}

// One controller of a saved scene: a guard, an AI Player or an AI Player 2,
// its state, and where its body stands.
struct SceneActor {
    uint32_t id = 0, classType = 0;
    int32_t state = 0;
    bool hasBody = false;
    float x = 0, z = 0;
};

// The controllers of a saved scene, or of a saved game (whose actors take
// the places of the globals start-up makes), read in a child process.
bool ReadScene(const fs::path& file, bool savedGame, std::vector<SceneActor>* actors) {
    std::vector<char> answer;
    const bool ran = RunInChild(
        [&](int out) {
            if (CQVEngine::Create() != 1) return false;
            ActorClasses_Install();
            if (RegisterActorClasses() != 1) return false;
            if (savedGame) {
                for (uint32_t id : {ACTOR_ID_GLOBAL, ACTOR_ID_SCENERY}) CQVActorSystem::SendMessage(id, MSG_UNLOAD_FILE, MessageArgs());
            }
            if (g_ActorSystem->LoadActors(file.c_str(), 0) != 1) return false;
            std::vector<SceneActor> found;
            for (uint32_t id = 1; id < 1000000; ++id) {
                CQVActor* actor = CQVActorSystem::GetActorById(id);
                if (actor == nullptr) continue;
                SceneActor a;
                a.id = id;
                a.classType = actor->m_ClassType;
                if (auto* guard = dynamic_cast<CQVGuard*>(actor)) {
                    a.state = static_cast<int32_t>(guard->m_State);
                } else if (auto* ai = dynamic_cast<CQVAIPlayer*>(actor)) {
                    a.state = ai->m_State;
                } else if (dynamic_cast<CQVAIPlayer2*>(actor) == nullptr) {
                    continue;
                }
                CQVActor* body = actor->m_Parent;
                if (a.classType != CLASS_GUARD && body != nullptr && body->m_ClassType == CLASS_CHARACTER) {
                    const Vector3 at = body->GetWorldPosition();
                    a.hasBody = true;
                    a.x = at.x;
                    a.z = at.z;
                }
                found.push_back(a);
            }
            return WriteAll(out, found.data(), found.size() * sizeof(SceneActor));
        },
        &answer);
    if (!ran || answer.size() % sizeof(SceneActor) != 0) return false;
    actors->resize(answer.size() / sizeof(SceneActor));
    std::memcpy(actors->data(), answer.data(), answer.size());
    return true;
}

// How far a body went along the floor (its height changes as it crouches).
float Walked(const SceneActor& from, const SceneActor& to) {
    return from.hasBody && to.hasBody ? std::hypot(to.x - from.x, to.z - from.z) : 0.0f;
}

// Runs the level once more, untimed, saving the game at the end, and
// compares it with the start scene.
Activity CheckActivity(const Options& options, const Level& level, const fs::path& folder) {
    constexpr float kWalked = 50.0f;  // a body that moved less stood or turned where it was
    Activity activity;
    BenchLevelCounts made;
    std::string error;
    if (!WriteLevel(folder, level, options.frames, &made, &error, "End.qva")) return activity;
    rusage usage{};
    double started = 0;
    const int status = Run({options.game, "-win=1", "-w=" + std::to_string(kWidth), "-h=" + std::to_string(kHeight)},
                           folder, GameEnvironment(options, {}), folder / "stderr.txt", &usage, &started);
    std::vector<SceneActor> start, end;
    if (status != 0 || !ReadScene(folder / "Data" / "Start.qva", false, &start) ||
        !ReadScene(folder / "End.qva", true, &end))
        return activity;
    std::map<uint32_t, SceneActor> before;
    for (const SceneActor& a : start) before[a.id] = a;
    for (const SceneActor& a : end) {
        // Clones made as the level ran are counted, but have no start to have walked from.
        const auto at = before.find(a.id);
        const bool placed = at != before.end() && at->second.classType == a.classType;
        const bool walked = placed && Walked(at->second, a) > kWalked;
        switch (a.classType) {
        case CLASS_GUARD:
            ++activity.guards;
            activity.hunting += a.state == static_cast<int32_t>(GUARD_HUNT);
            activity.patrolling += a.state == static_cast<int32_t>(GUARD_PATROL);
            break;
        case CLASS_AI_PLAYER:
            ++activity.aiPlayers;
            activity.aiPlayersPlaced += placed;
            activity.aiPlayersWalked += walked;
            activity.following += a.state == AI_STATE_FOLLOW;
            activity.fighting += a.state == AI_STATE_FIGHT;
            break;
        default:
            ++activity.aiPlayers2;
            activity.aiPlayers2Placed += placed;
            activity.aiPlayers2Walked += walked;
            break;
        }
    }
    activity.read = true;
    return activity;
}

const char* Verdict(bool met) { return met ? "ok" : "MISSED"; }

// The measured level nearest the one asked for (by characters, then actors).
const Result* Nearest(const std::vector<Result>& results, uint32_t actors, uint32_t characters) {
    const Result* found = nullptr;
    const auto distance = [&](const Result& r) {
        return std::make_pair(std::abs(static_cast<int>(r.level.characters) - static_cast<int>(characters)),
                              std::abs(static_cast<int>(r.level.actors) - static_cast<int>(actors)));
    };
    for (const Result& r : results) {
        if (!r.problem.empty() || r.level.crowd || (characters == 0) != (r.level.characters == 0)) continue;
        if (found == nullptr || distance(r) < distance(*found)) found = &r;
    }
    return found;
}

void PrintTargets(const Result* r, const char* title) {
    if (r == nullptr) return;
    std::printf("\ntargets, %s (measured: %s):\n", title, r->level.Name().c_str());
    std::printf("  fps >= 60:                 %7.1f  %s\n", r->fps, Verdict(r->fps >= 60.0));
    std::printf("  engine share < 25 %%:       %6.1f%%  %s\n", 100.0 * r->engineMs / r->frameMs,
                Verdict(r->engineMs < 0.25 * r->frameMs));
    std::printf("  first frame < 0.5 s, warm: %7.3f  %s\n", r->first.wallS, Verdict(r->first.wallS < 0.5));
    std::printf("  first frame < 0.5 s, cold: %7.3f  %s\n", r->firstCold.wallS, Verdict(r->firstCold.wallS < 0.5));
    std::printf("  peak memory < 200 MB:      %7.1f  %s\n", r->peakMb, Verdict(r->peakMb < 200.0));
}

// The engine's time per character: the level's engine time over its
// characters. Across levels with more and more of them it shows how their
// cost grows: it stays about the same while it grows linearly.
void PrintPerCharacter(const std::vector<Result>& results) {
    bool any = false;
    for (const Result& r : results) {
        if (!r.problem.empty() || r.level.characters == 0) continue;
        if (!any) std::printf("\nthe engine's time per character:\n");
        any = true;
        std::printf("  %15s: engine %7.3f ms: %7.2f us per character\n", r.level.Name().c_str(), r.engineMs,
                    1e3 * r.engineMs / static_cast<double>(r.level.characters));
    }
}

void PrintResults(const std::vector<Result>& results, const Options& options) {
    std::printf("\nWhole game, %dx%d headless llvmpipe, LP_NUM_THREADS=%d, %u frames of 1/60 s per level, best of %u "
                "warm runs after a cold one%s\n",
                kWidth, kHeight, options.threads, options.frames, options.repeat,
                options.noDraw ? ", the draw calls cut (not passed to the driver)" : "");
    std::printf("%8s %5s %7s %8s %8s %9s %8s %8s %8s %7s %8s %8s %9s %9s %8s %8s %6s\n", "actors", "chars", "fps",
                "frame", "engine", "eng.share", "eng.p95", "driver", "present", "cpu", "draws", "glcalls", "1st warm",
                "1st cold", "peak MB", "frames", "exit");
    for (const Result& r : results) {
        if (!r.problem.empty()) {
            std::printf("%8u %5u  failed: %s (exit %d)\n", r.level.actors, r.level.characters, r.problem.c_str(),
                        r.status);
            continue;
        }
        std::printf(
            "%8u %5u %7.1f %6.2fms %6.2fms %8.1f%% %6.2fms %6.2fms %6.2fms %5.2fms %8.0f %8.0f %8.3fs %8.3fs %8.1f %8u "
            "%6d\n",
            r.made.actors, r.made.characters, r.fps, r.frameMs, r.engineMs, 100.0 * r.engineMs / r.frameMs,
            r.engineP95, r.driverMs, r.presentMs, r.cpuMs, r.draws, r.calls, r.first.wallS, r.firstCold.wallS,
            r.peakMb, r.frames, r.status);
    }
    std::printf("\nthe first frame, from the program's start to the end of the level's first frame (warm: the "
                "quickest warm run; cold: an empty shader cache), wall and CPU time (every thread), and the pieces "
                "of machine code the driver built before it, in it and in the frames after it:\n");
    std::printf("  %15s %9s %9s %9s %9s %8s %8s %8s\n", "level", "warm", "warm cpu", "cold", "cold cpu", "before",
                "in it", "after");
    for (const Result& r : results) {
        if (!r.problem.empty()) continue;
        std::printf("  %15s %8.3fs %8.3fs %8.3fs %8.3fs %8llu %8llu %8llu\n", r.level.Name().c_str(), r.first.wallS,
                    r.first.cpuS, r.firstCold.wallS, r.firstCold.cpuS,
                    static_cast<unsigned long long>(r.firstCold.buildsBefore),
                    static_cast<unsigned long long>(r.firstCold.buildsIn),
                    static_cast<unsigned long long>(r.firstCold.buildsAfter));
    }
    std::printf("\nlevel make-up:\n");
    for (const Result& r : results) {
        std::printf("  %s: %u rooms, %u mesh objects, %u lights, %u emitters, %u bodies, %u sounds, %u markers",
                    r.level.Name().c_str(), r.made.rooms, r.made.meshes, r.made.lights, r.made.emitters,
                    r.made.bodies, r.made.sounds, r.made.markers);
        if (r.made.characters > 0) {
            std::printf("; %u characters (%u guards, %u AI Players, %u AI Player 2s) in %u actors", r.made.characters,
                        r.made.guards, r.made.aiPlayers, r.made.aiPlayers2, r.made.characterActors);
        }
        std::printf("\n");
    }
    bool anyCast = false;
    for (const Result& r : results) anyCast = anyCast || r.level.characters > 0;
    anyCast = anyCast && options.check;
    if (anyCast) std::printf("\nthe characters at work (one more run, the game saved at its end against the start scene):\n");
    for (const Result& r : results) {
        if (r.level.characters == 0 || !options.check) continue;
        const Activity& a = r.activity;
        if (!a.read) {
            std::printf("  %12s: the check run failed (see its stderr.txt)\n", r.level.Name().c_str());
            continue;
        }
        std::printf("  %15s: walked: %u of %u AI Players, %u of %u AI Player 2s placed in the level; at the end: "
                    "%u AI Players following %u, fighting %u; %u AI Player 2s; %u guards hunting %u, patrolling %u\n",
                    r.level.Name().c_str(), a.aiPlayersWalked, a.aiPlayersPlaced, a.aiPlayers2Walked,
                    a.aiPlayers2Placed, a.aiPlayers, a.following, a.fighting, a.aiPlayers2, a.guards, a.hunting,
                    a.patrolling);
    }
    std::printf("\nthe engine's time in the %zu frames after each level's first (ms):\n", kFirstFramesShown);
    for (const Result& r : results) {
        if (!r.problem.empty()) continue;
        std::printf("  %12s:", r.level.Name().c_str());
        for (double ms : r.firstEngineMs) std::printf(" %6.2f", ms);
        std::printf("\n");
    }
    PrintTargets(Nearest(results, 5000, 0), "5,000 actors");
    PrintTargets(Nearest(results, 5000, 50), "5,000 actors with 50 characters");
    for (const Result& r : results) {
        if (!r.problem.empty() || !r.level.crowd) continue;
        std::printf("\ntarget, a crowd at one spot (measured: %s):\n", r.level.Name().c_str());
        std::printf("  fps >= 30:                 %7.1f  %s\n", r.fps, Verdict(r.fps >= 30.0));
    }
    std::printf("\nwhere the main thread's driver time goes (whole run of each level, the five largest):\n");
    for (const Result& r : results) {
        if (!r.problem.empty()) continue;
        std::vector<EntryTime> entries = r.entries;
        std::sort(entries.begin(), entries.end(), [](const EntryTime& a, const EntryTime& b) { return a.seconds > b.seconds; });
        std::printf("  %12s:", r.level.Name().c_str());
        for (size_t i = 0; i < entries.size() && i < 5; ++i)
            std::printf(" %s %.2f s (%llu)", entries[i].name.c_str(), entries[i].seconds,
                        static_cast<unsigned long long>(entries[i].calls));
        std::printf("\n");
    }
    PrintPerCharacter(results);
    if (results.size() > 1) {
        std::printf("\ngrowth (engine time per draw call, the visible objects):\n");
        for (const Result& r : results) {
            if (!r.problem.empty() || r.draws <= 0) continue;
            std::printf("  %12s: %7.1f draws/frame, engine %6.3f ms = %5.2f us per draw\n", r.level.Name().c_str(),
                        r.draws, r.engineMs, 1e3 * r.engineMs / r.draws);
        }
    }
}

// Runs a program as Run does, sampling its resident memory (kB) every
// quarter of a second while it runs.
int RunSampled(const std::vector<std::string>& argv, const fs::path& folder, const std::vector<std::string>& env,
               const fs::path& errors, std::vector<std::pair<double, double>>* samples) {
    double started = 0;
    const pid_t pid = Spawn(argv, folder, env, errors, &started);
    if (pid < 0) return -1;
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    int exit = 0;
    while (waitpid(pid, &exit, WNOHANG) == 0) {
        std::ifstream in(status);
        std::string line;
        while (std::getline(in, line)) {
            if (line.compare(0, 6, "VmRSS:") == 0) samples->emplace_back(Monotonic() - started, std::atof(line.c_str() + 6));
        }
        usleep(250000);
    }
    return ExitStatus(exit);
}

// Runs a level with characters for the soak's frames after its warm-up and
// shows the game's resident memory along the run: after loading and the
// warm-up it should stay flat while the characters live.
void Soak(const Options& options, const Level& level, const fs::path& folder) {
    BenchLevelCounts made;
    std::string error;
    std::printf("\nsoak: the %s level for %u frames after its warm-up ...\n", level.Name().c_str(), options.soak);
    std::fflush(stdout);
    if (!WriteLevel(folder, level, options.soak, &made, &error)) {
        std::printf("soak: %s\n", error.c_str());
        return;
    }
    std::vector<std::pair<double, double>> samples;
    const int status =
        RunSampled({options.game, "-win=1", "-w=" + std::to_string(kWidth), "-h=" + std::to_string(kHeight)}, folder,
                   GameEnvironment(options, {}), folder / "stderr.txt", &samples);
    if (status != 0 || samples.size() < 8) {
        std::printf("soak: the game ended with %d after %zu samples (see %s)\n", status, samples.size(),
                    (folder / "stderr.txt").c_str());
        return;
    }
    // The run's first half (loading, the warm-up, the characters' first
    // hunts and fights, whose lists reach their sizes) is left out; the rest
    // is taken as frames spread evenly over its time.
    const double end = samples.back().first;
    std::printf("  resident memory (MB) at each tenth of the run:");
    for (int tenth = 1; tenth <= 10; ++tenth) {
        const double at = end * tenth / 10.0;
        const auto sample = std::lower_bound(samples.begin(), samples.end(), std::make_pair(at, 0.0));
        std::printf(" %.1f", (sample == samples.end() ? samples.back() : *sample).second / 1024.0);
    }
    const auto from = std::lower_bound(samples.begin(), samples.end(), std::make_pair(end * 0.5, 0.0));
    const double rise = samples.back().second - from->second;
    const double frames = 0.5 * static_cast<double>(level.Frames(options.soak));
    std::printf("\n  over the second half (about %.0f frames): %+.1f MB, %+.2f kB a frame  %s\n", frames,
                rise / 1024.0, rise / frames, Verdict(rise < 1024.0));
}

// One more run under `perf record` (without the frame timer), and its
// functions and libraries by share of the samples.
void Profile(const Options& options, const Level& level, const fs::path& folder) {
    BenchLevelCounts made;
    std::string error;
    if (!fs::exists(folder / "init.txt") && !WriteLevel(folder, level, options.frames, &made, &error)) {
        std::printf("profile: %s\n", error.c_str());
        return;
    }
    const fs::path data = folder / "perf.data";
    rusage usage{};
    double started = 0;
    const int status = Run({"perf", "record", "-F", "2000", "-o", data.string(), "--", options.game, "-win=1",
                            "-w=" + std::to_string(kWidth), "-h=" + std::to_string(kHeight)},
                           folder, GameEnvironment(options, {}), folder / "perf-stderr.txt", &usage, &started);
    if (status != 0 && !fs::exists(data)) {
        std::printf("profile: perf did not run (exit %d); is perf installed and allowed?\n", status);
        return;
    }
    const std::string quoted = "'" + data.string() + "'";
    const auto report = [&](const char* title, const std::string& sorting, const char* filter, int lines) {
        std::printf("\n%s\n", title);
        std::fflush(stdout);
        // perf pads its columns to the terminal's width.
        const std::string command = "perf report -i " + quoted + " --stdio --no-children " + sorting +
                                    " 2>/dev/null | grep -v '^#' | grep -v '^$' | grep -v '" + filter +
                                    "' | sed -e 's/ \\{3,\\}/   /g' -e 's/[ -]*$//' | head -" + std::to_string(lines);
        if (std::system(command.c_str()) != 0) std::printf("profile: perf report failed\n");
    };
    std::printf("\nprofile of the %s level (perf record, cpu-clock, self time):\n", level.Name().c_str());
    report("by thread and library (the rasteriser threads' fragment shaders are the JIT code):",
           "--sort comm,dso --percent-limit 0.5", "^$", 14);
    report("top named functions, every thread (JIT code and the stripped driver have no names):",
           "--sort symbol,dso", "\\] 0x", 10);
    report("the engine's own functions (the game binary, main thread):", "--comms game --dsos game --sort symbol",
           "^$", 10);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: bench_game [--actors=N[,N...]|none] [--characters=N[,N...]|none] [--crowd=N[,N...]|none] "
                     "[--cast-actors=N] [--frames=N] [--repeat=N] [--threads=N] [--soak=N] [--profile] [--keep] "
                     "[--game=PATH] [--no-draw] [--no-check] [--no-sample]\n");
        return 2;
    }
    std::vector<Level> levels;
    for (uint32_t actors : options.actors) levels.push_back(Level{actors, 0});
    for (uint32_t characters : options.characters) levels.push_back(Level{options.castActors, characters});
    for (uint32_t crowd : options.crowd) levels.push_back(Level{options.castActors, crowd, true});
    if (levels.empty()) {
        std::fprintf(stderr, "bench_game: no level to run\n");
        return 2;
    }
    const fs::path scratch = fs::temp_directory_path() / ("qv_gamebench_" + std::to_string(getpid()));
    std::vector<Result> results;
    for (const Level& level : levels) {
        const fs::path folder = scratch / level.Name();
        std::printf("level of %u actors%s ...\n", level.actors,
                    level.characters ? (" with " + std::to_string(level.characters) +
                                        (level.crowd ? " characters at one spot" : " characters"))
                                           .c_str()
                                     : "");
        std::fflush(stdout);
        results.push_back(Measure(options, level, folder));
        if (level.characters > 0 && options.check)
            results.back().activity = CheckActivity(options, level, scratch / (level.Name() + "-check"));
    }
    PrintResults(results, options);
    if (options.sample) {
        std::printf("\nthe sample ...\n");
        std::fflush(stdout);
        PrintSample(MeasureSample(options, scratch / "sample"));
    }
    if (options.soak > 0) {
        // The level with 200 characters, else the first with characters.
        const Level* chosen = nullptr;
        for (const Level& level : levels) {
            if (level.characters > 0 && !level.crowd && (chosen == nullptr || level.characters == 200)) chosen = &level;
        }
        if (chosen) Soak(options, *chosen, scratch / (chosen->Name() + "-soak"));
    }
    if (options.profile) {
        // The level with 50 characters, else the plain 5,000-actor one, else the first.
        Level chosen = levels.front();
        for (const Level& level : levels) {
            if (level.actors == 5000 && level.characters == 0) chosen = level;
        }
        for (const Level& level : levels) {
            if (level.characters == 50) chosen = level;
        }
        Profile(options, chosen, scratch / chosen.Name());
    }
    std::error_code ignored;
    if (options.keep) {
        std::printf("\nfolders kept in %s\n", scratch.c_str());
    } else {
        fs::remove_all(scratch, ignored);
    }
    bool ok = true;
    for (const Result& r : results) ok = ok && r.problem.empty();
    return ok ? 0 : 1;
}
