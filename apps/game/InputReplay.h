#pragma once
// Recorded input, for tests and for keeping what a developer played: a text
// file of keyboard and mouse events, each on the frame before which it came.
// QV_INPUT_REPLAY names a file whose events the game pushes into the
// toolkit's queue frame by frame, so that they reach the game through the
// pump and the window procedure exactly as the device's own do;
// QV_INPUT_RECORD names a file into which every key and mouse event the game
// takes is written as it comes (both may be set: the recording then holds
// the replayed events and whatever was played over them). The game reads
// nothing of either otherwise.
//
// One event a line, its frame first; frames count from 1, the first frame
// of the message loop, and never go back. Blank lines and "#" comments are
// skipped.
//
//   30 key down W          a key by its name: "W", "Escape", "Left Shift", "F12", "Keypad 0" ...
//   90 key up W
//   120 mouse 40 -12       the mouse 40 pixels right of the window's centre and 12 above it:
//                          each frame puts it back at the centre, so this is the frame's movement
//   121 button down left   left, right, middle, x1 or x2, where the mouse stands
//   122 button up left
//   200 wheel -1           steps, forward positive
//
// Lines a test writes to look at the game (never recorded), run after the
// frame has been drawn:
//
//   200 capture menu.tga 320x240   the screen scaled to that size (the
//                                  viewport's own without one), saved in the base folder
//   200 save state.qva             the world written as the actor system's "Save Game" writes it
//   300 quit                       the window's close request

#include "platform/Window.h"

#include <cstdint>
#include <string>
#include <vector>

struct InputReplayEvent {
    enum Kind : uint8_t { INPUT, CAPTURE, SAVE, QUIT };
    uint32_t frame = 0;
    Kind kind = INPUT;
    // INPUT: the event; a mouse position is relative to the window's centre
    // (where the input holds the cursor) here, and a button's position is
    // where the mouse stands when it comes.
    PlatformInputEvent input;
    std::string file;             // CAPTURE, SAVE
    int width = 0, height = 0;    // CAPTURE; 0: the viewport's size
};

// The events of a recording; false with "line N: ..." in *error, and no
// events, when a line is not one of the above.
bool InputReplay_Parse(const std::string& text, std::vector<InputReplayEvent>* events, std::string* error);
// The line that records an event the pump took before the frame (without
// its line end); empty for an event that is not recorded (a key's
// auto-repeat, a key without a name).
std::string InputReplay_FormatEvent(uint32_t frame, const PlatformInputEvent& event);

// Reads QV_INPUT_REPLAY and opens QV_INPUT_RECORD. False, with the file in
// *file and the problem in *error, when the recording to replay cannot be
// read or has a bad line, or the one to record cannot be written.
bool InputReplay_Start(std::string* file, std::string* error);
// Before each frame of the message loop: pushes the coming frame's events.
// True when it pushed any; the loop then takes them in before it runs the
// frame (and asks again, which then counts the frame and answers false).
bool InputReplay_BeforeFrame();
// After each frame of the message loop: that frame's captures, saves and quit.
void InputReplay_AfterFrame();
// True while a replay has events still to come: the game then runs, and
// reads the recorded mouse moves, whether or not its window has the focus,
// as a recording plays on.
bool InputReplay_Playing();
// Stops replaying and recording (the recording is complete on the disk).
void InputReplay_Reset();
