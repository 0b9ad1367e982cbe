/*
 * Encodes arrays of 32-bit ARGB pixels into TGA, BMP and DDS files by hand, and into PNG and JPEG
 * through the platform encoders. Each returns the file's bytes, empty on failure, for
 * ImageWriter_Save to write out. TGA and BMP share BuildPalette for indexed output and EncodePixel
 * for device-format pixels, and each has its own run-length writer. DDS encodes every mip level
 * through the TextureFormat helpers and describes uncompressed layouts with masks from
 * ChannelMask. Every multi-byte header field is written little-endian through the Put helpers.
 */
#include "tools/content/ImageWriter.h"

#include "platform/graphics/TextureFormats.h"
#include "platform/image/ImageFilter.h"
#include "platform/image/PixelFormat.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// The Put helpers append the low bytes of v and silently drop the rest.
void Put8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    Put8(out, v);
    Put8(out, v >> 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}
// Writes the low `bytes` bytes of value, lowest first; 0x00AABBCC with 3 gives CC BB AA.
void PutBytes(std::vector<uint8_t>& out, uint32_t value, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) Put8(out, value >> (8 * i));
}
void PutValue(uint8_t* out, uint32_t value, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The distinct colours in first-seen order, and each pixel's index; false
// beyond limit colours.
bool BuildPalette(const uint32_t* pixels, size_t count, size_t limit, std::vector<uint32_t>* palette,
                  std::vector<uint32_t>* indices) {
    // Maps each colour to its palette index, so a repeated colour reuses its first index.
    std::map<uint32_t, uint32_t> known;
    for (size_t i = 0; i < count; ++i) {
        auto found = known.find(pixels[i]);
        if (found == known.end()) {
            // The first colour past the limit fails the build, for example the 257th distinct
            // colour with a limit of 256. The partial palette and indices are left behind.
            if (palette->size() == limit) return false;
            found = known.emplace(pixels[i], static_cast<uint32_t>(palette->size())).first;
            palette->push_back(pixels[i]);
        }
        indices->push_back(found->second);
    }
    return true;
}

// One pixel in a device format, as the little-endian value of its bytes.
uint32_t EncodePixel(D3DFORMAT format, uint32_t argb) {
    // A 1 x 1 image is encoded into a 4-byte buffer. Bytes beyond the format's pixel size stay 0,
    // so a 16-bit format yields a value below 0x10000.
    const TextureFormatInfo& info = *TextureFormat_Find(format);
    uint8_t bytes[4] = {};
    TextureFormat_Encode(info, &argb, 1, 1, bytes, 4, false);
    // bytes[3] is widened to uint32_t before the shift by 24, so a top byte of 0x80 or more cannot
    // overflow int.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t ChannelMask(PixelChannel channel) {
    // For 5 bits at shift 11 the mask is 0x1F << 11 = 0xF800; a channel with no bits gives 0.
    return channel.bits == 0 ? 0 : ((uint32_t{1} << channel.bits) - 1) << channel.shift;
}

// TGA run-length packets over the whole stream of values: runs of two or
// more equal values as one repeated value, everything else as raw packets.
void WriteTgaRle(std::vector<uint8_t>& out, const std::vector<uint32_t>& values, uint32_t bytes) {
    // Packet counts are stored minus one in 7 bits, so both runs and raw stretches stop at 128.
    size_t i = 0;
    while (i < values.size()) {
        size_t run = 1;
        while (i + run < values.size() && run < 128 && values[i + run] == values[i]) ++run;
        if (run >= 2) {
            // The top bit marks a run, so a run of 128 has the header 0xFF.
            Put8(out, 0x80 | (run - 1));
            PutBytes(out, values[i], bytes);
            i += run;
            continue;
        }
        // A raw stretch grows until the next two values are equal and leaves them to start a run:
        // A B C C becomes raw A B, then a run of C.
        size_t raw = 1;
        while (i + raw < values.size() && raw < 128 &&
               !(i + raw + 1 < values.size() && values[i + raw] == values[i + raw + 1]))
            ++raw;
        Put8(out, raw - 1);
        for (size_t k = 0; k < raw; ++k) PutBytes(out, values[i + k], bytes);
        i += raw;
    }
}

// One BMP row of 8-bit indices as runs and absolute stretches, ended by an
// end-of-line code.
void WriteBmpRle8Row(std::vector<uint8_t>& out, const uint32_t* indices, uint32_t width) {
    // Encoded mode is a count byte followed by an index. Absolute mode is 0, a count, then that
    // many indices padded to an even length.
    uint32_t x = 0;
    while (x < width) {
        uint32_t run = 1;
        while (x + run < width && run < 255 && indices[x + run] == indices[x]) ++run;
        // Absolute mode needs at least 3 pixels, because a 0 followed by 0, 1 or 2 is an escape
        // code. Runs of two or more, and the last one or two pixels of a row, therefore go out as
        // encoded runs.
        if (run >= 2 || width - x < 3) {
            Put8(out, run);
            Put8(out, indices[x]);
            x += run;
            continue;
        }
        uint32_t raw = 1;
        while (x + raw < width && raw < 255 && !(x + raw + 1 < width && indices[x + raw] == indices[x + raw + 1]))
            ++raw;
        // A raw stretch of one or two is sent as a single-pixel run, and the loop then looks again
        // from the next pixel.
        if (raw < 3) {
            Put8(out, 1);
            Put8(out, indices[x]);
            ++x;
            continue;
        }
        Put8(out, 0);
        Put8(out, raw);
        for (uint32_t k = 0; k < raw; ++k) Put8(out, indices[x + k]);
        // Absolute stretches are padded to a 16-bit boundary.
        if (raw & 1) Put8(out, 0);
        x += raw;
    }
    // 0, 0 ends the row.
    Put16(out, 0);
}

}  // namespace

