#include "platform/image/ImageTexture.h"

#include "platform/graphics/TextureFormats.h"
#include "platform/image/ImageFilter.h"

#include <algorithm>
#include <cstring>

namespace {

bool Given(uint32_t value) { return value != 0 && value != D3DX_DEFAULT; }

// A texture is asked for at most this many times the picture's own side:
// past it an item asks for a picture it does not have.
constexpr uint64_t kMostGrowth = 4;

// The size asked for, when the device can make it and it is in proportion
// to the picture; otherwise the picture's own size.
void BoundRequest(const D3DCAPS8& caps, const D3DXIMAGE_INFO& picture, uint32_t* width, uint32_t* height) {
    const uint64_t w = *width, h = *height;
    const bool fits = w <= caps.MaxTextureWidth && h <= caps.MaxTextureHeight && w <= kMostGrowth * picture.Width &&
                      h <= kMostGrowth * picture.Height && w * h <= kImageMaxPixels;
    if (fits) return;
    *width = picture.Width;
    *height = picture.Height;
}

// Writes a level as it is stored: the texture's own blocks or pixels, a
// row (of blocks) at a time, each counted as copied texels. E_ABORT when a
// report said stop.
HRESULT CopyLevel(PlatformTexture* texture, uint32_t level, const ImageLevel& stored) {
    D3DLOCKED_RECT locked{};
    HRESULT result = texture->LockRect(level, &locked, nullptr, 0);
    if (!Succeeded(result)) return result;
    const PlatformTexture::Level& l = texture->levels[level];
    const TextureFormatInfo& info = *TextureFormat_Find(texture->format);
    const uint8_t* source = info.blockSize > 1 ? stored.blocks.data() : reinterpret_cast<const uint8_t*>(stored.pixels.data());
    const size_t rowBytes = TextureFormat_Pitch(info, l.width);
    bool stopped = false;
    for (uint32_t row = 0; row < TextureFormat_Rows(info, l.height) && !stopped; ++row) {
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t{row} * locked.Pitch, source + row * rowBytes, rowBytes);
        const uint32_t texelRows = std::min(info.blockSize, l.height - row * info.blockSize);
        stopped = !Image_AddWork(&ImageWork::texels, uint64_t{l.width} * texelRows);
    }
    result = texture->UnlockRect(level);
    return stopped ? E_ABORT : result;
}

// The image's own level of that size, if it stores one.
const ImageLevel* StoredLevel(const ImageData& image, uint32_t width, uint32_t height) {
    for (const ImageLevel& level : image.levels)
        if (level.width == width && level.height == height) return &level;
    return nullptr;
}

// What a level just filled from the image went through beyond what the
// encoder counted as it converted it (or the copy as it copied it): the
// bytes kept and handed to GL. False when the making is to stop.
bool AddLevelWork(const PlatformTexture& texture, uint32_t index) {
    const TextureFormatInfo& info = *TextureFormat_Find(texture.format);
    const bool blocks = info.blockSize > 1;
    const bool uploaded = texture.context != nullptr && texture.glTexture != 0;
    const PlatformTexture::Level& level = texture.levels[index];
    const uint64_t texels = uint64_t{level.width} * level.height;
    if (uploaded)
        Image_NoteWork(&ImageWork::bytesUploaded, blocks && !texture.compressed ? texels * 4 : level.bits.size());
    return Image_AddWork(&ImageWork::bytesKept, level.bits.size());
}

// A level half the size of the one above (each side halved, or kept at 1).
bool IsHalf(uint32_t above, uint32_t side) { return above == 2 * side || (above == 1 && side == 1); }

}  // namespace

