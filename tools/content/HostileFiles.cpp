/*
 * Builds small image files in memory whose headers claim far more pixels than their bytes carry.
 * The BMP and TGA are assembled by hand from little-endian fields. The PNG comes straight from the
 * platform encoder. The short JPEG and the DDS are real 16 x 16 encodes whose header dimensions
 * are then overwritten. The many-scan JPEG is a real progressive encode grown by repeating one of
 * its scans. The BMP, TGA and DDS are returned whatever happens; the PNG and JPEG ones come back
 * empty when encoding fails or the expected markers are missing.
 */
#include "tools/content/HostileFiles.h"

#include "platform/image/ImageEncode.h"
#include "tools/content/ImageWriter.h"

namespace {

// Writes the low byte first and drops any bits above 16.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

std::vector<uint8_t> HostileFile_RleBmp(uint32_t width, uint32_t height) {
    constexpr uint32_t kHeaders = 14 + 40, kPalette = 256 * 4;
    const uint8_t pixels[] = {0, 1};  // the end of the picture
    std::vector<uint8_t> file{'B', 'M'};
    // This is the whole file size: 14 + 40 + 1024 + 2 = 1080 bytes.
    Put32(file, kHeaders + kPalette + sizeof pixels);
    Put32(file, 0);
    // The pixel data starts right after the 256-entry palette, at offset 1078.
    Put32(file, kHeaders + kPalette);
    Put32(file, 40);
    Put32(file, width);
    Put32(file, height);
    Put16(file, 1);
    Put16(file, 8);
    Put32(file, 1);  // BI_RLE8
    Put32(file, sizeof pixels);
    for (int i = 0; i < 4; ++i) Put32(file, 0);  // resolution, colours used and important
    // Multiplying i by 0x010101 puts i into each of the three colour bytes, so entry 5 is 0x050505
    // and the palette is a grey ramp.
    for (uint32_t i = 0; i < 256; ++i) Put32(file, i * 0x010101u);
    file.insert(file.end(), pixels, pixels + sizeof pixels);
    return file;
}

std::vector<uint8_t> HostileFile_RleTga(uint32_t width, uint32_t height) {
    std::vector<uint8_t> file{0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // run-length grey
    Put16(file, width);
    Put16(file, height);
    file.push_back(8);
    file.push_back(0);
    // The packet count is rounded up and computed in 64 bits. For 1000 x 1000, that is 1,000,000
    // pixels, 7,813 packets and 15,626 bytes of data; the last run may overshoot the picture.
    const uint64_t packets = (uint64_t{width} * height + 127) / 128;
    file.reserve(file.size() + packets * 2);
    for (uint64_t i = 0; i < packets; ++i) {
        file.push_back(0xFF);  // a run of 128
        // Each packet's grey value is its index truncated to a byte, so the value cycles 0 to 255
        // across packets.
        file.push_back(static_cast<uint8_t>(i));
    }
    return file;
}

std::vector<uint8_t> HostileFile_BlankPng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> file;
    if (!Image_EncodeBlankPng(width, height, &file)) file.clear();
    return file;
}

std::vector<uint8_t> HostileFile_ShortJpeg(uint32_t width, uint32_t height) {
    const std::vector<uint32_t> pixels(16 * 16, 0xFF808080u);
    // A real 16 x 16 grey encode at quality 75 supplies valid tables and a valid scan.
    std::vector<uint8_t> file = ImageWriter_Jpeg(pixels.data(), 16, 16, 75, true);
    // The baseline frame header: marker, length, precision, then height and width, big-endian.
    for (size_t i = 0; i + 9 < file.size(); ++i) {
        // The loop patches only the first FF C0 found. Requiring i + 9 < size keeps the writes at
        // i + 5 to i + 8 inside the file.
        if (file[i] != 0xFF || file[i + 1] != 0xC0) continue;
        file[i + 5] = static_cast<uint8_t>(height >> 8);
        file[i + 6] = static_cast<uint8_t>(height);
        file[i + 7] = static_cast<uint8_t>(width >> 8);
        file[i + 8] = static_cast<uint8_t>(width);
        return file;
    }
    // No frame header was found, so there is nothing to return.
    return {};
}

std::vector<uint8_t> HostileFile_ManyScanJpeg(uint32_t width, uint32_t height, uint32_t scans) {
    constexpr uint32_t kWritten = 6;  // libjpeg's progressive script for grey
    constexpr uint32_t kRepeated = 3;  // its scan of the higher frequencies
    // The encoder always writes six scans, so fewer cannot be made.
    if (scans < kWritten) return {};
    const std::vector<uint32_t> pixels(size_t{width} * height, 0xFF808080u);
    std::vector<uint8_t> file;
    if (!Image_EncodeJpeg(pixels.data(), width, height, 75, true, &file, true)) return {};
    // Where each scan's coded data ends: at the next marker that is neither
    // a stuffed byte (FF 00) nor a restart (FF D0 to D7).
    std::vector<size_t> ends;
    // Parsing starts at 2, just past the start-of-image marker.
    size_t at = 2;
    while (at + 4 <= file.size() && ends.size() < kRepeated) {
        if (file[at] != 0xFF) return {};
        const uint8_t marker = file[at + 1];
        // A segment's length counts its own two bytes but not the marker, hence at + 2 + length.
        size_t next = at + 2 + (size_t{file[at + 2]} << 8 | file[at + 3]);
        // At a scan header, entropy-coded data follows the header, so next is stepped byte by byte
        // to the next real marker.
        if (marker == 0xDA) {
            while (next + 1 < file.size() &&
                   !(file[next] == 0xFF && file[next + 1] != 0x00 && (file[next + 1] < 0xD0 || file[next + 1] > 0xD7)))
                ++next;
            ends.push_back(next);
        }
        at = next;
    }
    // If the walk hit the end of the file or a non-marker before the third scan, the result is
    // empty.
    if (ends.size() < kRepeated) return {};
    // The repeated scan with the tables written before it.
    const std::vector<uint8_t> scan(file.begin() + static_cast<std::ptrdiff_t>(ends[kRepeated - 2]),
                                    file.begin() + static_cast<std::ptrdiff_t>(ends[kRepeated - 1]));
    std::vector<uint8_t> more;
    // scans - 6 copies are made; for example, scans = 10 gives 4 copies.
    for (uint32_t i = kWritten; i < scans; ++i) more.insert(more.end(), scan.begin(), scan.end());
    // The copies go right after the third scan, ahead of the remaining scans and the end marker.
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(ends[kRepeated - 1]), more.begin(), more.end());
    return file;
}

std::vector<uint8_t> HostileFile_Dds(uint32_t width, uint32_t height) {
    const std::vector<uint32_t> pixels(16 * 16, 0xFF336699u);
    DdsWriteOptions options;
    options.format = D3DFMT_DXT1;
    // A 16 x 16 DXT1 level is 4 x 4 blocks of 8 bytes, which is 128 bytes, whatever size the
    // header is later made to claim.
    std::vector<uint8_t> file = ImageWriter_Dds(pixels.data(), 16, 16, options);
    // Height and width follow the magic, the header size and its flags.
    for (uint32_t i = 0; i < 4; ++i) {
        // The 4-byte magic, header size and flags come first, so height sits at offset 12 and
        // width at 16, both little-endian.
        file[12 + i] = static_cast<uint8_t>(height >> (8 * i));
        file[16 + i] = static_cast<uint8_t>(width >> (8 * i));
    }
    return file;
}
