#pragma once
// The resource library: one table of items whose slot index is the item id,
// read once at start-up from "DARarezev.edo" in the base folder, and the
// writer of that file that our tools use. The file: u32 version; from
// version 2 a f32 world scale and four u32; u32 group count, each group a
// u32 string count and its strings; u32 item count, each item u32 kind, u32
// id and its own fields (LibraryItem.h). Version gates, from oldest:
// 2 world scale; 3 texture types read as stored, mesh bounds; 4 mesh frame
// word; 5 sound volume; 6 mesh scale; 7 light-map ids.

#include "kernel/base/ErrorText.h"
#include "kernel/base/KeyedHash.h"
#include "services/library/LibraryItem.h"
#include "services/library/ServiceCalls.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class CQVArchive;

constexpr uint32_t kLibraryItemSlots = 7000;
constexpr uint32_t LIBRARY_FILE_VERSION = 7;
constexpr char LIBRARY_FILE_NAME[] = "DARarezev.edo";
// The copy of the old file taken before every write, in the same folder.
constexpr char LIBRARY_BACKUP_NAME[] = "QVLibrary_Bak.qvf";

// The library's state: the item table with an index of the item names, and
// what the file held beside its items, which a rewrite keeps.
class LibraryState {
public:
    LibraryState();
    ~LibraryState();
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    uint32_t GetSlotCount() const { return static_cast<uint32_t>(m_items.size()); }
    // The filled slots.
    uint32_t GetItemCount() const { return m_itemCount; }
    // A library is in use: a library file was read into the table (even one
    // of no items), or items were put into it, since it was last cleared.
    bool IsInUse() const { return m_inUse; }
    void MarkInUse() { m_inUse = true; }
    // The item in a slot; null for an empty slot or an id outside the table.
    CQVLibraryItem* At(uint32_t id) const { return id < m_items.size() ? m_items[id] : nullptr; }
    // Puts an item into slot id and sets its id; an item it replaces is
    // deleted, or, when someone holds it, kept until Clear. False, and
    // nothing changes, for an id outside the table.
    bool SetItem(uint32_t id, CQVLibraryItem* item);
    // As SetItem, for reading many items in a row: the names wait and go
    // into the index together at the next FlushIndex, where their scattered
    // writes into the index overlap instead of each stalling the read of
    // the item after it. Every other call (Find too) flushes first, so the
    // items are found at once.
    bool SetItemDeferred(uint32_t id, CQVLibraryItem* item);
    void FlushIndex() const;
    // Takes an item out of its slot without deleting it.
    CQVLibraryItem* TakeItem(uint32_t id);
    // To be called after an item in the table was renamed.
    void Reindex(uint32_t id);
    // The first item in id order of the kind (-1 any) whose name equals the
    // name with A to Z compared ignoring case; null when none.
    CQVLibraryItem* Find(std::string_view name, int32_t kind) const;
    // Deletes every item (those replaced while held too) and gives back an
    // empty table of 7000 slots and the header of a new file.
    void Clear();

    uint32_t fileVersion = LIBRARY_FILE_VERSION;
    uint32_t headerWords[4] = {};  // stored after the world scale; kept as read
    std::vector<std::vector<std::string>> groups;

private:
    void Unindex(uint32_t id);
    void Index(uint32_t id);
    void Insert(uint32_t id, uint32_t hash) const;
    // Puts the item into its slot, deleting the one it replaces unless held;
    // false when the slot already holds it.
    bool Place(uint32_t id, CQVLibraryItem* item);

    // One entry of the name index: a filled slot and the hash of its name.
    struct NameEntry {
        uint32_t id;
        uint32_t hash;
    };
    static constexpr uint32_t kNoEntry = 0xFFFFFFFF;

    std::vector<CQVLibraryItem*> m_items;
    uint32_t m_itemCount = 0;
    bool m_inUse = false;
    // Items replaced in their slots while held (a library read again over
    // items that a game's actors still use): they live on for their holders
    // until the table is cleared or goes, like the items in the slots.
    std::vector<CQVLibraryItem*> m_replacedHeld;
    // The hash each filled slot is indexed under, kept so that an item
    // renamed before its Reindex is still found for removal.
    std::vector<uint32_t> m_hashes;
    // Open addressing with linear probing, at most half full (every slot of
    // the table fits twice over): reading a library adds one entry per item
    // without allocating, and a lookup touches one short run of entries.
    // Mutable: a lookup puts the waiting names in first.
    mutable std::vector<NameEntry> m_nameIndex;
    // Slots SetItemDeferred filled, in order, whose names are not yet in
    // the index (their hashes are in m_hashes); room for every slot.
    mutable std::vector<uint32_t> m_pending;
};

extern LibraryState g_Library;

// The library's settings beside its table.
struct LibrarySettings {
    // Every data path is the base folder + "\Data\" + the file name.
    std::string baseFolder;
    // The scale of world units as the library file gives it; the simulation
    // and character steps multiply accelerations by it.
    float worldScale = 100.0f;
    float inverseWorldScale = 0.01f;  // always 1 / world scale
    // The texture options: a format code 0 to 3 and a size divisor, which
    // texture items are made with.
    uint32_t textureFormat = 0;
    uint32_t textureDivisor = 1;
};

// The library service: the item table, read from and written to the
// library file in the base folder, its lookups, the making of texture and
// sound items' device objects, full-screen movies from the data folder, and
// its own error text. One object per process, made on first use.
class CQVLibrary {
public:
    static CQVLibrary& Get();

