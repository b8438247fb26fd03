// Sky: a low flight over a sunlit height field under a cloud plane, drawn into a wider working
// frame and turned by the camera's bank on the way into the layer.
#include "effects/sky_internal.h"
#include "pipeline/words.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t SKY_COLUMNS = 184; // double-width columns of the working frame
constexpr int32_t SKY_CENTRE_X = 184;
constexpr int32_t SKY_CENTRE_Y = 136;
constexpr double SKY_FOCAL = 180.0;
// Half the frame width over the focal length: the horizontal offset of the frame's left edge.
constexpr double SKY_HALF_WIDTH = 184.0 / 180.0;
constexpr double SKY_CLOUD_HEIGHT = 9.0;
// Slices nearer than this interpolate the heights between cells; farther ones take the nearest.
constexpr double SKY_INTERPOLATE_NEARER_THAN = 12.0;
constexpr int32_t SKY_CLOUD_SIZE = 512;
constexpr int32_t SKY_ELEVATIONS = 256;
constexpr int32_t SKY_CLOUD_LEVELS = 128;
constexpr int32_t SKY_HAZE_LEVELS = 32;
constexpr int32_t SKY_GROUND_LEVELS = 16;
constexpr int32_t SKY_LIGHT_LEVELS = 16;
constexpr int32_t SKY_SEGMENT = 8; // columns per interpolated elevation segment
constexpr int32_t SKY_SEGMENTS = SKY_COLUMNS / SKY_SEGMENT;
constexpr double SKY_FOG[3] = {190.0, 210.0, 230.0};
constexpr PackedPixel SKY_FOG_COLOUR = pack_lanes(190, 210, 230);

struct SkyFlare {
    double p, radius, red, green, blue;
};
constexpr SkyFlare SKY_FLARES[4] = {
    {0.5, 6, 60, 70, 50},
    {0.9, 3, 70, 50, 80},
    {1.3, 10, 30, 45, 60},
    {1.8, 5, 50, 60, 40},
};

struct SkySlice {
    double distance;
    uint8_t haze;
};

SkySlice sky_slices[SKY_SLICES];
int16_t sky_heightmap[SKY_MAP_ROWS][SKY_MAP_COLUMNS];
uint8_t sky_shade[SKY_MAP_ROWS][SKY_MAP_COLUMNS];
uint8_t sky_cloud_texture[SKY_CLOUD_SIZE * SKY_CLOUD_SIZE];
// The colour tables hold each colour twice, as the two pixels of a double-width column, so that a
// column's pair is one 64-bit load and store.
using SkyPair = uint64_t;
SkyPair sky_colours[SKY_ELEVATIONS][SKY_CLOUD_LEVELS];
SkyPair sky_ground_colours[SKY_HAZE_LEVELS][SKY_GROUND_LEVELS * SKY_LIGHT_LEVELS];
// The ground pattern's level times 16 (its high four bits), turned so that map position (U, V) reads
// entry [(V >> 15) mod 256][(U >> 15) mod 256]: the pattern's own row (V >> 15) + 64 and column
// (U >> 15) + 832 are those plus 64 modulo 256.
uint8_t sky_ground_levels[256 * 256];
// hx * hx for the horizontal offset hx = (16 k - 184) / 180 of each sky segment's first column.
double sky_segment_hx2[SKY_SEGMENTS + 1];
// The highest cell of the height field, which bounds every height a slice interpolates.
int32_t sky_highest_cell;
double sky_sun[3];
static_assert(sizeof sky_slices / sizeof sky_slices[0] == 82 && sizeof sky_heightmap == 544 * 864 * 2 &&
              sizeof sky_shade == 544 * 864 && sizeof sky_cloud_texture == 512 * 512 &&
              sizeof sky_colours == 256 * 128 * 8 && sizeof sky_ground_colours == 32 * 16 * 16 * 8);

static_assert(SKY_FRAME_STRIDE == 1 << 9 && SCREEN_WIDTH % 8 == 0 && SKY_COLUMNS % 4 == 0);

PackedPixel sky_frame[SKY_FRAME_HEIGHT * SKY_FRAME_STRIDE];
int32_t sky_tops[SKY_COLUMNS];
SkyView sky_last_view;
static_assert(sizeof sky_frame == 512 * 272 * 4);

