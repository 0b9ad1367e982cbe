// PNG files through libpng, row by row: every colour type and bit depth,
// palettes with transparency, gamma brought to sRGB, as the library's
// simplified reader gives 8-bit BGRA; errors come back as the library's
// text. The rows are read one at a time so that the decode counts what it
// went through as it goes and hears there whether to stop.

#include "platform/image/Image.h"
#include "platform/image/ImageRows.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace {

// The format a PNG describes, as the texture formats name it.
D3DFORMAT FormatOf(uint32_t pngFormat) {
    if (pngFormat & PNG_FORMAT_FLAG_COLORMAP) return D3DFMT_P8;
    const bool alpha = (pngFormat & PNG_FORMAT_FLAG_ALPHA) != 0;
    if (pngFormat & PNG_FORMAT_FLAG_COLOR) return alpha ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8;
    return alpha ? D3DFMT_A8L8 : D3DFMT_L8;
}

// Deflate packs at most 1032 bytes into one, and a row of a PNG holds a
// filter byte and at least one bit a pixel: a file too small for the rows
// its header announces is refused before they are allocated.
constexpr uint64_t kDeflateMostRatio = 1032;

bool HoldsTheRows(uint64_t width, uint64_t height, size_t size) {
    return height * (1 + (width + 7) / 8) <= kDeflateMostRatio * size;
}

// Everything a jump may cross lives outside the function that sets the
// jump point, so no local object of it is left half-changed.
struct PngJob {
    const uint8_t* data;
    size_t size;
    size_t at;
    ImageLevel* level;
    // The file's own layout, as PNG_FORMAT_FLAG_ bits.
    uint32_t fileFormat;
    const char* refusal;
    char message[256];
};

void ReadBytes(png_structp png, png_bytep out, size_t count) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (count > job->size - job->at) png_error(png, "read beyond end of data");
    std::memcpy(out, job->data + job->at, count);
    job->at += count;
}

void Failed(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings, benign errors among them, leave the picture as the library
// makes it.
void Warned(png_structp, png_const_charp) {}

// The layout the simplified reader reports: colour, alpha (a channel or a
// transparency chunk), 16 bits, a palette.
uint32_t FileFormat(png_structp png, png_infop info) {
    const int colourType = png_get_color_type(png, info);
    uint32_t format = 0;
    if (colourType & PNG_COLOR_MASK_COLOR) format |= PNG_FORMAT_FLAG_COLOR;
    if ((colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS))
        format |= PNG_FORMAT_FLAG_ALPHA;
    if (png_get_bit_depth(png, info) == 16) format |= PNG_FORMAT_FLAG_LINEAR;
    if (colourType & PNG_COLOR_MASK_PALETTE) format |= PNG_FORMAT_FLAG_COLORMAP;
    return format;
}

// The chunks that shape the pixels; the reader passes over every other.
const png_byte kChunksUsed[] = {
    98, 75, 71, 68, '\0',   // bKGD
    99, 72, 82, 77, '\0',   // cHRM
    103, 65, 77, 65, '\0',  // gAMA
    105, 67, 67, 80, '\0',  // iCCP
    115, 66, 73, 84, '\0',  // sBIT
    115, 82, 71, 66, '\0',  // sRGB
};

bool RunPng(png_structp png, png_infop info, PngJob* job) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_benign_errors(png, 1);
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (!Image_SizeAllowed(width, height)) {
        job->refusal = "PNG size out of range";
        return false;
    }
    if (!HoldsTheRows(width, height, job->size)) {
        job->refusal = "PNG data too short for its size";
        return false;
    }
    job->fileFormat = FileFormat(png, info);
    // The simplified reader's transforms to 8-bit BGRA: palettes, low bit
    // depths and transparency expanded, grey made colour, sixteen-bit data
    // taken as linear unless the file says its gamma, and the output sRGB.
    png_set_expand(png);
    if (!(job->fileFormat & PNG_FORMAT_FLAG_COLOR)) png_set_gray_to_rgb(png);
    const bool sixteen = (job->fileFormat & PNG_FORMAT_FLAG_LINEAR) != 0;
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, sixteen ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB);
    if (sixteen) png_set_scale_16(png);
    if (!(job->fileFormat & PNG_FORMAT_FLAG_ALPHA)) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_bgr(png);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kChunksUsed, sizeof kChunksUsed / 5);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{width} * 4) png_error(png, "unsupported transformation");

    ImageLevel& level = *job->level;
    level.width = width;
    level.height = height;
    // B, G, R, A bytes are ARGB words.
    if (!Image_ClearPixels(&level.pixels, size_t{width} * height)) {
        job->refusal = kImageStopped;
        return false;
    }
    const bool interlaced = passes > 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            png_read_row(png, reinterpret_cast<png_bytep>(level.pixels.data() + size_t{y} * width), nullptr);
            // An interlaced file's pass holds only some of each row's pixels.
            const uint64_t pixels = !interlaced ? width
                                    : PNG_ROW_IN_INTERLACE_PASS(y, pass) ? PNG_PASS_COLS(uint64_t{width}, pass)
                                                                         : 0;
            Image_NoteWork(&ImageWork::pixelsRead, pixels);
            if (!Image_AddWork(&ImageWork::pixelsWritten, pixels)) {
                job->refusal = kImageStopped;
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// PNG files are decoded whole, whatever the need.
bool Image_DecodePng(const uint8_t* data, size_t size, ImageData* image, std::string* error, ImageNeed) {
    ImageLevel level;
    PngJob job{data, size, 0, &level, 0, nullptr, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, &Failed, &Warned);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *error = "PNG: out of memory";
        return false;
    }
    png_set_read_fn(png, &job, &ReadBytes);
    const bool decoded = RunPng(png, info, &job);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded) {
        *error = job.refusal != nullptr ? job.refusal : std::string("PNG: ") + job.message;
        return false;
    }
    image->info.Width = level.width;
    image->info.Height = level.height;
    image->info.Format = FormatOf(job.fileFormat);
    image->info.ImageFileFormat = D3DXIFF_PNG;
    image->hasAlpha = (job.fileFormat & PNG_FORMAT_FLAG_ALPHA) != 0;
    image->levels.push_back(std::move(level));
    return true;
}
