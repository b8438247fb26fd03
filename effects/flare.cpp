// Flare: a wandering lens flare with rotating streaks, a halo ring and lens ghosts on a purple ground.
#include "effects/flare_internal.h"
#include "pipeline/words.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// The polar maps are larger than the screen and centred so that the screen window, shifted by any
// flare position the render produces, stays inside them.
constexpr int32_t FLARE_MAP_ROWS = 320;
constexpr int32_t FLARE_MAP_COLUMNS = 565;
constexpr int32_t FLARE_MAP_CENTRE_ROW = 144;
constexpr int32_t FLARE_MAP_CENTRE_COLUMN = 282;
constexpr int32_t FLARE_RADII = 2048;
constexpr int32_t FLARE_ANGLES = 4096;
constexpr int32_t FLARE_ANGLE_MASK = FLARE_ANGLES - 1;
constexpr int32_t FLARE_LEVELS = 1024;
constexpr int32_t FLARE_BACKGROUND_LEVELS = 257;
constexpr int32_t FLARE_RING_GLOWS = 48;
// The ring flag's 48 glows step round 6.283 radians, a hair short of 2 pi: that places them.
constexpr double FLARE_RING_TURN = 6.283;
constexpr uint32_t FLARE_PLAIN_LEVEL = 136;

uint16_t flare_angle_map[FLARE_MAP_ROWS][FLARE_MAP_COLUMNS];
uint16_t flare_radius_map[FLARE_MAP_ROWS][FLARE_MAP_COLUMNS];
// The core and halo profiles read through the radius map, cell by cell, for the lean pixels.
uint16_t flare_core_map[FLARE_MAP_ROWS][FLARE_MAP_COLUMNS];
uint16_t flare_halo_map[FLARE_MAP_ROWS][FLARE_MAP_COLUMNS];
// And the ring colour, for the full pixels round the centre.
PackedPixel flare_ring_map[FLARE_MAP_ROWS][FLARE_MAP_COLUMNS];
uint16_t flare_core[FLARE_RADII];
uint8_t flare_halo[FLARE_RADII];
PackedPixel flare_ring[FLARE_RADII];
uint8_t flare_streaks[FLARE_ANGLES];
PackedPixel flare_glow_ramp[FLARE_LEVELS];
PackedPixel flare_background_ramp[FLARE_BACKGROUND_LEVELS];
static_assert(sizeof flare_angle_map == 320 * 565 * 2 && sizeof flare_radius_map == 320 * 565 * 2);
static_assert(sizeof flare_core == 2048 * 2 && sizeof flare_halo == 2048 && sizeof flare_ring == 2048 * 4);
static_assert(sizeof flare_streaks == 4096 && sizeof flare_glow_ramp == 1024 * 4 &&
              sizeof flare_background_ramp == 257 * 4);

struct FlareGhost {
    double t, radius, red, green, blue;
    bool ring;
};
constexpr FlareGhost FLARE_GHOSTS[7] = {
    {0.35, 5.0, 90.0, 60.0, 30.0, false}, {0.6, 12.0, 40.0, 50.0, 70.0, true},
    {0.85, 4.0, 80.0, 90.0, 40.0, false}, {1.2, 18.0, 50.0, 30.0, 60.0, false},
    {1.45, 7.0, 30.0, 80.0, 70.0, true},  {1.75, 26.0, 45.0, 40.0, 25.0, true},
    {2.0, 9.0, 70.0, 40.0, 40.0, false},
};

// The streak profile turned by this frame's rotation, so a pixel pays no add and mask for it.
uint16_t flare_turned_streaks[FLARE_ANGLES];

} // namespace

