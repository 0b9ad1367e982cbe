// The Inventory's update step: the HUD, drawn every frame after the visible
// draw groups (and while the Inventory is the pause actor), as overlays in
// viewport pixels.

#include "actors/characters/Character.h"
#include "actors/gameplay/GameplayState.h"
#include "actors/gameplay/Inventory.h"
#include "actors/gameplay/UISupport.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Random.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "services/overlay/Overlay.h"

#include <bit>
#include <cmath>
#include <cstdio>

namespace {

// Text flags of the hand and gauge numbers, and of the mission clock.
constexpr uint32_t kNumberTextFlags = 0x12;
// Text flags of the mission clock, kept apart from the number flags that the hands and the gauge
// use.
constexpr uint32_t kClockTextFlags = 8;
// A count above this is shown as no count at all.
constexpr uint32_t kShownCountLimit = 10000;
// The flash opacity starts at 1 and falls by this much per second, so it is gone after 0.25 s; at
// dt 1/60 each frame takes about 0.067 off.
constexpr float kFlashFallPerSecond = 4.0f;
constexpr float kIconSize = 96.0f;
constexpr float kFlashSize = 64.0f;
constexpr float kGaugeColumn = 70.0f;
// The grain offset is redrawn only after more than this long has gone by, so about 15 times a
// second.
constexpr float kGrainPeriod = 1.0f / 15.0f;
// The grain texture repeats 1.5625 times across the screen and 1.5625 × 0.75 = 1.171875 times down
// it.
constexpr float kGrainRepeat = 1.5625f;
constexpr float kSensorSize = 111.0f;
// The loop in DrawEndurance runs while i <= 16, so it can draw 17 marks. At e = 1, marks = 16 and
// whole = 16, so the mark at i = 16 gets alpha 16 − 16 = 0.
constexpr uint32_t kEnduranceMarks = 16;

// The result is null for LIBRARY_NO_ITEM, for an id the library rejects, or for an item that is
// not a material. Callers can pass it straight to Quad, which draws nothing for null.
CQVMaterialItem* MaterialById(uint32_t id) {
    CQVLibrary& library = CQVLibrary::Get();
    if (id == LIBRARY_NO_ITEM || !library.IsValidItemId(id)) return nullptr;
    CQVLibraryItem* item = library.GetItem(id);
    return item && item->kind == LIBRARY_MATERIAL ? static_cast<CQVMaterialItem*>(item) : nullptr;
}

// The item's icon set by the message's Set pair; null when it has none.
CQVMaterialItem* Icon(CQVActor* item, uint32_t getMessage) {
    return MaterialById(UI_Ask<uint32_t>(item, getMessage, LIBRARY_NO_ITEM));
}

// A quad of the whole texture, mirrored left to right when asked.
void Quad(float x, float y, float w, float h, bool mirrored, float r, float g, float b, float a,
          CQVMaterialItem* material) {
    if (material == nullptr) return;
    // Mirroring swaps the u range from 0..1 to 1..0, while v always spans 0..1.
    CQVOverlay::Get().AddQuadUV(x, y, w, h, mirrored ? 1.0f : 0.0f, 0.0f, mirrored ? 0.0f : 1.0f, 1.0f, r, g, b, a,
                                material);
}

// Values are floored, not truncated. Callers clamp or keep inputs non-negative, so the two agree
// here.
float WholePart(float value) { return std::floor(value); }

}  // namespace

// The base update runs first. With no clock, dt is 0, so flashes, grain and the sensor's easing
// all stand still. Grain, sensor and endurance are drawn even when the HUD is hidden, and the fade
// is set last of all.
void CQVInventory::Update() {
    if (!IsOperational()) return;
    CQVActor::Update();
    const float dt = m_Clock ? m_Clock->dt : 0.0f;
    if (m_Mission.hudShown) DrawHud(dt);
    // This is sent every frame while the flag is nonzero, even if the HUD is off.
    if (m_CharacterNotify) UI_Send(m_MasterCharacter.target, MSG_UNNAMED_419);
    if (m_FilmGrain) DrawFilmGrain(dt);
    if (m_LightSensor) DrawLightSensor(dt);
    if (m_EnduranceShown) DrawEndurance();
    DrawFade();
}

