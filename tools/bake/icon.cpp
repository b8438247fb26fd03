// The program file's icon: the emblem centred on square 32-bit images, shrunk by area averaging.
#include "tools/bake/icon.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t ICON_DIR_SIZE = 6, ICON_ENTRY_SIZE = 16, BITMAP_HEADER_SIZE = 40;

void put_u16(Bytes &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(Bytes &out, uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

// The picture on a size x size square: each square pixel averages the picture's pixels under it,
// weighted by the area they cover, in premultiplied colour so that the transparent surround does
// not darken the edges. Where the picture fits, the scale is 1 and the offsets whole pixels, so
// every pixel is copied as it is.
std::vector<uint32_t> icon_image(const uint32_t *picture, int32_t width, int32_t height, int32_t size) {
    const double scale =
        std::min(1.0, std::min(static_cast<double>(size) / width, static_cast<double>(size) / height));
    // Unscaled, the picture sits on whole pixels; shrunk, it is centred exactly.
    const double left = scale == 1.0 ? std::floor((size - width) / 2.0) : (size - width * scale) / 2.0;
    const double top = scale == 1.0 ? std::floor((size - height) / 2.0) : (size - height * scale) / 2.0;
    std::vector<uint32_t> out(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            // The square pixel's footprint on the picture.
            const double u0 = (x - left) / scale, u1 = (x + 1 - left) / scale;
            const double v0 = (y - top) / scale, v1 = (y + 1 - top) / scale;
            double sum[4] = {0, 0, 0, 0};
            for (int32_t v = std::max(0, static_cast<int32_t>(std::floor(v0)));
                 v < std::min(height, static_cast<int32_t>(std::ceil(v1))); ++v) {
                const double cover_v = std::min(v1, v + 1.0) - std::max(v0, static_cast<double>(v));
                for (int32_t u = std::max(0, static_cast<int32_t>(std::floor(u0)));
                     u < std::min(width, static_cast<int32_t>(std::ceil(u1))); ++u) {
                    const double cover =
                        cover_v * (std::min(u1, u + 1.0) - std::max(u0, static_cast<double>(u)));
                    const uint32_t p =
                        picture[static_cast<size_t>(v) * static_cast<size_t>(width) + static_cast<size_t>(u)];
                    const double alpha = (p >> 24) / 255.0;
                    sum[0] += cover * alpha * 255.0;
                    for (int c = 0; c < 3; ++c) sum[1 + c] += cover * alpha * ((p >> (16 - 8 * c)) & 0xFF);
                }
            }
            const double area = (u1 - u0) * (v1 - v0);
            const double a = sum[0] / area;
            if (a <= 0.0) continue;
            uint32_t word = static_cast<uint32_t>(std::lround(std::min(255.0, a))) << 24;
            for (int c = 0; c < 3; ++c) {
                const double straight = sum[1 + c] / area * 255.0 / a;
                word |= static_cast<uint32_t>(std::lround(std::min(255.0, straight))) << (16 - 8 * c);
            }
            out[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] = word;
        }
    return out;
}

// One image of the file: a bitmap header (its height counts the colour rows and the mask rows),
// the colour rows bottom-up as blue, green, red, alpha, then the mask rows bottom-up, one bit per
// pixel set where the pixel is fully transparent, each row padded to 4 bytes.
Bytes icon_bitmap(const std::vector<uint32_t> &image, int32_t size) {
    const int32_t mask_row = (size + 31) / 32 * 4;
    Bytes out;
    put_u32(out, BITMAP_HEADER_SIZE);
    put_u32(out, static_cast<uint32_t>(size));
    put_u32(out, static_cast<uint32_t>(size * 2));
    put_u16(out, 1);  // planes
    put_u16(out, 32); // bits per pixel
    put_u32(out, 0);  // uncompressed
    put_u32(out, static_cast<uint32_t>(size * size * 4 + mask_row * size));
    for (int i = 0; i < 4; ++i) put_u32(out, 0); // resolution and palette: unused
    for (int32_t y = size - 1; y >= 0; --y)
        for (int32_t x = 0; x < size; ++x) put_u32(out, image[static_cast<size_t>(y * size + x)]);
    for (int32_t y = size - 1; y >= 0; --y) {
        Bytes row(static_cast<size_t>(mask_row), 0);
        for (int32_t x = 0; x < size; ++x)
            if ((image[static_cast<size_t>(y * size + x)] >> 24) == 0)
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace

Bytes icon_file(const uint32_t *picture, int32_t width, int32_t height) {
    std::vector<Bytes> bitmaps;
    for (int32_t size : ICON_SIZES)
        bitmaps.push_back(icon_bitmap(icon_square(picture, width, height, size), size));
    Bytes out;
    put_u16(out, 0); // reserved
    put_u16(out, 1); // an icon (not a cursor)
    put_u16(out, ICON_COUNT);
    uint32_t offset = ICON_DIR_SIZE + ICON_ENTRY_SIZE * ICON_COUNT;
    for (int32_t i = 0; i < ICON_COUNT; ++i) {
        out.push_back(static_cast<uint8_t>(ICON_SIZES[i] % 256)); // 256 is written as 0
        out.push_back(static_cast<uint8_t>(ICON_SIZES[i] % 256));
        out.push_back(0); // no palette
        out.push_back(0);
        put_u16(out, 1);
        put_u16(out, 32);
        put_u32(out, static_cast<uint32_t>(bitmaps[static_cast<size_t>(i)].size()));
        put_u32(out, offset);
        offset += static_cast<uint32_t>(bitmaps[static_cast<size_t>(i)].size());
    }
    for (const Bytes &b : bitmaps) out.insert(out.end(), b.begin(), b.end());
    return out;
}

std::vector<uint32_t> icon_square(const uint32_t *picture, int32_t width, int32_t height, int32_t size) {
    const int32_t factor = std::max(1, size / std::max(width, height));
    std::vector<uint32_t> big(static_cast<size_t>(width * factor) * static_cast<size_t>(height * factor));
    for (int32_t y = 0; y < height * factor; ++y)
        for (int32_t x = 0; x < width * factor; ++x)
            big[static_cast<size_t>(y) * static_cast<size_t>(width * factor) + static_cast<size_t>(x)] =
                picture[static_cast<size_t>(y / factor) * static_cast<size_t>(width) +
                        static_cast<size_t>(x / factor)];
    return icon_image(big.data(), width * factor, height * factor, size);
}

std::string icon_svg(const uint32_t *picture, int32_t width, int32_t height) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %d %d\" "
                  "shape-rendering=\"crispEdges\">\n",
                  static_cast<int>(width), static_cast<int>(height));
    std::string out = line;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width;) {
            const uint32_t p =
                picture[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            int32_t run = 1;
            while (
                x + run < width &&
                picture[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x + run)] ==
                    p)
                ++run;
            if ((p >> 24) != 0) {
                std::snprintf(line, sizeof line,
                              "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%06X\"",
                              static_cast<int>(x), static_cast<int>(y), static_cast<int>(run),
                              static_cast<unsigned>(p & 0xFFFFFF));
                out += line;
                if ((p >> 24) != 0xFF) {
                    std::snprintf(line, sizeof line, " fill-opacity=\"%.3f\"", (p >> 24) / 255.0);
                    out += line;
                }
                out += "/>\n";
            }
            x += run;
        }
    return out + "</svg>\n";
}