inline double sky_clamp01(double v) {
    return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

inline SkyPair sky_pair(PackedPixel colour) {
    return static_cast<SkyPair>(colour) | static_cast<SkyPair>(colour) << 32;
}

inline PackedPixel sky_single(SkyPair pair) {
    return static_cast<PackedPixel>(pair);
}

// Frame columns 2 col and 2 col + 1 of one row; the pair starts on an 8-byte boundary.
inline void sky_store_pair(PackedPixel *row, int32_t col, SkyPair pair) {
    std::memcpy(row + 2 * col, &pair, sizeof pair);
}

// Rows first..last-1 of frame columns 2 col and 2 col + 1.
inline void sky_fill_span(int32_t col, int32_t first, int32_t last, SkyPair pair) {
    PackedPixel *p = sky_frame + first * SKY_FRAME_STRIDE;
    for (int32_t y = first; y < last; ++y, p += SKY_FRAME_STRIDE) sky_store_pair(p, col, pair);
}

// Integer camera values shared by every slice of a frame.
struct SkyGroundView {
    int32_t cyi, spi, cpi, horizon;
};

inline int64_t sky_floor_div(int64_t a, int64_t b) { // b > 0
    return a / b - (a % b < 0 ? 1 : 0);
}

// Narrows [first, last) to the columns col whose x0 + col dx lies in 0 .. limit - 1.
void sky_narrow_columns(int64_t x0, int64_t dx, int64_t limit, int32_t &first, int32_t &last) {
    int64_t lo = 0, hi = SKY_COLUMNS;
    if (dx > 0) {
        lo = -sky_floor_div(x0, dx);         // ceil(-x0 / dx): from here x >= 0
        hi = -sky_floor_div(x0 - limit, dx); // ceil((limit - x0) / dx): from here x >= limit
    } else if (dx < 0) {
        hi = sky_floor_div(x0, -dx) + 1;         // up to here x >= 0
        lo = sky_floor_div(x0 - limit, -dx) + 1; // from here x < limit
    } else if (x0 < 0 || x0 >= limit) {
        hi = 0;
    }
    if (lo > first) first = static_cast<int32_t>(lo < SKY_COLUMNS ? lo : SKY_COLUMNS);
    if (hi < last) last = static_cast<int32_t>(hi > 0 ? hi : 0);
}

// Columns first..last-1 of one depth slice, from map position (u, w) at column first stepping by
// (du, dw) in 16.16 map cells. A column is drawn only over cells 0..862 and rows 0..542, one short of
// the map's edge so that the interpolation's right and lower neighbours exist; Checked tests that per
// column, else the caller has found the columns over the map. Interpolate and Checked are template
// arguments so that the loops carry no tests for them.
template <bool Interpolate, bool Checked>
void sky_draw_slice(const SkyGroundView &g, int32_t first, int32_t last, uint32_t u, uint32_t w, uint32_t du,
                    uint32_t dw, int32_t zc, int32_t zs, const SkyPair *colours) {
    const int16_t *heights = &sky_heightmap[0][0];
    for (int32_t col = first; col < last; ++col, u += du, w += dw) {
        const int32_t us = static_cast<int32_t>(u), ws = static_cast<int32_t>(w);
        const int32_t ci = us >> 16, ri = ws >> 16;
        if (Checked && (static_cast<uint32_t>(ci) > SKY_MAP_COLUMNS - 2u ||
                        static_cast<uint32_t>(ri) > SKY_MAP_ROWS - 2u))
            continue;
        const int32_t cell = ri * SKY_MAP_COLUMNS + ci;
        int32_t h = heights[cell];
        if constexpr (Interpolate) {
            const int32_t fx = (us >> 8) & 255, fy = (ws >> 8) & 255;
            const int32_t h01 = heights[cell + 1];
            const int32_t h10 = heights[cell + SKY_MAP_COLUMNS], h11 = heights[cell + SKY_MAP_COLUMNS + 1];
            const int32_t top = h + (((h01 - h) * fx) >> 8);
            const int32_t bottom = h10 + (((h11 - h10) * fx) >> 8);
            h = top + (((bottom - top) * fy) >> 8);
        }
        const int32_t rel = h - g.cyi;
        const int32_t depth = ((rel * g.spi) >> 14) + zc;
        if (depth < 3) continue;
        int32_t y = SKY_CENTRE_Y - ((((rel * g.cpi) >> 14) - zs) * 180) / depth;
        const int32_t old_top = sky_tops[col];
        if (y >= old_top) continue;
        if (y < g.horizon) y = g.horizon;
        const int32_t ground = sky_ground_levels[((ws >> 7) & 0xFF00) | ((us >> 15) & 0xFF)];
        const SkyPair colour = colours[ground + (&sky_shade[0][0])[cell]];
        sky_fill_span(col, y, old_top, colour);
        sky_tops[col] = y;
    }
}

// Whether every column of a slice with these ZC and ZS projects below the frame, so that the slice
// draws nothing: a column with depth D >= 3 lands on row 136 - trunc(180 N / D), at or below row 272
// exactly when 180 N + 136 D <= 0. With a = rel CPI / 2^14 and b = rel SPI / 2^14,
// f(rel) = 180 floor(a) + 136 floor(b) + 136 ZC - 180 ZS lies within 316 below the line
// 180 a + 136 b + 136 ZC - 180 ZS, which does not fall as rel grows when 180 CPI + 136 SPI >= 0.
// So f at the highest cell's rel, plus 316, bounds f of every lower height.
bool sky_slice_below_frame(const SkyGroundView &g, int32_t zc, int32_t zs) {
    if (180 * g.cpi + 136 * g.spi < 0) return false;
    const int32_t rel = sky_highest_cell - g.cyi;
    const int32_t n = ((rel * g.cpi) >> 14) - zs;
    const int32_t d = ((rel * g.spi) >> 14) + zc;
    return 180 * n + 136 * d + 316 <= 0;
}

void sky_draw_landscape(const SkyView &v, double cyaw, double syaw, double cp, double sp) {
    const SkyGroundView g = {round_to_int(256.0 * v.cy), round_to_int(16384.0 * sp),
                             round_to_int(16384.0 * cp), v.horizon};
    for (int32_t col = 0; col < SKY_COLUMNS; ++col) sky_tops[col] = SKY_FRAME_HEIGHT;

    for (int32_t j = 0; j < SKY_SLICES; ++j) {
        const double a = sky_slices[j].distance;
        // Map positions wrap as unsigned words: far outside the landscape (times far beyond the
        // show) a position is garbage but stays defined, and the cell bounds reject it.
        const uint32_t u = static_cast<uint32_t>(
            round_to_int(262144.0 * (v.cx + 104 + a * syaw - SKY_HALF_WIDTH * (a / cp) * cyaw)));
        const uint32_t w = static_cast<uint32_t>(
            round_to_int(262144.0 * (v.cz + 8 + a * cyaw + SKY_HALF_WIDTH * (a / cp) * syaw)));
        const uint32_t du = static_cast<uint32_t>(round_to_int(262144.0 * a * cyaw / (90.0 * cp)));
        const uint32_t dw = static_cast<uint32_t>(round_to_int(262144.0 * (-a * syaw) / (90.0 * cp)));
        const int32_t zc = round_to_int(256.0 * a * cp);
        const int32_t zs = round_to_int(256.0 * a * sp);
        const SkyPair *colours = sky_ground_colours[sky_slices[j].haze];
        if (sky_slice_below_frame(g, zc, zs)) continue;
        // The positions step linearly across the slice, so while they stay clear of the 32-bit
        // wrap the columns over the map are one run, found up front.
        const int64_t u0 = static_cast<int32_t>(u), w0 = static_cast<int32_t>(w);
        const int64_t du0 = static_cast<int32_t>(du), dw0 = static_cast<int32_t>(dw);
        const int64_t u_end = u0 + (SKY_COLUMNS - 1) * du0, w_end = w0 + (SKY_COLUMNS - 1) * dw0;
        const bool near = a < SKY_INTERPOLATE_NEARER_THAN;
        if (u_end < INT32_MIN || u_end > INT32_MAX || w_end < INT32_MIN || w_end > INT32_MAX) {
            if (near)
                sky_draw_slice<true, true>(g, 0, SKY_COLUMNS, u, w, du, dw, zc, zs, colours);
            else
                sky_draw_slice<false, true>(g, 0, SKY_COLUMNS, u, w, du, dw, zc, zs, colours);
            continue;
        }
        int32_t first = 0, last = SKY_COLUMNS;
        sky_narrow_columns(u0, du0, int64_t{SKY_MAP_COLUMNS - 1} << 16, first, last);
        sky_narrow_columns(w0, dw0, int64_t{SKY_MAP_ROWS - 1} << 16, first, last);
        const uint32_t uf = u + static_cast<uint32_t>(first) * du, wf = w + static_cast<uint32_t>(first) * dw;
        if (near)
            sky_draw_slice<true, false>(g, first, last, uf, wf, du, dw, zc, zs, colours);
        else
            sky_draw_slice<false, false>(g, first, last, uf, wf, du, dw, zc, zs, colours);
    }
    // Ground that no slice reached (beyond the farthest slice or off the map) is full haze.
    for (int32_t col = 0; col < SKY_COLUMNS; ++col)
        sky_fill_span(col, v.horizon, sky_tops[col], sky_pair(SKY_FOG_COLOUR));
}

// The colour-table rows of eight double-width columns from their elevation start (8.8), stepping by
// step per column: elevation row (level >> 8) times 128 is (level >> 1) masked to bits 7..14.
// Clamp holds the running elevation to 0..65535; without it the caller has checked the segment's
// ends, between which every column's elevation lies.
template <bool Clamp> inline void sky_cloud_colour_rows(uint32_t *rows, int32_t elevation, int32_t step) {
    if constexpr (Clamp) {
        for (int32_t c = 0; c < SKY_SEGMENT; ++c, elevation += step) {
            const int32_t level = elevation < 0 ? 0 : elevation > 65535 ? 65535 : elevation;
            rows[c] = (static_cast<uint32_t>(level) >> 1) & 0x7F80u;
        }
    } else {
        const uint32_t s = static_cast<uint32_t>(step);
        const Words first = static_cast<uint32_t>(elevation) + Words{0, s, 2 * s, 3 * s};
        const Words high = (first >> 1) & 0x7F80u, low = ((first + 4 * s) >> 1) & 0x7F80u;
        std::memcpy(rows, &high, sizeof high);
        std::memcpy(rows + 4, &low, sizeof low);
    }
}

// The cloud texel offsets of a sky row's 184 columns from position (su, sv) stepping by (sdu, sdv),
// four columns at a time.
void sky_cloud_offsets(uint32_t *offsets, uint32_t su, uint32_t sv, uint32_t sdu, uint32_t sdv) {
    Words u = su + Words{0, sdu, 2 * sdu, 3 * sdu};
    Words v = sv + Words{0, sdv, 2 * sdv, 3 * sdv};
    for (int32_t c = 0; c < SKY_COLUMNS; c += 4, u += 4 * sdu, v += 4 * sdv) {
        // Texel row (sv >> 16) mod 512 times 512 is (sv >> 7) masked to bits 9..17.
        const Words offset = ((v >> 7) & 0x3FE00u) | ((u >> 16) & 511u);
        std::memcpy(offsets + c, &offset, sizeof offset);
    }
}

void sky_draw_clouds(const SkyView &v, double cyaw, double syaw, double cp, double sp) {
    for (int32_t i = 0; i < v.horizon; ++i) {
        const double yy = (SKY_CENTRE_Y - i) / SKY_FOCAL;
        const double up = sp + yy * cp;
        const double fw = cp - yy * sp;
        const double dist = up > 0.0001 ? (SKY_CLOUD_HEIGHT - v.cy) / up : 0.0;
        // Cloud-plane positions in 16.16 texels. Near the horizon they run far beyond 2^31;
        // the rounding keeps their low word, which is all the 512-texel wrap reads.
        const uint32_t su = static_cast<uint32_t>(
            round_to_int(196608.0 * (v.cx + dist * (fw * syaw - SKY_HALF_WIDTH * cyaw))));
        const uint32_t sv = static_cast<uint32_t>(
            round_to_int(196608.0 * (v.cz + dist * (fw * cyaw + SKY_HALF_WIDTH * syaw))));
        const uint32_t sdu = static_cast<uint32_t>(round_to_int(196608.0 * dist * cyaw / 90.0));
        const uint32_t sdv = static_cast<uint32_t>(round_to_int(196608.0 * (-dist * syaw) / 90.0));

        double e[SKY_SEGMENTS + 1];
        const double up_fw = up * up + fw * fw;
        for (int32_t k = 0; k <= SKY_SEGMENTS; ++k) {
            const double ek = 65280.0 * up / std::sqrt(up_fw + sky_segment_hx2[k]);
            e[k] = ek > 0.0 ? ek : 0.0;
        }

        alignas(16) uint32_t texel_offsets[SKY_COLUMNS];
        sky_cloud_offsets(texel_offsets, su, sv, sdu, sdv);
        alignas(16) uint32_t colour_rows[SKY_COLUMNS];
        for (int32_t k = 0; k < SKY_SEGMENTS; ++k) {
            const int32_t start = round_to_int(e[k]);
            const int32_t step = round_to_int((e[k + 1] - e[k]) / SKY_SEGMENT);
            // The rounded start and step can overshoot the segment's ends by a few 1/256
            // levels; should that ever leave 0..255.996 the running elevation is clamped there.
            const int32_t last = start + (SKY_SEGMENT - 1) * step;
            if (start >= 0 && start <= 65535 && last >= 0 && last <= 65535)
                sky_cloud_colour_rows<false>(colour_rows + k * SKY_SEGMENT, start, step);
            else
                sky_cloud_colour_rows<true>(colour_rows + k * SKY_SEGMENT, start, step);
        }
        PackedPixel *row = sky_frame + i * SKY_FRAME_STRIDE;
        const SkyPair *colours = &sky_colours[0][0];
#pragma GCC unroll 4
        for (int32_t c = 0; c < SKY_COLUMNS; ++c)
            sky_store_pair(row, c, colours[colour_rows[c] | (sky_cloud_texture[texel_offsets[c]] >> 1)]);
    }
}

void sky_draw_sun(SkyView &v, double cyaw, double syaw, double cp, double sp) {
    const double *s = sky_sun;
    const double f = s[0] * syaw + s[2] * cyaw;
    const double r = s[0] * cyaw - s[2] * syaw;
    const double d = f * cp + s[1] * sp;
    const double u = s[1] * cp - f * sp;
    v.sun_visible = d > 0.1;
    if (!v.sun_visible) return;
    const double sx = SKY_CENTRE_X + SKY_FOCAL * r / d;
    const double sy = SKY_CENTRE_Y - SKY_FOCAL * u / d;
    v.sun_x = sx;
    v.sun_y = sy;
    auto glow = [](double x, double y, double radius, double red, double green, double blue,
                   double intensity) {
        add_glow_clipped(sky_frame, SKY_FRAME_STRIDE, SKY_FRAME_WIDTH, SKY_FRAME_HEIGHT, x, y, radius, red,
                         green, blue, intensity);
    };
    glow(sx, sy, 3, 255, 255, 255, 3);
    glow(sx, sy, 14, 120, 120, 110, 0.8);
    for (const SkyFlare &fl : SKY_FLARES)
        glow(sx + 2 * fl.p * (SKY_CENTRE_X - sx), sy + 2 * fl.p * (SKY_CENTRE_Y - sy), fl.radius, fl.red,
             fl.green, fl.blue, 0.6);
}

// The height field: sky_height at every cell, with the terms of one row or one column taken once.
// Each term is the same operation on the same operands as in sky_height, so every cell comes out
// as sky_height gives it.
void sky_build_heightmap() {
    double x11[SKY_MAP_COLUMNS], x23[SKY_MAP_COLUMNS], x3[SKY_MAP_COLUMNS];
    for (int32_t l = 0; l < SKY_MAP_COLUMNS; ++l) {
        const double x = 0.25 * l - 104;
        x11[l] = 0.11 * x;
        x23[l] = 0.23 * x;
        x3[l] = 0.3 * x;
    }
    for (int32_t k = 0; k < SKY_MAP_ROWS; ++k) {
        const double z = 0.25 * k - 8;
        const double swing = 1.5 * std::sin(0.07 * z), fade = std::cos(0.09 * z);
        const double z17 = 0.17 * z, z41 = 0.41 * z;
        for (int32_t l = 0; l < SKY_MAP_COLUMNS; ++l) {
            const double h = 1.1 * std::sin(x11[l] + swing) * fade + 0.6 * std::sin(x23[l] + z17) +
                             0.25 * std::sin(z41 - x3[l]);
            sky_heightmap[k][l] = static_cast<int16_t>(round_to_int(256 * h));
        }
    }
    sky_highest_cell = INT16_MIN;
    for (int32_t k = 0; k < SKY_MAP_ROWS; ++k)
        for (int32_t l = 0; l < SKY_MAP_COLUMNS; ++l)
            if (sky_heightmap[k][l] > sky_highest_cell) sky_highest_cell = sky_heightmap[k][l];
}

// The light of a cell from the height differences across it, dx = left - right over wx cells and
// dz = up - down over wz cells (2, or 1 at the map's edges). Needs sky_sun.
uint8_t sky_light(int32_t dx, int32_t wx, int32_t dz, int32_t wz) {
    const double gx = 0.1 * dx / 256 / (0.25 * wx);
    const double gz = 0.1 * dz / 256 / (0.25 * wz);
    double d = (gx * sky_sun[0] + 0.1 * sky_sun[1] + gz * sky_sun[2]) / std::sqrt(gx * gx + 0.01 + gz * gz);
    if (d <= 0) d = 0;
    const int32_t shade = round_to_int(15 * d);
    return static_cast<uint8_t>(shade < 0 ? 0 : shade > 15 ? 15 : shade);
}

// The light of every cell. Gentle hills give inner cells few pairs of differences, so each pair's
// light is worked out once (the same function of the same pair for every cell that has it).
void sky_build_shade() {
    constexpr int32_t REACH = 127; // differences looked up; larger ones are worked out each time
    constexpr int32_t SIDE = 2 * REACH + 1;
    constexpr uint8_t UNKNOWN = 0xFF;
    std::vector<uint8_t> known(SIDE * SIDE, UNKNOWN);
    for (int32_t k = 0; k < SKY_MAP_ROWS; ++k) {
        const int32_t up = k > 0 ? k - 1 : 0, down = k < SKY_MAP_ROWS - 1 ? k + 1 : SKY_MAP_ROWS - 1;
        for (int32_t l = 0; l < SKY_MAP_COLUMNS; ++l) {
            const int32_t left = l > 0 ? l - 1 : 0,
                          right = l < SKY_MAP_COLUMNS - 1 ? l + 1 : SKY_MAP_COLUMNS - 1;
            const int32_t dx = sky_heightmap[k][left] - sky_heightmap[k][right];
            const int32_t dz = sky_heightmap[up][l] - sky_heightmap[down][l];
            const int32_t wx = right - left, wz = down - up;
            if (wx == 2 && wz == 2 && dx >= -REACH && dx <= REACH && dz >= -REACH && dz <= REACH) {
                uint8_t &light = known[(dz + REACH) * SIDE + dx + REACH];
                if (light == UNKNOWN) light = sky_light(dx, 2, dz, 2);
                sky_shade[k][l] = light;
            } else {
                sky_shade[k][l] = sky_light(dx, wx, dz, wz);
            }
        }
    }
}

} // namespace

