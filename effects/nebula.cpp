// Nebula: five translucent cloud sheets drifting forward over a dark base, and a recurring burst
// of light with seven uneven rays, drawn on a 160x100 grid of 2x2 blocks.
#include "effects/nebula_internal.h"
#include "archive/chunk_reader.h"
#include "pipeline/words.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>

namespace {

constexpr int32_t NEBULA_GRID_WIDTH = 160;
constexpr int32_t NEBULA_GRID_HEIGHT = 100;
constexpr int32_t NEBULA_CELLS = NEBULA_GRID_WIDTH * NEBULA_GRID_HEIGHT;
constexpr int32_t NEBULA_TEXTURE_SIZE = 2 * NEBULA_SOURCE_SIZE;
constexpr uint32_t NEBULA_TEXTURE_MASK = NEBULA_TEXTURE_SIZE - 1;
constexpr int32_t NEBULA_SHEETS = 5;
constexpr int32_t NEBULA_PROFILE_SIZE = 1024;
// The burst's radius and angle tables reach 60 cells up, 70 down, 120 left and 104 right of its
// centre: as far as the grid can lie from any centre the burst takes.
constexpr int32_t NEBULA_LIGHT_ROWS = 131;
constexpr int32_t NEBULA_LIGHT_COLUMNS = 225;
constexpr int32_t NEBULA_LIGHT_TOP = 60;
constexpr int32_t NEBULA_LIGHT_LEFT = 120;

constexpr GradientStop NEBULA_GRADIENT[6] = {
    {0.0, 12, 10, 8},      {0.3, 70, 45, 30},     {0.55, 160, 115, 65},
    {0.72, 200, 170, 110}, {0.86, 110, 185, 170}, {1.0, 235, 245, 210},
};

// The accumulators hold red, green and blue in 16-bit lanes of one word (red lowest). A sheet
// blends each lane towards its colour as (acc * (256 - A) + colour * A) >> 8, which equals
// acc + ((colour - acc) * A >> 8) and keeps every lane below 2^16, so one multiply-add blends all
// three channels; the mask drops what the shift brings down from the lane above. The sheet's
// table holds colour * A and 256 - A per density.
constexpr uint64_t NEBULA_LANE_MASK = 0x000000FF00FF00FFull;
constexpr uint64_t nebula_lanes(uint32_t r, uint32_t g, uint32_t b) {
    return r | static_cast<uint64_t>(g) << 16 | static_cast<uint64_t>(b) << 32;
}

uint8_t nebula_palette[256][3];
uint8_t nebula_texture_a[NEBULA_TEXTURE_SIZE * NEBULA_TEXTURE_SIZE];
uint8_t nebula_texture_b[NEBULA_TEXTURE_SIZE * NEBULA_TEXTURE_SIZE];
// Single-precision values, held as doubles: the burst's per-cell arithmetic is in double.
double nebula_light_falloff[NEBULA_PROFILE_SIZE];
double nebula_light_core[NEBULA_PROFILE_SIZE];
double nebula_light_rays[NEBULA_PROFILE_SIZE];
int16_t nebula_light_radius[NEBULA_LIGHT_ROWS * NEBULA_LIGHT_COLUMNS];
int16_t nebula_light_angle[NEBULA_LIGHT_ROWS * NEBULA_LIGHT_COLUMNS];
// The burst's shape at each offset before its strength: rays * falloff + core of the offset's angle
// and radius, the very doubles the per-cell arithmetic would form.
double nebula_light_shape[NEBULA_LIGHT_ROWS * NEBULA_LIGHT_COLUMNS];

struct NebulaLayerEntry {
    uint64_t premultiplied; // colour lanes times the opacity A
    uint64_t keep;          // 256 - A: 256 where the density is clear
};

// Per-frame scratch: the grid's accumulators and the current sheet's table.
uint64_t nebula_accum[NEBULA_CELLS];
NebulaLayerEntry nebula_layer_lut[256];

// A lane of the accumulators with the light added, as it is written out: min(255, lane) with the
// low three bits cleared, already in its place in the pixel (red, green, blue). The sheets leave
// every lane at most 255 and the burst adds at most 250 * (0.8 + 2.75) = 887, so 1,142 is the
// largest index.
constexpr int32_t NEBULA_LANE_LIMIT = 1152;
uint32_t nebula_lane_out[3][NEBULA_LANE_LIMIT];

static_assert(sizeof(nebula_palette) == 768);
static_assert(sizeof(nebula_texture_a) == 262144 && sizeof(nebula_texture_b) == 262144);
static_assert(sizeof(nebula_light_falloff) == 8192 && sizeof(nebula_light_core) == 8192 &&
              sizeof(nebula_light_rays) == 8192);
static_assert(sizeof(nebula_light_radius) == 131 * 225 * 2 && sizeof(nebula_light_angle) == 131 * 225 * 2);
static_assert(sizeof(nebula_accum) / sizeof(nebula_accum[0]) == 16000);

// Enlarges a 256x256 tile to 512x512: even positions copy a texel, odd ones take the mean of two
// or four neighbours (rounded half up), wrapping so that the result tiles too.
void nebula_enlarge(const uint8_t *src, uint8_t *out) {
    for (int32_t y = 0; y < NEBULA_TEXTURE_SIZE; ++y) {
        int32_t y0 = y / 2, y1 = (y0 + 1) % NEBULA_SOURCE_SIZE, fy = y % 2;
        for (int32_t x = 0; x < NEBULA_TEXTURE_SIZE; ++x) {
            int32_t x0 = x / 2, x1 = (x0 + 1) % NEBULA_SOURCE_SIZE, fx = x % 2;
            int32_t top =
                (2 - fx) * src[y0 * NEBULA_SOURCE_SIZE + x0] + fx * src[y0 * NEBULA_SOURCE_SIZE + x1];
            int32_t bottom =
                (2 - fx) * src[y1 * NEBULA_SOURCE_SIZE + x0] + fx * src[y1 * NEBULA_SOURCE_SIZE + x1];
            out[y * NEBULA_TEXTURE_SIZE + x] = static_cast<uint8_t>(((2 - fy) * top + fy * bottom + 2) / 4);
        }
    }
}

void nebula_build_light_tables() {
    for (int32_t k = 0; k < NEBULA_PROFILE_SIZE; ++k) {
        double r = k / 512.0;
        nebula_light_falloff[k] = static_cast<float>(std::exp(-4.0 * r));
        nebula_light_core[k] = static_cast<float>(2.5 * std::exp(-90.0 * r * r) + 0.25 * std::exp(-6.0 * r));
        double theta = (k + 0.5) * (2 * std::numbers::pi) / 1024.0 - std::numbers::pi;
        double s = 0.5 + 0.5 * std::sin(7.0 * theta + 2.0 * std::sin(3.0 * theta));
        nebula_light_rays[k] = static_cast<float>(0.8 * std::pow(s, 6.0));
    }
    for (int32_t y = -NEBULA_LIGHT_TOP; y < NEBULA_LIGHT_ROWS - NEBULA_LIGHT_TOP; ++y) {
        for (int32_t x = -NEBULA_LIGHT_LEFT; x < NEBULA_LIGHT_COLUMNS - NEBULA_LIGHT_LEFT; ++x) {
            // The grid's cells are two pixels wide and high, and Y grows downwards.
            double fx = 2 * x, fy = 2 * y;
            int32_t radius = round_to_int((std::sqrt(fx * fx + fy * fy) / 200.0 + 0.001) * 512.0);
            int32_t angle = static_cast<int32_t>((std::atan2(fy, fx) + std::numbers::pi) /
                                                 (2 * std::numbers::pi) * 1024.0);
            int32_t at = (y + NEBULA_LIGHT_TOP) * NEBULA_LIGHT_COLUMNS + x + NEBULA_LIGHT_LEFT;
            nebula_light_radius[at] = static_cast<int16_t>(std::clamp(radius, 0, 1023));
            nebula_light_angle[at] = static_cast<int16_t>(std::clamp(angle, 0, 1023));
        }
    }
    for (int32_t at = 0; at < NEBULA_LIGHT_ROWS * NEBULA_LIGHT_COLUMNS; ++at) {
        const int32_t r = nebula_light_radius[at];
        nebula_light_shape[at] =
            nebula_light_rays[nebula_light_angle[at]] * nebula_light_falloff[r] + nebula_light_core[r];
    }
}

// The low eight bits of the whole number m (any sign, any size), 0..255; fmod is exact, so this
// holds where m is beyond any integer type. A time that is not a number gives 0.
int32_t nebula_low_byte(double m) {
    double r = std::fmod(m, 256.0);
    if (r < 0.0) r += 256.0;
    return r >= 0.0 && r < 256.0 ? static_cast<int32_t>(r) : 0;
}

// Blends sheet L of the stack (0 at the back) into the accumulators.
void nebula_draw_sheet(double t, double n, double phase, int32_t sheet) {
    const double d = (NEBULA_SHEETS - sheet) - phase;
    const double m = n + NEBULA_SHEETS - sheet;
    const int32_t m_byte = nebula_low_byte(m);
    const bool odd = (m_byte & 1) != 0;

    const double alpha = std::min(1.0, (5.0 - d) / 1.2) * std::min(1.0, d / 0.6);
    for (int32_t i = 0; i < 256; ++i) {
        double opacity = 256.0 * std::min(1.0, 1.6 * std::max(0.0, alpha * (i - 120) / 90.0));
        // alpha lies in 0..1, so the opacity already does; the clamp only tames a time that is
        // not a number.
        const uint32_t a = static_cast<uint32_t>(std::clamp(round_to_int(opacity), 0, 256));
        const uint8_t *c = nebula_palette[std::min(255, static_cast<int32_t>(1.1 * i))];
        nebula_layer_lut[i] = {nebula_lanes(c[0], c[1], c[2]) * a, 256u - a};
    }
    // The opacity grows with the density, so the clear densities are those below the first
    // visible one; when even 255 is clear the sheet is gone (near its front end, where its
    // coordinates also grow beyond any useful range). A clear entry past the first visible one
    // would blend as a no-op.
    uint32_t first_visible = 0;
    while (first_visible < 256 && nebula_layer_lut[first_visible].keep == 256) ++first_visible;
    if (first_visible == 256) return;

    const double k = 150.0 / d;
    const double a = (odd ? 0.03 : -0.03) * t + 1.7 * m;
    const double kc = k * std::cos(a), ks = k * std::sin(a);
    const uint8_t *texture = odd ? nebula_texture_a : nebula_texture_b;
    const int32_t off_x = (97 * m_byte) & 255, off_y = (61 * m_byte) & 255;

    // 16.16 texel coordinates in the 512-texel texture; the step is one grid column.
    const uint32_t du = static_cast<uint32_t>(round_to_int(65536.0 * 4.0 * kc / 200.0));
    const uint32_t dv = static_cast<uint32_t>(round_to_int(65536.0 * 4.0 * ks / 200.0));
    uint64_t *acc = nebula_accum;
    for (int32_t gy = 0; gy < NEBULA_GRID_HEIGHT; ++gy, acc += NEBULA_GRID_WIDTH) {
        const double yn = (2.0 * gy + 0.5 - 100.0) / 200.0;
        uint32_t u = static_cast<uint32_t>(round_to_int(131072.0 * (off_x - 0.7975 * kc - ks * yn)));
        uint32_t v = static_cast<uint32_t>(round_to_int(131072.0 * (off_y - 0.7975 * ks + kc * yn)));
        // The row's texel addresses first, in a loop of plain additions and masks that the
        // compiler can run four cells at a time: row (v >> 16) & 511 times 512 plus column
        // (u >> 16) & 511.
        uint32_t at[NEBULA_GRID_WIDTH];
        for (int32_t gx = 0; gx < NEBULA_GRID_WIDTH; ++gx, u += du, v += dv)
            at[gx] = ((v >> 7) & (NEBULA_TEXTURE_MASK << 9)) | ((u >> 16) & NEBULA_TEXTURE_MASK);
#pragma GCC unroll 4
        for (int32_t gx = 0; gx < NEBULA_GRID_WIDTH; ++gx) {
            const uint32_t texel = texture[at[gx]];
            if (texel < first_visible) continue;
            const NebulaLayerEntry &e = nebula_layer_lut[texel];
            acc[gx] = ((acc[gx] * e.keep + e.premultiplied) >> 8) & NEBULA_LANE_MASK;
        }
    }
}

// Writes one grid row of pixels as the two layer rows of its 2x2 blocks.
void nebula_write_row(const PackedPixel *cells, PackedPixel *top) {
    PackedPixel *bottom = top + SCREEN_WIDTH;
    static_assert(NEBULA_GRID_WIDTH % 4 == 0);
    for (int32_t gx = 0; gx < NEBULA_GRID_WIDTH; gx += 4) {
        // Four cells make eight pixels of each row, each cell twice.
        Words four;
        std::memcpy(&four, cells + gx, sizeof four);
        const Words left = __builtin_shufflevector(four, four, 0, 0, 1, 1);
        const Words right = __builtin_shufflevector(four, four, 2, 2, 3, 3);
        std::memcpy(top + 2 * gx, &left, sizeof left);
        std::memcpy(top + 2 * gx + 4, &right, sizeof right);
        std::memcpy(bottom + 2 * gx, &left, sizeof left);
        std::memcpy(bottom + 2 * gx + 4, &right, sizeof right);
    }
}

// Adds the burst of cycle floor(t / 9) at strength S to the accumulators and writes the grid:
// each lane min(255, acc) with its low three bits cleared, through nebula_lane_out.
void nebula_draw_light(double t, double strength, PackedPixel *dst) {
    const double cycle = std::floor(t / 9.0);
    const int32_t cx = round_to_int(160.0 * (0.55 + 0.2 * std::sin(2.3 * cycle)));
    const int32_t cy = round_to_int(100.0 * (0.45 + 0.15 * std::cos(1.7 * cycle)));
    const uint64_t *acc = nebula_accum;
    for (int32_t gy = 0; gy < NEBULA_GRID_HEIGHT; ++gy, acc += NEBULA_GRID_WIDTH) {
        const int32_t row = (gy - cy + NEBULA_LIGHT_TOP) * NEBULA_LIGHT_COLUMNS - cx + NEBULA_LIGHT_LEFT;
        const double *shape = nebula_light_shape + row;
        // The row's light per lane first, in a loop of conversions the compiler runs two or four
        // cells at a time. value is at least 0 and below 4, so truncation is a plain conversion.
        int32_t red[NEBULA_GRID_WIDTH], green_blue[NEBULA_GRID_WIDTH];
        for (int32_t gx = 0; gx < NEBULA_GRID_WIDTH; ++gx) {
            const double value = strength * shape[gx];
            red[gx] = static_cast<int32_t>(200.0 * value);
            green_blue[gx] = static_cast<int32_t>(250.0 * value);
        }
        PackedPixel cells[NEBULA_GRID_WIDTH];
#pragma GCC unroll 2
        for (int32_t gx = 0; gx < NEBULA_GRID_WIDTH; ++gx) {
            const uint32_t lo = static_cast<uint32_t>(acc[gx]), hi = static_cast<uint32_t>(acc[gx] >> 32);
            cells[gx] = nebula_lane_out[0][(lo & 0xFFFFu) + red[gx]] |
                        nebula_lane_out[1][(lo >> 16) + green_blue[gx]] |
                        nebula_lane_out[2][hi + green_blue[gx]];
        }
        nebula_write_row(cells, dst + 2 * gy * SCREEN_WIDTH);
    }
}

// The grid without the light: every lane is at most 255, and only its low three bits go.
void nebula_write_blocks(PackedPixel *dst) {
    const uint64_t *acc = nebula_accum;
    for (int32_t gy = 0; gy < NEBULA_GRID_HEIGHT; ++gy, acc += NEBULA_GRID_WIDTH) {
        PackedPixel cells[NEBULA_GRID_WIDTH];
        for (int32_t gx = 0; gx < NEBULA_GRID_WIDTH; ++gx) {
            const uint64_t a = acc[gx];
            cells[gx] = static_cast<PackedPixel>((a & 0xF8u) | ((a >> 6) & (0xF8u << 10)) |
                                                 ((a >> 12) & (0xF8u << 20)));
        }
        nebula_write_row(cells, dst + 2 * gy * SCREEN_WIDTH);
    }
}

} // namespace

