// Sound items' and the sound service's operations under the engine's names.

#include "services/engine/Engine.h"

#include "services/library/LibraryItem.h"
#include "services/sound/SoundService.h"

// PlaySound and PlaySoundLooped share SoundItem_Play and differ only in its second argument, which
// is 0 here and 1 in PlaySoundLooped.
void CQVEngine::PlaySound(CQVSoundItem* item) { SoundItem_Play(item, 0); }
void CQVEngine::PlaySoundLooped(CQVSoundItem* item) { SoundItem_Play(item, 1); }
// These per-item calls go to free SoundItem_ functions rather than to the engine's sound member,
// and they pass the item pointer unchecked.
void CQVEngine::StopSound(CQVSoundItem* item) { SoundItem_Stop(item); }
void CQVEngine::PauseSound(CQVSoundItem* item) { SoundItem_Pause(item); }
int CQVEngine::IsSoundPlaying(CQVSoundItem* item) { return SoundItem_IsPlaying(item); }
float CQVEngine::GetSoundLength(CQVSoundItem* item) { return SoundItem_GetLength(item); }
void CQVEngine::SetSoundVolume(CQVSoundItem* item, float volume) { SoundItem_SetVolume(item, volume); }
void CQVEngine::SetSoundFrequency(CQVSoundItem* item, float factor) { SoundItem_SetFrequency(item, factor); }
void CQVEngine::SetSoundPosition(CQVSoundItem* item, const Vector3& position) { SoundItem_SetPosition(item, position); }
void CQVEngine::SetSoundDistances(CQVSoundItem* item, float minimum, float maximum) {
    SoundItem_SetDistances(item, minimum, maximum);
}
void CQVEngine::FreeSound(CQVSoundItem* item) { SoundItem_Free(item); }
// Group volume, listener effect and the enabled query go through the sound member instead. Because
// IsSoundEnabled is const, it needs IsEnabled on that member to be const as well.
void CQVEngine::SetSoundGroupVolume(uint32_t group, float volume) { sound.SetGroupVolume(group, volume); }
void CQVEngine::SetListenerEffect(uint32_t effect) { sound.SetListenerEffect(effect); }
bool CQVEngine::IsSoundEnabled() const { return sound.IsEnabled(); }