double sky_height(double x, double z) {
    return 1.1 * std::sin(0.11 * x + 1.5 * std::sin(0.07 * z)) * std::cos(0.09 * z) +
           0.6 * std::sin(0.23 * x + 0.17 * z) + 0.25 * std::sin(0.41 * z - 0.3 * x);
}

void sky_colour(double e, double m, double out[3]) {
    const double k = (1 - e) * (1 - e) * (1 - e);
    const double base[3] = {40 + 150 * k, 70 + 140 * k, 150 + 80 * k};
    if (!(e > 0.005)) {
        for (int32_t c = 0; c < 3; ++c) out[c] = base[c];
        return;
    }
    const double u = m - 133.875;
    const double w = sky_clamp01(u / 70) * std::fmin(1.0, 12 * e);
    const double g = 0.88 + 0.12 * std::fmin(1.0, u / 60);
    const double cloud[3] = {250 * g, 222 * g + 96 * (g - 0.88), 226 * g + 80 * (g - 0.88)};
    for (int32_t c = 0; c < 3; ++c) out[c] = base[c] + w * (cloud[c] - base[c]);
}

void sky_precalc() {
    // The glows read the shared falloff table, which start-up has filled before any effect.
    double a = 0.3;
    for (int32_t j = 0; j < SKY_SLICES; ++j) {
        int32_t haze = round_to_int(31 * (1 - std::exp(-0.022 * a)));
        sky_slices[j] = {a, static_cast<uint8_t>(haze < 0 ? 0 : haze > 31 ? 31 : haze)};
        a = a + 0.1 + 0.045 * a;
    }

    const double sx = std::sin(0.5), sy = 0.35, sz = std::cos(0.5);
    const double length = std::sqrt(sx * sx + sy * sy + sz * sz);
    sky_sun[0] = sx / length;
    sky_sun[1] = sy / length;
    sky_sun[2] = sz / length;

    for (int32_t k = 0; k <= SKY_SEGMENTS; ++k) {
        const double hx = (16 * k - 184) / SKY_FOCAL;
        sky_segment_hx2[k] = hx * hx;
    }
    sky_build_heightmap();
    for (int32_t r = 0; r < 256; ++r)
        for (int32_t c = 0; c < 256; ++c)
            sky_ground_levels[r * 256 + c] = static_cast<uint8_t>(
                (sky_ground_texture[((r + 64) & 255) * 256 + ((c + 64) & 255)] >> 4) * SKY_LIGHT_LEVELS);

    sky_build_shade();

    for (int32_t y = 0; y < SKY_CLOUD_SIZE; ++y) {
        const int32_t y0 = y / 2, y1 = (y0 + 1) % 256, fy = y % 2;
        for (int32_t x = 0; x < SKY_CLOUD_SIZE; ++x) {
            const int32_t x0 = x / 2, x1 = (x0 + 1) % 256, fx = x % 2;
            const uint8_t *s = sky_cloud_source;
            const int32_t v = ((2 - fy) * ((2 - fx) * s[y0 * 256 + x0] + fx * s[y0 * 256 + x1]) +
                               fy * ((2 - fx) * s[y1 * 256 + x0] + fx * s[y1 * 256 + x1]) + 2) /
                              4;
            sky_cloud_texture[y * SKY_CLOUD_SIZE + x] = static_cast<uint8_t>(v);
        }
    }

    for (int32_t l = 0; l < SKY_ELEVATIONS; ++l)
        for (int32_t n = 0; n < SKY_CLOUD_LEVELS; ++n) {
            double c[3];
            sky_colour(l / 255.0, 2 * n + 1, c);
            sky_colours[l][n] = sky_pair(pack_rgb(c[0], c[1], c[2]));
        }

    for (int32_t f = 0; f < SKY_HAZE_LEVELS; ++f)
        for (int32_t m = 0; m < SKY_GROUND_LEVELS; ++m)
            for (int32_t v = 0; v < SKY_LIGHT_LEVELS; ++v) {
                const double q = (m + 0.5) / 16, light = 0.35 + 0.8 * v / 15;
                const double r1 = (60 + 70 * q) * light, g1 = (90 + 80 * q) * light,
                             b1 = (25 + 20 * q) * light;
                const double h = f / 31.0;
                sky_ground_colours[f][m * SKY_LIGHT_LEVELS + v] = sky_pair(pack_rgb(
                    r1 + (SKY_FOG[0] - r1) * h, g1 + (SKY_FOG[1] - g1) * h, b1 + (SKY_FOG[2] - b1) * h));
            }
}

