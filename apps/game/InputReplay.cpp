/*
 * Plays a scripted list of input events into the game frame by frame and can also record the
 * player's input in the same text form. InputReplay_Start reads the QV_INPUT_REPLAY file through
 * InputReplay_Parse into the single ReplayState. It also opens the QV_INPUT_RECORD file and makes
 * Record the platform's input observer. Around each frame of the message loop,
 * InputReplay_BeforeFrame pushes that frame's key, mouse, button and wheel events to the platform.
 * InputReplay_AfterFrame then runs the captures, saves and quit up to the frame just begun and
 * steps past every event it reaches. Mouse moves are kept as offsets from the cursor's home, so
 * Push and InputReplay_FormatEvent convert in opposite directions.
 */
#include "apps/game/InputReplay.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/base/FileSystem.h"
#include "kernel/base/Maths.h"
#include "kernel/base/Path.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "services/input/Input.h"
#include "services/render/View.h"
#include "services/storage/ScreenCapture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

namespace {

// A move of the mouse larger than any screen is no recorded move.
constexpr long kLargestMouseOffset = 100000;
// A wheel event's steps in either direction, and each side of a capture, are held to these bounds
// when a script is parsed; a larger value fails its line.
constexpr long kLargestWheelSteps = 1000;
constexpr long kLargestCaptureSide = 16384;

// Maps each mouse button to the word a script uses for it; ReadEvent looks names up here and
// InputReplay_FormatEvent writes them from here, so reading and writing agree.
struct ButtonName {
    int button;
    const char* name;
};
constexpr ButtonName kButtonNames[] = {
    {PLATFORM_BUTTON_LEFT, "left"}, {PLATFORM_BUTTON_RIGHT, "right"}, {PLATFORM_BUTTON_MIDDLE, "middle"},
    {PLATFORM_BUTTON_X1, "x1"},     {PLATFORM_BUTTON_X2, "x2"},
};

// All replay and recording state lives in this one global; InputReplay_Reset returns it to these
// defaults.
struct ReplayState {
    std::vector<InputReplayEvent> events;
    size_t next = 0;              // the first event not yet pushed or run
    uint32_t framesStarted = 0;   // frames of the message loop begun so far
    // Equals framesStarted + 1 once InputReplay_BeforeFrame has pushed that frame's events, so its
    // next call for the same frame starts the frame instead of pushing again.
    uint32_t pushedFor = 0;       // the frame whose input events were pushed
    // The recording file, open from InputReplay_Start until InputReplay_Reset; null when nothing
    // is recorded.
    std::FILE* record = nullptr;
};
ReplayState g_Replay;

// A whole number in the range, the entire word; false otherwise.
bool ReadNumber(const std::string& word, long lowest, long highest, long* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    // errno is cleared so an out-of-range value, which strtol reports only through errno, is not
    // confused with an error left by an earlier call.
    errno = 0;
    const long read = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || read < lowest || read > highest) return false;
    *value = read;
    return true;
}

bool ReadDirection(const std::string& word, bool* down) {
    if (word != "down" && word != "up") return false;
    *down = word == "down";
    return true;
}