    // Mode 0 reads and loads every item, 1 reads only, 2 writes the table
    // back; 1, or 0 with the error text set.
    int Serialize(uint32_t mode);
    // An id inside the table (always so while the table has no slots).
    bool IsValidItemId(uint32_t id) const;
    // The item at a valid id (null for an empty slot); "Error Invalid Container ID" otherwise.
    CQVLibraryItem* GetItem(uint32_t id);
    // The item at a valid, filled slot, marked shared.
    CQVLibraryItem* UseItem(uint32_t id);
    // The first item in id order of the kind (-1 any) named so, A to Z
    // compared ignoring case; marked shared.
    CQVLibraryItem* FindItem(const char* name, int32_t kind);
    // The ids, in id order, of the items of the kind (-1 any) whose name
    // begins with the first length characters of the prefix, ignoring case.
    std::vector<uint32_t> FindItemsByPrefix(const char* prefix, uint32_t length, int32_t kind);
    // The item for one actor: sound, material and motion items as private
    // copies when asked (the caller deletes those), others shared; fonts
    // loaded first. Null for an empty slot or another kind (-1 any).
    CQVLibraryItem* AcquireItem(uint32_t id, int32_t kind, uint32_t copy, uint32_t soundFlags);
    CQVLibraryItem* AcquireItemByName(const char* name, int32_t kind, uint32_t copy, uint32_t soundFlags);
    // A texture item's texture from its file at the texture options' size and format.
    int CreateItemTexture(CQVTextureItem* item);
    // A sound item's buffer, whole or streamed, with or without 3D control.
    int CreateItemSound(CQVSoundItem* item);
    uint32_t GetTextureHeight(const CQVTextureItem* item) const { return item != nullptr ? item->height : 0; }
    // A full-screen movie from the data folder (".mpg" added to the name).
    int PlayMovie(const char* name);
    int UpdateMovie();
    void StopMovie();

    void SetBaseFolder(const std::string& folder) { settings.baseFolder = folder; }
    const std::string& GetBaseFolder() const { return settings.baseFolder; }
    void SetTextureOptions(uint32_t format, uint32_t divisor);
    float GetWorldScale() const { return settings.worldScale; }
    float GetInverseWorldScale() const { return settings.inverseWorldScale; }
    void SetWorldScale(float scale);
    const LibrarySettings& Settings() const { return settings; }

    // Formats into the library's error text; always 0.
    static int SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    const char* GetErrorText() const { return error.Get(); }
    const ErrorText& Error() const { return error; }

    // A resource file an item was to be made from was refused (cut short,
    // damaged, unreadable): said once per file, with the reason, through the
    // report the program installed (none says nothing), however often its
    // items are asked for again.
    void ReportRefusedFile(const std::string& file, const char* reason);
    // A file refused since the library was last reset.
    bool IsRefusedFile(const std::string& file) const { return refusedFiles.count(file) != 0; }
    using RefusalReport = void (*)(const char* file, const char* reason);
    void SetRefusalReport(RefusalReport report) { refusalReport = report; }

    LibraryState& Items() { return items; }
    const LibraryState& Items() const { return items; }
    // What the services above the library answer for its items.
    LibraryLoaders& Loaders() { return loaders; }

private:
    CQVLibrary();
    friend void Library_Reset();

    LibraryState& items;
    LibrarySettings settings;
    ErrorText error;
    LibraryLoaders loaders;
    RefusalReport refusalReport = nullptr;
    std::unordered_set<std::string, KeyedTextHash> refusedFiles;
};

// The library back to its start: an empty table of 7000 slots, world scale
// 100, the first texture options, no error text and no file refused yet.
// The base folder, the loaders the services installed and the refusal
// report stay.
void Library_Reset();

// Reads a library file into g_Library: items go into their slots, and with
// mode 0 are loaded at once; the world scale goes to the library's
// settings. 1, or 0 with the library's error text set; items read before a
// failure stay.
int Library_Read(CQVArchive* archive, uint32_t mode);
int Library_ReadFile(const std::string& fileName, uint32_t mode);
// Writes the header, then every item of the table in id order, in the form
// of a version (the latest unless a tool asks for an older one). The file
// is written beside its name and put in place when whole; an existing file
// is first copied to "QVLibrary_Bak.qvf" in its folder.
int Library_Write(CQVArchive* archive, const LibraryState& library, float worldScale,
                  uint32_t version = LIBRARY_FILE_VERSION);
int Library_WriteFile(const std::string& fileName, const LibraryState& library, float worldScale,
                      uint32_t version = LIBRARY_FILE_VERSION);

// An item's id, LIBRARY_NO_ITEM for null.
uint32_t Library_GetItemId(const CQVLibraryItem* item);
// An item's name (empty when unset), null for null.
const char* Library_GetItemName(const CQVLibraryItem* item);
// Load or Unload of a non-null item; always 1.
int Library_LoadItem(CQVLibraryItem* item);
int Library_UnloadItem(CQVLibraryItem* item);

// What a texture item asks of the texture service, by the texture options'
// format code and size divisor: a size (0 keeps the file's) and a format
// (unknown keeps the file's).
struct TextureRequest {
    uint32_t width;
    uint32_t height;
    D3DFORMAT format;
};
TextureRequest Library_GetTextureRequest(const CQVTextureItem& item, const std::string& path, uint32_t formatCode,
                                         uint32_t divisor);

// Equal ignoring the case of A to Z, as names compare.
bool Library_NamesEqual(std::string_view a, std::string_view b);
