#pragma once
// Image files decoded from memory: BMP, TGA, DDS, JPEG and PNG, told apart
// by their first bytes (a file that is none of the others is read as TGA,
// which has no signature). BMP, TGA and DDS are small readers of our own;
// JPEG goes through libjpeg-turbo and PNG through libpng.
//
// Every size and count in a file is checked against the bytes present
// before anything is allocated or copied: a short, damaged or lying file
// gives false and an error text, never a partial image.

#include "platform/graphics/D3D8Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The kind of file an image came from (the utility library's numbering).
enum : uint32_t {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

// What a file says about itself: its size, stored levels and own format.
struct D3DXIMAGE_INFO {
    uint32_t Width;
    uint32_t Height;
    uint32_t Depth;
    uint32_t MipLevels;
    D3DFORMAT Format;
    uint32_t ResourceType;
    uint32_t ImageFileFormat;
};

// One level of a decoded image.
struct ImageLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    // 32-bit ARGB (alpha in the top byte), rows top first: for images whose
    // storage is D3DFMT_A8R8G8B8.
    std::vector<uint32_t> pixels;
    // The file's own 4x4 blocks, rows of blocks top first: for DXT storage.
    std::vector<uint8_t> blocks;
};

// What the pictures decoded and the textures made of them on this thread
// went through since it began, for the work their makers count. Each
// decoder adds to it from inside its loops, a row, a scan or a level at a
// time, and reports progress (platform/Progress.h) after each addition.
struct ImageWork {
    // Pixels of a picture a decoder went through: each row it delivered.
    // The filters that scale a picture for its texture and make its mip
    // levels (ImageFilter.h) count here too: the pixels they read.
    uint64_t pixelsRead = 0;
    // The words of a decoded level: cleared as room is made for them, and
    // written as the rows come in (fewer than the pixels read when the
    // picture is reduced for a smaller need; a DDS file's blocks count a
    // word for four of their bytes). So are those of a level scaled or
    // filtered from another, or expanded from its blocks.
    uint64_t pixelsCleared = 0;
    uint64_t pixelsWritten = 0;
    // 8 x 8 blocks of each component that the scans of a JPEG file of
    // several scans go through before its rows are made: a block for every
    // scan that codes it.
    uint64_t blocksScanned = 0;
    // The texture made of a picture: the texels of levels copied as the
    // file stores them (those converted and packed are the encoder's own
    // measure, TextureFormats.h), the bytes the texture keeps and those GL
    // is handed.
    uint64_t texels = 0;
    uint64_t bytesKept = 0;
    uint64_t bytesUploaded = 0;
};
ImageWork Image_WorkDone();

// Adds to one of the calling thread's measures and reports progress: false
// when the decode is to stop, which then fails with kImageStopped. A note
// adds without a report, for a measure that another's report follows.
bool Image_AddWork(uint64_t ImageWork::*measure, uint64_t amount);
void Image_NoteWork(uint64_t ImageWork::*measure, uint64_t amount);
inline constexpr const char* kImageStopped = "the decode was stopped before its end";

struct ImageData {
    D3DXIMAGE_INFO info{};
    // D3DFMT_A8R8G8B8 when the levels hold pixels, else the DXT format of
    // their blocks (DDS files keep their compression).
    D3DFORMAT storage = D3DFMT_A8R8G8B8;
    // The file carries alpha (an alpha channel, or a palette with alpha).
    bool hasAlpha = false;
    // Level 0 first; more than one only for DDS files with stored mip maps.
    std::vector<ImageLevel> levels;
};

// Limits on what a decoder accepts: the largest picture a texture of the
// game holds is 4096 x 4096 (or as many pixels in another shape). Larger
// files are refused from their header, before their pixels are allocated.
constexpr uint32_t kImageMaxSide = 16384;
constexpr uint64_t kImageMaxPixels = uint64_t{1} << 24;

// The scans a JPEG file may hold. Each goes over every block of what it
// codes, and the same scan may come again, so a file of a few kilobytes
// could make a decode of minutes. libjpeg's own progressive scripts write
// 6 scans for grey, 10 for colour and 18 for four components, and other
// encoders stay within a few dozen; more than this is refused before any
// is decoded.
constexpr uint64_t kImageMostJpegScans = 64;

// The size a texture needs of a picture (0: the picture's own). A picture
// at least twice as large on both sides may be decoded reduced by a power
// of two, each pixel the mean of the block it covers, never below the
// need; info still gives the file's own size. DDS files keep the stored
// levels from the smallest that still covers the need; PNG files are
// decoded whole.
struct ImageNeed {
    uint32_t width = 0;
    uint32_t height = 0;
};

// Decodes a whole file held in memory. False with an error text for a file
// that is truncated, damaged or of an unsupported kind. name, when given, is
// the file's name: a file that no signature claims and that is no TGA file
// either is refused for the kind its name's ending claims (a ".bmp" file
// whose "BM" was damaged is refused as a BMP file, not as a TGA file).
bool Image_Decode(const void* data, size_t size, ImageData* image, std::string* error, ImageNeed need = {},
                  const char* name = nullptr);

// The TGA reader's reason for a header that is no TGA file's.
inline constexpr const char* kImageNotTga = "not a TGA file or an unsupported TGA type";

// The decoders behind Image_Decode, for callers that know the kind.
bool Image_DecodeBmp(const uint8_t* data, size_t size, ImageData* image, std::string* error, ImageNeed need = {});
bool Image_DecodeTga(const uint8_t* data, size_t size, ImageData* image, std::string* error, ImageNeed need = {});
bool Image_DecodeDds(const uint8_t* data, size_t size, ImageData* image, std::string* error, ImageNeed need = {});
bool Image_DecodeJpeg(const uint8_t* data, size_t size, ImageData* image, std::string* error, ImageNeed need = {});
bool Image_DecodePng(const uint8_t* data, size_t size, ImageData* image, std::string* error, ImageNeed need = {});

// Level 0 or a stored mip level as ARGB pixels, whatever its storage, made
// a row (of blocks) at a time and counted as the decoders count: empty when
// a report said stop.
std::vector<uint32_t> Image_LevelPixels(const ImageData& image, size_t level);

// True when the width and height fit the decoders' limits.
bool Image_SizeAllowed(uint64_t width, uint64_t height);

// The number of levels of a full mip chain down to 1x1.
uint32_t Image_FullMipCount(uint32_t width, uint32_t height);
