// JPEG files through libjpeg-turbo: colour and grey, baseline and
// progressive, CMYK and YCCK converted to RGB. The library reports a broken
// file by calling its error exit, which here jumps back to the decoder
// with the library's text instead of ending the process.
//
// A file of several scans is read whole before its first row is made, every
// scan going over every block of the components it codes: its progress
// monitor counts those blocks as they go, and hears there whether the
// decode is to stop. A scan may repeat another (the library only warns),
// so the scans a file may hold are bounded (Image.h, kImageMostJpegScans),
// counted from its markers before anything is decoded.

#include "platform/image/Image.h"
#include "platform/image/ImageRows.h"
#include "platform/image/JpegErrorExit.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Everything a jump may cross lives outside the function that sets the
// jump point, so no local object of it is left half-changed.
struct JpegJob {
    const uint8_t* data;
    size_t size;
    ImageNeed need;
    ImageLevel* level;
    std::optional<ImageRows>* rows;
    std::vector<uint8_t>* row;
    bool grey;
    const char* refusal;
    // The scans counted when they passed the bound.
    uint64_t tooManyScans;
};

std::string TooManyScans(uint64_t scans) {
    return "JPEG of " + std::to_string(scans) + " scans, more than an encoder writes (" +
           std::to_string(kImageMostJpegScans) + ")";
}

// The monitor libjpeg calls before each step of reading its input: within
// a scan after each row of MCUs, and between scans. It counts the rows of
// blocks the scans went through since its last call, and jumps out of the
// decode when a quit was asked for or the scans pass the bound.
struct JpegProgress {
    jpeg_progress_mgr manager;
    JpegJob* job;
    JpegErrorExit* exit;
    // Only while the scans are read whole: the rows made later count as rows.
    bool absorbing = false;
    int scan = 0;
    JDIMENSION row = 0;
    uint64_t blocksPerRow = 0;
};

void Leave(JpegProgress* progress, const char* refusal) {
    progress->job->refusal = refusal;
    std::longjmp(progress->exit->jump, 1);
}

void MonitorScans(j_common_ptr common) {
    auto* progress = reinterpret_cast<JpegProgress*>(common->progress);
    if (!progress->absorbing) return;
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number != progress->scan) {
        if (static_cast<uint64_t>(info->input_scan_number) > kImageMostJpegScans) {
            progress->job->tooManyScans = static_cast<uint64_t>(info->input_scan_number);
            Leave(progress, nullptr);
        }
        progress->scan = info->input_scan_number;
        progress->row = 0;
        // A scan of one component goes over its own rows of blocks; one of
        // several over rows of MCUs.
        const jpeg_component_info* first = info->cur_comp_info[0];
        progress->blocksPerRow = info->comps_in_scan == 1 && first != nullptr
                                     ? uint64_t{first->width_in_blocks} * static_cast<uint64_t>(first->v_samp_factor)
                                     : uint64_t{info->MCUs_per_row} * static_cast<uint64_t>(info->blocks_in_MCU);
    }
    const JDIMENSION rows = info->input_iMCU_row - std::min(progress->row, info->input_iMCU_row);
    progress->row = info->input_iMCU_row;
    if (!Image_AddWork(&ImageWork::blocksScanned, rows * progress->blocksPerRow)) Leave(progress, kImageStopped);
}

// The scans the file holds, as the library finds them: marker segments are
// stepped over by their lengths, and inside a scan's coded data a byte 0xFF
// stands for itself (when 0x00 follows) or begins a restart marker. Counting
// stops at the end of the image or where the file ends.
uint64_t CountScans(const uint8_t* data, size_t size) {
    uint64_t scans = 0;
    size_t at = 2;  // past the start-of-image marker
    while (at < size) {
        const void* found = std::memchr(data + at, 0xFF, size - at);
        if (found == nullptr) break;
        at = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size) break;
        const uint8_t marker = data[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9) break;
        if (marker == 0xDA) ++scans;
        if (size - at < 2) break;
        at += static_cast<size_t>(data[at]) << 8 | data[at + 1];
    }
    return scans;
}

