// The Polar voxel maps: a tileable 512 x 512 tableland cut by canyons, with ridged ranges and craters;
// a sunlit brightness channel, and a hue channel of colour fields, canyon strata and ringed hills.
#include "effects/polar_voxel_internal.h"
#include "tools/bake/bake.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t PV_SIZE = POLAR_MAP_SIZE;
constexpr uint32_t PV_SEED = 0x9E11A5u;

uint32_t pv_hash(uint32_t a, uint32_t b, uint32_t c) {
    return bake_mix(PV_SEED ^ (a * 0x9E3779B1u) ^ (b * 0x85EBCA77u) ^ (c * 0xC2B2AE3Du));
}

// Gradient noise in about -0.7 .. 0.7 at (x, y) in lattice units, wrapping every `cells` lattice
// units so the map tiles; `layer` picks an independent set of gradients.
double pv_noise(uint32_t layer, int32_t cells, double x, double y) {
    const int32_t ix = static_cast<int32_t>(std::floor(x)), iy = static_cast<int32_t>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    double corner[2][2];
    for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx) {
            const uint32_t cx = static_cast<uint32_t>(((ix + dx) % cells + cells) % cells);
            const uint32_t cy = static_cast<uint32_t>(((iy + dy) % cells + cells) % cells);
            const double angle = (pv_hash(layer, cx, cy) & 0xFFFF) * (2.0 * std::numbers::pi / 65536.0);
            corner[dy][dx] = std::cos(angle) * (fx - dx) + std::sin(angle) * (fy - dy);
        }
    const double sx = bake_fade(fx), sy = bake_fade(fy);
    const double top = corner[0][0] + (corner[0][1] - corner[0][0]) * sx;
    const double bottom = corner[1][0] + (corner[1][1] - corner[1][0]) * sx;
    return top + (bottom - top) * sy;
}

// Sum of octaves from `cells` lattice cells across the map, each twice as fine and `gain` as strong.
double pv_fbm(uint32_t layer, int32_t cells, int32_t octaves, double gain, double x, double y) {
    double sum = 0.0, amplitude = 1.0;
    for (int32_t o = 0; o < octaves; ++o) {
        const double scale = static_cast<double>(cells) / PV_SIZE;
        sum += amplitude * pv_noise(layer * 16 + static_cast<uint32_t>(o), cells, x * scale, y * scale);
        amplitude *= gain;
        cells *= 2;
    }
    return sum;
}

// Sharp crests where the noise crosses zero, each octave's crests weighted by the one before.
double pv_ridges(uint32_t layer, int32_t cells, int32_t octaves, double x, double y) {
    double sum = 0.0, amplitude = 1.0, weight = 1.0;
    for (int32_t o = 0; o < octaves; ++o) {
        const double scale = static_cast<double>(cells) / PV_SIZE;
        double r =
            1.0 -
            std::fabs(pv_noise(layer * 16 + static_cast<uint32_t>(o), cells, x * scale, y * scale)) * 1.6;
        r = std::max(0.0, r);
        r *= r;
        sum += amplitude * r * weight;
        weight = std::min(1.0, r * 1.5);
        amplitude *= 0.5;
        cells *= 2;
    }
    return sum;
}