void CQVInventory::DrawHand(CQVActor* hand, bool right, float dt) {
    CQVOverlay& overlay = CQVOverlay::Get();
    // Only the hand's first child counts as its held item.
    CQVActor* item = hand && !hand->m_Children.empty() ? hand->m_Children.front() : nullptr;
    if (item == nullptr || item->m_ClassType != CLASS_GAME_OBJECT) return;
    CQVActor* ammo = item->FindChild("Ammo");
    // A left hand with no "Ammo" child draws nothing, not even its icon. The right hand still
    // shows its icon.
    if (!right && ammo == nullptr) return;
    // For the default 800×600 view, the anchor is (678, 480).
    const float ax = static_cast<float>(m_ViewW) - 250.0f + 128.0f;
    const float ay = static_cast<float>(m_ViewH) - 120.0f;
    // The right hand's pictures face the other way.
    const float side = right ? 0.0f : -60.0f;
    float& flash = right ? m_RightFlash : m_LeftFlash;
    uint32_t& shown = right ? m_RightAmmoValue : m_LeftAmmoValue;
    // The left hand always shows its count. The right hand shows it only when its ammunition is
    // not unlimited.
    if (ammo && (!right || UI_Ask<uint32_t>(ammo, MSG_GET_AMMO_UNLIMITED) == 0)) {
        if (flash > 0.0f) {
            flash -= kFlashFallPerSecond * dt;
            Quad(ax + side, ay + 50.0f, kFlashSize, kFlashSize, right, 1.0f, 1.0f, 1.0f, flash, m_AmmoFlare);
        }
        const uint32_t bullets = UI_Ask<uint32_t>(ammo, MSG_GET_AMMO_BULLETS);
        char text[32];
        if (right) {
            // The character's stock of the ammunition's first group; a
            // missing answer counts as none.
            uint32_t ask[2] = {0, 0};
            const uint32_t group = UI_Ask<uint32_t>(ammo, MSG_GET_AMMO_AMMOGROUPS);
            // The character is asked about the lowest set bit's index plus one. For example,
            // groups 0b100 gives countr_zero 2, so ask[0] = 3, and no groups at all gives 33. The
            // character fills ask[1].
            ask[0] = (group ? static_cast<uint32_t>(std::countr_zero(group)) : 32u) + 1;
            if (CQVCharacter* character = MasterCharacter()) character->HandleMessage(MSG_GET_AMMO_COUNT, Args_Of(&ask));
            // With more than 10000 in stock only the clip shows, such as "12"; otherwise it reads
            // "12/40".
            if (ask[1] > kShownCountLimit) std::snprintf(text, sizeof text, "%d", static_cast<int>(bullets));
            else std::snprintf(text, sizeof text, "%d/%d", static_cast<int>(bullets), static_cast<int>(ask[1]));
            overlay.AddText(ax + 22.0f, ay + 80.0f, 1.0f, 1.0f, 1.0f, 1.0f, text, kNumberTextFlags);
        } else {
            std::snprintf(text, sizeof text, "%d", static_cast<int>(bullets));
            overlay.AddText(ax - 38.0f, ay + 80.0f, 1.0f, 1.0f, 1.0f, 1.0f, text, kNumberTextFlags);
        }
        // A change of the clip (a shot, a reload) flashes, but not the first showing.
        if (bullets != shown && shown != 0) flash = 1.0f;
        shown = bullets;
    }
    // The icon's x is ax + 8 for the right hand and ax − 104 for the left. At 800 wide, that is
    // 686 and 574.
    Quad(right ? ax + 8.0f : ax - 104.0f, ay + 18.0f, kIconSize, kIconSize, right, 1.0f, 1.0f, 1.0f, 1.0f,
         Icon(item, MSG_GET_ICON2_MATERIAL_LIBID));
}

void CQVInventory::DrawHud(float dt) {
    // The font is made current before any hand or gauge text is added.
    Font_SetCurrent(m_GameFont);
    DrawHand(m_RightHand.target, true, dt);
    DrawHand(m_LeftHand.target, false, dt);
    // The selector's icon appears above the hands, faded by the selector's alpha, and only when an
    // entry is chosen and the list is not empty. An item that has gone is skipped through
    // SelectorItem.
    if (m_SelectorOpen && m_SelectorIndex >= 0 && m_SelectorCount > 0) {
        const float ax = static_cast<float>(m_ViewW) - 250.0f + 128.0f;
        const float ay = static_cast<float>(m_ViewH) - 120.0f;
        if (CQVActor* item = SelectorItem(m_SelectorIndex)) {
            Quad(ax - 48.0f, ay - 70.0f, kIconSize, kIconSize, false, 1.0f, 1.0f, 1.0f, m_SelectorAlpha,
                 Icon(item, MSG_GET_ICON_MATERIAL_LIBID));
        }
    }
    if (m_ShowSouls) DrawGauges();
    if (m_ShowMissionTime) DrawMissionClock();
}

