// The Objects background heights: seeded, tileable gradient noise of a few octaves, 256 x 256 bytes.
#include "tools/bake/bake.h"
#include "effects/objects_internal.h"
#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t KW_BG_SIZE = 256;
constexpr int32_t KW_BG_OCTAVES = 3;
constexpr int32_t KW_BG_BASE_CELLS = 4; // lattice cells across the texture in the first octave
constexpr uint32_t KW_BG_SEED = 0x6b77u;

// A small integer hash gives each lattice corner of each octave its gradient direction.
uint32_t kw_bg_hash(uint32_t a, uint32_t b, uint32_t c) {
    return bake_mix(KW_BG_SEED ^ (a * 0x9E3779B1u) ^ (b * 0x85EBCA77u) ^ (c * 0xC2B2AE3Du));
}

// One of 16 unit gradients, spread evenly round the circle, for corner (cx, cy) of octave o.
void kw_bg_gradient(int32_t octave, int32_t cx, int32_t cy, double &gx, double &gy) {
    static const double directions[16][2] = {
        {1.0, 0.0},  {0.92387953, 0.38268343},   {0.70710678, 0.70710678},   {0.38268343, 0.92387953},
        {0.0, 1.0},  {-0.38268343, 0.92387953},  {-0.70710678, 0.70710678},  {-0.92387953, 0.38268343},
        {-1.0, 0.0}, {-0.92387953, -0.38268343}, {-0.70710678, -0.70710678}, {-0.38268343, -0.92387953},
        {0.0, -1.0}, {0.38268343, -0.92387953},  {0.70710678, -0.70710678},  {0.92387953, -0.38268343},
    };
    uint32_t h =
        kw_bg_hash(static_cast<uint32_t>(octave), static_cast<uint32_t>(cx), static_cast<uint32_t>(cy));
    gx = directions[h & 15][0];
    gy = directions[h & 15][1];
}

// Gradient noise at (x, y) in lattice units, wrapping every `cells` so the texture tiles.
double kw_bg_noise(int32_t octave, int32_t cells, double x, double y) {
    int32_t ix = static_cast<int32_t>(std::floor(x)), iy = static_cast<int32_t>(std::floor(y));
    double fx = x - ix, fy = y - iy;
    double corner[2][2];
    for (int32_t dy = 0; dy < 2; ++dy) {
        for (int32_t dx = 0; dx < 2; ++dx) {
            double gx, gy;
            kw_bg_gradient(octave, (ix + dx) % cells, (iy + dy) % cells, gx, gy);
            corner[dy][dx] = gx * (fx - dx) + gy * (fy - dy);
        }
    }
    double sx = bake_fade(fx), sy = bake_fade(fy);
    double top = corner[0][0] + (corner[0][1] - corner[0][0]) * sx;
    double bottom = corner[1][0] + (corner[1][1] - corner[1][0]) * sx;
    return top + (bottom - top) * sy;
}

} // namespace

Bytes bake_kw_bg() {
    static double field[KW_BG_SIZE * KW_BG_SIZE];
    double lowest = 1e9, highest = -1e9;
    for (int32_t y = 0; y < KW_BG_SIZE; ++y) {
        for (int32_t x = 0; x < KW_BG_SIZE; ++x) {
            double sum = 0.0, amplitude = 1.0;
            int32_t cells = KW_BG_BASE_CELLS;
            for (int32_t o = 0; o < KW_BG_OCTAVES; ++o) {
                double scale = static_cast<double>(cells) / KW_BG_SIZE;
                sum += amplitude * kw_bg_noise(o, cells, x * scale, y * scale);
                amplitude *= 0.5;
                cells *= 2;
            }
            field[y * KW_BG_SIZE + x] = sum;
            if (sum < lowest) lowest = sum;
            if (sum > highest) highest = sum;
        }
    }
    // Stretched over nearly the whole byte range, so six contour levels cross the picture.
    Bytes out(KW_BG_SIZE * KW_BG_SIZE);
    for (int32_t i = 0; i < KW_BG_SIZE * KW_BG_SIZE; ++i) {
        double h = 4.0 + (field[i] - lowest) / (highest - lowest) * 247.0;
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(std::floor(h + 0.5));
    }
    return out;
}
BAKE_CHUNK(OBJECTS_BG_CHUNK, bake_kw_bg);