std::vector<uint8_t> ImageWriter_Tga(const uint32_t* pixels, uint32_t width, uint32_t height,
                                     const TgaWriteOptions& options) {
    const size_t count = size_t{width} * height;
    // Pixels in stored order.
    std::vector<uint32_t> ordered(count);
    // ordered holds the pixels in file order: bottom row first unless topDown, and mirrored when
    // rightToLeft. The descriptor byte written below tells readers which.
    for (uint32_t row = 0; row < height; ++row) {
        const uint32_t y = options.topDown ? row : height - 1 - row;
        for (uint32_t column = 0; column < width; ++column) {
            const uint32_t x = options.rightToLeft ? width - 1 - column : column;
            ordered[size_t{row} * width + column] = pixels[size_t{y} * width + x];
        }
    }
    std::vector<uint32_t> palette, values;
    bool paletteAlpha = false;
    if (options.palette) {
        // More than 256 colours cannot be palettised, so the result is empty.
        if (!BuildPalette(ordered.data(), count, 256, &palette, &values)) return {};
        // The colour map uses 32-bit entries only if some palette colour is not fully opaque;
        // otherwise it uses 24 bits.
        for (uint32_t c : palette) paletteAlpha = paletteAlpha || (c >> 24) != 255;
    } else {
        for (uint32_t p : ordered) {
            // At 16 bits the pixel becomes A1R5G5B5. At 8 bits the red byte stands for the grey.
            // At 24 and 32 bits the ARGB value stays as it is, and only its low bytes (B, G, R)
            // are written at 24.
            values.push_back(options.bits == 16 ? EncodePixel(D3DFMT_A1R5G5B5, p)
                             : options.bits == 8 ? (p >> 16) & 0xFF
                                                 : p);
        }
    }
    // Image type 1 is colour-mapped, 2 true-colour and 3 grey; adding 8 marks run-length data.
    const uint32_t type = options.palette ? 1 : options.bits == 8 ? 3 : 2;
    const uint32_t alphaBits = options.palette ? 0 : options.bits == 32 ? 8 : options.bits == 16 ? 1 : 0;
    const uint32_t mapBits = paletteAlpha ? 32 : 24;
    std::vector<uint8_t> out;
    Put8(out, 0);
    Put8(out, options.palette ? 1 : 0);
    Put8(out, type + (options.rle ? 8 : 0));
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(palette.size()));
    Put8(out, options.palette ? mapBits : 0);
    Put32(out, 0);
    Put16(out, width);
    Put16(out, height);
    Put8(out, options.palette ? 8 : options.bits);
    // The low bits carry the alpha depth; 0x20 and 0x10 record top-down and right-to-left storage.
    Put8(out, alphaBits | (options.topDown ? 0x20 : 0) | (options.rightToLeft ? 0x10 : 0));
    for (uint32_t c : palette) PutBytes(out, c, mapBits / 8);
    // An indexed pixel is one byte; otherwise bits / 8 bytes of each value.
    const uint32_t bytes = options.palette ? 1 : options.bits / 8;
    if (options.rle) {
        WriteTgaRle(out, values, bytes);
    } else {
        for (uint32_t v : values) PutBytes(out, v, bytes);
    }
    return out;
}