D3DFORMAT Image_ChooseTextureFormat(const ImageData& image, D3DFORMAT format) {
    const D3DFORMAT wanted = format == D3DFMT_UNKNOWN || format == D3DX_DEFAULT ? image.info.Format : format;
    if (TextureFormat_Find(wanted) != nullptr) return wanted;
    return image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

HRESULT Image_FillTexture(PlatformTexture* texture, const ImageData& image) {
    // The level above as ARGB pixels, for the level below: the image's own
    // pixels where it stores them so, else a level made here. A level made
    // here comes empty when its making was told to stop.
    std::vector<uint32_t> made;
    const uint32_t* above = nullptr;
    uint32_t aboveWidth = 0, aboveHeight = 0;
    const uint32_t count = texture->GetLevelCount();
    for (uint32_t i = 0; i < count; ++i) {
        const PlatformTexture::Level& l = texture->levels[i];
        const ImageLevel* stored = StoredLevel(image, l.width, l.height);
        const bool copied = stored != nullptr && image.storage == texture->format;
        const uint32_t* pixels = nullptr;
        std::vector<uint32_t> level;
        bool making = true;
        if (stored != nullptr && image.storage == D3DFMT_A8R8G8B8) {
            pixels = stored->pixels.data();
            making = false;
        } else if (stored != nullptr) {
            // Blocks copied as they are need pixels only for a level below
            // that the image does not store.
            const bool filledBelow = i + 1 < count && StoredLevel(image, texture->levels[i + 1].width,
                                                                  texture->levels[i + 1].height) == nullptr;
            making = !copied || filledBelow;
            if (making) level = Image_LevelPixels(image, static_cast<size_t>(stored - image.levels.data()));
        } else if (i == 0) {
            const ImageLevel& top = image.levels[0];
            if (image.storage == D3DFMT_A8R8G8B8) {
                level = Image_Resize(top.pixels.data(), top.width, top.height, l.width, l.height);
            } else {
                const std::vector<uint32_t> expanded = Image_LevelPixels(image, 0);
                if (expanded.empty()) return E_ABORT;
                level = Image_Resize(expanded.data(), top.width, top.height, l.width, l.height);
            }
        } else if (IsHalf(aboveWidth, l.width) && IsHalf(aboveHeight, l.height)) {
            // The usual chain: the 2x2 box filter, the same average as a resize to half.
            level = Image_NextMip(above, aboveWidth, aboveHeight);
        } else {
            level = Image_Resize(above, aboveWidth, aboveHeight, l.width, l.height);
        }
        if (making && level.empty()) return E_ABORT;
        if (pixels == nullptr) pixels = level.data();
        const HRESULT result = copied ? CopyLevel(texture, i, *stored) : texture->WriteLevel(i, pixels);
        if (!Succeeded(result)) return result;
        if (!AddLevelWork(*texture, i)) return E_ABORT;
        if (!level.empty()) {
            made = std::move(level);
            pixels = made.data();
        }
        above = pixels;
        aboveWidth = l.width;
        aboveHeight = l.height;
    }
    return D3D_OK;
}

HRESULT Image_CreateTextureFromMemory(PlatformDevice* device, const void* data, size_t size, uint32_t width,
                                      uint32_t height, uint32_t mipLevels, D3DFORMAT format, D3DPOOL pool,
                                      D3DXIMAGE_INFO* info, PlatformTexture** texture, std::string* error,
                                      const char* name) {
    if (texture == nullptr || device == nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    // The decoder need not keep more of the picture than the texture asked for.
    ImageNeed need;
    if (Given(width) && Given(height) && width <= caps.MaxTextureWidth && height <= caps.MaxTextureHeight)
        need = ImageNeed{width, height};
    ImageData image;
    if (!Image_Decode(data, size, &image, error, need, name)) return D3DXERR_INVALIDDATA;
    if (info != nullptr) *info = image.info;
    uint32_t w = Given(width) ? width : image.info.Width;
    uint32_t h = Given(height) ? height : image.info.Height;
    BoundRequest(caps, image.info, &w, &h);
    const uint32_t levels = Given(mipLevels) ? std::min(mipLevels, Image_FullMipCount(w, h)) : 0;
    PlatformTexture* made = nullptr;
    // Every texel of every level is written below, so none is zeroed first.
    HRESULT result = device->CreateTexture(w, h, levels, 0, Image_ChooseTextureFormat(image, format), pool, &made,
                                           ResourceStart::FilledByMaker);
    if (Succeeded(result)) result = Image_FillTexture(made, image);
    if (!Succeeded(result)) {
        if (made != nullptr) made->Release();
        *error = result == E_ABORT ? std::string(kImageStopped)
                                   : std::string("texture creation failed: ") + Image_GetErrorName(result);
        return result;
    }
    *texture = made;
    return D3D_OK;
}

const char* Image_GetErrorName(HRESULT result) {
    return result == D3DXERR_INVALIDDATA ? "D3DXERR_INVALIDDATA"
           : result == E_ABORT           ? "E_ABORT"
                                         : Graphics_GetErrorName(result);
}
