/*
 * Draws a progress bar while a level loads. StartLoadingScreen turns the viewport and the level's
 * bar offset into screen rectangles: border, black bar and a fill that grows from the bar's left
 * edge. It also finds the background and logo materials and installs LoadCallback, which runs
 * UpdateLoadingScreen with the default text. Each update counts calls and redraws only once tick
 * reaches interval. A redraw advances the fill by step, queues the pictures and text, then fills
 * the rectangles between beginFrame and endFrame. Every service hook is checked before it is used;
 * EndLoadingScreen removes the callback.
 */
#include "kernel/actors/LoadingScreen.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ActorSystemHandler.h"

#include <algorithm>
#include <cmath>
#include <string>

LoadingScreenState g_LoadingScreen;

namespace {

// Half the bar's width either side of the screen's centre, and how far its
// top and the text stand above the screen's bottom.
constexpr int32_t BAR_HALF_WIDTH = 200;
constexpr int32_t BAR_RAISE = 80;
constexpr int32_t BAR_HEIGHT = 8;
constexpr int32_t TEXT_RAISE = 130;
// The distance progress covers over a whole load, scaled by the record count in
// StartLoadingScreen.
constexpr float BAR_SPAN = 400.0f;
constexpr uint32_t TEXT_FLAGS = 1;

const float WHITE[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float LOGO_COLOR[4] = {1.0f, 1.0f, 1.0f, 0.5f};
const float BLACK[4] = {0.0f, 0.0f, 0.0f, 1.0f};

std::string g_Title;

// The bar's place is any float a level sets, and its progress grows without
// end when a load has no records: both are held to a range in which the
// bar's sums stay exact and within ints.
float OnScreen(float value) {
    constexpr float LIMIT = 1.0e6f;
    if (std::isnan(value)) return 0.0f;
    return std::clamp(value, -LIMIT, LIMIT);
}

void Viewport(int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
    if (g_ActorSystemServices.getViewport) g_ActorSystemServices.getViewport(width, height);
}

void LoadCallback(int) {
    if (g_ActorSystem) g_ActorSystem->UpdateLoadingScreen(nullptr);
}

void Fill(const LoadRect& rect, const float color[4]) {
    g_ActorSystemServices.fillScreenRect(rect.left, rect.top, rect.right, rect.bottom, color);
}

}  // namespace

const char* LoadingScreen_Title() {
    // The result is kept in g_Title so that the returned pointer outlives a temporary lookup
    // result.
    g_Title = g_ActorSystemServices.lookupText ? g_ActorSystemServices.lookupText("LOADING") : "LOADING";
    return g_Title.c_str();
}

void CQVActorSystem::StartLoadingScreen(uint32_t count) {
    LoadingScreenState& screen = g_LoadingScreen;
    m_LoadingText = LoadingScreen_Title();
    screen.tick = 0;
    screen.progress = 0.0f;
    // For example, count 1000 gives 400 / 10 = 40 per redraw, so the fill reaches the bar's inner
    // edge after 10 redraws. Count 0 gives infinity, which OnScreen and the min in
    // UpdateLoadingScreen hold to the bar.
    screen.step = BAR_SPAN / (static_cast<float>(count) * 0.01f);
    screen.redraws = 0;
    int32_t width, height;
    Viewport(&width, &height);
    const float px = OnScreen(m_LoadBarPosition.x), py = OnScreen(m_LoadBarPosition.y);
    LoadRect& bar = screen.bar;
    // width / 2 is integer division, done before the conversion to float. With width 1025 and a
    // zero offset the centre is 512, so the bar spans 312 to 712, with its top 80 above the
    // bottom.
    bar.left = static_cast<int32_t>(static_cast<float>(width / 2) + px - BAR_HALF_WIDTH);
    bar.top = static_cast<int32_t>(static_cast<float>(height) + py - BAR_RAISE);
    bar.right = static_cast<int32_t>(static_cast<float>(width / 2) + px + BAR_HALF_WIDTH);
    bar.bottom = bar.top + BAR_HEIGHT;
    // The border stands 2 pixels outside the bar. The fill starts as a zero-width strip 2 pixels
    // inside it.
    screen.border = LoadRect{bar.left - 2, bar.top - 2, bar.right + 2, bar.bottom + 2};
    screen.fill = LoadRect{bar.left + 2, bar.top + 2, bar.left + 2, bar.bottom - 2};
    screen.barWidth = static_cast<float>(bar.right - bar.left);
    auto find = g_ActorSystemServices.findItem;
    // A missing finder or material leaves the pointer null, and that picture is then skipped at
    // each redraw.
    screen.background = find ? find("Menu_Back", LIBRARY_KIND_MATERIAL) : nullptr;
    screen.logo = find ? find("Menu_MarnLogo", LIBRARY_KIND_MATERIAL) : nullptr;
    // What the screen draws is prepared before its first redraw: the bar
    // (filled rectangles) and the pictures.
    if (auto prepare = g_ActorSystemServices.prepareQuad) {
        prepare(nullptr);
        for (CQVLibraryItem* material : {screen.background, screen.logo})
            if (material != nullptr) prepare(material);
    }
    m_LoadCallback = &LoadCallback;
}

void CQVActorSystem::UpdateLoadingScreen(const char* text) {
    LoadingScreenState& screen = g_LoadingScreen;
    screen.tick += 1;
    // tick counts the calls since the last redraw; calls before interval only count.
    if (screen.tick < screen.interval) return;
    screen.tick = 0;
    screen.progress += screen.step;
    // The fill never grows past the bar's inner edge.
    const int32_t progress = static_cast<int32_t>(OnScreen(screen.progress));
    screen.fill.right = std::min(screen.bar.left + 2 + progress, screen.bar.right - 2);

    const ActorSystemServices& services = g_ActorSystemServices;
    int32_t width, height;
    Viewport(&width, &height);
    if (services.addQuad) {
        if (screen.logo) services.addQuad(0.0f, 0.0f, 1.0f, 1.0f, LOGO_COLOR, screen.logo);
        if (screen.background) {
            services.addQuad(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), WHITE,
                             screen.background);
        }
    }
    if (services.addText) {
        // With the same offsets as the bar, the text starts at the bar's left edge, 50 above its
        // top.
        const float x = static_cast<float>(width / 2) + m_LoadBarTextPosition.x - BAR_HALF_WIDTH;
        const float y = static_cast<float>(height) + m_LoadBarTextPosition.y - TEXT_RAISE;
        services.addText(x, y, m_LoadBarTextColor, text ? text : m_LoadingText.c_str(), TEXT_FLAGS);
    }
    // Without a frame, progress and tick have already moved on, but nothing is drawn and redraws
    // is not counted.
    if (services.beginFrame == nullptr || !services.beginFrame()) return;
    if (services.drawOverlays) services.drawOverlays();
    if (services.fillScreenRect) {
        Fill(screen.border, m_LoadBarColor);
        Fill(screen.bar, BLACK);
        Fill(screen.fill, m_LoadBarColor);
    }
    if (services.endFrame) services.endFrame();
    screen.redraws += 1;
}

void CQVActorSystem::EndLoadingScreen() {
    // With the callback gone, no further redraws come from LoadCallback.
    m_LoadCallback = nullptr;
    g_LoadingScreen.background = nullptr;
}

// Every field, interval included, returns to its default.
void LoadingScreen_Reset() { g_LoadingScreen = LoadingScreenState{}; }