void CQVInventory::DrawGauges() {
    CQVOverlay& overlay = CQVOverlay::Get();
    CQVActor* character = m_MasterCharacter.target;
    const float bx = static_cast<float>(m_ViewX) + 20.0f;
    const float by = static_cast<float>(m_ViewH) - 120.0f;
    const float health = UI_Ask<float>(character, MSG_GET_HEALTH);
    const float amount = UI_Ask<float>(m_SoulAmountActor.target, MSG_GET_CURRENT_NORMALIZED_TIME);
    // An amount of 0.5 gives a height of 35. The quad then starts 35 px down the 70 px column, and
    // v runs from 0.5 to 1, so only the texture's lower half shows, tinted green at 0.8 opacity.
    const float height = amount * kGaugeColumn;
    // The fill rises from the column's foot, its texture cut to match.
    if (m_SoulIconFill) {
        overlay.AddQuadUV(bx + 28.0f, by + 7.0f + kGaugeColumn - height, kGaugeColumn, height, 0.0f,
                          1.0f - height / kGaugeColumn, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.8f, m_SoulIconFill);
    }
    Quad(bx, by, 128.0f, 96.0f, false, 1.0f, 1.0f, 1.0f, 1.0f, m_SoulIcon);
    // Health above 100 blinks four times a second.
    const float time = m_Clock ? m_Clock->time : 0.0f;
    // Here time × 8 is floored and tested for oddness. For example, t = 0.13 gives 1.04, then 1,
    // which is odd, so the brighter icon shows for that eighth of a second.
    if (static_cast<int64_t>(WholePart(time * 8.0f)) % 2 != 0 &&
        UI_Ask<uint32_t>(character, MSG_CHARACTER_HEALTH_IS_ABOVE_100) != 0)
        Quad(bx, by, 128.0f, 96.0f, false, 1.0f, 1.0f, 1.0f, 1.0f, m_SoulIcon02);
    char text[32];
    std::snprintf(text, sizeof text, "%d", UI_Truncate(health));
    overlay.AddText(bx + 56.0f, by + 80.0f, 1.0f, 1.0f, 1.0f, 1.0f, text, kNumberTextFlags);
}

void CQVInventory::DrawMissionClock() {
    CQVActor* clock = m_MissionTimeActor.target;
    if (clock == nullptr) return;
    float t = UI_Ask<float>(clock, MSG_GET_CURRENT_TIME);
    // This also catches NaN, because every comparison with NaN is false.
    if (!(t > 0.0f)) t = 0.0f;
    // For t = 75.37: minutes is 1, rest is 15.37, seconds is 15 and hundredths is 37, so the text
    // reads "1:15".
    const float minutes = WholePart(t / 60.0f);
    const float rest = t - minutes * 60.0f;
    const float seconds = WholePart(rest);
    const float hundredths = WholePart((rest - seconds) * 100.0f);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", UI_Truncate(minutes), UI_Truncate(seconds));
    // The last minute blinks red, once a second.
    const bool red = minutes == 0.0f && hundredths < 50.0f;
    CQVOverlay::Get().AddText(static_cast<float>(m_ViewW) - 90.0f, static_cast<float>(m_ViewY) + 20.0f, 1.0f,
                              red ? 0.0f : 1.0f, red ? 0.0f : 1.0f, red ? 0.8f : 1.0f, text, kClockTextFlags);
}

void CQVInventory::DrawFilmGrain(float dt) {
    // At zero alpha the timer does not run either, so the offset freezes.
    if (m_FilmGrainColor[3] == 0.0f) return;
    m_GrainTimer += dt;
    // The timer resets to zero rather than subtracting the period, so leftover time is dropped and
    // the rate depends on the frame time.
    if (m_GrainTimer > kGrainPeriod) {
        // The offsets are multiples of 0.001 in [0, 0.999]. They live in g_GameplayState, so they
        // are kept between frames.
        g_GameplayState.grainU = static_cast<float>(Random_Next() % 1000) * 0.001f;
        g_GameplayState.grainV = static_cast<float>(Random_Next() % 1000) * 0.001f;
        m_GrainTimer = 0.0f;
    }
    const float u = g_GameplayState.grainU, v = g_GameplayState.grainV;
    CQVOverlay::Get().AddQuadUV(0.0f, 0.0f, static_cast<float>(m_ViewW), static_cast<float>(m_ViewH), u, v,
                                u + kGrainRepeat, v + kGrainRepeat * 0.75f, m_FilmGrainColor[0], m_FilmGrainColor[1],
                                m_FilmGrainColor[2], m_FilmGrainColor[3], m_FilmGrain);
}