void sky_render(double t) {
    SkyView &v = sky_last_view;
    v.cx = 20 * std::sin(0.05 * t);
    v.cz = 2.2 * t;
    v.cy = std::fmax(2.6, sky_height(v.cx, v.cz) + 1);
    v.yaw = 0.6 * std::sin(0.11 * t);
    v.pitch = 0.08 * std::sin(0.17 * t) - 0.12;
    v.roll = 0.22 * std::sin(0.13 * t);
    const double cyaw = std::cos(v.yaw), syaw = std::sin(v.yaw);
    const double cp = std::cos(v.pitch), sp = std::sin(v.pitch);

    int32_t horizon = ceil_to_int(SKY_CENTRE_Y + SKY_FOCAL * std::tan(v.pitch));
    v.horizon = horizon < 0 ? 0 : horizon > SKY_FRAME_HEIGHT ? SKY_FRAME_HEIGHT : horizon;

    sky_draw_landscape(v, cyaw, syaw, cp, sp);
    sky_draw_clouds(v, cyaw, syaw, cp, sp);
    sky_draw_sun(v, cyaw, syaw, cp, sp);

    const double rc = std::cos(v.roll), rs = std::sin(v.roll);
    for (int32_t r = 0; r < SCREEN_HEIGHT; ++r) {
        v.row_a[r] = round_to_int(65536 * (SKY_CENTRE_X - 159.5 * rc - (100 - r) * rs));
        v.row_b[r] = round_to_int(65536 * (SKY_CENTRE_Y + 159.5 * rs - (100 - r) * rc));
    }
    v.step_a = round_to_int(65536 * rc);
    v.step_b = -round_to_int(65536 * rs);
}

