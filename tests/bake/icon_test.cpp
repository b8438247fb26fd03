// The Windows icon file: its directory, the emblem pixel for pixel where it fits, shrunk where not.
#include "archive/archive.h"
#include "archive/chunk_bytes.h"
#include "pipeline/emblem.h"
#include "pipeline/titles.h"
#include "tools/bake/icon.h"
#include <gtest/gtest.h>

namespace {

uint16_t u16_at(const Bytes &b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Image i of an icon file as 0xAARRGGBB words top-down, and its transparency mask (1 = clear),
// checking the directory entry and the bitmap header on the way.
struct IconImage {
    int32_t size = 0;
    std::vector<uint32_t> pixels;
    std::vector<bool> clear;
};

IconImage image_of(const Bytes &file, int32_t i) {
    IconImage out;
    const size_t entry = 6 + 16 * static_cast<size_t>(i);
    out.size = file[entry] == 0 ? 256 : file[entry];
    EXPECT_EQ(file[entry + 1], file[entry]);
    EXPECT_EQ(u16_at(file, entry + 4), 1);  // planes
    EXPECT_EQ(u16_at(file, entry + 6), 32); // bits
    const uint32_t length = get_u32(file.data() + entry + 8), offset = get_u32(file.data() + entry + 12);
    const int32_t n = out.size, mask_row = (n + 31) / 32 * 4;
    EXPECT_EQ(length, static_cast<uint32_t>(40 + n * n * 4 + mask_row * n));
    if (offset + static_cast<size_t>(length) > file.size()) {
        ADD_FAILURE() << "image " << i << " runs past the end of the file";
        return out;
    }
    const uint8_t *bmp = file.data() + offset;
    EXPECT_EQ(get_u32(bmp), 40u);
    EXPECT_EQ(get_u32(bmp + 4), static_cast<uint32_t>(n));
    EXPECT_EQ(get_u32(bmp + 8), static_cast<uint32_t>(2 * n)); // colour rows and mask rows
    out.pixels.resize(static_cast<size_t>(n * n));
    out.clear.resize(static_cast<size_t>(n * n));
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            const int32_t row = n - 1 - y; // rows are stored bottom-up
            out.pixels[static_cast<size_t>(y * n + x)] = get_u32(bmp + 40 + (row * n + x) * 4);
            const uint8_t bits = bmp[40 + n * n * 4 + row * mask_row + x / 8];
            out.clear[static_cast<size_t>(y * n + x)] = (bits >> (7 - x % 8)) & 1;
        }
    return out;
}

TEST(Icon, HoldsEverySizeAndTheEmblemUnscaledWhereItFits) {
    ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
    load_title_assets();
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> emblem = title_emblem_argb(&w, &h);
    ASSERT_FALSE(emblem.empty());
    const Bytes file = icon_file(emblem.data(), w, h);
    ASSERT_GE(file.size(), 6u + 16u * ICON_COUNT);
    EXPECT_EQ(u16_at(file, 0), 0);
    EXPECT_EQ(u16_at(file, 2), 1);
    ASSERT_EQ(u16_at(file, 4), ICON_COUNT);
    bool unscaled = false;
    for (int32_t i = 0; i < ICON_COUNT; ++i) {
        const IconImage m = image_of(file, i);
        EXPECT_EQ(m.size, ICON_SIZES[i]);
        for (size_t k = 0; k < m.pixels.size(); ++k) EXPECT_EQ(m.clear[k], (m.pixels[k] >> 24) == 0);
        if (m.size < w || m.size < h) continue;
        // The window's icon, pixel for pixel, on whole-pixel offsets; transparent around it.
        unscaled = true;
        const int32_t left = (m.size - w) / 2, top = (m.size - h) / 2;
        for (int32_t y = 0; y < m.size; ++y)
            for (int32_t x = 0; x < m.size; ++x) {
                const bool inside = x >= left && x < left + w && y >= top && y < top + h;
                const uint32_t want = inside ? emblem[static_cast<size_t>((y - top) * w + x - left)] : 0;
                ASSERT_EQ(m.pixels[static_cast<size_t>(y * m.size + x)], want)
                    << m.size << ": " << x << "," << y;
            }
    }
    EXPECT_TRUE(unscaled) << "no size shows the emblem whole";
    archive_close();
}

TEST(Icon, ShrinksByAreaKeepingColourAndCentre) {
    // A 40x20 opaque orange bar: at 16 pixels it is 16x8, centred, rows 4 to 11 whole.
    const std::vector<uint32_t> bar(40 * 20, 0xFFE08020u);
    const Bytes file = icon_file(bar.data(), 40, 20);
    const IconImage m = image_of(file, 0);
    ASSERT_EQ(m.size, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(m.pixels[static_cast<size_t>(y * 16 + x)], y >= 4 && y < 12 ? 0xFFE08020u : 0u)
                << x << "," << y;
    // A 40x24 picture shrinks to 16x9.6 from row 3.2: row 3 is 80 % covered, so 80 % opaque in the
    // same colour (the transparent surround does not darken it), row 4 whole.
    const std::vector<uint32_t> block(40 * 24, 0xFF4080C0u);
    const IconImage s = image_of(icon_file(block.data(), 40, 24), 0);
    EXPECT_EQ(s.pixels[2 * 16 + 5], 0u);
    EXPECT_EQ(s.pixels[3 * 16 + 5], 0xCC4080C0u);
    EXPECT_EQ(s.pixels[4 * 16 + 5], 0xFF4080C0u);
}

} // namespace
