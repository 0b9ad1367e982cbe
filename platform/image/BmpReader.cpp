// BMP files: the core header and the information headers of every
// version, 1, 4 and 8-bit palettes (plain, or run-length encoded at 4 and
// 8 bits), 16 and 32-bit pixels with default or explicit bit-field masks,
// 24-bit pixels; bottom-up, or top-down when the height is negative.

#include "platform/image/ByteReader.h"
#include "platform/image/Image.h"
#include "platform/image/ImageRows.h"
#include "platform/image/PixelFormat.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// Values of the header's compression field; Image_DecodeBmp accepts only these five and rejects
// any other.
enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

// Width and height are 64-bit so that a negative (top-down) height and the absolute values taken
// later cannot overflow. The masks stay zero unless the header carries them or defaults are filled
// in. Palette entries are 3 bytes after the 12-byte core header and 4 bytes after the larger ones.
struct BmpHeader {
    int64_t width = 0, height = 0;
    uint32_t bits = 0;
    uint32_t compression = BI_RGB;
    uint32_t paletteUsed = 0;
    uint32_t masks[4] = {};  // red, green, blue, alpha
    uint32_t paletteEntryBytes = 4;
};

// Always returns false, so callers can write `return Fail(...)`. error must not be null.
bool Fail(std::string* error, const char* text) {
    *error = text;
    return false;
}

// Starts right after the 14-byte file header and ends either failed or positioned where the
// palette begins. Reads are not checked one by one; a truncated header is caught by the single
// Failed() test at the end.
bool ReadHeader(ByteReader& in, BmpHeader* header, std::string* error) {
    const uint32_t headerSize = in.U32();
    if (headerSize == 12) {
        header->width = in.U16();
        // The core header's height goes through int16_t, so it too can be negative.
        header->height = static_cast<int16_t>(in.U16());
        in.U16();
        header->bits = in.U16();
        header->paletteEntryBytes = 3;
    } else if (headerSize >= 40) {
        header->width = in.I32();
        header->height = in.I32();
        in.U16();
        header->bits = in.U16();
        header->compression = in.U32();
        in.Skip(12);  // image size, resolution
        header->paletteUsed = in.U32();
        in.U32();
        if (headerSize >= 52) {
            // Headers of 56 bytes or more carry an alpha mask as well; 52-byte ones carry only the
            // three colour masks.
            for (int i = 0; i < (headerSize >= 56 ? 4 : 3); ++i) header->masks[i] = in.U32();
        }
        // The 14 counts the file header, so this seek skips whatever a longer header version adds
        // and lands on the palette or the trailing masks.
        if (!in.Seek(14 + static_cast<size_t>(headerSize))) return Fail(error, "BMP header truncated");
        // Masks after a plain information header.
        if (headerSize == 40 && (header->compression == BI_BITFIELDS || header->compression == BI_ALPHABITFIELDS)) {
            for (int i = 0; i < (header->compression == BI_ALPHABITFIELDS ? 4 : 3); ++i) header->masks[i] = in.U32();
        }
    } else {
        return Fail(error, "unsupported BMP header");
    }
    if (in.Failed()) return Fail(error, "BMP header truncated");
    return true;
}