// One line's words after the frame into the event; the problem otherwise.
std::string ReadEvent(const std::vector<std::string>& words, InputReplayEvent* event) {
    // words[0] is the frame, already read by InputReplay_Parse, which also makes sure words[1]
    // exists.
    const std::string& what = words[1];
    const size_t count = words.size();
    PlatformInputEvent& input = event->input;
    if (what == "key") {
        if (count < 4 || !ReadDirection(words[2], &input.down)) return "a key event is \"key down <name>\" or \"key up <name>\"";
        std::string name = words[3];
        // Key names may hold spaces: every word from the fourth on is joined back with single
        // spaces, so runs of spaces in the script collapse to one.
        for (size_t i = 4; i < count; ++i) name += " " + words[i];
        input.kind = PlatformInputEvent::KEY;
        input.key = Platform_KeyFromName(name);
        if (input.key == 0) return "no key is named \"" + name + "\"";
        return {};
    }
    if (what == "mouse") {
        long dx = 0, dy = 0;
        if (count != 4 || !ReadNumber(words[2], -kLargestMouseOffset, kLargestMouseOffset, &dx) ||
            !ReadNumber(words[3], -kLargestMouseOffset, kLargestMouseOffset, &dy))
            return "a mouse event is \"mouse <dx> <dy>\" in whole pixels";
        input.kind = PlatformInputEvent::MOUSE_MOTION;
        // The offset stays relative here; Push adds the cursor home when the event is played.
        input.x = static_cast<int>(dx);
        input.y = static_cast<int>(dy);
        return {};
    }
    if (what == "button") {
        if (count != 4 || !ReadDirection(words[2], &input.down)) return "a button event is \"button down|up left|right|middle|x1|x2\"";
        input.kind = PlatformInputEvent::MOUSE_BUTTON;
        for (const ButtonName& button : kButtonNames) {
            if (words[3] == button.name) input.button = button.button;
        }
        if (input.button == 0) return "no mouse button is named \"" + words[3] + "\"";
        return {};
    }
    if (what == "wheel") {
        long steps = 0;
        // A wheel of 0 steps is refused, as it would move nothing.
        if (count != 3 || !ReadNumber(words[2], -kLargestWheelSteps, kLargestWheelSteps, &steps) || steps == 0)
            return "a wheel event is \"wheel <steps>\", not 0";
        input.kind = PlatformInputEvent::MOUSE_WHEEL;
        input.wheel = static_cast<int>(steps);
        return {};
    }
    if (what == "capture") {
        event->kind = InputReplayEvent::CAPTURE;
        if (count < 3 || count > 4) return "a capture is \"capture <file> [<width>x<height>]\"";
        event->file = words[2];
        if (count == 4) {
            const std::string& size = words[3];
            // The size is split at its first 'x': "800x600" gives width 800 and height 600, while
            // "800x" or "x600" fails because an empty word is no number.
            const size_t x = size.find('x');
            long width = 0, height = 0;
            if (x == std::string::npos || !ReadNumber(size.substr(0, x), 1, kLargestCaptureSide, &width) ||
                !ReadNumber(size.substr(x + 1), 1, kLargestCaptureSide, &height))
                return "a capture's size is <width>x<height> in pixels";
            event->width = static_cast<int>(width);
            event->height = static_cast<int>(height);
        }
        return {};
    }
    if (what == "save") {
        event->kind = InputReplayEvent::SAVE;
        if (count != 3) return "a save is \"save <file>\"";
        event->file = words[2];
        return {};
    }
    if (what == "quit") {
        event->kind = InputReplayEvent::QUIT;
        if (count != 2) return "\"quit\" takes nothing after it";
        return {};
    }
    return "no event is called \"" + what + "\"";
}

void Record(const PlatformInputEvent& event) {
    if (g_Replay.record == nullptr) return;
    // The event comes before the next frame to run.
    const std::string line = InputReplay_FormatEvent(g_Replay.framesStarted + 1, event);
    // Repeated keys, keys with no name and unknown buttons format as empty and are left out of the
    // recording.
    if (line.empty()) return;
    std::fprintf(g_Replay.record, "%s\n", line.c_str());
    // Whatever ends the game, what was played is on the disk.
    std::fflush(g_Replay.record);
}

// A recording of a few lines a frame stays far below this for hours of play.
constexpr uint64_t kLargestReplayFile = 64 << 20;

// A file larger than kLargestReplayFile (64 MiB) is refused by Platform_ReadRegularFile, whose
// message lands in error.
bool ReadFile(const char* path, std::string* text, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!Platform_ReadRegularFile(path, kLargestReplayFile, &bytes, error)) return false;
    text->assign(bytes.begin(), bytes.end());
    return true;
}

// Turns a parsed event into the platform's: a motion's offset becomes a position by adding the
// cursor home, and that position is kept in mouseX/mouseY for later buttons of the same frame.
// With home (400, 300), "mouse 5 -3" goes to (405, 297) and a following button press lands there.
void Push(const InputReplayEvent& event, int* mouseX, int* mouseY) {
    PlatformInputEvent input = event.input;
    int cx = 0, cy = 0;
    Input_GetCursorHome(&cx, &cy);
    if (input.kind == PlatformInputEvent::MOUSE_MOTION) {
        input.x += cx;
        input.y += cy;
        *mouseX = input.x;
        *mouseY = input.y;
    } else if (input.kind == PlatformInputEvent::MOUSE_BUTTON) {
        input.x = *mouseX;
        input.y = *mouseY;
    }
    // A refused event is reported on standard error and dropped; the replay goes on.
    if (!Platform_PushInputEvent(input)) {
        std::fprintf(stderr, "game: input replay: the toolkit did not take an event of frame %u\n", event.frame);
    }
}

