/*
 * Start and the group-volume methods read and change the process-wide SoundState that the service
 * refers to. Start opens the device or turns sound off, and the volume accessors keep group
 * indexes and volumes in range.
 */
#include "services/sound/SoundService.h"

#include "services/sound/Sound.h"

#include <cstdio>

CQVSoundService::CQVSoundService() : state(g_SoundState) {}

CQVSoundService& CQVSoundService::Get() {
    static CQVSoundService service;
    return service;
}

void CQVSoundService::Start(HWND window, bool wanted) {
    if (!wanted) state.enabled = 0;
    // A nonzero result keeps sound on; sound already off skips the device entirely.
    if (!state.enabled || Sound_CreateDevice(window, 2, 44100, 16)) return;
    // Static across calls, so the warning prints once per process even when Start runs again.
    static bool told = false;
    if (!told) std::fprintf(stderr, "No sound device (%s): the game runs without sound.\n", Sound_GetLastError());
    told = true;
    state.enabled = 0;
}

float CQVSoundService::GetGroupVolume(uint32_t group) const {
    // An out-of-range group such as 40 reads group 0's volume.
    return state.groupVolumes[group < kSoundGroupCount ? group : 0];
}

void CQVSoundService::SetGroupVolume(uint32_t group, float volume) {
    if (group >= kSoundGroupCount) return;
    // Below 0 or not a number is silence.
    if (!(volume > 0.0f)) volume = 0.0f;
    // Above 1 is held to 1, so 1.5 stores 1.0.
    state.groupVolumes[group] = volume > 1.0f ? 1.0f : volume;
}
