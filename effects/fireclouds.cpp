// Fire clouds: a cloud texture wound in log-polar coordinates into a drifting vortex of fire, with
// ripples running outwards over it and a star field where the fire is dark.
#include "effects/fireclouds_internal.h"
#include "archive/chunk_reader.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t FIRE_CENTRE_ROW = 115;
constexpr int32_t FIRE_CENTRE_COLUMN = 190;
constexpr int32_t FIRE_LEVELS = 64;

constexpr GradientStop FIRE_GRADIENT[6] = {
    {0.0, 0, 0, 0},       {0.3, 60, 8, 0},      {0.55, 170, 55, 10},
    {0.75, 235, 140, 60}, {0.9, 255, 215, 160}, {1.0, 255, 255, 240},
};

const uint8_t *fire_texture; // FIRE_CHUNK, loaded for the whole run
PackedPixel fire_colors[256];
PackedPixel fire_star_colors[256];
// The map's cells as three planes (FireMapCell's fields), so that a row's texel indices can be
// worked out eight or more at a time in 16-bit vector lanes.
constexpr int32_t FIRE_MAP_CELLS = FIRE_MAP_ROWS * FIRE_MAP_COLUMNS;
uint16_t fire_map_u[FIRE_MAP_CELLS];
uint16_t fire_map_v[FIRE_MAP_CELLS];
uint16_t fire_map_ripple[FIRE_MAP_CELLS];
// Row k holds the ripple gains of level k for phases 0..255, twice over, so that a cell's
// level << 9 | w, read from 256 - dw entries further on, lands on phase (w - dw) & 255.
uint8_t fire_ripple_table[FIRE_LEVELS * 512];
uint8_t fire_star_mask[SCREEN_PIXELS];
// The star pixels' indices, so that the render's inner loop need not test the mask.
int32_t fire_star_pixels[SCREEN_PIXELS];
int32_t fire_star_count;

static_assert(sizeof(FireMapCell) == 6);
static_assert(sizeof(fire_map_u) + sizeof(fire_map_v) + sizeof(fire_map_ripple) == 231 * 381 * 6);
static_assert(sizeof(fire_ripple_table) == 64 * 512);
static_assert(sizeof(fire_star_mask) == 320 * 200);
static_assert(sizeof(fire_colors) == 1024 && sizeof(fire_star_colors) == 1024);

void fire_build_map() {
    for (int32_t r = 0; r < FIRE_MAP_ROWS; ++r) {
        const int32_t y = r - FIRE_CENTRE_ROW;
        for (int32_t q = 0; q < FIRE_MAP_COLUMNS; ++q) {
            const int32_t x = q - FIRE_CENTRE_COLUMN;
            const double fx = x / 200.0, fy = y / 200.0;
            const double theta = std::atan2(fy, fx);
            const double radius = std::sqrt(fx * fx + fy * fy) + 0.0001;
            const double l = std::log(radius);
            const int32_t at = r * FIRE_MAP_COLUMNS + q;
            fire_map_u[at] = static_cast<uint16_t>(
                round_to_int((l * 1.2 * 0.25 + theta / (2 * std::numbers::pi)) * 256.0 * 256.0));
            fire_map_v[at] = static_cast<uint16_t>(round_to_int(l * 70.0 * 256.0));
            const uint32_t w =
                static_cast<uint32_t>(round_to_int(l * 9.0 / (2 * std::numbers::pi) * 256.0)) & 255;
            const int32_t level =
                round_to_int(63.0 * std::min(1.0, 1.6 - 0.9 * radius) * std::min(1.0, 4.0 * radius));
            fire_map_ripple[at] =
                static_cast<uint16_t>(static_cast<uint32_t>(std::clamp(level, 0, 63)) << 9 | w);
        }
    }
}

} // namespace

uint32_t fire_hash(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x165667B1u + y * 0x27D4EB2Fu;
    h ^= h >> 13;
    h *= 0x4BF19F61u;
    return h ^ (h >> 16);
}

void fireclouds_precalc() {
    fire_texture = chunk_map(FIRE_CHUNK, FIRE_CHUNK_BYTES);

    uint8_t gradient[256][3];
    build_gradient_table(FIRE_GRADIENT, 6, gradient);
    for (int32_t j = 0; j < 256; ++j) {
        // The darkest end turns from black to navy; on star pixels it lights up instead.
        const double v = j / 255.0;
        const double h = v < 0.3 ? 1.0 - v / 0.3 : 0.0;
        const double red = gradient[j][0], green = gradient[j][1], blue = gradient[j][2];
        fire_colors[j] = pack_rgb(red, green, blue + 30.0 * h);
        fire_star_colors[j] = pack_rgb(red + 200.0 * h, green + 200.0 * h, blue + 230.0 * h);
    }

    fire_build_map();

    for (int32_t k = 0; k < FIRE_LEVELS; ++k) {
        for (int32_t m = 0; m < 256; ++m) {
            const double g = (std::sin(2 * m * std::numbers::pi * 0.00390625) * 0.45 * 0.5 + 0.55 + 0.22) *
                             k / 63.0 * 256.0;
            fire_ripple_table[k * 512 + m] = fire_ripple_table[k * 512 + 256 + m] =
                static_cast<uint8_t>(std::clamp(round_to_int(g), 0, 255));
        }
    }

    fire_star_count = 0;
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            const bool star =
                fire_hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) / 4294967296.0 > 0.995;
            fire_star_mask[y * SCREEN_WIDTH + x] = star ? 1 : 0;
            if (star) fire_star_pixels[fire_star_count++] = y * SCREEN_WIDTH + x;
        }
    }
}