void flare_precalc() {
    for (int32_t i = 0; i < FLARE_MAP_ROWS; ++i)
        for (int32_t j = 0; j < FLARE_MAP_COLUMNS; ++j) {
            const int32_t dy = i - FLARE_MAP_CENTRE_ROW, dx = j - FLARE_MAP_CENTRE_COLUMN;
            const double turns =
                3.0 * std::atan2(static_cast<double>(dy), static_cast<double>(dx)) / (2 * std::numbers::pi);
            flare_angle_map[i][j] =
                static_cast<uint16_t>(round_to_int((turns - std::floor(turns)) * 4096.0) & FLARE_ANGLE_MASK);
            const int32_t radius =
                round_to_int((std::sqrt(static_cast<double>(dx * dx + dy * dy)) / 200.0 + 0.0001) * 1024.0);
            flare_radius_map[i][j] = static_cast<uint16_t>(std::clamp(radius, 0, FLARE_RADII - 1));
        }
    for (int32_t j = 0; j < FLARE_RADII; ++j) {
        const double x = j / 1024.0;
        flare_core[j] = static_cast<uint16_t>(
            round_to_int(256.0 * (2.2 * std::exp(-400.0 * (x * x)) + 0.55 * std::exp(-7.0 * x))));
        flare_halo[j] = static_cast<uint8_t>(round_to_int(255.0 * std::exp(-3.5 * x)));
        const double d = x - 0.32;
        const double q = 0.18 * std::exp(-3000.0 * (d * d));
        flare_ring[j] = pack_rgb(204.0 * q, 200.0 * q, 153.0 * q);
    }
    for (int32_t k = 0; k < FLARE_ANGLES; ++k)
        flare_streaks[k] = static_cast<uint8_t>(
            round_to_int(0.9 * 255.0 * std::pow(std::fabs(std::cos(k * std::numbers::pi / 2048.0)), 120.0)));
    for (int32_t j = 0; j < FLARE_LEVELS; ++j)
        flare_glow_ramp[j] = pack_rgb(255.0 * j / 256.0, 200.0 * j / 256.0, 120.0 * j / 256.0);
    for (uint32_t m = 0; m < FLARE_BACKGROUND_LEVELS; ++m)
        flare_background_ramp[m] = pack_lanes(120 * m / 256, 40 * m / 256, 150 * m / 256);
    for (int32_t i = 0; i < FLARE_MAP_ROWS; ++i)
        for (int32_t j = 0; j < FLARE_MAP_COLUMNS; ++j) {
            flare_core_map[i][j] = flare_core[flare_radius_map[i][j]];
            flare_halo_map[i][j] = flare_halo[flare_radius_map[i][j]];
            flare_ring_map[i][j] = flare_ring[flare_radius_map[i][j]];
        }
}

namespace {

// A distance from the flare's centre in whole pixels beyond which every pixel has no ring colour
// and a level of at most FLARE_PLAIN_LEVEL whatever the streaks' turn: the radius map grows with
// the distance, so pixels outside the square of that half-width lie past the last radius that
// breaks either. Read from the tables, which are fixed once precalculation has built them.
int32_t flare_find_plain_distance() {
    int32_t last = 0;
    const int32_t strongest_streak = *std::max_element(flare_streaks, flare_streaks + FLARE_ANGLES);
    for (int32_t r = 0; r < FLARE_RADII; ++r) {
        const int32_t level = flare_core[r] + ((strongest_streak * flare_halo[r]) >> 8);
        if (flare_ring[r] != 0 || level > static_cast<int32_t>(FLARE_PLAIN_LEVEL)) last = r;
    }
    // The radius of the nearest pixel outside the square, at distance d + 1 or more, as the map
    // rounds it.
    int32_t d = 0;
    while (d < FLARE_MAP_COLUMNS &&
           std::min(round_to_int(((d + 1) / 200.0 + 0.0001) * 1024.0), FLARE_RADII - 1) <= last)
        ++d;
    return d;
}

// The distance above, found on the first frame (the render needs the tables built).
int32_t flare_plain_distance() {
    static const int32_t distance = flare_find_plain_distance();
    return distance;
}

} // namespace

void flare_centre(double t, double *x, double *y) {
    *x = 320.0 * (0.5 + 0.38 * std::sin(0.37 * t));
    *y = 200.0 * (0.42 + 0.3 * std::sin(0.23 * t + 1.0));
}

void flare_draw_ghosts(PackedPixel *dst, double fx, double fy) {
    for (const FlareGhost &g : FLARE_GHOSTS) {
        const double gx = fx + g.t * (160.0 - fx), gy = fy + g.t * (100.0 - fy);
        if (!g.ring) {
            add_glow(dst, gx, gy, 0.6 * g.radius, g.red, g.green, g.blue, 0.9);
            continue;
        }
        for (int32_t i = 0; i < FLARE_RING_GLOWS; ++i) {
            const double a = i * FLARE_RING_TURN / 48.0;
            add_glow(dst, gx + g.radius * std::cos(a), gy + g.radius * std::sin(a), 1.3, g.red, g.green,
                     g.blue, 0.25);
        }
    }
}

