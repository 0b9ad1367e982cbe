/*
 * Helpers shared by the UI actors: scheduling an actor's per-frame process message, reading its
 * frame delta, fading 3D labels by distance, converting floats to integer rectangle edges,
 * alignment offsets, library item names, and filling %s slots. None keeps state of its own; the
 * two actor helpers act only on the actor passed in.
 */
#include "actors/gameplay/UISupport.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/FrameTime.h"
#include "services/library/Library.h"
#include "services/render/Render.h"

#include <cstdint>

namespace {

constexpr uint32_t FLAGS_EVERY_FRAME = 0x100;
constexpr uint8_t PROCESS_CHANNEL = 2;

}  // namespace

void UI_ScheduleProcess(CQVActor* actor) {
    const TimedMessage* held = actor->FindTimedMessage(MSG_PROCESS);
    // Schedules only when no MSG_PROCESS is pending or the pending one was cancelled, so repeated
    // calls never queue a second one.
    if ((held == nullptr || (held->state & TIMED_STATE_CANCELLED)) && g_ActorSystem) {
        g_ActorSystem->ScheduleMessage(actor, MSG_PROCESS, nullptr, FLAGS_EVERY_FRAME, 0.0f, 0.0f, 0.0f, nullptr,
                                       PROCESS_CHANNEL);
    }
}

float UI_RefreshClock(CQVActor* actor) {
    ActorClock* clock = actor->m_Clock;
    // Brings the clock up to date at most once per frame unless it is driven by hand, then returns
    // its delta.
    if (!(clock->flags & CLOCK_MANUAL) && clock->frameStamp != g_FrameNumber) actor->UpdateClock(clock);
    return clock->dt;
}

// Full opacity up to fade, 0 from max on, and linear in between: fade 10, max 20 and distance 15
// give 0.5. A max of 0 or below turns fading off, and reaching the last line implies max > fade,
// so there is no division by zero.
float UI_DistanceFade(float distance, float fade, float max) {
    if (max <= 0.0f) return 1.0f;
    if (distance >= max) return 0.0f;
    if (distance < fade) return 1.0f;
    return 1.0f - (distance - fade) / (max - fade);
}

float UI_LabelFade(const Vector3& position, float fade, float max) {
    if (max <= 0.0f) return 1.0f;
    const Vector3 camera = *CQVRender::Get().GetCameraPosition();
    return UI_DistanceFade(Vec3_Length(position - camera), fade, max);
}

int32_t UI_Truncate(float value) {
    // NaN fails value == value and gives 0; values beyond the int32 range clamp to its ends, and
    // others truncate toward zero, so -3.7 gives -3.
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

float UI_AlignOffset(uint32_t align, float size) {
    // Start and any unknown alignment give 0.
    if (align == UI_ALIGN_CENTRE) return 0.5f * size;
    if (align == UI_ALIGN_END) return size;
    return 0.0f;
}

const char* UI_ItemName(int32_t id) {
    CQVLibrary& library = CQVLibrary::Get();
    const uint32_t itemId = static_cast<uint32_t>(id);
    // Negative and unknown ids give an empty name instead of null.
    if (id < 0 || !library.IsValidItemId(itemId)) return "";
    const char* name = Library_GetItemName(library.GetItem(itemId));
    return name ? name : "";
}

std::string UI_FillText(const std::string& text, std::initializer_list<std::string> values) {
    std::string out;
    auto value = values.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        // Each %s takes the next value in order; once the values run out, later %s stay as
        // written, and spare values are dropped.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && value != values.end()) {
            out += *value++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
