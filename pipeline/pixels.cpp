// The shared render tables, the faceting band quantizers and the additive Gaussian glow.
#include "pipeline/pixels.h"
#include "pipeline/words.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdlib>
#include <cstring>

int32_t falloff_table[257];
float atan_table[1025];
static_assert(sizeof falloff_table / sizeof falloff_table[0] == 257);
static_assert(sizeof atan_table / sizeof atan_table[0] == 1025);

namespace {

// 160 / 3: with the falloff's 4.8 / 256 per step this makes the table index (distance / radius)^2
// scaled so that one step of the table is one step of the exponent.
constexpr double GLOW_DISTANCE_SCALE = 53.333333333333336;
constexpr int32_t GLOW_CUTOFF = 256;

// The colour a glow adds at each falloff index d: lane values min(255, (k * falloff[d]) >> 12) in
// 32-bit unsigned arithmetic (a negative, wrapped colour saturates at 255 as well). The effects
// draw the same few colours over and over (a trail's lights, a ring's glows, the same lights on
// every frame), so the last tables live in a small cache keyed by the three colour factors. A
// frame's glows use up to about thirty colours per effect and two effects draw at once, so each
// place of the cache holds four tables (replaced in turn) and colours that share a place do not
// push each other out.
constexpr int32_t GLOW_CACHE_SETS = 64;
constexpr int32_t GLOW_CACHE_WAYS = 4;
struct GlowColours {
    bool filled;
    uint32_t k_red, k_green, k_blue;
    PackedPixel colour[GLOW_CUTOFF + 1];
};
GlowColours glow_cache[GLOW_CACHE_SETS][GLOW_CACHE_WAYS];
int32_t glow_cache_next[GLOW_CACHE_SETS]; // the way a new table replaces next
GlowColours glow_spare;

void glow_fill(GlowColours &c, uint32_t k_red, uint32_t k_green, uint32_t k_blue) {
    auto lane = [](uint32_t k, uint32_t e) {
        const uint32_t v = (k * e) >> 12;
        return v > 255 ? 255u : v;
    };
    for (int32_t d = 0; d <= GLOW_CUTOFF; ++d) {
        const uint32_t e = static_cast<uint32_t>(falloff_table[d]);
        c.colour[d] = pack_lanes(lane(k_red, e), lane(k_green, e), lane(k_blue, e));
    }
    c.k_red = k_red;
    c.k_green = k_green;
    c.k_blue = k_blue;
}

const PackedPixel *glow_colours(uint32_t k_red, uint32_t k_green, uint32_t k_blue) {
    // Before build_shared_tables the falloff is still zero; such a table is not kept.
    if (falloff_table[0] == 0) {
        glow_fill(glow_spare, k_red, k_green, k_blue);
        return glow_spare.colour;
    }
    const uint32_t set = (k_red * 7u + k_green * 131u + k_blue * 1031u) % GLOW_CACHE_SETS;
    GlowColours *ways = glow_cache[set];
    for (int32_t w = 0; w < GLOW_CACHE_WAYS; ++w) {
        const GlowColours &c = ways[w];
        if (c.filled && c.k_red == k_red && c.k_green == k_green && c.k_blue == k_blue) return c.colour;
    }
    const int32_t victim = glow_cache_next[set];
    glow_cache_next[set] = (victim + 1) % GLOW_CACHE_WAYS;
    GlowColours &c = ways[victim];
    glow_fill(c, k_red, k_green, k_blue);
    c.filled = true;
    return c.colour;
}

// The widest clipped box whose column terms add_glow_clipped keeps (every frame's rows fit).
constexpr int32_t GLOW_MAX_COLUMNS = 512;

// Adds the glow to count pixels of a row run where every pixel lies within the cut-off: pixel i
// gets ready[((dx2[i] + dy2) * kd) >> 16] (unsigned product read as signed, arithmetic shift,
// as in the per-pixel loop), saturating per lane. Four pixels at a time in vector words, which
// take the same 32-bit operations lane by lane.
void glow_add_run(PackedPixel *pixels, const int32_t *dx2, int32_t count, int32_t dy2, uint32_t kd,
                  const PackedPixel *ready) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Words column, dst;
        std::memcpy(&column, dx2 + i, sizeof column);
        std::memcpy(&dst, pixels + i, sizeof dst);
        const SignedWords d = reinterpret_cast<SignedWords>((column + static_cast<uint32_t>(dy2)) * kd) >> 16;
        const Words add = {ready[d[0]], ready[d[1]], ready[d[2]], ready[d[3]]};
        // saturating_add in every lane.
        const Words p = dst + add;
        const Words m = p & LANE_CARRY_MASK;
        const Words out = (p | (m - (m >> 8))) & LANE_VALUE_MASK;
        std::memcpy(pixels + i, &out, sizeof out);
    }
    for (; i < count; ++i) {
        const uint32_t sum = static_cast<uint32_t>(dx2[i]) + static_cast<uint32_t>(dy2);
        pixels[i] = saturating_add(pixels[i], ready[static_cast<int32_t>(sum * kd) >> 16]);
    }
}

} // namespace