void CQVInventory::DrawLightSensor(float dt) {
    CQVOverlay& overlay = CQVOverlay::Get();
    CQVActor* character = m_MasterCharacter.target;
    float target[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // With no character, the target stays all zeros, and the sensor eases toward a transparent
    // black.
    if (character) character->HandleMessage(MSG_GET_COLOR, Args_Of(&target));
    const float mean = (target[0] + target[1] + target[2]) / 3.0f;
    if (mean > 0.0f) {
        // The light's hue at the character's own brightness.
        for (float& c : target) c /= mean;
        const float factor = 3.0f * UI_Ask<float>(character, MSG_CHAR_VISIBILITY);
        for (int i = 0; i < 3; ++i) target[i] *= factor;
    }
    float* shown = g_GameplayState.sensorColor;
    float distance = 0.0f;
    for (int i = 0; i < 4; ++i) distance += (target[i] - shown[i]) * (target[i] - shown[i]);
    distance = std::sqrt(distance);
    // It moves at most the frame time each frame, so a flash of light eases in.
    if (distance <= dt || distance <= 0.0f) {
        for (int i = 0; i < 4; ++i) shown[i] = target[i];
    } else {
        const float step = dt / distance;
        for (int i = 0; i < 4; ++i) shown[i] += (target[i] - shown[i]) * step;
    }
    const float x = static_cast<float>(m_ViewX) + 20.0f, y = static_cast<float>(m_ViewH) - 120.0f;
    // The grey back quad goes under the tinted one.
    if (m_LightSensor2) overlay.AddQuad(x, y, kSensorSize, kSensorSize, 0.4f, 0.4f, 0.4f, 1.0f, m_LightSensor2);
    overlay.AddQuad(x, y, kSensorSize, kSensorSize, shown[0], shown[1], shown[2], shown[3], m_LightSensor);
}

void CQVInventory::DrawEndurance() {
    CQVOverlay& overlay = CQVOverlay::Get();
    CQVCharacter* character = MasterCharacter();
    if (character == nullptr) return;
    // A negative capacity is cleared on the character itself before it is asked.
    if (character->m_Capacity < 0.0f) character->m_Capacity = 0.0f;
    const float e = 1.0f - UI_Ask<float>(character, MSG_GET_CAPACITY);
    // A capacity of 0.7 gives e = 0.3, so marks = 4.8, whole = 4 and count = 5. Marks 0 to 3 are
    // fully opaque and mark 4 has alpha 0.8. A capacity above 1, such as 1.05, gives whole = −1
    // and count = 0, so no marks are drawn.
    const float marks = 16.0f * e;
    const float whole = WholePart(marks);
    const int count = 1 + UI_Truncate(whole);
    const float x = static_cast<float>(m_ViewX), bottom = static_cast<float>(m_ViewH);
    // Grey through orange to red along the row; the last mark shows the fraction.
    for (int i = 0; i < count && i <= static_cast<int>(kEnduranceMarks); ++i) {
        const float k = 0.6f - 0.05f * static_cast<float>(i + 1);
        const float r = 0.3125f * (k + 1.0f);
        // From i = 7 onward g is 1, so the colour is (1, k, 0), with k falling by 0.05 per mark.
        // Before that, g rises as 1.6 × (0.6 − k).
        const float g = i >= 7 ? 1.0f : 1.6f * (0.6f - k);
        const float alpha = static_cast<float>(i) == whole ? marks - whole : 1.0f;
        overlay.AddSprite(x + 138.0f + 4.0f * static_cast<float>(i), bottom - 25.0f, r + (1.0f - r) * g,
                          r + (k - r) * g, r * (1.0f - g), alpha, m_EnduranceMark);
    }
    // The back sprite is added after the marks, 5 px right of the first one.
    overlay.AddSprite(x + 143.0f, bottom - 26.0f, 1.0f, 1.0f, 1.0f, 1.0f, m_EnduranceBack);
}

void CQVInventory::DrawFade() {
    const ScreenFade& fade = m_Mission.fade;
    // The quad is drawn during a fade, and also afterwards only when the level is held at exactly
    // 1, which keeps the screen black after a fade down. It uses the second viewport size.
    if (!fade.active && fade.level != 1.0f) return;
    CQVOverlay::Get().SetScreenQuad(0.0f, 0.0f, static_cast<float>(m_ViewW2), static_cast<float>(m_ViewH2), 0.0f, 0.0f,
                                    0.0f, fade.level, m_Black);
}