namespace {

// Eight 16-bit values side by side (a compiler vector: plain lanes anywhere).
typedef uint16_t FlareHalves __attribute__((vector_size(16)));

// What a row's pixels share: the row's map cells, the column factors less 128 and the row factor.
struct FlareRow {
    const uint16_t *angles, *cores, *halos;
    const PackedPixel *rings;
    const uint16_t *columns; // column_factor - 128 (26..128), by screen column
    uint16_t row_factor;     // 102..256
};

// saturating_add on four pixels at once.
inline Words flare_saturating_add(Words a, Words b) {
    const Words p = a + b;
    const Words m = p & LANE_CARRY_MASK;
    return (p | (m - (m >> 8))) & LANE_VALUE_MASK;
}

// The pixels from..to-1 of a row, eight at a time in 16-bit lanes, the rest one by one: the lean
// pixel (background plus glow), or with FULL the full one, whose background and glow add
// saturating and then add the ring, saturating. (Where the lean pixel is drawn no lane passes 255
// and the ring is black, so there both forms give the same pixel.) Every lane holds the same
// integer the single pixel computes:
// - the background index (column_factor * row_factor) >> 8 reaches 65,536 before the shift, so it is
//   taken as ((c - 128) * r + 128 * (r & 1)) >> 8 plus r >> 1, the same sum with the multiple of 256
//   moved out of the shift (the product stays within 32,896);
// - the background lanes 120 m / 256, 40 m / 256 and 150 m / 256 (m <= 256) stay within 38,400, and the
//   word's low half red | green << 10 (green <= 40) and high half blue << 4 fit 16 bits;
// - the streak times the halo is at most 230 * 255, and the level at most 933 (the mask keeps the read
//   in the ramp as in the single pixel).
template <bool FULL> void flare_run(PackedPixel *out, const FlareRow &row, int32_t from, int32_t to) {
    const uint16_t r = row.row_factor;
    const FlareHalves odd_half = FlareHalves{} + static_cast<uint16_t>((r & 1) << 7);
    const FlareHalves half_row = FlareHalves{} + static_cast<uint16_t>(r >> 1);
    // Local copies: the stores to out could otherwise be taken to change the row's pointers.
    const uint16_t *const angles = row.angles, *const cores = row.cores, *const halos = row.halos,
                          *const factors = row.columns;
    const PackedPixel *const rings = row.rings;
    int32_t x = from;
    for (; x + 8 <= to; x += 8) {
        FlareHalves columns, core, halo, streaks;
        std::memcpy(&columns, factors + x, sizeof columns);
        std::memcpy(&core, cores + x, sizeof core);
        std::memcpy(&halo, halos + x, sizeof halo);
#pragma GCC unroll 8
        for (int32_t k = 0; k < 8; ++k) streaks[k] = flare_turned_streaks[angles[x + k]];
        const FlareHalves levels = (core + ((streaks * halo) >> 8)) & static_cast<uint16_t>(FLARE_LEVELS - 1);

        const FlareHalves m = ((columns * r + odd_half) >> 8) + half_row;
        // 120 m / 256, 40 m / 256 and 150 m / 256 as 15 m / 32, 5 m / 32 and 75 m / 128 (the
        // same floors), the multiples built from one another by shifts and adds.
        const FlareHalves m5 = (m << 2) + m, m15 = (m5 << 1) + m5, m75 = (m15 << 2) + m15;
        const FlareHalves low = (m15 >> 5) | ((m5 >> 5) << 10);
        const FlareHalves high = (m75 >> 7) << 4;
        const Words background0 =
            reinterpret_cast<Words>(__builtin_shufflevector(low, high, 0, 8, 1, 9, 2, 10, 3, 11));
        const Words background1 =
            reinterpret_cast<Words>(__builtin_shufflevector(low, high, 4, 12, 5, 13, 6, 14, 7, 15));

        const Words glow0 = {flare_glow_ramp[levels[0]], flare_glow_ramp[levels[1]],
                             flare_glow_ramp[levels[2]], flare_glow_ramp[levels[3]]};
        const Words glow1 = {flare_glow_ramp[levels[4]], flare_glow_ramp[levels[5]],
                             flare_glow_ramp[levels[6]], flare_glow_ramp[levels[7]]};
        Words p0, p1;
        if constexpr (FULL) {
            Words ring0, ring1;
            std::memcpy(&ring0, rings + x, sizeof ring0);
            std::memcpy(&ring1, rings + x + 4, sizeof ring1);
            p0 = flare_saturating_add(flare_saturating_add(background0, glow0), ring0);
            p1 = flare_saturating_add(flare_saturating_add(background1, glow1), ring1);
        } else {
            p0 = background0 + glow0;
            p1 = background1 + glow1;
        }
        std::memcpy(out + x, &p0, sizeof p0);
        std::memcpy(out + x + 4, &p1, sizeof p1);
    }
    for (; x < to; ++x) {
        const uint32_t level =
            (cores[x] + ((flare_turned_streaks[angles[x]] * halos[x]) >> 8)) & (FLARE_LEVELS - 1);
        const uint32_t m = ((factors[x] + 128u) * r) >> 8;
        if constexpr (FULL)
            out[x] =
                saturating_add(saturating_add(flare_background_ramp[m], flare_glow_ramp[level]), rings[x]);
        else
            out[x] = flare_background_ramp[m] + flare_glow_ramp[level];
    }
}

} // namespace