void build_shared_tables() {
    for (int32_t i = 0; i <= 256; ++i) {
        falloff_table[i] = round_to_int(std::exp(-i * 4.8 * 0.00390625) * 4096.0);
    }
    for (int32_t j = 0; j <= 1024; ++j) {
        atan_table[j] = static_cast<float>(std::atan2(j * 0.0009765625, 1.0));
    }
}

int32_t band_of_cosine(double cosine, double step) {
    if (cosine > 1.0) cosine = 1.0;
    if (cosine < -1.0) cosine = -1.0;
    // A linear scan over the band boundaries costs no arccosine; there are at most a dozen.
    int32_t i = 0;
    for (;;) {
        double a = (i + 0.5) * step;
        if (a >= std::numbers::pi) break;
        if (std::cos(a) < cosine) break;
        ++i;
    }
    return i;
}

int32_t band_of_atan2(double y, double x, double step) {
    if (x == 0.0 && y == 0.0) return 0;
    double ax = std::fabs(x), ay = std::fabs(y);
    double v;
    if (ax >= ay) {
        v = atan_table[round_to_int(ay / ax * 1024)];
    } else {
        v = std::numbers::pi / 2 - atan_table[round_to_int(ax / ay * 1024)];
    }
    if (x < 0.0) v = std::numbers::pi - v;
    if (y < 0.0) v = -v;
    return round_to_int(v / step);
}

