// The Windows icon file: its directory, the emblem pixel for pixel where it fits, shrunk where not.
#include "archive/archive.h"
#include "archive/chunk_bytes.h"
#include "pipeline/emblem.h"
#include "pipeline/titles.h"
#include "tools/bake/icon.h"
#include "tools/bake/png.h"
#include <zlib.h>
#include <algorithm>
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
        // The window's icon, pixel for pixel (enlarged by whole pixels where it fits twice or
        // more), on whole-pixel offsets; transparent around it.
        unscaled = true;
        const int32_t k = std::max(1, m.size / std::max(w, h));
        const int32_t left = (m.size - k * w) / 2, top = (m.size - k * h) / 2;
        for (int32_t y = 0; y < m.size; ++y)
            for (int32_t x = 0; x < m.size; ++x) {
                const bool inside = x >= left && x < left + k * w && y >= top && y < top + k * h;
                const uint32_t want =
                    inside ? emblem[static_cast<size_t>((y - top) / k * w + (x - left) / k)] : 0;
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

TEST(Icon, SquareEnlargesByWholePixelsAndPngHoldsItExactly) {
    // A 3x5 picture with a transparent corner: at 16 pixels it is enlarged 3 times to 9x15 and
    // centred on whole pixels (3, 0); at 4 it is shrunk as the icon file shrinks it.
    std::vector<uint32_t> pic(3 * 5);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x101010u);
    pic[0] = 0;
    const std::vector<uint32_t> sq = icon_square(pic.data(), 3, 5, 16);
    ASSERT_EQ(sq.size(), 256u);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const bool inside = x >= 3 && x < 12 && y < 15;
            const uint32_t want = inside ? pic[static_cast<size_t>(y / 3 * 3 + (x - 3) / 3)] : 0u;
            ASSERT_EQ(sq[static_cast<size_t>(y * 16 + x)], want) << x << "," << y;
        }

    // The PNG: signature, a 16x16 RGBA header, and rows that inflate back to the same words.
    const Bytes png = png_file(sq, 16, 16);
    ASSERT_GT(png.size(), 8u + 25u + 12u + 12u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    auto be32 = [&](size_t at) {
        return static_cast<uint32_t>(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
    };
    EXPECT_EQ(be32(8), 13u);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(be32(16), 16u);
    EXPECT_EQ(be32(20), 16u);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 6);
    const size_t idat = 8 + 25;
    ASSERT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
    Bytes raw(16 * (1 + 16 * 4));
    uLongf raw_size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &raw_size, png.data() + idat + 8, be32(idat)), Z_OK);
    ASSERT_EQ(raw_size, raw.size());
    for (int32_t y = 0; y < 16; ++y) {
        EXPECT_EQ(raw[static_cast<size_t>(y * 65)], 0);
        for (int32_t x = 0; x < 16; ++x) {
            const uint8_t *px = &raw[static_cast<size_t>(y * 65 + 1 + x * 4)];
            const uint32_t word = static_cast<uint32_t>(px[3] << 24 | px[0] << 16 | px[1] << 8 | px[2]);
            ASSERT_EQ(word, sq[static_cast<size_t>(y * 16 + x)]) << x << "," << y;
        }
    }
    EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");
    EXPECT_EQ(png_file(sq, 16, 16), png); // the same words, the same bytes
}

TEST(Icon, SvgDrawsOpaqueRunsAndKeepsPartialOpacity) {
    const std::vector<uint32_t> pic = {0, 0xFF102030u, 0xFF102030u, 0x80FFFFFFu};
    const std::string svg = icon_svg(pic.data(), 4, 1);
    EXPECT_NE(svg.find("viewBox=\"0 0 4 1\""), std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"1\" y=\"0\" width=\"2\" height=\"1\" fill=\"#102030\"/>"),
              std::string::npos);
    EXPECT_NE(
        svg.find("<rect x=\"3\" y=\"0\" width=\"1\" height=\"1\" fill=\"#FFFFFF\" fill-opacity=\"0.502\"/>"),
        std::string::npos);
    EXPECT_EQ(svg.find("x=\"0\""), std::string::npos); // the transparent pixel draws nothing
}

} // namespace
