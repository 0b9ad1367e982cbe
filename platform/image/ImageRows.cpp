/*
 * Takes the rows a decoder delivers into an ImageLevel: at factor 1 the decoder writes straight
 * into level 0, otherwise each row lands in a scratch row whose channels Done adds into per-pixel
 * sums, and a stored row is written only when a row of a new block arrives or Finish is called.
 * Once set, the stopped flag stays set across calls.
 */
#include "platform/image/ImageRows.h"

#include <algorithm>

bool Image_ClearPixels(std::vector<uint32_t>* pixels, size_t count) {
    // 2^18 four-byte words is a megabyte per piece, so a stop is heard between pieces.
    constexpr size_t kClearedAtOnce = size_t{1} << 18;
    pixels->clear();
    pixels->reserve(count);
    while (pixels->size() < count) {
        const size_t piece = std::min(kClearedAtOnce, count - pixels->size());
        pixels->resize(pixels->size() + piece);
        if (!Image_AddWork(&ImageWork::pixelsCleared, piece)) return false;
    }
    return true;
}

uint32_t Image_ReductionFactor(uint32_t width, uint32_t height, ImageNeed need) {
    if (need.width == 0 || need.height == 0) return 1;
    uint32_t factor = 1;
    while (width / (factor * 2) >= need.width && height / (factor * 2) >= need.height) factor *= 2;
    return factor;
}

ImageRows::ImageRows(uint32_t width, uint32_t height, ImageNeed need, ImageLevel* level)
    : m_Level(level), m_Width(width), m_Factor(Image_ReductionFactor(width, height, need)) {
    // A partial block at the right or bottom edge is a pixel of its own.
    level->width = (width + m_Factor - 1) / m_Factor;
    level->height = (height + m_Factor - 1) / m_Factor;
    if (m_Factor > 1) {
        m_Row.resize(width);
        m_Sums.resize(size_t{level->width} * 4);
    }
    m_Stopped = !Image_ClearPixels(&level->pixels, size_t{level->width} * level->height);
}

uint32_t* ImageRows::Row(uint32_t y) {
    return m_Factor == 1 ? m_Level->pixels.data() + size_t{y} * m_Width : m_Row.data();
}

bool ImageRows::Done(uint32_t y) {
    if (m_Factor == 1) {
        Image_NoteWork(&ImageWork::pixelsWritten, m_Width);
        // The work is added before the old flag is read, so it is counted even after a stop.
        m_Stopped = !Image_AddWork(&ImageWork::pixelsRead, m_Width) || m_Stopped;
        return !m_Stopped;
    }
    const uint32_t block = y / m_Factor;
    // m_Block starts at UINT32_MAX, so the first row's StoreBlock finds no rows and writes
    // nothing.
    if (block != m_Block) {
        StoreBlock();
        m_Block = block;
    }
    for (uint32_t x = 0; x < m_Width; ++x) {
        uint64_t* sum = &m_Sums[size_t{x / m_Factor} * 4];
        const uint32_t p = m_Row[x];
        for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
    }
    ++m_RowsInBlock;
    m_Stopped = !Image_AddWork(&ImageWork::pixelsRead, m_Width) || m_Stopped;
    return !m_Stopped;
}

bool ImageRows::Finish() {
    if (m_Factor > 1) StoreBlock();
    return !m_Stopped;
}

bool ImageRows::StoreBlock() {
    if (m_RowsInBlock == 0) return !m_Stopped;
    uint32_t* out = m_Level->pixels.data() + size_t{m_Block} * m_Level->width;
    for (uint32_t x = 0; x < m_Level->width; ++x) {
        // A partial edge block divides by its own column count: width 10, factor 4 gives 2 columns
        // at x = 2.
        const uint64_t columns = std::min(m_Factor, m_Width - x * m_Factor);
        const uint64_t count = columns * m_RowsInBlock;
        uint64_t* sum = &m_Sums[size_t{x} * 4];
        uint32_t pixel = 0;
        for (int c = 0; c < 4; ++c) {
            pixel |= static_cast<uint32_t>((sum[c] + count / 2) / count) << (8 * c);
            sum[c] = 0;
        }
        out[x] = pixel;
    }
    m_RowsInBlock = 0;
    m_Stopped = !Image_AddWork(&ImageWork::pixelsWritten, m_Level->width) || m_Stopped;
    return !m_Stopped;
}