void sky_blit_rotated(PackedPixel *dst) {
    const SkyView &v = sky_last_view;
    // Locals: the stores into dst could alias the view's words as far as the compiler knows.
    const uint32_t step_a = static_cast<uint32_t>(v.step_a);
    const uint32_t step_b = static_cast<uint32_t>(v.step_b);
    // The bank never exceeds 0.22 rad, so every sample lies inside the frame's used area. Each
    // destination row first lists its samples' frame offsets in a loop without dependences
    // between columns, which the compiler can vectorise, then gathers them.
    alignas(16) int32_t offsets[SCREEN_WIDTH];
    const Words lane_steps_a = {0, step_a, 2 * step_a, 3 * step_a};
    const Words lane_steps_b = {0, step_b, 2 * step_b, 3 * step_b};
    for (int32_t r = 0; r < SCREEN_HEIGHT; ++r) {
        // Four columns at a time: the samples of columns x .. x + 3.
        Words a = static_cast<uint32_t>(v.row_a[r]) + lane_steps_a;
        Words b = static_cast<uint32_t>(v.row_b[r]) + lane_steps_b;
#pragma GCC unroll 4
        for (int32_t x = 0; x < SCREEN_WIDTH; x += 4, a += 4 * step_a, b += 4 * step_b) {
            // a stays positive (columns 6..361), so its shift may as well be unsigned; the
            // rows (3..267) are small enough to scale by a shift.
            const SignedWords offset =
                ((reinterpret_cast<SignedWords>(b) >> 16) << 9) + reinterpret_cast<SignedWords>(a >> 16);
            std::memcpy(offsets + x, &offset, sizeof offset);
        }
        gather_pixels(dst + r * SCREEN_WIDTH, sky_frame, offsets, SCREEN_WIDTH);
    }
}

