/*
 * Loads and drives the menu's picture buttons. Load fills a button's members from a button file
 * through the ButtonKeys member pointers, loading pictures and sounds under g_MediaPrefix. The
 * shell then passes each button pointer moves, clicks and timer ticks, which move it between the
 * normal, hover and bubble states. Draw paints the picture of that state into g_Offscreen. A click
 * either sends a message to g_ShellWindow or opens the button's command.
 */
#include "frontends/launcher/MenuButton.h"

#include "frontends/common/Paths.h"
#include "frontends/common/Tokenizer.h"
#include "frontends/launcher/LauncherApp.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "platform/shell/ShellOpen.h"
#include "platform/shell/ShellSound.h"
#include "platform/shell/Timer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::string g_MediaPrefix = " ";
HWND g_ShellWindow = nullptr;
CQVBitmap* g_Offscreen = nullptr;
// Each constructed button takes the next value, so ids are distinct and start at 1. They serve
// both as timer ids and as the WM_LAUNCH_BUTTON parameter.
int32_t g_NextButtonId = 1;

enum class ButtonValue { Image, Number, Text, Flag };

// The keys of a button file in their order.
struct ButtonKeys {
    struct Key {
        const char* key;
        ButtonValue kind;
        std::unique_ptr<CQVBitmap> CQVMenuButton::*image;
        int32_t CQVMenuButton::*number;
        std::string CQVMenuButton::*text;
    };
    static const Key kKeys[13];
};

// Load walks this array in order, so a button file must hold these 13 keys in this sequence. In
// each entry only the pointer that matches its kind is set.
const ButtonKeys::Key ButtonKeys::kKeys[13] = {
    {"image_lo", ButtonValue::Image, &CQVMenuButton::m_NormalImage, nullptr, nullptr},
    {"image_hi", ButtonValue::Image, &CQVMenuButton::m_HoverImage, nullptr, nullptr},
    {"image_bubble", ButtonValue::Image, &CQVMenuButton::m_BubbleImage, nullptr, nullptr},
    {"pos_x", ButtonValue::Number, nullptr, &CQVMenuButton::m_PosX, nullptr},
    {"pos_y", ButtonValue::Number, nullptr, &CQVMenuButton::m_PosY, nullptr},
    {"rect_l", ButtonValue::Number, nullptr, &CQVMenuButton::m_RectLeft, nullptr},
    {"rect_t", ButtonValue::Number, nullptr, &CQVMenuButton::m_RectTop, nullptr},
    {"rect_r", ButtonValue::Number, nullptr, &CQVMenuButton::m_RectRight, nullptr},
    {"rect_b", ButtonValue::Number, nullptr, &CQVMenuButton::m_RectBottom, nullptr},
    {"sound_hoover", ButtonValue::Text, nullptr, nullptr, &CQVMenuButton::m_HoverSound},
    {"sound_click", ButtonValue::Text, nullptr, nullptr, &CQVMenuButton::m_ClickSound},
    {"execute_cmd", ButtonValue::Text, nullptr, nullptr, &CQVMenuButton::m_Command},
    {"shutdown", ButtonValue::Flag, nullptr, &CQVMenuButton::m_Shutdown, nullptr},
};

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Sends a message to the shell window and returns when it is handled.
void SendToShell(uint32_t message, WPARAM wParam = 0) {
    // Without a shell window nothing is sent, so an exit, settings or shutdown click then only
    // plays its sound.
    if (g_ShellWindow != nullptr) Platform_DispatchMessage(WindowMessage{g_ShellWindow, message, wParam, 0});
}

// A sound of the menu, played while the menu goes on; a button without one
// plays nothing.
void PlayMenuSound(const std::string& file) {
    if (!file.empty()) Platform_PlaySound(Frontend_DiskPath(g_MediaPrefix + file));
}

// Sounds are read with their button, not when they first play.
void LoadMenuSound(const std::string& file) {
    if (!file.empty()) Platform_LoadSound(Frontend_DiskPath(g_MediaPrefix + file));
}

}  // namespace

CQVMenuButton::CQVMenuButton() : m_Id(g_NextButtonId++) {}