// Huffman-coded data spends at least one bit on every 8 x 8 block of the
// picture (the first scan codes each block's DC difference), so a file
// with fewer bytes than that cannot hold the picture its frame announces.
bool HoldsTheBlocks(const jpeg_decompress_struct& info, size_t size) {
    if (info.arith_code) return true;
    const uint64_t blocks = (uint64_t{info.image_width} + 7) / 8 * ((uint64_t{info.image_height} + 7) / 8);
    return blocks / 8 <= size;
}

bool RunJpeg(jpeg_decompress_struct* info, JpegErrorExit* exit, JpegJob* job, JpegProgress* progress) {
    if (setjmp(exit->jump)) return false;
    jpeg_create_decompress(info);
    info->progress = &progress->manager;
    jpeg_mem_src(info, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(info, TRUE);
    if (!Image_SizeAllowed(info->image_width, info->image_height)) {
        job->refusal = "JPEG size out of range";
        return false;
    }
    if (!HoldsTheBlocks(*info, job->size)) {
        job->refusal = "JPEG data too short for its size";
        return false;
    }
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    job->grey = info->jpeg_color_space == JCS_GRAYSCALE;
    info->out_color_space = job->grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    progress->absorbing = true;
    jpeg_start_decompress(info);
    progress->absorbing = false;
    const uint32_t width = info->output_width;
    ImageRows& rows = job->rows->emplace(width, info->output_height, job->need, job->level);
    if (rows.Stopped()) {
        job->refusal = kImageStopped;
        return false;
    }
    job->row->resize(static_cast<size_t>(width) * 4);
    while (info->output_scanline < info->output_height) {
        const uint32_t y = info->output_scanline;
        uint32_t* out = rows.Row(y);
        // Colour rows land straight in the pixels: B, G, R, A bytes are ARGB words.
        JSAMPROW target = job->grey || cmyk ? job->row->data() : reinterpret_cast<JSAMPROW>(out);
        jpeg_read_scanlines(info, &target, 1);
        const uint8_t* row = job->row->data();
        if (job->grey) {
            for (uint32_t x = 0; x < width; ++x) out[x] = 0xFF000000u | row[x] * 0x010101u;
        } else if (cmyk) {
            // Files with the Adobe marker store the inks inverted.
            const bool inverted = info->saw_Adobe_marker;
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t light[4];
                for (int i = 0; i < 4; ++i) light[i] = inverted ? row[x * 4 + i] : 255u - row[x * 4 + i];
                const uint32_t r = light[0] * light[3] / 255, g = light[1] * light[3] / 255, b = light[2] * light[3] / 255;
                out[x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
        }
        if (!rows.Done(y)) {
            job->refusal = kImageStopped;
            return false;
        }
    }
    if (!rows.Finish()) {
        job->refusal = kImageStopped;
        return false;
    }
    jpeg_finish_decompress(info);
    return true;
}

}  // namespace

bool Image_DecodeJpeg(const uint8_t* data, size_t size, ImageData* image, std::string* error, ImageNeed need) {
    if (const uint64_t scans = CountScans(data, size); scans > kImageMostJpegScans) {
        *error = TooManyScans(scans);
        return false;
    }
    jpeg_decompress_struct info{};
    JpegErrorExit exit{};
    info.err = JpegErrorExit_Install(&exit);
    ImageLevel level;
    std::optional<ImageRows> rows;
    std::vector<uint8_t> row;
    JpegJob job{data, size, need, &level, &rows, &row, false, nullptr, 0};
    JpegProgress progress{};
    progress.manager.progress_monitor = &MonitorScans;
    progress.job = &job;
    progress.exit = &exit;
    const bool decoded = RunJpeg(&info, &exit, &job, &progress);
    const uint32_t width = info.image_width, height = info.image_height;
    jpeg_destroy_decompress(&info);
    if (!decoded) {
        *error = job.tooManyScans != 0 ? TooManyScans(job.tooManyScans)
                 : job.refusal != nullptr ? job.refusal
                                          : std::string("JPEG: ") + exit.text;
        return false;
    }
    image->info.Width = width;
    image->info.Height = height;
    image->info.Format = job.grey ? D3DFMT_L8 : D3DFMT_X8R8G8B8;
    image->info.ImageFileFormat = D3DXIFF_JPG;
    image->levels.push_back(std::move(level));
    return true;
}