// Why a capture's file was not written: the game writes only inside its
// folder (as the actor system judges the name), a size larger than the
// screen captures nothing, and the rest is what the system said of the
// write.
std::string CaptureFault(const std::string& file, int error) {
    std::string landing;
    // The checks run in this order, so a name outside the folder is reported before a missing
    // capture, and errno's text is used only when both pass.
    if (!Path_WriteInside(g_ActorSystem->m_BaseDirectory, file, &landing)) return "outside the game's folder";
    if (Screen_GetCapture() == nullptr) return "nothing was captured";
    return error != 0 ? File_WriteFaultText(error) : "it could not be written";
}

void RunAfterFrame(const InputReplayEvent& event) {
    if (g_ActorSystem == nullptr) return;
    switch (event.kind) {
    case InputReplayEvent::CAPTURE: {
        Vector2 size{static_cast<float>(event.width), static_cast<float>(event.height)};
        // A capture with no size takes the viewport's current width and height.
        if (event.width == 0) {
            size = Vector2{static_cast<float>(Graphics_GetViewportWidth()), static_cast<float>(Graphics_GetViewportHeight())};
        }
        g_ActorSystem->HandleMessage(MSG_CAPTURE_BACKBUFFER, Args_Of(&size));
        // errno is cleared just before the save so that, on failure, the error read after it
        // belongs to the save and not to the backbuffer capture or an earlier call.
        errno = 0;
        // Only a result of 1 counts as written; anything else is reported and play continues.
        if (g_ActorSystem->HandleMessage(MSG_CAPTURE_SAVE, Args_Of(event.file.c_str())) != 1) {
            const int error = errno;
            std::fprintf(stderr, "game: input replay: capture \"%s\" of frame %u not written: %s\n",
                         Text_Printable(event.file).c_str(), event.frame, CaptureFault(event.file, error).c_str());
        }
        break;
    }
    case InputReplayEvent::SAVE:
        if (g_ActorSystem->HandleMessage(MSG_SAVE_GAME, Args_Of(event.file.c_str())) != 1)
            std::fprintf(stderr, "game: input replay: \"%s\" of frame %u not saved: %s\n", Text_Printable(event.file).c_str(),
                         event.frame, Text_Printable(g_ActorSystem->GetError()).c_str());
        break;
    case InputReplayEvent::QUIT: Platform_RequestQuit(); break;
    // Input events were already pushed by InputReplay_BeforeFrame, so reaching them here only
    // steps past them.
    case InputReplayEvent::INPUT: break;
    }
}

}  // namespace

// Text after '#' is dropped, blank lines are skipped, and every other line must be a frame from 1
// to INT32_MAX followed by one event. Frames may repeat but never go down, so the list comes out
// sorted, which InputReplay_BeforeFrame and InputReplay_AfterFrame rely on. At the first bad line,
// events is emptied and error reads "line N: problem".
bool InputReplay_Parse(const std::string& text, std::vector<InputReplayEvent>* events, std::string* error) {
    events->clear();
    std::istringstream lines(text);
    std::string line;
    uint32_t lineNumber = 0;
    // Starting at 1 lets the first line carry any frame from 1 up.
    uint32_t lastFrame = 1;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream wordStream(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(wordStream), std::istream_iterator<std::string>()};
        if (words.empty()) continue;
        const auto fail = [&](const std::string& problem) {
            *error = "line " + std::to_string(lineNumber) + ": " + problem;
            events->clear();
            return false;
        };
        long frame = 0;
        if (!ReadNumber(words[0], 1, INT32_MAX, &frame)) return fail("a line starts with its frame, a number from 1");
        if (static_cast<uint32_t>(frame) < lastFrame)
            return fail("frame " + words[0] + " comes after frame " + std::to_string(lastFrame));
        if (words.size() < 2) return fail("frame " + words[0] + " has no event");
        InputReplayEvent event;
        event.frame = static_cast<uint32_t>(frame);
        if (const std::string problem = ReadEvent(words, &event); !problem.empty()) return fail(problem);
        lastFrame = event.frame;
        events->push_back(std::move(event));
    }
    return true;
}

