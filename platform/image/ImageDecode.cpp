#include "platform/image/Image.h"

#include "platform/Progress.h"
#include "platform/graphics/TextureFormats.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

thread_local constinit ImageWork t_Work;

struct ImageKind {
    const char* signature;
    size_t length;
    bool (*decode)(const uint8_t*, size_t, ImageData*, std::string*, ImageNeed);
    const char* extensions[3];  // the names' endings that claim the kind
    // Why a file that claims the kind is none: its signature is not there.
    const char* missingSignature;
};

// Files are told apart by their first bytes; TGA has no signature and
// takes whatever the others do not claim.
const ImageKind kImageKinds[] = {
    {"DDS ", 4, Image_DecodeDds, {".dds", nullptr, nullptr},
     "DDS signature missing or damaged: the file does not begin with \"DDS \""},
    {"\x89PNG\r\n\x1a\n", 8, Image_DecodePng, {".png", nullptr, nullptr},
     "PNG signature missing or damaged: the file does not begin with the 8 bytes of a PNG file"},
    {"\xFF\xD8", 2, Image_DecodeJpeg, {".jpg", ".jpeg", ".jpe"},
     "JPEG signature missing or damaged: the file does not begin with the start-of-image marker FF D8"},
    {"BM", 2, Image_DecodeBmp, {".bmp", ".dib", nullptr},
     "BMP signature missing or damaged: the file does not begin with \"BM\""},
};

bool EndsWithNoCase(const std::string& name, const char* ending) {
    const size_t length = std::strlen(ending);
    return name.size() >= length && strcasecmp(name.c_str() + name.size() - length, ending) == 0;
}

// The kind a file that no signature claimed says it is, when it is no TGA
// file either: by its name's ending, else, when not even its header is a
// TGA file's, by the first byte of a signature (a signature of which the
// rest was damaged); null when it claims none, or claims TGA by its name.
const ImageKind* ClaimedKind(const uint8_t* bytes, size_t size, const char* name, const std::string& tgaError) {
    if (name != nullptr) {
        const std::string text(name);
        if (EndsWithNoCase(text, ".tga")) return nullptr;
        for (const ImageKind& kind : kImageKinds) {
            for (const char* ending : kind.extensions) {
                if (ending != nullptr && EndsWithNoCase(text, ending)) return &kind;
            }
        }
    }
    if (tgaError != kImageNotTga) return nullptr;
    for (const ImageKind& kind : kImageKinds) {
        if (size >= 1 && bytes[0] == static_cast<uint8_t>(kind.signature[0])) return &kind;
    }
    return nullptr;
}

}  // namespace

ImageWork Image_WorkDone() { return t_Work; }

bool Image_AddWork(uint64_t ImageWork::*measure, uint64_t amount) {
    t_Work.*measure += amount;
    return Platform_Progress();
}

void Image_NoteWork(uint64_t ImageWork::*measure, uint64_t amount) { t_Work.*measure += amount; }

bool Image_Decode(const void* data, size_t size, ImageData* image, std::string* error, ImageNeed need, const char* name) {
    *image = ImageData{};
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || size == 0) {
        *error = "empty image file";
        return false;
    }
    const ImageKind* found = nullptr;
    for (const ImageKind& kind : kImageKinds) {
        if (size >= kind.length && std::memcmp(bytes, kind.signature, kind.length) == 0) {
            found = &kind;
            break;
        }
    }
    if (!(found != nullptr ? found->decode : Image_DecodeTga)(bytes, size, image, error, need)) {
        *image = ImageData{};
        // A file that is no TGA file either is refused for what it claims to be.
        if (found == nullptr) {
            if (const ImageKind* claimed = ClaimedKind(bytes, size, name, *error)) *error = claimed->missingSignature;
        }
        return false;
    }
    image->info.Depth = 1;
    image->info.ResourceType = D3DRTYPE_TEXTURE;
    // What the file stores, also when levels above the need were left out.
    if (image->info.MipLevels == 0) image->info.MipLevels = static_cast<uint32_t>(image->levels.size());
    return true;
}

std::vector<uint32_t> Image_LevelPixels(const ImageData& image, size_t level) {
    if (level >= image.levels.size()) return {};
    const ImageLevel& l = image.levels[level];
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t{l.width} * l.height);
    if (image.storage == D3DFMT_A8R8G8B8) {
        for (uint32_t y = 0; y < l.height; ++y) {
            const auto row = l.pixels.begin() + static_cast<std::ptrdiff_t>(size_t{y} * l.width);
            pixels.insert(pixels.end(), row, row + l.width);
            Image_NoteWork(&ImageWork::pixelsRead, l.width);
            if (!Image_AddWork(&ImageWork::pixelsWritten, l.width)) return {};
        }
        return pixels;
    }
    // A row of blocks at a time: its room made, its texels decoded.
    const TextureFormatInfo* info = TextureFormat_Find(image.storage);
    const uint32_t pitch = TextureFormat_Pitch(*info, l.width);
    for (uint32_t y = 0; y < l.height; y += info->blockSize) {
        const uint32_t rows = std::min(info->blockSize, l.height - y);
        const size_t first = pixels.size();
        pixels.resize(first + size_t{l.width} * rows);
        TextureFormat_Decode(*info, l.blocks.data() + size_t{y / info->blockSize} * pitch, pitch, l.width, rows,
                             pixels.data() + first);
        // Premultiplied blocks (DXT2, DXT4) give straight colour, as every other image does.
        if (info->premultiplied) {
            for (size_t i = first; i < pixels.size(); ++i) {
                uint32_t& p = pixels[i];
                const uint32_t a = p >> 24;
                auto straight = [a](uint32_t c) { return a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
                p = a << 24 | straight((p >> 16) & 0xFF) << 16 | straight((p >> 8) & 0xFF) << 8 | straight(p & 0xFF);
            }
        }
        Image_NoteWork(&ImageWork::pixelsRead, uint64_t{l.width} * rows);
        Image_NoteWork(&ImageWork::pixelsCleared, uint64_t{l.width} * rows);
        if (!Image_AddWork(&ImageWork::pixelsWritten, uint64_t{l.width} * rows)) return {};
    }
    return pixels;
}

bool Image_SizeAllowed(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= kImageMaxSide && height <= kImageMaxSide &&
           width * height <= kImageMaxPixels;
}

uint32_t Image_FullMipCount(uint32_t width, uint32_t height) {
    uint32_t count = 1;
    while ((width >> count) > 0 || (height >> count) > 0) ++count;
    return count;
}