// Palette indices of a run-length encoded image, one row at a time, bottom
// first: each row goes to emit as it is finished, so only one row is held
// whatever size the header announces. Pixels the runs never reach keep
// index 0.
bool ReadRle(ByteReader& in, const BmpHeader& header, uint32_t width, uint32_t height,
             const std::function<bool(uint32_t row, const uint8_t* indices)>& emit, std::string* error) {
    // Holds one row only. Runs that reach past the width are dropped by put, but x still advances.
    std::vector<uint8_t> indices(width, 0);
    const bool four = header.compression == BI_RLE4;
    uint32_t x = 0, y = 0;
    auto put = [&](uint8_t index) {
        if (x < width) indices[x] = index;
        ++x;
    };
    // The row is cleared after it is emitted, so texels the next row's runs skip read as index 0.
    auto nextRow = [&]() {
        if (!emit(y, indices.data())) return false;
        std::fill(indices.begin(), indices.end(), uint8_t{0});
        ++y;
        return true;
    };
    while (y < height) {
        // Each code is a count byte followed by a value byte.
        const uint8_t count = in.U8();
        const uint8_t value = in.U8();
        if (in.Failed()) return Fail(error, "BMP pixel data truncated");
        if (count > 0) {
            // Encoded run. At 4 bits the nibbles alternate, high first: count 3 with value 0x12
            // gives indices 1, 2, 1.
            for (uint32_t i = 0; i < count; ++i) put(four ? (i & 1 ? value & 15 : value >> 4) : value);
        } else if (value == 0) {
            if (!nextRow()) return false;
            x = 0;
        } else if (value == 1) {
            // End of bitmap. The loop after the main loop emits every remaining row as zeros.
            break;
        } else if (value == 2) {
            // Delta: moves right by the first byte and down by the second. x is kept across the
            // rows it moves down.
            x += in.U8();
            // A move down leaves the rest of each row it passes at index 0.
            for (uint32_t down = in.U8(); down > 0 && y < height; --down)
                if (!nextRow()) return false;
        } else {
            // Absolute run of value literal indices, padded to an even byte count. For example,
            // five 4-bit indices take 3 bytes and read 4.
            const size_t bytes = four ? (value + 1u) / 2u : value;
            const uint8_t* run = in.Take(bytes + (bytes & 1));
            if (run == nullptr) return Fail(error, "BMP pixel data truncated");
            for (uint32_t i = 0; i < value; ++i) put(four ? (i & 1 ? run[i / 2] & 15 : run[i / 2] >> 4) : run[i]);
        }
        // Catches the delta's two reads, which are not checked where they happen.
        if (in.Failed()) return Fail(error, "BMP pixel data truncated");
    }
    while (y < height)
        if (!nextRow()) return false;
    return true;
}

}  // namespace