// Writes an event in the form InputReplay_Parse reads, or an empty string for one with no such
// form: a key repeat, a key with no name, a button missing from kButtonNames, or any other kind.
std::string InputReplay_FormatEvent(uint32_t frame, const PlatformInputEvent& event) {
    const std::string at = std::to_string(frame) + " ";
    switch (event.kind) {
    case PlatformInputEvent::KEY: {
        const std::string name = Platform_KeyName(event.key);
        if (event.repeat || name.empty()) return {};
        return at + "key " + (event.down ? "down " : "up ") + name;
    }
    case PlatformInputEvent::MOUSE_MOTION: {
        int cx = 0, cy = 0;
        Input_GetCursorHome(&cx, &cy);
        // Subtracting the cursor home undoes Push: a motion to (405, 297) with home (400, 300) is
        // written as "mouse 5 -3".
        return at + "mouse " + std::to_string(event.x - cx) + " " + std::to_string(event.y - cy);
    }
    case PlatformInputEvent::MOUSE_BUTTON:
        for (const ButtonName& button : kButtonNames) {
            if (button.button == event.button) return at + "button " + (event.down ? "down " : "up ") + button.name;
        }
        return {};
    case PlatformInputEvent::MOUSE_WHEEL: return at + "wheel " + std::to_string(event.wheel);
    }
    return {};
}

// Resetting first means a second start keeps nothing from an earlier run. On failure, file holds
// the path that failed and error the reason; a record file that cannot be opened also drops a
// replay already loaded, through InputReplay_Reset.
bool InputReplay_Start(std::string* file, std::string* error) {
    InputReplay_Reset();
    if (const char* replay = std::getenv("QV_INPUT_REPLAY"); replay != nullptr && *replay != 0) {
        std::string text;
        *file = replay;
        if (!ReadFile(replay, &text, error) || !InputReplay_Parse(text, &g_Replay.events, error)) return false;
        // The recorded moves are the frames' mouse motion whichever window
        // has the focus, as the recording plays on without it.
        Input_HoldCursorWithoutFocus(g_Replay.events.empty() ? 0 : 1);
    }
    if (const char* record = std::getenv("QV_INPUT_RECORD"); record != nullptr && *record != 0) {
        // Opened with "wb", an existing recording at that path is overwritten.
        g_Replay.record = std::fopen(record, "wb");
        if (g_Replay.record == nullptr) {
            *file = record;
            *error = std::strerror(errno);
            InputReplay_Reset();
            return false;
        }
        // The header begins with '#', so InputReplay_Parse skips it when the recording is played
        // back.
        std::fprintf(g_Replay.record, "# frame, event: keys by name, the mouse off the window's centre in pixels\n");
        Platform_SetInputObserver(&Record);
    }
    return true;
}

// The first call for a frame pushes that frame's input events and returns true without starting
// the frame, so the caller can deliver them first. The next call, or the first when nothing was
// pushed, counts the frame as started and returns false.
bool InputReplay_BeforeFrame() {
    const uint32_t coming = g_Replay.framesStarted + 1;
    std::vector<InputReplayEvent>& events = g_Replay.events;
    if (g_Replay.pushedFor != coming) {
        g_Replay.pushedFor = coming;
        // A button goes where the mouse stands: where this frame's motion put
        // it, else where it is now.
        int mouseX = 0, mouseY = 0;
        Platform_GetCursorPos(&mouseX, &mouseY);
        bool pushed = false;
        // Starting at next is enough: InputReplay_AfterFrame has stepped past every event of the
        // frames already started, and the sorted list puts this frame's events right after them.
        for (size_t i = g_Replay.next; i < events.size() && events[i].frame == coming; ++i) {
            if (events[i].kind != InputReplayEvent::INPUT) continue;
            Push(events[i], &mouseX, &mouseY);
            pushed = true;
        }
        if (pushed) return true;
    }
    g_Replay.framesStarted = coming;
    return false;
}

// Runs, in order, every event up to the frame just started and steps next past input events too,
// so a frame whose events were all input still moves the replay on.
void InputReplay_AfterFrame() {
    const uint32_t frame = g_Replay.framesStarted;
    std::vector<InputReplayEvent>& events = g_Replay.events;
    while (g_Replay.next < events.size() && events[g_Replay.next].frame <= frame) {
        RunAfterFrame(events[g_Replay.next]);
        ++g_Replay.next;
    }
    // Played to its end, the game is the player's again.
    if (!InputReplay_Playing()) Input_HoldCursorWithoutFocus(0);
}

// True while any parsed event has not yet been stepped past by InputReplay_AfterFrame.
bool InputReplay_Playing() { return g_Replay.next < g_Replay.events.size(); }

void InputReplay_Reset() {
    // The observer is removed and the cursor released before any record file is closed and the
    // state returns to its defaults; with nothing started, this changes nothing else.
    Platform_SetInputObserver(nullptr);
    Input_HoldCursorWithoutFocus(0);
    if (g_Replay.record != nullptr) std::fclose(g_Replay.record);
    g_Replay = ReplayState{};
}
