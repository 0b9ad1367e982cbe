#pragma once
// The sound service: the sound layer's device, whether the game plays
// sound at all, the volumes of the 32 sound groups and the listener effect.
// One object per process, made on first use; without a device every sound
// is silent, so code that runs without one (tools, headless tests) calls it
// as the game does. Sound items play through it (LibraryItem.h).

#include "platform/Messages.h"
#include "services/sound/SoundState.h"

#include <cstdint>

class CQVSoundService {
public:
    static CQVSoundService& Get();

    // Opens the device (2 channels, 44100 Hz, 16 bits) unless sound is
    // unwanted or already off; a machine without an output device runs
    // silent and says so once. Sound stays on only with a device.
    void Start(HWND window, bool wanted);
    bool IsEnabled() const { return state.enabled != 0; }
    void SetEnabled(bool on) { state.enabled = on ? 1 : 0; }

    // A group outside 0 to 31 reads as group 0.
    float GetGroupVolume(uint32_t group) const;
    // A group of 32 or more is ignored; the volume is held to 0..1.
    void SetGroupVolume(uint32_t group, float volume);
    // The environment effect of the actor system's listener-effect stack;
    // the mix has no environment effects, so it only keeps the number.
    void SetListenerEffect(uint32_t effect) { state.listenerEffect = effect; }
    uint32_t GetListenerEffect() const { return state.listenerEffect; }

    SoundState& State() { return state; }
    const SoundState& State() const { return state; }

private:
    CQVSoundService();

    SoundState& state;
};
