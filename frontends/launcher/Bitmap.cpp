/*
 * Loads uncompressed 8-bit and 24-bit BMP pictures into memory and draws them, either into a
 * 24-bit picture or onto a canvas. LoadFromStream checks the header fields before SetInfo takes
 * the header, then reads the palette. It makes sure every row is in the file before AllocBits
 * sizes the pixel buffer, and stores the rows in the reverse of file order. SetInfo must come
 * before AllocBits, which refuses without it. CreateFrom uses the same pair to make an empty
 * 24-bit picture the size of another; DrawTo fills it by copying or palette-expanding the rows of
 * other pictures, and Draw hands 24-bit pixels to the canvas.
 */
#include "frontends/launcher/Bitmap.h"

#include "frontends/common/Paths.h"
#include "platform/shell/Canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

constexpr uint16_t kBmpType = 0x4D42;  // "BM"
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
// The information headers read: the first version and the later ones that
// add colour masks (52, 56 bytes) and colour space (108, 124 bytes).
constexpr uint32_t kInfoHeaderSizes[] = {40, 52, 56, 108, 124};
// An 8-bit index reaches 255 at most, so no palette needs more entries than this.
constexpr uint32_t kMaxPaletteEntries = 256;

// BMP fields are little-endian and are read byte by byte, so the host's byte order does not
// matter.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool ReadExactly(std::FILE* f, void* buffer, size_t bytes) { return std::fread(buffer, 1, bytes, f) == bytes; }

bool Refuse(std::string* why, const std::string& text) {
    if (why != nullptr) *why = text;
    return false;
}

}  // namespace

bool CQVBitmap::SetInfo(const BitmapInfoHeader& header) {
    if (header.width <= 0 || header.height <= 0 || header.width > kBitmapMaxSide || header.height > kBitmapMaxSide ||
        header.colorsUsed > kMaxPaletteEntries)
        return false;
    m_Info = header;
    // A colour count of 0 means the full 256 entries; a 24-bit picture keeps this palette, but its
    // palette is never read from the file or used when drawing.
    m_PaletteEntries = header.colorsUsed != 0 ? header.colorsUsed : kMaxPaletteEntries;
    m_Palette.assign(m_PaletteEntries, 0);
    // Rows are padded to a multiple of 4 bytes: 24 bits at a width of 10 is 240 bits, rounded up
    // to 256, so 32 bytes, 2 of them padding.
    m_Stride = ((static_cast<size_t>(header.bitCount) * static_cast<size_t>(header.width) + 31) & ~size_t{31}) / 8;
    m_HasInfo = true;
    return true;
}

bool CQVBitmap::AllocBits() {
    if (!m_HasInfo || m_Stride == 0) return false;
    // The buffer starts zeroed, which draws as black in a 24-bit picture.
    m_Bits.assign(m_Stride * static_cast<size_t>(m_Info.height), 0);
    return true;
}

bool CQVBitmap::LoadFromFile(const std::string& path, std::string* why) {
    std::string openWhy;
    // No size limit is given to Frontend_OpenFile here; the unique_ptr closes the file on every
    // return.
    std::unique_ptr<std::FILE, FileCloser> file(Frontend_OpenFile(path, &openWhy));
    if (!file) return Refuse(why, openWhy);
    return LoadFromStream(file.get(), why);
}