const PackedPixel *sky_working_frame() {
    return sky_frame;
}
const SkyView &sky_view() {
    return sky_last_view;
}
double sky_slice_distance(int32_t j) {
    return sky_slices[j].distance;
}
int32_t sky_slice_haze(int32_t j) {
    return sky_slices[j].haze;
}
int16_t sky_height_cell(int32_t row, int32_t column) {
    return sky_heightmap[row][column];
}
uint8_t sky_shade_cell(int32_t row, int32_t column) {
    return sky_shade[row][column];
}
uint8_t sky_cloud_texel(int32_t row, int32_t column) {
    return sky_cloud_texture[row * SKY_CLOUD_SIZE + column];
}
PackedPixel sky_colour_entry(int32_t elevation, int32_t cloud) {
    return sky_single(sky_colours[elevation][cloud]);
}
PackedPixel sky_ground_colour(int32_t haze, int32_t ground, int32_t light) {
    return sky_single(sky_ground_colours[haze][ground * SKY_LIGHT_LEVELS + light]);
}

extern const Effect sky_effect = {EffectKind::SKY,
                                  "maru-sky",
                                  sky_precalc,
                                  [](double t, PackedPixel *dst, const RenderSettings &) {
                                      sky_render(t);
                                      sky_blit_rotated(dst);
                                  },
                                  {},
                                  nullptr};
