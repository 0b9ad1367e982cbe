/*
 * Gives access to the resource library's single table of items: lookup by id, name or name prefix,
 * and handing items out either shared or as a private copy for the kinds that have a copier. It
 * also makes the device objects behind texture and sound items, plays full-screen movies, and
 * keeps the library's error text and its set of refused files. Every member reaches the one
 * instance that Get creates, so state set through one path is visible to all the others.
 * Library_Reset returns that state to its start-up form and keeps only the base folder.
 */
#include "services/library/Library.h"
#include "services/library/ServiceCalls.h"
#include "services/sound/SoundService.h"

#include <cstdarg>
#include <new>

namespace {

bool EndsWith(const std::string& text, std::string_view ending) {
    // A text shorter than the ending never matches. Otherwise only the last ending.size()
    // characters are compared, through Library_NamesEqual.
    return text.size() >= ending.size() && Library_NamesEqual(std::string_view(text).substr(text.size() - ending.size()), ending);
}

// The first length characters of both texts, A to Z ignoring case; a text
// that ends earlier matches only one that ends at the same place.
bool PrefixMatches(const std::string& name, const char* prefix, uint32_t length) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    for (uint32_t i = 0; i < length; ++i) {
        // Past the end of the name, the name reads as '\0'. For example, "Tr" against prefix "Tr"
        // with length 4 reaches '\0' on both sides at index 2 and matches.
        const char a = i < name.size() ? name[i] : '\0';
        if (lower(a) != lower(prefix[i])) return false;
        // Both texts ended together. For "Tree" against "tr" with length 4, index 2 compares 'e'
        // with '\0' and fails instead.
        if (a == '\0') return true;
    }
    return true;
}

bool KindMatches(const CQVLibraryItem* item, int32_t kind) {
    // A kind of -1 accepts items of every kind.
    return kind == -1 || item->kind == static_cast<uint32_t>(kind);
}

// Texture formats by the engine's format code, for files other than ".tga"
// and for ".tga" files (which may carry alpha); unknown keeps the file's own.
constexpr D3DFORMAT kTextureFormats[4][2] = {
    {D3DFMT_UNKNOWN, D3DFMT_UNKNOWN},
    {D3DFMT_R5G6B5, D3DFMT_UNKNOWN},
    {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4},
    {D3DFMT_DXT1, D3DFMT_DXT2},
};

// Texture type 4 always keeps the file's format.
constexpr uint32_t kTextureTypeOwnFormat = 4;
// Texture types below this always get the divided size. Types 3 and above get it only at divisors
// of 5 or more.
constexpr uint32_t kTextureTypeOwnSize = 3;
// A divided side never goes below 4 texels, the smallest compressed block.
uint32_t DividedSide(uint32_t side, uint32_t divisor) {
    const uint32_t divided = side / divisor;
    // For example, 256 / 4 gives 64. 12 / 4 gives 3, which is raised to 4, and 4 / 4 gives 1,
    // which is also raised to 4.
    return divided < 5 ? 4 : divided;
}

CQVLibraryItem* CopySound(const CQVLibraryItem* item, uint32_t soundFlags) {
    const CQVSoundItem* source = static_cast<const CQVSoundItem*>(item);
    CQVSoundItem* copy = new (std::nothrow) CQVSoundItem();
    if (copy == nullptr) return nullptr;
    copy->id = source->id;
    copy->name = source->name;
    // The copy records which item it duplicates. Its buffer stays null until it is made for the
    // copy.
    copy->sourceId = source->id;
    // Only the caller's flags are added to the whole-file flag. A source's 3D flag does not carry
    // over on its own.
    copy->flags = CQVSoundItem::SOUND_WHOLE_FILE | soundFlags;
    copy->volume = source->volume;
    copy->group = source->group;
    return copy;
}

CQVLibraryItem* CopyMaterial(const CQVLibraryItem* item, uint32_t) {
    return new (std::nothrow) CQVMaterialItem(*static_cast<const CQVMaterialItem*>(item));
}

CQVLibraryItem* CopyMotion(const CQVLibraryItem* item, uint32_t) {
    return new (std::nothrow) CQVMotionItem(*static_cast<const CQVMotionItem*>(item));
}

using ItemCopier = CQVLibraryItem* (*)(const CQVLibraryItem* item, uint32_t soundFlags);