double pv_smoothstep(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Shortest wrapped difference on the tiling map.
double pv_wrap_delta(double d) {
    if (d > PV_SIZE / 2) d -= PV_SIZE;
    if (d < -PV_SIZE / 2) d += PV_SIZE;
    return d;
}

struct PolarMaps {
    Bytes heights, brightness, hue;
};

struct Crater {
    double x, y, radius;
};

// The world as levels 0..1 before it is written out, with what the colouring needs to know.
struct PolarTerrain {
    std::vector<double> level, canyon, mountain;
};

PolarTerrain pv_terrain() {
    const int32_t n = PV_SIZE * PV_SIZE;
    PolarTerrain w{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
    std::vector<Crater> craters;
    for (uint32_t c = 0; c < 7; ++c) {
        const uint32_t r = pv_hash(99, c, 7);
        craters.push_back({(r & 511) * 1.0, ((r >> 9) & 511) * 1.0, 16.0 + ((r >> 18) & 15)});
    }
    std::vector<double> h(n);
    for (int32_t y = 0; y < PV_SIZE; ++y)
        for (int32_t x = 0; x < PV_SIZE; ++x) {
            // Warped coordinates bend the canyons and ranges away from the noise lattice.
            const double wx = x + 22.0 * pv_fbm(5, 4, 2, 0.5, x, y);
            const double wy = y + 22.0 * pv_fbm(6, 4, 2, 0.5, x, y);
            // A high tableland, gently rolling, so the world fills a wide disc.
            double v = 0.70 + 0.10 * pv_fbm(1, 2, 3, 0.5, wx, wy);
            // Canyons where a noise crosses zero: steep walls, a flat floor far below.
            const double river = std::fabs(pv_fbm(2, 4, 2, 0.35, wx, wy));
            const double canyon = 1.0 - pv_smoothstep(0.025, 0.09, river);
            v -= 0.50 * canyon;
            // Ranges of ridged mountains over part of the land, never inside a canyon.
            const double range = pv_smoothstep(0.05, 0.35, pv_fbm(3, 2, 2, 0.5, x, y));
            const double mountain = range * (1.0 - canyon);
            v += 0.30 * mountain * pv_ridges(4, 8, 3, wx, wy);
            for (const Crater &c : craters) {
                const double dx = pv_wrap_delta(x - c.x), dy = pv_wrap_delta(y - c.y);
                const double d = std::sqrt(dx * dx + dy * dy) / c.radius;
                if (d < 2.0) {
                    const double bowl = d < 1.0 ? -0.30 * (1.0 - d * d) : 0.0;
                    const double rim = 0.14 * std::exp(-((d - 1.0) * (d - 1.0)) * 18.0);
                    v += bowl + rim;
                }
            }
            h[y * PV_SIZE + x] = v;
            w.canyon[y * PV_SIZE + x] = canyon;
            w.mountain[y * PV_SIZE + x] = mountain;
        }
    for (int32_t i = 0; i < n; ++i) w.level[i] = std::clamp(h[i], 0.0, 1.0);
    return w;
}

PolarMaps pv_build() {
    const int32_t n = PV_SIZE * PV_SIZE;
    const PolarTerrain w = pv_terrain();
    PolarMaps maps{Bytes(n), Bytes(n), Bytes(n)};
    auto at = [&](int32_t x, int32_t y) {
        return w.level[((y + PV_SIZE) % PV_SIZE) * PV_SIZE + (x + PV_SIZE) % PV_SIZE];
    };
    for (int32_t y = 0; y < PV_SIZE; ++y)
        for (int32_t x = 0; x < PV_SIZE; ++x) {
            const int32_t i = y * PV_SIZE + x;
            const double level = w.level[i];
            maps.heights[i] = static_cast<uint8_t>(std::lround(level * 255.0));
            // Sunlight from one side over two cells: slopes facing it bright, the others dark.
            const double sx = (at(x + 2, y) - at(x - 2, y)) * 12.0;
            const double sy = (at(x, y + 2) - at(x, y - 2)) * 12.0;
            const double lit = std::clamp(0.6 - 0.8 * (sx + 0.6 * sy), 0.0, 1.0);
            const double floor_dark = 1.0 - 0.6 * w.canyon[i];
            const double patches = 0.8 + 0.25 * pv_fbm(10, 8, 3, 0.5, x, y);
            double bright = std::clamp((0.2 + 0.8 * lit) * floor_dark * patches, 0.0, 1.0);
            // Two kinds of ground on the tableland (grey-green and rose), strata in the canyon walls,
            // rosy peaks.
            const double strata = 0.5 + 0.5 * std::sin(level * 40.0 + 1.5 * pv_fbm(8, 8, 2, 0.5, x, y));
            const double fields = pv_smoothstep(-0.04, 0.04, pv_fbm(9, 4, 3, 0.5, x, y));
            double hue = 0.08 + 0.84 * fields;
            hue += (strata - hue) * std::min(1.0, 1.6 * w.canyon[i]);
            hue += (1.0 - hue) * w.mountain[i] * pv_smoothstep(0.75, 0.95, level);
            // The effect raises a round hill in the middle of every 128-cell tile; seen from afar these
            // become the world's spikes, so their slopes carry bright rings that band the spikes.
            const double tx = (x & 127) - 64.0, ty = (y & 127) - 64.0;
            const double d = std::sqrt(tx * tx + ty * ty);
            const double ring_weight = pv_smoothstep(44.0, 30.0, d);
            const double ring = 0.5 + 0.5 * std::cos(d * (2.0 * std::numbers::pi / 9.0));
            hue += (ring - hue) * ring_weight;
            bright += (std::max(bright, 0.55 + 0.45 * pv_smoothstep(40.0, 0.0, d)) - bright) * ring_weight;
            maps.brightness[i] = static_cast<uint8_t>(std::lround(std::clamp(bright, 0.0, 1.0) * 255.0));
            maps.hue[i] = static_cast<uint8_t>(std::lround(std::clamp(hue, 0.0, 1.0) * 255.0));
        }
    return maps;
}

const PolarMaps &pv_maps() {
    static const PolarMaps maps = pv_build();
    return maps;
}

} // namespace

Bytes bake_pv_b() {
    return pv_maps().heights;
}
BAKE_CHUNK(POLAR_HEIGHT_CHUNK, bake_pv_b);

Bytes bake_pv_t1() {
    return pv_maps().brightness;
}
BAKE_CHUNK(POLAR_BRIGHTNESS_CHUNK, bake_pv_t1);

Bytes bake_pv_t2() {
    return pv_maps().hue;
}
BAKE_CHUNK(POLAR_HUE_CHUNK, bake_pv_t2);