void nebula_precalc() {
    const uint8_t *source_a = chunk_map(NEBULA_CLOUD_A_CHUNK, NEBULA_CHUNK_BYTES);
    const uint8_t *source_b = chunk_map(NEBULA_CLOUD_B_CHUNK, NEBULA_CHUNK_BYTES);

    build_gradient_table(NEBULA_GRADIENT, 6, nebula_palette);
    nebula_enlarge(source_a, nebula_texture_a);
    nebula_enlarge(source_b, nebula_texture_b);
    nebula_build_light_tables();
    for (int32_t i = 0; i < NEBULA_LANE_LIMIT; ++i)
        for (int32_t lane = 0; lane < 3; ++lane)
            nebula_lane_out[lane][i] = (static_cast<uint32_t>(std::min(255, i)) & 0xF8u) << (10 * lane);
}

void nebula_render(double t, PackedPixel *dst) {
    const double v = 0.35 * t;
    const double n = std::floor(v);
    const double phase = v - n;

    const uint64_t base = nebula_lanes(nebula_palette[0][0], nebula_palette[0][1], nebula_palette[0][2]);
    std::fill(nebula_accum, nebula_accum + NEBULA_CELLS, base);
    for (int32_t sheet = 0; sheet < NEBULA_SHEETS; ++sheet) nebula_draw_sheet(t, n, phase, sheet);

    // The burst flares over the first 3.6 s of every 9.
    const double p = std::fmod(std::fmod(t, 9.0) + 9.0, 9.0);
    const double ph = std::min(1.0, 2.5 * p / 9.0);
    const double strength = std::sin(std::numbers::pi * ph);
    if (strength > 0.01)
        nebula_draw_light(t, strength, dst);
    else
        nebula_write_blocks(dst);
}