// The kinds an actor may hold a private copy of: sounds play their own
// duplicate buffer, materials and motions are changed by their holder.
constexpr ItemCopier kItemCopiers[LIBRARY_KIND_LIMIT] = {
    nullptr, nullptr, CopySound, nullptr, CopyMaterial, nullptr, CopyMotion, nullptr,
};

}  // namespace

// The table is the global g_Library, so the library does not own a separate copy.
CQVLibrary::CQVLibrary() : items(g_Library) {}

CQVLibrary& CQVLibrary::Get() {
    // Created on first use. Every caller shares this one instance.
    static CQVLibrary library;
    return library;
}

void Library_Reset() {
    CQVLibrary& library = CQVLibrary::Get();
    library.items.Clear();
    // The base folder is where the game runs, given once at start-up.
    const std::string baseFolder = library.settings.baseFolder;
    library.settings = LibrarySettings{};
    library.settings.baseFolder = baseFolder;
    library.error.Clear();
    // Emptying the set lets each refused file be reported again after a reset.
    library.refusedFiles.clear();
}

void CQVLibrary::ReportRefusedFile(const std::string& file, const char* reason) {
    // The file is recorded even when no report callback is set. Such a file is then not reported
    // later, even once a callback exists.
    if (!refusedFiles.insert(file).second || refusalReport == nullptr) return;
    refusalReport(file.c_str(), reason != nullptr ? reason : "");
}

int CQVLibrary::SetError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Writes to the single instance's error, whichever object it is called through.
    Get().error.SetV(format, args);
    va_end(args);
    // Always 0, so a failing path can return SetError(...) as its result.
    return 0;
}

void CQVLibrary::SetTextureOptions(uint32_t format, uint32_t divisor) {
    settings.textureFormat = format;
    settings.textureDivisor = divisor;
}

void CQVLibrary::SetWorldScale(float scale) {
    settings.worldScale = scale;
    // The inverse is kept so that callers multiply instead of dividing.
    settings.inverseWorldScale = 1.0f / scale;
}

int CQVLibrary::Serialize(uint32_t mode) {
    const std::string fileName = settings.baseFolder + "\\" + LIBRARY_FILE_NAME;
    // The write stores the world scale with the items. Every other mode is passed to the reader
    // unchanged.
    if (mode == SERIALIZE_WRITE) return Library_WriteFile(fileName, items, settings.worldScale);
    return Library_ReadFile(fileName, mode);
}

// An empty table accepts any id and leaves the check to At. With 10 slots, id 10 is refused.
bool CQVLibrary::IsValidItemId(uint32_t id) const { return items.GetSlotCount() == 0 || id < items.GetSlotCount(); }

CQVLibraryItem* CQVLibrary::GetItem(uint32_t id) {
    // Unlike UseItem and FindItem, this lookup does not mark the item as shared.
    if (!IsValidItemId(id)) {
        SetError("Error Invalid Container ID");
        return nullptr;
    }
    return items.At(id);
}

CQVLibraryItem* CQVLibrary::UseItem(uint32_t id) {
    CQVLibraryItem* item = items.At(id);
    if (item != nullptr) item->shared = 1;
    return item;
}

CQVLibraryItem* CQVLibrary::FindItem(const char* name, int32_t kind) {
    if (name == nullptr) return nullptr;
    CQVLibraryItem* item = items.Find(name, kind);
    if (item != nullptr) item->shared = 1;
    return item;
}

std::vector<uint32_t> CQVLibrary::FindItemsByPrefix(const char* prefix, uint32_t length, int32_t kind) {
    std::vector<uint32_t> ids;
    if (prefix == nullptr) return ids;
    // Slots are walked in id order, so the returned ids are ascending.
    for (uint32_t id = 0; id < items.GetSlotCount(); ++id) {
        const CQVLibraryItem* item = items.At(id);
        if (item != nullptr && KindMatches(item, kind) && PrefixMatches(item->name, prefix, length)) ids.push_back(id);
    }
    return ids;
}

CQVLibraryItem* CQVLibrary::AcquireItemByName(const char* name, int32_t kind, uint32_t copy, uint32_t soundFlags) {
    const CQVLibraryItem* item = name != nullptr ? items.Find(name, kind) : nullptr;
    // The id route repeats the kind check and applies the same copy rules.
    return item != nullptr ? AcquireItem(item->id, kind, copy, soundFlags) : nullptr;
}

