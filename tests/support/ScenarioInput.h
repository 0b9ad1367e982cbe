#pragma once
// What a player does in a scenario, frame by frame, written as the game's
// recorded-input file (see apps/game/InputReplay.h), which the game pushes
// into its input through the same path the device's events take:
//
//   ScenarioInput input;
//   input.Hold("W", 30, 90);                // W down from frame 30, up at 90
//   input.ClickAt(120, 400, 260);           // the menu cursor to (400, 260), then a click
//   input.Capture(130, "menu.tga", 320, 240);
//   input.Quit(131);
//   scenario.UseInput(input);
//
// Frames count from 1, the first frame of the game's message loop. Events
// of one frame keep the order they were given in.

#include <cstdint>
#include <string>
#include <vector>

class ScenarioInput {
public:
    // The menu cursor: the UI System moves it by 20 reference units for
    // each unit of the mouse axis, which is 0.032 a pixel of mouse motion,
    // and starts it at (100, 70).
    static constexpr float kUnitsPerMousePixel = 20.0f * 0.032f;
    static constexpr float kCursorStartX = 100.0f, kCursorStartY = 70.0f;

    ScenarioInput& Key(uint32_t frame, const std::string& key, bool down);
    // Down on `from`, up on `to`.
    ScenarioInput& Hold(const std::string& key, uint32_t from, uint32_t to);
    // Down on the frame, up on the next.
    ScenarioInput& Press(uint32_t frame, const std::string& key);
    // The mouse moved by (dx, dy) pixels during the frame.
    ScenarioInput& Mouse(uint32_t frame, int dx, int dy);
    // A button down on the frame and up on the next ("left", "right" ...).
    ScenarioInput& Click(uint32_t frame, const std::string& button = "left");
    ScenarioInput& Button(uint32_t frame, const std::string& button, bool down);
    ScenarioInput& Wheel(uint32_t frame, int steps);

    // The menu cursor moved on the frame to (x, y) in reference units from
    // where the earlier moves left it, then the left button down on the
    // next frame and up on the one after. The cursor lands within a third
    // of a unit of the point.
    ScenarioInput& ClickAt(uint32_t frame, float x, float y);
    ScenarioInput& MoveCursorTo(uint32_t frame, float x, float y);
    // Where the moves so far have put the menu cursor, and a cursor that
    // starts again at (100, 70), as a newly shown menu's does.
    float CursorX() const { return m_CursorX; }
    float CursorY() const { return m_CursorY; }
    void ResetCursor();

    // After the frame is drawn: the screen scaled to width x height and
    // saved as the file in the game's folder.
    ScenarioInput& Capture(uint32_t frame, const std::string& file, int width, int height);
    // After the frame: the whole world saved as an actor file in the game's folder.
    ScenarioInput& SaveState(uint32_t frame, const std::string& file);
    // The window's close request after the frame.
    ScenarioInput& Quit(uint32_t frame);
    // A line as it stands ("45 key down Escape"), for what the helpers above do not say.
    ScenarioInput& Line(uint32_t frame, const std::string& event);

    // The file's text, events in frame order.
    std::string Text() const;
    bool Empty() const { return m_Lines.empty(); }

private:
    struct Entry {
        uint32_t frame;
        std::string event;
    };
    std::vector<Entry> m_Lines;
    float m_CursorX = kCursorStartX;
    float m_CursorY = kCursorStartY;
};