std::vector<uint8_t> ImageWriter_Bmp(const uint32_t* pixels, uint32_t width, uint32_t height,
                                     const BmpWriteOptions& options) {
    const uint32_t bits = options.bits;
    const bool indexed = bits <= 8;
    const bool rle = options.rle && bits == 8;
    std::vector<uint32_t> palette, indices;
    // Indexed depths (8 bits or fewer) need a palette within 2^bits colours, or the result is
    // empty.
    if (indexed && !BuildPalette(pixels, size_t{width} * height, size_t{1} << bits, &palette, &indices)) return {};
    // The palette is padded with black to 2^bits entries, and the colours-used field counts them
    // all.
    if (indexed) palette.resize(size_t{1} << bits, 0);
    // Masks go in the header (of version 4 unless told): R5G6B5 at 16 bits,
    // A8R8G8B8 at 32.
    const bool masks = options.masks && (bits == 16 || bits == 32);
    const D3DFORMAT format = bits == 16   ? (masks ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5)
                             : bits == 24 ? D3DFMT_R8G8B8
                             : masks      ? D3DFMT_A8R8G8B8
                                          : D3DFMT_X8R8G8B8;
    const PixelFormatDesc* layout = PixelFormat_Find(format);
    // A requested header size is kept unless masks need room for mask fields (52 bytes or more).
    // By default it is 108 with masks and 40 without, and a request of 40 with masks also becomes
    // 108.
    const uint32_t headerSize = options.headerSize != 0 && (!masks || options.headerSize >= 52) ? options.headerSize
                                : masks                                                       ? 108
                                                                                              : 40;
    const uint32_t pixelOffset = 14 + headerSize + static_cast<uint32_t>(palette.size()) * 4;
    // Rows are padded to 4 bytes: width 3 at 24 bits is 9 bytes, padded to 12.
    const uint32_t stride = (width * bits + 31) / 32 * 4;

    std::vector<uint8_t> data;
    for (uint32_t row = 0; row < height; ++row) {
        // Rows are stored bottom-up unless topDown, which is signalled by a negative height in the
        // header.
        const uint32_t y = options.topDown ? row : height - 1 - row;
        // Run-length rows take no padding.
        if (rle) {
            WriteBmpRle8Row(data, indices.data() + size_t{y} * width, width);
            continue;
        }
        std::vector<uint8_t> line(stride, 0);
        for (uint32_t x = 0; x < width; ++x) {
            const size_t i = size_t{y} * width + x;
            if (indexed) {
                const uint32_t bit = x * bits;
                // Indices pack from the most significant bit. At 4 bits, x = 0 goes to the high
                // nibble (shift 4) and x = 1 to the low nibble.
                line[bit / 8] = static_cast<uint8_t>(line[bit / 8] | indices[i] << (8 - bits - bit % 8));
            } else {
                PutValue(&line[size_t{x} * (bits / 8)], EncodePixel(format, pixels[i]), bits / 8);
            }
        }
        data.insert(data.end(), line.begin(), line.end());
    }
    if (rle) {
        // The last row's end-of-line code 00 00 is replaced by 00 01, which ends the bitmap.
        data.pop_back();
        data.pop_back();
        Put16(data, 0x0100);  // end of bitmap in place of the last end of line
    }

    std::vector<uint8_t> out;
    Put16(out, 0x4D42);
    Put32(out, pixelOffset + static_cast<uint32_t>(data.size()));
    Put32(out, 0);
    Put32(out, pixelOffset);
    Put32(out, headerSize);
    Put32(out, width);
    Put32(out, options.topDown ? static_cast<uint32_t>(-static_cast<int32_t>(height)) : height);
    Put16(out, 1);
    Put16(out, bits);
    // Compression is 0 for none, 1 for 8-bit run-length and 3 for bit fields.
    Put32(out, rle ? 1 : masks ? 3 : 0);
    Put32(out, static_cast<uint32_t>(data.size()));
    // 2835 pixels per metre is about 72 per inch.
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, static_cast<uint32_t>(palette.size()));
    Put32(out, 0);
    // Mask fields are written only when the header has room: 52 bytes hold red, green and blue,
    // and 56 adds alpha.
    if (headerSize >= 52) {
        Put32(out, indexed ? 0 : ChannelMask(layout->r));
        Put32(out, indexed ? 0 : ChannelMask(layout->g));
        Put32(out, indexed ? 0 : ChannelMask(layout->b));
        if (headerSize >= 56) Put32(out, indexed ? 0 : ChannelMask(layout->a));
        if (headerSize >= 108) Put32(out, 0x73524742);  // "sRGB"
        if (headerSize >= 124) {
            // The end points and gamma are left as zeros up to 108 bytes, and the rendering intent
            // follows.
            out.resize(14 + 108, 0);  // end points and gamma (unused with sRGB)
            Put32(out, 4);            // rendering intent: pictures
        }
        // The rest of the header, up to headerSize, is zero-filled.
        out.resize(14 + headerSize, 0);
    }
    // Palette entries are written with their top byte cleared.
    for (uint32_t c : palette) Put32(out, c & 0xFFFFFF);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> ImageWriter_Dds(const uint32_t* pixels, uint32_t width, uint32_t height,
                                     const DdsWriteOptions& options) {
    const TextureFormatInfo* info = TextureFormat_Find(options.format);
    // An unknown format gives an empty file. Uncompressed formats also need a pixel layout for the
    // mask fields.
    if (info == nullptr) return {};
    const bool compressed = info->blockSize > 1;
    const PixelFormatDesc* layout = PixelFormat_Find(options.format);
    if (!compressed && layout == nullptr) return {};
    // A mipLevels of 0 still writes one level, but the header then carries no mip count flag.
    const uint32_t levels = std::max(1u, options.mipLevels);

    std::vector<uint8_t> data;
    std::vector<uint32_t> level(pixels, pixels + size_t{width} * height);
    uint32_t w = width, h = height;
    for (uint32_t i = 0; i < levels; ++i) {
        if (i > 0) {
            // Each level is built from the previous one, with sides halved and kept at least 1: 16
            // x 4, 8 x 2, 4 x 1, 2 x 1.
            level = Image_NextMip(level.data(), w, h);
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        const uint32_t pitch = TextureFormat_Pitch(*info, w);
        std::vector<uint8_t> bytes(size_t{pitch} * TextureFormat_Rows(*info, h));
        TextureFormat_Encode(*info, level.data(), w, h, bytes.data(), pitch, false);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }

    constexpr uint32_t CAPS = 0x1, HEIGHT = 0x2, WIDTH = 0x4, PITCH = 0x8, PIXELFORMAT = 0x1000;
    constexpr uint32_t MIPMAPCOUNT = 0x20000, LINEARSIZE = 0x80000;
    std::vector<uint8_t> out{'D', 'D', 'S', ' '};
    Put32(out, 124);
    Put32(out, CAPS | HEIGHT | WIDTH | PIXELFORMAT | (compressed ? LINEARSIZE : PITCH) |
                   (options.mipLevels > 0 ? MIPMAPCOUNT : 0));
    Put32(out, height);
    Put32(out, width);
    // A compressed file records the top level's total size; an uncompressed one records its row
    // pitch.
    Put32(out, compressed ? TextureFormat_Pitch(*info, width) * TextureFormat_Rows(*info, height)
                          : TextureFormat_Pitch(*info, width));
    Put32(out, 0);
    Put32(out, options.mipLevels);
    // Eleven reserved words follow, then the pixel-format block, whose own size is 32.
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    Put32(out, 32);
    if (compressed) {
        Put32(out, 0x4);
        // For compressed D3D formats the enum value is the FourCC code, and the 0x4 flag above
        // marks it as such.
        Put32(out, options.format);
        for (int i = 0; i < 5; ++i) Put32(out, 0);
    } else {
        const bool alpha = layout->a.bits != 0 && !layout->paddingAlpha;
        const bool colour = layout->r.bits != 0;
        // The flags mark alpha pixels, then luminance, RGB or alpha-only data, chosen in that
        // order.
        Put32(out, (alpha ? 0x1 : 0) | (layout->luminance ? 0x20000 : colour ? 0x40 : 0x2));
        Put32(out, 0);
        Put32(out, layout->bytesPerPixel * 8);
        Put32(out, ChannelMask(layout->r));
        Put32(out, ChannelMask(layout->g));
        Put32(out, ChannelMask(layout->b));
        Put32(out, alpha ? ChannelMask(layout->a) : 0);
    }
    // The caps mark a texture, plus complex and mipmap when levels were asked for.
    Put32(out, 0x1000 | (options.mipLevels > 0 ? 0x400008 : 0));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> ImageWriter_Png(const uint32_t* pixels, uint32_t width, uint32_t height, PngLayout layout) {
    std::vector<uint8_t> file;
    // The PNG and JPEG wrappers clear any partial output, so failure always yields an empty
    // vector.
    if (!Image_EncodePng(pixels, width, height, layout, &file)) file.clear();
    return file;
}

std::vector<uint8_t> ImageWriter_Jpeg(const uint32_t* pixels, uint32_t width, uint32_t height, int quality,
                                      bool grey) {
    std::vector<uint8_t> file;
    if (!Image_EncodeJpeg(pixels, width, height, quality, grey, &file)) file.clear();
    return file;
}

bool ImageWriter_Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The fclose result counts too, since buffered bytes may fail to flush only at close; success
    // needs both.
    return std::fclose(f) == 0 && written;
}