CQVLibraryItem* CQVLibrary::AcquireItem(uint32_t id, int32_t kind, uint32_t copy, uint32_t soundFlags) {
    CQVLibraryItem* item = items.At(id);
    if (item == nullptr || !KindMatches(item, kind)) return nullptr;
    // A copy leaves the table's item unmarked. The caller holds the copy, not the shared item.
    if (copy && kItemCopiers[item->kind] != nullptr) return kItemCopiers[item->kind](item, soundFlags);
    // A font is loaded each time it is handed out shared.
    if (item->kind == LIBRARY_FONT) item->Load();
    item->shared = 1;
    return item;
}

int CQVLibrary::CreateItemTexture(CQVTextureItem* item) {
    if (item == nullptr) return SetError("Error: Create Texture Library Item Texture");
    // Any earlier texture is released first, so repeated calls do not keep the old one.
    LibraryCall_ReleaseTexture(item->texture);
    item->texture = nullptr;
    const std::string path = item->GetFullPath();
    if (EndsWith(path, ".avi") || EndsWith(path, ".mpg")) {
        // A movie that does not play leaves the texture empty; the item still counts as made.
        item->texture = LibraryCall_CreateVideoTexture(path);
        return 1;
    }
    const TextureRequest request = Library_GetTextureRequest(*item, path, settings.textureFormat, settings.textureDivisor);
    item->texture = LibraryCall_CreateTexture(path, request.width, request.height, request.format, item->mipLevels);
    // A failed texture leaves the item without one and returns 0 without setting an error.
    return item->texture != nullptr ? 1 : 0;
}

TextureRequest Library_GetTextureRequest(const CQVTextureItem& item, const std::string& path, uint32_t formatCode,
                                         uint32_t divisor) {
    TextureRequest request{0, 0, D3DFMT_UNKNOWN};
    // A divisor of 0 is treated as 1.
    if (divisor == 0) divisor = 1;
    if (item.textureType < kTextureTypeOwnSize || divisor >= 5) {
        // A side left at 0 keeps the file's own size. For example, type 1 at 512x256 with divisor
        // 2 asks for 256x128, while type 3 with divisor 2 asks for 0x0.
        request.width = DividedSide(item.width, divisor);
        request.height = DividedSide(item.height, divisor);
    }
    if (item.textureType != kTextureTypeOwnFormat)
        request.format = kTextureFormats[formatCode < 4 ? formatCode : 0][EndsWith(path, ".tga") ? 1 : 0];
    return request;
}

int CQVLibrary::CreateItemSound(CQVSoundItem* item) {
    if (item == nullptr) return SetError("Error: Create Sound Library Sound");
    // With sound off, no buffer is made and the call still counts as a success.
    if (!CQVSoundService::Get().IsEnabled()) return 1;
    LibraryCall_ReleaseSound(item->buffer);
    item->buffer = LibraryCall_CreateSound(item->GetFullPath(), (item->flags & CQVSoundItem::SOUND_WHOLE_FILE) != 0,
                                           (item->flags & CQVSoundItem::SOUND_3D) != 0);
    // The text is passed as an argument, so it is never read as a format.
    if (item->buffer == nullptr) return SetError("%s", LibraryCall_GetSoundError());
    return 1;
}

int CQVLibrary::PlayMovie(const char* name) {
    // The movie is looked for as base folder\Data\name.mpg. A null name gives "\Data\.mpg".
    return LibraryCall_OpenMovie(settings.baseFolder + "\\Data\\" + (name != nullptr ? name : "") + ".mpg");
}

int CQVLibrary::UpdateMovie() { return LibraryCall_UpdateMovie(); }

void CQVLibrary::StopMovie() { LibraryCall_CloseMovie(); }

void TextureItem_Bind(const CQVTextureItem* item, uint32_t stage) {
    LibraryCall_BindTexture(item != nullptr ? item->texture : nullptr, stage);
}

void TextureItem_RestartVideo(CQVTextureItem* item) {
    if (item == nullptr) return;
    // Rewinding before playing makes the video restart from its beginning.
    LibraryCall_RewindVideo(item->texture);
    LibraryCall_PlayVideo(item->texture);
}

void TextureItem_StopVideo(CQVTextureItem* item) {
    if (item != nullptr) LibraryCall_RewindVideo(item->texture);
}