void fireclouds_render(double t, PackedPixel *dst) {
    // The centre stays within 130..190 and 85..115 for every finite time; the clamp keeps a time
    // that is not a number inside the map as well.
    const int32_t cx = std::clamp(round_to_int(std::sin(0.37 * t) * 30.0 + 160.0), 130, 190);
    const int32_t cy = std::clamp(round_to_int(std::sin(0.29 * t) * 15.0 + 100.0), 85, 115);
    const uint32_t du = static_cast<uint32_t>(round_to_int(std::fmod(0.05 * t, 1.0) * 65536.0));
    const uint32_t dv = static_cast<uint32_t>(round_to_int(std::fmod(40.0 * t, 256.0) * 256.0));
    const uint32_t dw =
        static_cast<uint32_t>(round_to_int(std::fmod(3.0 * t / (2 * std::numbers::pi), 1.0) * 256.0));

    const uint8_t *ripple = fire_ripple_table + 256 - (dw & 255);
    // Only bits 8..15 of u + du and of v - dv are used, and those are the same in 16-bit
    // arithmetic: the texel index is a 16-bit sum, ((v - dv) & 0xFF00) | ((u + du) >> 8).
    const uint16_t du16 = static_cast<uint16_t>(du), dv16 = static_cast<uint16_t>(dv);
    auto texel_index = [du16, dv16](uint16_t u, uint16_t v) -> uint16_t {
        return static_cast<uint16_t>(static_cast<uint16_t>(v - dv16) & 0xFF00u) |
               static_cast<uint16_t>(static_cast<uint16_t>(u + du16) >> 8);
    };
    // The value of the pixel whose map cell is at: its texel times the gain at phase (w - dw) & 255
    // of the cell's level.
    auto value = [ripple](uint32_t texel_at, uint32_t ripple_at) -> uint32_t {
        return (fire_texture[texel_at] * ripple[ripple_at]) >> 8;
    };

    const int32_t origin = (FIRE_CENTRE_ROW - cy) * FIRE_MAP_COLUMNS + FIRE_CENTRE_COLUMN - cx;
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        const int32_t cells = origin + y * FIRE_MAP_COLUMNS;
        const uint16_t *u = fire_map_u + cells, *v = fire_map_v + cells, *gain_at = fire_map_ripple + cells;
        // The row's texel indices first, in a loop of 16-bit steps the compiler runs in vectors.
        uint16_t at[SCREEN_WIDTH];
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) at[x] = texel_index(u[x], v[x]);
        PackedPixel *row = dst + y * SCREEN_WIDTH;
#pragma GCC unroll 4
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) row[x] = fire_colors[value(at[x], gain_at[x])];
    }
    // Stars differ from the fire only where it is dark (values below 77).
    for (int32_t i = 0; i < fire_star_count; ++i) {
        const int32_t at = fire_star_pixels[i];
        const int32_t x = at % SCREEN_WIDTH, y = at / SCREEN_WIDTH;
        const int32_t cell = origin + y * FIRE_MAP_COLUMNS + x;
        dst[at] =
            fire_star_colors[value(texel_index(fire_map_u[cell], fire_map_v[cell]), fire_map_ripple[cell])];
    }
}

PackedPixel fire_color(int32_t j) {
    return fire_colors[j];
}
PackedPixel fire_star_color(int32_t j) {
    return fire_star_colors[j];
}
FireMapCell fire_map_cell(int32_t row, int32_t column) {
    const int32_t at = row * FIRE_MAP_COLUMNS + column;
    return FireMapCell{fire_map_u[at], fire_map_v[at], fire_map_ripple[at]};
}
uint8_t fire_ripple(int32_t level, int32_t phase) {
    return fire_ripple_table[level * 512 + phase];
}
bool fire_star_at(int32_t x, int32_t y) {
    return fire_star_mask[y * SCREEN_WIDTH + x] != 0;
}

extern const Effect fireclouds_effect = {
    EffectKind::FIRECLOUDS,
    "fye-fireclouds",
    fireclouds_precalc,
    simple_render<fireclouds_render>,
    {},
    nullptr,
    {{FIRE_CHUNK}, FIRE_CHUNK_BYTES},
};
