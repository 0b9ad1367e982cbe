/*
 * Turns a player's actions into the text of a recorded-input file. Each helper ends in Line, which
 * stores a frame-tagged event. Click, Hold and Press are built from button or key downs and ups.
 * MoveCursorTo keeps its own copy of the menu cursor in m_CursorX and m_CursorY, so that each call
 * can turn a target point into a mouse delta from where earlier calls left it. Text sorts the
 * events by frame.
 */
#include "tests/support/ScenarioInput.h"

#include <algorithm>
#include <cmath>

namespace {

// The UI System's reference screen, whose edges bound the tracked cursor.
constexpr float kRefWidth = 800.0f, kRefHeight = 600.0f;

}  // namespace

ScenarioInput& ScenarioInput::Line(uint32_t frame, const std::string& event) {
    m_Lines.push_back(Entry{frame, event});
    return *this;
}

ScenarioInput& ScenarioInput::Key(uint32_t frame, const std::string& key, bool down) {
    return Line(frame, std::string("key ") + (down ? "down " : "up ") + key);
}

ScenarioInput& ScenarioInput::Hold(const std::string& key, uint32_t from, uint32_t to) {
    return Key(from, key, true).Key(to, key, false);
}

ScenarioInput& ScenarioInput::Press(uint32_t frame, const std::string& key) { return Hold(key, frame, frame + 1); }

ScenarioInput& ScenarioInput::Mouse(uint32_t frame, int dx, int dy) {
    return Line(frame, "mouse " + std::to_string(dx) + " " + std::to_string(dy));
}

ScenarioInput& ScenarioInput::Button(uint32_t frame, const std::string& button, bool down) {
    return Line(frame, std::string("button ") + (down ? "down " : "up ") + button);
}

ScenarioInput& ScenarioInput::Click(uint32_t frame, const std::string& button) {
    return Button(frame, button, true).Button(frame + 1, button, false);
}

ScenarioInput& ScenarioInput::Wheel(uint32_t frame, int steps) { return Line(frame, "wheel " + std::to_string(steps)); }

ScenarioInput& ScenarioInput::MoveCursorTo(uint32_t frame, float x, float y) {
    // Rounding to whole pixels leaves at most 0.32 units of error. From the start at x 100 to x
    // 400: 300 / 0.64 = 468.75, which rounds to 469 pixels, and the cursor lands at 100 + 469 ×
    // 0.64 = 400.16.
    const int dx = static_cast<int>(std::lround((x - m_CursorX) / kUnitsPerMousePixel));
    const int dy = static_cast<int>(std::lround((y - m_CursorY) / kUnitsPerMousePixel));
    // The UI System keeps its cursor on its reference screen.
    m_CursorX = std::clamp(m_CursorX + static_cast<float>(dx) * kUnitsPerMousePixel, 0.0f, kRefWidth);
    m_CursorY = std::clamp(m_CursorY + static_cast<float>(dy) * kUnitsPerMousePixel, 0.0f, kRefHeight);
    return Mouse(frame, dx, dy);
}

ScenarioInput& ScenarioInput::ClickAt(uint32_t frame, float x, float y) {
    // The button goes down on the frame after the move, so the cursor is already in place when the
    // click arrives.
    return MoveCursorTo(frame, x, y).Click(frame + 1);
}

void ScenarioInput::ResetCursor() {
    m_CursorX = kCursorStartX;
    m_CursorY = kCursorStartY;
}

ScenarioInput& ScenarioInput::Capture(uint32_t frame, const std::string& file, int width, int height) {
    return Line(frame, "capture " + file + " " + std::to_string(width) + "x" + std::to_string(height));
}

ScenarioInput& ScenarioInput::SaveState(uint32_t frame, const std::string& file) { return Line(frame, "save " + file); }

ScenarioInput& ScenarioInput::Quit(uint32_t frame) { return Line(frame, "quit"); }

std::string ScenarioInput::Text() const {
    std::vector<Entry> lines = m_Lines;
    // The lines are copied, so the stored order and later appends are unaffected. A stable sort
    // keeps the events of one frame in the order they were given.
    std::stable_sort(lines.begin(), lines.end(), [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
    std::string text;
    for (const Entry& line : lines) text += std::to_string(line.frame) + " " + line.event + "\n";
    return text;
}