void flare_render(double t, PackedPixel *dst) {
    if (!std::isfinite(t)) t = 0.0;
    const double bx = 320.0 * (0.55 + 0.1 * std::sin(0.2 * t));
    double fx, fy;
    flare_centre(t, &fx, &fy);
    // The sines keep hx in 38..282 and vy in 24..144, so every map read below stays in the maps.
    const int32_t hx = round_to_int(fx), vy = round_to_int(fy);
    const int32_t rot = round_to_int(std::fmod(0.1 * t / (2 * std::numbers::pi), 1.0) * 4096.0);
    for (int32_t k = 0; k < FLARE_ANGLES; ++k)
        flare_turned_streaks[k] = flare_streaks[(k + rot) & FLARE_ANGLE_MASK];

    // bx stays in 144..208, so v stays in 0.6..1 and a factor in 154..256.
    uint16_t columns[SCREEN_WIDTH];
    for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
        const double v = x < bx ? 0.75 + 0.25 * x / bx : 0.6 + 0.3 * (1.0 - (x - bx) / (320.0 - bx));
        columns[x] = static_cast<uint16_t>(round_to_int(256.0 * v) - 128);
    }
    // Beyond `plain` pixels from the flare's centre no ring shows and no lane can pass 255, so
    // most of a row takes the lean pixel; a window round the centre takes the full one.
    const int32_t plain = flare_plain_distance();
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        const int32_t row_factor = round_to_int(256.0 * (1.0 - std::abs(y - 80) / 200.0));
        const int32_t map_row = y + FLARE_MAP_CENTRE_ROW - vy, map_column = FLARE_MAP_CENTRE_COLUMN - hx;
        PackedPixel *out = dst + y * SCREEN_WIDTH;
        const FlareRow row = {flare_angle_map[map_row] + map_column,
                              flare_core_map[map_row] + map_column,
                              flare_halo_map[map_row] + map_column,
                              flare_ring_map[map_row] + map_column,
                              columns,
                              static_cast<uint16_t>(row_factor)};
        int32_t from = hx - plain, to = hx + plain + 1;
        if (y < vy - plain || y > vy + plain) from = to = SCREEN_WIDTH;
        from = std::clamp(from, 0, SCREEN_WIDTH);
        to = std::clamp(to, from, SCREEN_WIDTH);
        flare_run<false>(out, row, 0, from);
        flare_run<true>(out, row, from, to);
        flare_run<false>(out, row, to, SCREEN_WIDTH);
    }
    flare_draw_ghosts(dst, fx, fy);
}

extern const Effect flare_effect = {
    EffectKind::FLARE, "maru-flare", flare_precalc, simple_render<flare_render>, {}, nullptr,
};
