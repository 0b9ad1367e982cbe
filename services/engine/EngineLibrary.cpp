// The library service's operations under the engine's names.

#include "services/engine/Engine.h"

#include "services/library/Library.h"

// Each method in this file hands its arguments unchanged to the library reference that the
// constructor binds to CQVLibrary::Get(), and returns the library's result as it is. The engine
// adds no checks and keeps no state of its own here.
int CQVEngine::SerializeLibrary(uint32_t mode) { return library.Serialize(mode); }
bool CQVEngine::IsValidItemId(uint32_t id) const { return library.IsValidItemId(id); }
CQVLibraryItem* CQVEngine::GetItem(uint32_t id) { return library.GetItem(id); }
CQVLibraryItem* CQVEngine::UseItem(uint32_t id) { return library.UseItem(id); }
CQVLibraryItem* CQVEngine::FindItem(const char* name, int32_t kind) { return library.FindItem(name, kind); }
// The library's vector is returned by value. The prefix and its length are passed through as
// given.
std::vector<uint32_t> CQVEngine::FindItemsByPrefix(const char* prefix, uint32_t length, int32_t kind) {
    return library.FindItemsByPrefix(prefix, length, kind);
}
// GetErrorText weighs the library's error text against the engine's, the mesh service's and the
// overlay's, so text the library sets on failure can be read through the engine.
CQVLibraryItem* CQVEngine::AcquireItem(uint32_t id, int32_t kind, uint32_t copy, uint32_t soundFlags) {
    return library.AcquireItem(id, kind, copy, soundFlags);
}
CQVLibraryItem* CQVEngine::AcquireItemByName(const char* name, int32_t kind, uint32_t copy, uint32_t soundFlags) {
    return library.AcquireItemByName(name, kind, copy, soundFlags);
}
int CQVEngine::CreateItemTexture(CQVTextureItem* item) { return library.CreateItemTexture(item); }
int CQVEngine::CreateItemSound(CQVSoundItem* item) { return library.CreateItemSound(item); }
uint32_t CQVEngine::GetTextureHeight(const CQVTextureItem* item) const { return library.GetTextureHeight(item); }
void CQVEngine::SetTextureOptions(uint32_t format, uint32_t divisor) { library.SetTextureOptions(format, divisor); }
// The engine's SetBaseFolder sets this folder on the library and also puts the save storage's root
// below it. This method returns the library's own string by reference.
const std::string& CQVEngine::GetBaseFolder() const { return library.GetBaseFolder(); }
float CQVEngine::GetWorldScale() const { return library.GetWorldScale(); }
float CQVEngine::GetInverseWorldScale() const { return library.GetInverseWorldScale(); }
int CQVEngine::PlayMovie(const char* name) { return library.PlayMovie(name); }
int CQVEngine::UpdateMovie() { return library.UpdateMovie(); }
void CQVEngine::StopMovie() { library.StopMovie(); }
