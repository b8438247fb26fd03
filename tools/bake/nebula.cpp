// The Nebula's two cloud tiles: softly warped fractal noise, tileable, shaped so that about a
// quarter of each tile is cloud (densities above the clear level) with bright cores inside it.
#include "effects/nebula_internal.h"
#include "tools/bake/bake.h"
#include "tools/bake/cloud_noise.h"
#include <vector>

namespace {

// Three octaves only: the sheets nearest the viewer show the tile several times over and sample
// it every ten texels or more, so finer detail would break up into glitter there.
constexpr int32_t NEBULA_OCTAVES = 3;

struct NebulaStyle {
    uint32_t seed;
    int32_t base_cells; // lattice cells across the tile in the first octave
    double warp;        // how far the warp field pushes the pattern, in tiles
};

// Fractal noise at (x, y) in tiles (period 1 in both directions), octaves halving in amplitude.
double nebula_fbm(uint32_t seed, int32_t base_cells, int32_t octaves, double x, double y) {
    double sum = 0.0, amplitude = 1.0;
    int32_t cells = base_cells;
    for (int32_t o = 0; o < octaves; ++o) {
        sum += amplitude *
               cloud_noise(seed + 977u * static_cast<uint32_t>(o), cells, cells, x * cells, y * cells);
        amplitude *= 0.5;
        cells *= 2;
    }
    return sum;
}

Bytes nebula_bake(const NebulaStyle &style) {
    const int32_t size = NEBULA_SOURCE_SIZE;
    std::vector<double> field(static_cast<size_t>(size * size));
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const double fx = static_cast<double>(x) / size, fy = static_cast<double>(y) / size;
            // A slow warp field drags the puffs into swirls and streamers.
            const double wx = nebula_fbm(style.seed + 11u, 2, 3, fx, fy);
            const double wy = nebula_fbm(style.seed + 23u, 2, 3, fx, fy);
            field[static_cast<size_t>(y * size + x)] = nebula_fbm(
                style.seed, style.base_cells, NEBULA_OCTAVES, fx + style.warp * wx, fy + style.warp * wy);
        }
    }
    // 72% clear, so that the sheets behind show through the gaps of those in front; the cloud
    // edges translucent (the opacity is full from 176 on); the densest 1% at the palette's
    // teal and cream top.
    const double quantiles[] = {0.72, 0.93, 0.99};
    const double levels[] = {NEBULA_CLEAR_DENSITY + 1.0, 172.0, 215.0};
    Bytes out(static_cast<size_t>(NEBULA_CHUNK_BYTES));
    cloud_quantize(field.data(), size * size, quantiles, levels, 3, out.data());
    return out;
}

} // namespace

Bytes bake_neb_a() {
    return nebula_bake({0x4E0Bu, 4, 0.1});
}
BAKE_CHUNK(NEBULA_CLOUD_A_CHUNK, bake_neb_a);
Bytes bake_neb_b() {
    return nebula_bake({0x7A11u, 3, 0.12});
}
BAKE_CHUNK(NEBULA_CLOUD_B_CHUNK, bake_neb_b);
