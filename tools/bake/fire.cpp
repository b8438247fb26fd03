// The Fire clouds tile: billowing turbulence stretched down its columns (v, the radius once wound
// into the vortex), so that it streams outwards as tongues of flame.
#include "effects/fireclouds_internal.h"
#include "tools/bake/bake.h"
#include "tools/bake/cloud_noise.h"
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t FIRE_SEED = 0xF12Eu;

// Turbulence at (u, v) in tiles: folded octaves, finer across the flames than along them.
double fire_turbulence(double u, double v) {
    double sum = 0.0, amplitude = 1.0;
    int32_t cells_u = 8, cells_v = 3;
    for (int32_t o = 0; o < 6; ++o) {
        sum += amplitude * std::fabs(cloud_noise(FIRE_SEED + 131u * static_cast<uint32_t>(o), cells_u,
                                                 cells_v, u * cells_u, v * cells_v));
        amplitude *= 0.55;
        cells_u *= 2;
        cells_v *= 2;
    }
    return sum;
}

} // namespace

Bytes bake_fire() {
    const int32_t size = FIRE_SIZE;
    std::vector<double> field(static_cast<size_t>(size * size));
    for (int32_t v = 0; v < size; ++v) {
        for (int32_t u = 0; u < size; ++u) {
            const double fu = static_cast<double>(u) / size, fv = static_cast<double>(v) / size;
            // The flames lick sideways as they rise.
            const double sway = 0.06 * cloud_noise(FIRE_SEED + 7u, 4, 2, fu * 4, fv * 2);
            field[static_cast<size_t>(v * size + u)] = fire_turbulence(fu + sway, fv);
        }
    }
    // A third dark, so that gaps open between the tongues and the nebula behind shows through;
    // most of the rest in the reds and oranges; the brightest twentieth white-hot.
    const double quantiles[] = {0.35, 0.75, 0.95};
    const double levels[] = {30.0, 150.0, 235.0};
    Bytes out(static_cast<size_t>(FIRE_CHUNK_BYTES));
    cloud_quantize(field.data(), size * size, quantiles, levels, 3, out.data());
    return out;
}
BAKE_CHUNK(FIRE_CHUNK, bake_fire);