bool CQVMenuButton::Load(const std::string& path, std::string* why) {
    const auto refuse = [&](const FrontendFault& fault) {
        if (why != nullptr) *why = Frontend_FaultText(path, fault) + ".";
        return false;
    };
    std::string openWhy;
    std::unique_ptr<std::FILE, FileCloser> file(Frontend_OpenFile(path, &openWhy, kFrontendTextLargest));
    if (!file) return refuse({0, openWhy});
    CQVTokenizer tokens;
    if (!tokens.Read(file.get(), " =")) return refuse(Frontend_ReadFault(tokens));
    for (const ButtonKeys::Key& key : ButtonKeys::kKeys) {
        FrontendFault fault;
        const char* value = Frontend_ReadKey(tokens, key.key, &fault);
        if (value == nullptr) return refuse(fault);
        // A key set to kFrontendNull leaves its member as it was; for a new button that means no
        // picture, 0, an empty text or no shutdown.
        if (std::strcmp(value, kFrontendNull) == 0) continue;
        switch (key.kind) {
        case ButtonValue::Image: {
            auto image = std::make_unique<CQVBitmap>();
            std::string pictureWhy;
            if (!image->LoadFromFile(g_MediaPrefix + value, &pictureWhy))
                return refuse({tokens.GetTokenLine(), "the picture " + g_MediaPrefix + value + " is refused: " + pictureWhy});
            this->*key.image = std::move(image);
            break;
        }
        case ButtonValue::Number:
            // Places and rectangles are held to the sides a picture can
            // have: beyond them nothing shows or is hit, and sums with the
            // pictures' sizes stay in range.
            this->*key.number = std::clamp(Frontend_ReadInt(value), -kBitmapMaxSide, kBitmapMaxSide);
            break;
        case ButtonValue::Text: this->*key.text = value; break;
        // Only the exact text "true" sets the flag; any other value, such as "1", clears it. The
        // flag is kept in m_Shutdown as 0 or 1.
        case ButtonValue::Flag: this->*key.number = std::strcmp(value, "true") == 0 ? 1 : 0; break;
        }
    }
    // Sounds load only after every key has been read, so a file refused partway loads none of its
    // sounds.
    LoadMenuSound(m_HoverSound);
    LoadMenuSound(m_ClickSound);
    return true;
}

void CQVMenuButton::Draw() const {
    const CQVBitmap* images[] = {m_NormalImage.get(), m_HoverImage.get(), m_BubbleImage.get()};
    // The state indexes this array in normal, hover, bubble order. A state whose picture is
    // missing draws nothing.
    if (const CQVBitmap* image = images[m_State]) image->DrawTo(g_Offscreen, m_PosX, m_PosY);
}

bool CQVMenuButton::HitTest(int x, int y) const {
    // The rectangle is half-open, and only a button with a normal picture can be hit. For example,
    // with rect_l 10 and rect_r 50, x from 10 to 49 hits and x 50 misses.
    return m_NormalImage != nullptr && x >= m_RectLeft && x < m_RectRight && y >= m_RectTop && y < m_RectBottom;
}

int CQVMenuButton::OnMouseMove(int x, int y) {
    if (m_NormalImage == nullptr) return 0;
    if (HitTest(x, y)) {
        HoverEnter();
        return 1;
    }
    // Leaving resets every part of the hover, so the next entry restarts the bubble delay and
    // plays the hover sound again.
    m_State = BUTTON_NORMAL;
    m_HoverSoundPlayed = false;
    Platform_KillTimer(g_ShellWindow, static_cast<uintptr_t>(m_Id));
    m_TimerRunning = false;
    return 0;
}

void CQVMenuButton::HoverEnter() {
    // This runs on every move inside the rectangle. A bubble already shown stays, and the timer
    // and sound start only once per visit.
    if (m_State != BUTTON_BUBBLE) m_State = BUTTON_HOVER;
    if (!m_TimerRunning) {
        Platform_SetTimer(g_ShellWindow, static_cast<uintptr_t>(m_Id), kBubbleDelayMs);
        m_TimerRunning = true;
    }
    if (!m_HoverSoundPlayed) {
        PlayMenuSound(m_HoverSound);
        m_HoverSoundPlayed = true;
    }
}

int CQVMenuButton::OnTimer(uintptr_t timerId) {
    // A tick carrying another button's id changes nothing here and returns 0.
    if (timerId != static_cast<uintptr_t>(m_Id)) return 0;
    m_State = BUTTON_BUBBLE;
    // The running flag stays until the pointer leaves, so the bubble is not
    // started again while the pointer rests.
    Platform_KillTimer(g_ShellWindow, timerId);
    return 1;
}

int CQVMenuButton::OnLButtonDown(int x, int y) {
    if (!HitTest(x, y)) return 0;
    Click();
    return 1;
}

void CQVMenuButton::Click() {
    PlayMenuSound(m_ClickSound);
    // Commands are tested in this order: "exit" and "SPECIAL_1" win over the shutdown flag, a
    // shutdown button then hands its id to the shell, and any other command is opened directly.
    if (m_Command == "exit") {
        SendToShell(WM_CLOSE);
    } else if (m_Command == "SPECIAL_1") {
        SendToShell(WM_OPEN_SETTINGS);
    } else if (m_Shutdown != 0) {
        SendToShell(WM_LAUNCH_BUTTON, static_cast<WPARAM>(m_Id));
    } else {
        Launch();
    }
}

void CQVMenuButton::Launch(const std::string& parameters) const {
    // A click that opens nothing would otherwise pass without a word.
    std::string why;
    // The command goes through Frontend_DiskPath like the sounds, but without g_MediaPrefix.
    // Control characters in the message are escaped.
    if (!Platform_ShellOpen(Frontend_DiskPath(m_Command), parameters, std::string(), &why))
        Launcher_Message("Could not open " + Text_EscapeControls(m_Command) + ": " + Text_EscapeControls(why) + ".");
}