bool CQVBitmap::LoadFromStream(std::FILE* f, std::string* why) {
    // The file's size bounds every later read, so a header that claims more than the file holds is
    // refused before any memory is allocated.
    if (std::fseek(f, 0, SEEK_END) != 0) return Refuse(why, "the file can't be read");
    const long end = std::ftell(f);
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) return Refuse(why, "the file can't be read");
    uint64_t remaining = static_cast<uint64_t>(end);

    uint8_t fileHeader[kFileHeaderSize];
    uint8_t info[kInfoHeaderSize];
    if (!ReadExactly(f, fileHeader, sizeof fileHeader) || U16(fileHeader) != kBmpType)
        return Refuse(why, "it is not a BMP picture");
    if (!ReadExactly(f, info, sizeof info)) return Refuse(why, "the file ends inside its header");
    // Both reads succeeded, so the file holds at least these 54 bytes and the subtraction cannot
    // wrap.
    remaining -= kFileHeaderSize + kInfoHeaderSize;

    BitmapInfoHeader header;
    header.size = U32(info);
    header.width = static_cast<int32_t>(U32(info + 4));
    header.height = static_cast<int32_t>(U32(info + 8));
    header.planes = U16(info + 12);
    header.bitCount = U16(info + 14);
    header.compression = U32(info + 16);
    header.sizeImage = U32(info + 20);
    header.xPelsPerMeter = static_cast<int32_t>(U32(info + 24));
    header.yPelsPerMeter = static_cast<int32_t>(U32(info + 28));
    header.colorsUsed = U32(info + 32);
    header.colorsImportant = U32(info + 36);
    // The later versions of the header (with colour masks and colour space,
    // as many image editors write it) begin with the same 40 bytes; the
    // rest is skipped. Their masks count only for 16 and 32 bits, which are
    // not read here.
    if (std::find(std::begin(kInfoHeaderSizes), std::end(kInfoHeaderSizes), header.size) == std::end(kInfoHeaderSizes))
        return Refuse(why, "its BMP header of " + std::to_string(header.size) + " bytes is of no known version");
    // Every accepted size is at least 40, so extra cannot wrap: a 124-byte header leaves 84 bytes
    // to skip.
    const uint32_t extra = header.size - kInfoHeaderSize;
    if (extra > remaining || std::fseek(f, static_cast<long>(extra), SEEK_CUR) != 0)
        return Refuse(why, "the file ends inside its header");
    remaining -= extra;
    // The pixels are read right after the header and palette: only
    // uncompressed rows of 8 or 24 bits read right.
    if (header.bitCount != 8 && header.bitCount != 24) {
        return Refuse(why, "it has " + std::to_string(header.bitCount) +
                               " bits a pixel; save it with 24 bits (or 8 with a palette)");
    }
    if (header.compression != 0) return Refuse(why, "it is compressed; save it without compression");
    if (header.height < 0) return Refuse(why, "its rows are stored top row first; save it bottom row first");
    if (header.width <= 0 || header.height <= 0 || header.width > kBitmapMaxSide || header.height > kBitmapMaxSide) {
        return Refuse(why, "its size of " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                               " pixels is out of range");
    }
    if (header.colorsUsed > kMaxPaletteEntries)
        return Refuse(why, "its palette of " + std::to_string(header.colorsUsed) + " colours holds more than 256");
    if (!SetInfo(header)) return Refuse(why, "its header can't be taken");

    if (header.bitCount == 8) {
        const uint64_t paletteBytes = uint64_t{m_PaletteEntries} * 4;
        if (paletteBytes > remaining) return Refuse(why, "the file ends inside its palette");
        std::vector<uint8_t> palette(static_cast<size_t>(paletteBytes));
        if (!ReadExactly(f, palette.data(), palette.size())) return Refuse(why, "the file ends inside its palette");
        // Each entry is blue, green, red and a reserved byte; the mask drops the reserved byte and
        // leaves blue in the low byte, the order DrawTo writes.
        for (uint32_t i = 0; i < m_PaletteEntries; ++i) m_Palette[i] = U32(palette.data() + i * 4) & 0xFFFFFFu;
        remaining -= paletteBytes;
    }
    // The rows must all be there before anything is allocated for them.
    if (static_cast<uint64_t>(m_Stride) * static_cast<uint64_t>(header.height) > remaining)
        return Refuse(why, "the file ends before its last row of pixels");
    if (!AllocBits()) return Refuse(why, "there is no memory for its pixels");
    // The file's first row (the bottom one) goes last in memory.
    for (int32_t row = 0; row < header.height; ++row) {
        // File row 0 lands in the last memory row: with a height of 100 it goes to row 99.
        uint8_t* target = m_Bits.data() + static_cast<size_t>(header.height - 1 - row) * m_Stride;
        if (!ReadExactly(f, target, m_Stride)) {
            // A short read leaves no partial pixels, so DrawTo and Draw, which skip an empty
            // buffer, draw nothing for this picture.
            m_Bits.clear();
            return Refuse(why, "the file ends before its last row of pixels");
        }
    }
    return true;
}

bool CQVBitmap::CreateFrom(const CQVBitmap* other) {
    if (other == nullptr || !other->m_HasInfo) return false;
    // The composition picture is always 24-bit, whatever the background's
    // depth, so every picture can be copied into it.
    BitmapInfoHeader header = other->m_Info;
    header.bitCount = 24;
    header.colorsUsed = 0;
    header.colorsImportant = 0;
    header.sizeImage = 0;
    return SetInfo(header) && AllocBits();
}

void CQVBitmap::DrawTo(CQVBitmap* target, int x, int y) const {
    // Only a 24-bit target that has pixels is drawn into; any other call does nothing.
    if (target == nullptr || m_Bits.empty() || target->m_Bits.empty() || target->m_Info.bitCount != 24) return;
    // Extents in 64 bits: a place near the ends of the 32-bit range can't
    // overflow them.
    const int64_t width = m_Info.width, height = m_Info.height;
    const int64_t targetWidth = target->m_Info.width, targetHeight = target->m_Info.height;
    // Columns are clipped to the target: x = -5 with a width of 20 on a 640-wide target gives x0 =
    // 0 and x1 = 15, copying 15 pixels starting at source column 5.
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t{x} + width, targetWidth);
    if (x0 >= x1) return;
    for (int64_t row = 0; row < height; ++row) {
        // Each source row maps to a target row counted back from the target's last memory row: a
        // target height of 480 with y = 10 puts row 0 at 469, and rows falling outside the target
        // are skipped.
        const int64_t targetRow = targetHeight - y - 1 - row;
        if (targetRow < 0 || targetRow >= targetHeight) continue;
        const uint8_t* source = GetRow(static_cast<int>(row));
        uint8_t* out = target->m_Bits.data() + static_cast<size_t>(targetRow) * target->m_Stride;
        if (m_Info.bitCount == 24) {
            std::memcpy(out + static_cast<size_t>(x0) * 3, source + static_cast<size_t>(x0 - x) * 3,
                        static_cast<size_t>(x1 - x0) * 3);
            continue;
        }
        for (int column = x0; column < x1; ++column) {
            const uint8_t index = source[column - x];
            // An index past the palette's entries draws black: with 16 colours, indices 16 to 255
            // give 0.
            const uint32_t colour = index < m_PaletteEntries ? m_Palette[index] : 0;
            uint8_t* p = out + static_cast<size_t>(column) * 3;
            p[0] = static_cast<uint8_t>(colour);
            p[1] = static_cast<uint8_t>(colour >> 8);
            p[2] = static_cast<uint8_t>(colour >> 16);
        }
    }
}

bool CQVBitmap::Draw(PlatformCanvas* canvas, int x, int y) const {
    // An 8-bit picture, or one without pixels, is refused with false and nothing is drawn.
    if (canvas == nullptr || m_Bits.empty() || m_Info.bitCount != 24) return false;
    canvas->DrawBgr(x, y, m_Info.width, m_Info.height, m_Bits.data(), m_Stride, true);
    return true;
}