void add_glow_clipped(PackedPixel *dst, int32_t stride, int32_t clip_width, int32_t clip_height, double cx,
                      double cy, double radius, double red, double green, double blue, double intensity) {
    const int32_t extent = ceil_to_int(radius * 2.2);
    int32_t x0 = floor_to_int(cx - extent);
    int32_t x1 = ceil_to_int(cx + extent);
    int32_t y0 = floor_to_int(cy - extent);
    int32_t y1 = ceil_to_int(cy + extent);

    // Colour products wrap as unsigned words: a negative colour (outside the contract) then
    // saturates at 255 instead of leaking into the guard bits.
    const uint32_t k_red = static_cast<uint32_t>(round_to_int(red * intensity));
    const uint32_t k_green = static_cast<uint32_t>(round_to_int(green * intensity));
    const uint32_t k_blue = static_cast<uint32_t>(round_to_int(blue * intensity));
    const int32_t cx8 = round_to_int(cx * 256);
    const int32_t cy8 = round_to_int(cy * 256);
    const uint32_t kd = static_cast<uint32_t>(round_to_int(GLOW_DISTANCE_SCALE / (radius * radius) * 256));

    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > clip_width - 1) x1 = clip_width - 1;
    if (y1 > clip_height - 1) y1 = clip_height - 1;
    if (x0 > x1 || y0 > y1) return;

    // The distance arithmetic is signed 32-bit with arithmetic shifts. Products are formed as
    // unsigned words and read back as signed, which is the same value wherever it fits (every
    // caller's range) and a defined wrap-around where it would not.
    const int32_t dx8_start =
        static_cast<int32_t>(static_cast<uint32_t>(x0) * 256u - static_cast<uint32_t>(cx8));
    // One pixel's glow, d its falloff index; out of the cutoff nothing is added.
    const PackedPixel *ready = glow_colours(k_red, k_green, k_blue);
    auto add_pixel = [ready](PackedPixel *pixel, int32_t d) {
        // Unsigned compare: a wrapped, negative d (outside the contract) is cut off as well.
        if (static_cast<uint32_t>(d) > static_cast<uint32_t>(GLOW_CUTOFF)) return;
        *pixel = saturating_add(*pixel, ready[d]);
    };

    // When no square and no product of the box wraps (every caller's glow), d is below the cutoff
    // exactly where dx2 + dy2 <= limit, which holds on one run of columns around the centre in each
    // row: only that run is visited. Otherwise every pixel of the box is tried.
    const int64_t far_dx8 =
        std::max(std::llabs(int64_t{x0} * 256 - cx8), std::llabs(int64_t{x1} * 256 - cx8));
    const int64_t far_dy8 =
        std::max(std::llabs(int64_t{y0} * 256 - cy8), std::llabs(int64_t{y1} * 256 - cy8));
    const bool no_wrap =
        kd > 0 && far_dx8 <= 46340 && far_dy8 <= 46340 &&
        ((far_dx8 * far_dx8 >> 8) + (far_dy8 * far_dy8 >> 8)) * int64_t{kd} < (int64_t{1} << 31);
    const int64_t limit = (int64_t{GLOW_CUTOFF + 1} * 65536 - 1) / (kd > 0 ? int64_t{kd} : 1);
    // Without wrap-around every column's (dx8 * dx8) >> 8 is the same in each row: taken once.
    int32_t column_dx2[GLOW_MAX_COLUMNS];
    const bool by_columns = no_wrap && x1 - x0 < GLOW_MAX_COLUMNS;
    if (by_columns) {
        uint32_t dx8 = static_cast<uint32_t>(dx8_start);
        for (int32_t x = x0; x <= x1; ++x, dx8 += 256u)
            column_dx2[x - x0] = static_cast<int32_t>(dx8 * dx8) >> 8;
    }
    for (int32_t y = y0; y <= y1; ++y) {
        const uint32_t dy8 = static_cast<uint32_t>(y) * 256u - static_cast<uint32_t>(cy8);
        const int32_t dy2 = static_cast<int32_t>(dy8 * dy8) >> 8;
        PackedPixel *row = dst + static_cast<intptr_t>(y) * stride;
        int32_t first = x0, last = x1;
        if (no_wrap) {
            if (dy2 > limit) continue;
            // The columns where dx8 * dx8 >> 8 <= limit - dy2, that is |dx8| <= reach.
            const int64_t bound = (limit - dy2 + 1) * 256; // dx8 * dx8 must stay below it
            int64_t reach = static_cast<int64_t>(std::sqrt(static_cast<double>(bound)));
            while (reach * reach >= bound) --reach;
            while ((reach + 1) * (reach + 1) < bound) ++reach;
            // 256 * x within cx8 +- reach; the shifts floor.
            const int64_t from = -((reach - cx8) >> 8), to = (cx8 + reach) >> 8;
            if (from > first) first = static_cast<int32_t>(from);
            if (to < last) last = static_cast<int32_t>(to);
        }
        if (by_columns) {
            glow_add_run(row + first, column_dx2 + (first - x0), last - first + 1, dy2, kd, ready);
            continue;
        }
        uint32_t dx8 = static_cast<uint32_t>(dx8_start) + static_cast<uint32_t>(first - x0) * 256u;
        for (int32_t x = first; x <= last; ++x, dx8 += 256u) {
            const int32_t dx2 = static_cast<int32_t>(dx8 * dx8) >> 8;
            const uint32_t sum = static_cast<uint32_t>(dx2) + static_cast<uint32_t>(dy2);
            add_pixel(row + x, static_cast<int32_t>(sum * kd) >> 16);
        }
    }
}

void add_glow(PackedPixel *dst, double cx, double cy, double radius, double red, double green, double blue,
              double intensity) {
    add_glow_clipped(dst, SCREEN_WIDTH, SCREEN_WIDTH, SCREEN_HEIGHT, cx, cy, radius, red, green, blue,
                     intensity);
}

void copy_pixels(PackedPixel *dst, const PackedPixel *src, int32_t count) {
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Words w0, w1, w2, w3;
        std::memcpy(&w0, src + i, sizeof w0);
        std::memcpy(&w1, src + i + 4, sizeof w1);
        std::memcpy(&w2, src + i + 8, sizeof w2);
        std::memcpy(&w3, src + i + 12, sizeof w3);
        std::memcpy(dst + i, &w0, sizeof w0);
        std::memcpy(dst + i + 4, &w1, sizeof w1);
        std::memcpy(dst + i + 8, &w2, sizeof w2);
        std::memcpy(dst + i + 12, &w3, sizeof w3);
    }
    for (; i < count; ++i) dst[i] = src[i];
}

void clear_pixels(PackedPixel *dst, int32_t count) {
    const Words zero = {0, 0, 0, 0};
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        std::memcpy(dst + i, &zero, sizeof zero);
        std::memcpy(dst + i + 4, &zero, sizeof zero);
        std::memcpy(dst + i + 8, &zero, sizeof zero);
        std::memcpy(dst + i + 12, &zero, sizeof zero);
    }
    for (; i < count; ++i) dst[i] = 0;
}
