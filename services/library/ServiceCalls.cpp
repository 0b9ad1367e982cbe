#include "services/library/ServiceCalls.h"

#include "kernel/base/Work.h"
#include "kernel/base/WorkLoad.h"
#include "kernel/base/WorkProgress.h"
#include "platform/font/FontFace.h"
#include "services/graphics/Graphics.h"
#include "services/graphics/Texture.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "services/sound/Sound.h"

namespace {

// Every item kind's file is made here or by a loader called here: a file
// refused is said once, whichever item asked for it and however often.
// A making told to stop (a quit, a script's bound) is no fault of its file.
void Refused(const std::string& path, const char* reason) {
    if (!Work_LoadStops()) CQVLibrary::Get().ReportRefusedFile(path, reason);
}

// What a font's faces do as it is made, counted as they go: files read,
// glyphs loaded, cells drawn into a picture that the font's texture is
// made of. A quit asked for meanwhile stops the making.
uint64_t FontUnits(const PlatformFontWork& from, const PlatformFontWork& to) {
    return (to.fileBytes - from.fileBytes) / WORK_FILLED_BYTES_PER_UNIT +
           (to.glyphs - from.glyphs) * WORK_GLYPH_LOADED + (to.cellPixels - from.cellPixels) * WORK_GLYPH_CELL_PIXEL;
}
using FontWork = WorkProgress<PlatformFontWork, PlatformFont_WorkDone, FontUnits>;

}  // namespace

// A texture that fails leaves its diagnostic as the library's error text.
// A file refused once is not read and decoded again: a material asks for
// its texture every frame it is drawn, and a damaged picture would be
// decoded on each of them. Without a device nothing says the file is at
// fault, so that refusal is not remembered.
CQVVideoTexture* LibraryCall_CreateTexture(const std::string& path, uint32_t width, uint32_t height,
                                           D3DFORMAT format, uint32_t mipLevels) {
    if (CQVLibrary::Get().IsRefusedFile(path)) {
        CQVLibrary::SetError("   Texture_CreateFromFile - refused\n   %s", path.c_str());
        return nullptr;
    }
    CQVVideoTexture* texture = nullptr;
    {
        const WorkLoad load;
        texture = Texture_CreateFromFile(path.c_str(), width, height, format, mipLevels);
    }
    if (texture == nullptr) {
        CQVLibrary::SetError("%s", Texture_GetLastError());
        CQVGraphics* graphics = CQVGraphics::GetInstance();
        if (graphics != nullptr && graphics->GetDevice() != nullptr) Refused(path, Texture_GetLastReason());
    }
    return texture;
}
CQVVideoTexture* LibraryCall_CreateVideoTexture(const std::string& path) {
    CQVVideoTexture* texture = nullptr;
    {
        const WorkLoad load;
        texture = VideoTexture_Create(path.c_str());
    }
    if (texture == nullptr) {
        CQVLibrary::SetError("%s", Texture_GetLastError());
        Refused(path, Texture_GetLastReason());
    }
    return texture;
}
void LibraryCall_ReleaseTexture(CQVVideoTexture* texture) { Texture_Release(texture); }
void LibraryCall_BindTexture(CQVVideoTexture* texture, uint32_t stage) { Texture_Bind(texture, stage); }
void LibraryCall_RewindVideo(CQVVideoTexture* texture) { VideoTexture_Rewind(texture); }
void LibraryCall_PlayVideo(CQVVideoTexture* texture) { VideoTexture_Play(texture); }

int LibraryCall_OpenMovie(const std::string& path) {
    const WorkLoad load;
    return Movie_Open(path.c_str());
}
int LibraryCall_UpdateMovie() { return Movie_Update(); }
void LibraryCall_CloseMovie() { Movie_Close(); }

CQVSoundBuffer* LibraryCall_CreateSound(const std::string& path, bool wholeFile, bool threeD) {
    CQVSoundBuffer* sound = nullptr;
    {
        const WorkLoad load;
        sound = Sound_CreateForItem(path.c_str(), (wholeFile ? 1u : 0u) | (threeD ? 2u : 0u));
    }
    if (sound == nullptr) Refused(path, Sound_GetLastError());
    return sound;
}
CQVSoundBuffer* LibraryCall_DuplicateSound(CQVSoundBuffer* sound, bool threeD) {
    return threeD ? Sound_Duplicate3D(sound, 0) : Sound_Duplicate(sound, 0);
}
void LibraryCall_ReleaseSound(CQVSoundBuffer* sound) { Sound_Release(sound); }
const char* LibraryCall_GetSoundError() { return Sound_GetLastError(); }

int LibraryCall_LoadMesh(CQVMeshItem* item) {
    const LibraryLoaders& loaders = CQVLibrary::Get().Loaders();
    if (loaders.loadMesh == nullptr) return 0;
    int loaded = 0;
    {
        const WorkLoad load;
        loaded = loaders.loadMesh(item);
    }
    if (loaded != 1) Refused(item->GetFullPath(), CQVLibrary::Get().GetErrorText());
    return loaded;
}
int LibraryCall_LoadMotion(CQVMotionItem* item) {
    const LibraryLoaders& loaders = CQVLibrary::Get().Loaders();
    if (loaders.loadMotion == nullptr) return 0;
    int loaded = 0;
    {
        const WorkLoad load;
        loaded = loaders.loadMotion(item);
    }
    if (loaded != 1) Refused(item->GetFullPath(), CQVLibrary::Get().GetErrorText());
    return loaded;
}
int LibraryCall_RasterizeFont(CQVFontItem* item) {
    const LibraryLoaders& loaders = CQVLibrary::Get().Loaders();
    if (loaders.rasterizeFont == nullptr) return 0;
    int made = 0;
    {
        const WorkLoad load;
        const FontWork work;
        made = loaders.rasterizeFont(item);
    }
    // A font's file is the face its name finds.
    if (made != 1) Refused("font face " + item->faceName, CQVLibrary::Get().GetErrorText());
    return made;
}
int LibraryCall_AttachFontTexture(CQVFontItem* item, CQVTextureItem* texture) {
    const LibraryLoaders& loaders = CQVLibrary::Get().Loaders();
    return loaders.attachFontTexture != nullptr ? loaders.attachFontTexture(item, texture) : 0;
}
// Only the service that made a rasteriser can have made it, so its free is there.
void LibraryCall_FreeFont(FontRasterizer* rasterizer) {
    const LibraryLoaders& loaders = CQVLibrary::Get().Loaders();
    if (rasterizer != nullptr && loaders.freeFont != nullptr) loaders.freeFont(rasterizer);
}
