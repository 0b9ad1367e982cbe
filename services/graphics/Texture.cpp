// Still textures and what every texture record shares.

#include "services/graphics/Texture.h"

#include "kernel/base/FileBounds.h"
#include "kernel/base/FileSystem.h"
#include "kernel/base/Work.h"
#include "kernel/base/WorkProgress.h"
#include "platform/File.h"
#include "platform/graphics/TextureFormats.h"
#include "platform/image/ImageTexture.h"
#include "services/graphics/Graphics.h"
#include "services/graphics/VideoTexturePlayback.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The last diagnostic; the trace channels it was written for keep nothing.
char g_TextureError[512];
std::string g_TextureReason;

// The work a texture's making counts on the thread that makes it (a
// script's or a load's), as the decode and the texture's levels go: what
// the decode and the texture went through, whether or not the making
// succeeds. A quit asked for meanwhile stops the making.
// (Each texel of the texture's levels counts a unit, made as a pixel and
// converted, and one more where the block encoder packs it.)
struct PictureWork {
    ImageWork image;
    TextureEncodeWork encode;
};

PictureWork PictureWorkDone() { return {Image_WorkDone(), TextureFormat_WorkDone()}; }

uint64_t PictureUnits(const PictureWork& start, const PictureWork& now) {
    const ImageWork& from = start.image;
    const ImageWork& to = now.image;
    const uint64_t bytes = to.bytesKept - from.bytesKept + to.bytesUploaded - from.bytesUploaded;
    const uint64_t texels = to.texels - from.texels + now.encode.texels - start.encode.texels +
                            now.encode.texelsPacked - start.encode.texelsPacked;
    return (to.pixelsRead - from.pixelsRead) / WORK_PICTURE_PIXELS_READ_PER_UNIT +
           (to.pixelsCleared - from.pixelsCleared + to.pixelsWritten - from.pixelsWritten) *
               (WORK_PICTURE_PIXEL_STORED / 2) +
           (to.blocksScanned - from.blocksScanned) * WORK_PICTURE_BLOCK_SCANNED + texels +
           bytes / WORK_FILLED_BYTES_PER_UNIT;
}
using TextureWork = WorkProgress<PictureWork, PictureWorkDone, PictureUnits>;

}  // namespace

void Texture_SetReason(const std::string& reason) { g_TextureReason = reason; }

const char* Texture_GetLastReason() { return g_TextureReason.c_str(); }

void Texture_SetError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_TextureError, sizeof g_TextureError, format, args);
    va_end(args);
}

const char* Texture_GetLastError() { return g_TextureError; }

CQVVideoTexture* Texture_CreateFromFile(const char* path, uint32_t width, uint32_t height, D3DFORMAT format,
                                        uint32_t mipLevels) {
    // The file is read whole, within the bound of a picture.
    std::vector<uint8_t> bytes;
    const FileWholeRead read = path != nullptr ? File_ReadWhole(path, kLargestPicture, &bytes) : FileWholeRead::NotOpened;
    if (read != FileWholeRead::Read) {
        Texture_SetError("   Texture_CreateFromFile - Open\n   %s", path != nullptr ? path : "");
        Texture_SetReason(read == FileWholeRead::TooLarge ? Platform_LargerThanText(kLargestPicture)
                                                          : "the file cannot be read (missing, unreadable or not a regular file)");
        return nullptr;
    }
    auto* record = new CQVVideoTexture{};
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    PlatformDevice* device = graphics != nullptr ? graphics->GetDevice() : nullptr;
    // The file's bytes, read whole, and then the making as it goes.
    Work_Add(bytes.size() / WORK_FILLED_BYTES_PER_UNIT);
    std::string reason;
    HRESULT result = D3DERR_INVALIDCALL;
    {
        const TextureWork work;
        if (device != nullptr)
            result = Image_CreateTextureFromMemory(device, bytes.data(), bytes.size(), width, height, mipLevels, format,
                                                   D3DPOOL_MANAGED, &record->sourceInfo, &record->texture, &reason,
                                                   path);
    }
    if (!Succeeded(result)) {
        Texture_SetError("   Texture_CreateFromFile()\n   %s\n   %s", path, Image_GetErrorName(result));
        Texture_SetReason(!reason.empty() ? reason : device == nullptr ? "no graphics device" : Image_GetErrorName(result));
        delete record;
        return nullptr;
    }
    record->texture->GetLevelDesc(0, &record->levelDesc);
    return record;
}

void Texture_Bind(CQVVideoTexture* texture, uint32_t stage) {
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    PlatformDevice* device = graphics != nullptr ? graphics->GetDevice() : nullptr;
    if (device != nullptr) device->SetTexture(stage, texture != nullptr ? texture->texture : nullptr);
}

uint32_t Texture_GetWidth(CQVVideoTexture* texture) { return texture != nullptr ? texture->sourceInfo.Width : 0; }
uint32_t Texture_GetHeight(CQVVideoTexture* texture) { return texture != nullptr ? texture->sourceInfo.Height : 0; }

uint32_t Texture_AddRef(CQVVideoTexture* texture) {
    return texture != nullptr && texture->texture != nullptr ? texture->texture->AddRef() : 0;
}

void Texture_Release(CQVVideoTexture* texture) {
    if (texture == nullptr) return;
    // The movie stops and its worker ends before the texture it writes goes.
    VideoTexturePlayback_Delete(texture->playback);
    if (texture->texture != nullptr) texture->texture->Release();
    delete texture;
}

void Texture_Reset() {
    Movie_Close();
    g_TextureError[0] = '\0';
    g_TextureReason.clear();
    Movie_SetClock(nullptr, nullptr);
}