bool Image_DecodeBmp(const uint8_t* data, size_t size, ImageData* image, std::string* error, ImageNeed need) {
    ByteReader in(data, size);
    // The two-byte signature. The 8 bytes skipped next lie before the pixel-data offset.
    if (in.U16() != 0x4D42) return Fail(error, "not a BMP file");
    in.Skip(8);
    const uint32_t pixelOffset = in.U32();
    BmpHeader header;
    if (in.Failed()) return Fail(error, "BMP header truncated");
    if (!ReadHeader(in, &header, error)) return false;

    const bool topDown = header.height < 0;
    const uint64_t width = static_cast<uint64_t>(std::llabs(header.width));
    const uint64_t height = static_cast<uint64_t>(std::llabs(header.height));
    if (header.width <= 0 || !Image_SizeAllowed(width, height)) return Fail(error, "BMP size out of range");
    const bool rle = header.compression == BI_RLE8 || header.compression == BI_RLE4;
    const bool masked = header.compression == BI_BITFIELDS || header.compression == BI_ALPHABITFIELDS;
    // RLE must match its depth and be stored bottom-up. Bit-field masks apply only to 16 and 32
    // bits. Anything else must be uncompressed.
    if ((header.compression == BI_RLE8 && header.bits != 8) || (header.compression == BI_RLE4 && header.bits != 4) ||
        (rle && topDown) || (masked && header.bits != 16 && header.bits != 32) ||
        (!rle && !masked && header.compression != BI_RGB))
        return Fail(error, "unsupported BMP compression");

    // The palette follows the headers.
    std::vector<uint32_t> palette;
    const bool indexed = header.bits <= 8;
    if (indexed) {
        if (header.bits != 1 && header.bits != 4 && header.bits != 8) return Fail(error, "unsupported BMP pixel depth");
        // paletteUsed counts only when it is nonzero and smaller than the full table. At 8 bits,
        // 16 gives 16 entries, while 0 or 300 gives 256.
        const uint32_t entries = header.paletteUsed != 0 && header.paletteUsed < (1u << header.bits)
                                     ? header.paletteUsed
                                     : (1u << header.bits);
        const uint8_t* bytes = in.Take(static_cast<size_t>(entries) * header.paletteEntryBytes);
        if (bytes == nullptr) return Fail(error, "BMP palette truncated");
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* e = bytes + i * header.paletteEntryBytes;
            // Entries are stored blue, green, red. A fourth byte, if present, is ignored, and
            // every entry is opaque.
            palette.push_back(0xFF000000u | static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0]);
        }
    }

    // Pixel layout of direct colour.
    PixelFormatDesc layout{};
    D3DFORMAT format = D3DFMT_P8;
    if (!indexed) {
        if (!masked) {
            // Without explicit masks, 16 bits means 5:5:5 and 24 or 32 bits means 8:8:8, both
            // without alpha.
            static const uint32_t kDefaultMasks[3][4] = {
                {0x7C00, 0x3E0, 0x1F, 0}, {0xFF0000, 0xFF00, 0xFF, 0}, {0xFF0000, 0xFF00, 0xFF, 0}};
            const int row = header.bits == 16 ? 0 : header.bits == 24 ? 1 : header.bits == 32 ? 2 : -1;
            if (row < 0) return Fail(error, "unsupported BMP pixel depth");
            for (int i = 0; i < 4; ++i) header.masks[i] = kDefaultMasks[row][i];
        }
        if (!PixelFormat_DescribeMasks(header.bits, header.masks[0], header.masks[1], header.masks[2],
                                       header.masks[3], false, &layout))
            return Fail(error, "broken BMP colour masks");
        // Keeps the matching D3D format when the masks describe one. Otherwise the pixels are held
        // as 8-bit ARGB, with alpha only if there is an alpha mask.
        format = layout.format != D3DFMT_UNKNOWN ? layout.format
                 : header.masks[3] != 0          ? D3DFMT_A8R8G8B8
                                                 : D3DFMT_X8R8G8B8;
    }

    // Seeks only forward. An offset pointing back into the headers or palette is ignored, and
    // reading continues where the palette ended.
    if (pixelOffset >= in.Position() && !in.Seek(pixelOffset)) return Fail(error, "BMP pixel data truncated");

    // Rejects indices beyond a short palette, such as index 7 with a 4-entry table.
    auto lookup = [&](uint32_t index, uint32_t* argb) {
        if (index >= palette.size()) return Fail(error, "BMP palette index out of range");
        *argb = palette[index];
        return true;
    };
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    // File rows are bottom-up unless the height was negative: file row 0 is picture row h-1.
    auto pictureRow = [&](uint32_t fileRow) { return topDown ? fileRow : h - 1 - fileRow; };
    // Rows are padded to 4 bytes. Width 5 at 24 bits is 120 bits, which gives 16 bytes.
    const uint64_t stride = (width * header.bits + 31) / 32 * 4;
    // The last row may go without its padding.
    if (!rle && stride * (height - 1) + (width * header.bits + 7) / 8 > in.Remaining())
        return Fail(error, "BMP pixel data truncated");

    ImageLevel level;
    ImageRows rows(w, h, need, &level);
    if (rows.Stopped()) return Fail(error, kImageStopped);
    if (rle) {
        auto emit = [&](uint32_t fileRow, const uint8_t* indices) {
            const uint32_t y = pictureRow(fileRow);
            uint32_t* out = rows.Row(y);
            for (uint32_t x = 0; x < w; ++x)
                if (!lookup(indices[x], &out[x])) return false;
            // When emit returns false, ReadRle returns false without setting error, so the message
            // is set here.
            return rows.Done(y) || Fail(error, kImageStopped);
        };
        if (!ReadRle(in, header, w, h, emit, error)) return false;
    } else {
        const uint8_t* base = in.Here();
        for (uint32_t row = 0; row < h; ++row) {
            const uint8_t* source = base + row * stride;
            const uint32_t y = pictureRow(row);
            uint32_t* out = rows.Row(y);
            for (uint64_t x = 0; x < width; ++x) {
                if (indexed) {
                    const uint64_t bit = x * header.bits;
                    // Indices pack most significant bits first. At 4 bits, x = 1 shifts by 8-4-4 =
                    // 0 to take the low nibble; at 1 bit, x = 3 shifts by 4.
                    const uint32_t index = (source[bit / 8] >> (8 - header.bits - bit % 8)) & ((1u << header.bits) - 1);
                    if (!lookup(index, &out[x])) return false;
                } else {
                    const uint8_t* p = source + x * layout.bytesPerPixel;
                    uint32_t value = 0;
                    // Assembles the pixel little-endian from its bytesPerPixel bytes.
                    for (uint32_t i = 0; i < layout.bytesPerPixel; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
                    out[x] = PixelFormat_ToArgb(layout, value);
                }
            }
            if (!rows.Done(y)) return Fail(error, kImageStopped);
        }
    }
    if (!rows.Finish()) return Fail(error, kImageStopped);

    image->info.Width = w;
    image->info.Height = h;
    image->info.Format = format;
    image->info.ImageFileFormat = D3DXIFF_BMP;
    // Palette images never report alpha, since every palette entry was made opaque.
    image->hasAlpha = !indexed && header.masks[3] != 0;
    image->levels.push_back(std::move(level));
    return true;
}