uint32_t nebula_palette_entry(int32_t i) {
    return nebula_palette[i][0] | nebula_palette[i][1] << 8 | nebula_palette[i][2] << 16;
}

uint8_t nebula_texture_texel(int32_t which, int32_t row, int32_t column) {
    const uint8_t *texture = which == 0 ? nebula_texture_a : nebula_texture_b;
    return texture[row * NEBULA_TEXTURE_SIZE + column];
}

int32_t nebula_light_radius_at(int32_t x, int32_t y) {
    return nebula_light_radius[(y + NEBULA_LIGHT_TOP) * NEBULA_LIGHT_COLUMNS + x + NEBULA_LIGHT_LEFT];
}

int32_t nebula_light_angle_at(int32_t x, int32_t y) {
    return nebula_light_angle[(y + NEBULA_LIGHT_TOP) * NEBULA_LIGHT_COLUMNS + x + NEBULA_LIGHT_LEFT];
}

extern const Effect nebula_effect = {
    EffectKind::NEBULA,
    "maru-nebula",
    nebula_precalc,
    simple_render<nebula_render>,
    {NEBULA_CLOUD_A_CHUNK, NEBULA_CLOUD_B_CHUNK},
    nullptr,
    {{NEBULA_CLOUD_A_CHUNK, NEBULA_CLOUD_B_CHUNK}, NEBULA_CHUNK_BYTES},
};
