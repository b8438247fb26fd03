// The sky's cloud density: soft, large clouds with some fine grain, tiling in both directions.
#include "tools/bake/tables/sky_noise.h"

std::vector<uint8_t> make_sky_cloud_source() {
    // Most of the weight on lattices of 64 and 128 texels gives clouds a few tens of texels
    // across (the correlation is still 0.6 at 32 texels and 0.3 at 64); the finer octaves fray
    // their edges. The seed is one whose tile has about 42 % of its texels above the sky's
    // cloud threshold and about 4 % in the bright cores.
    constexpr sky_noise::Octave OCTAVES[] = {{128, 0.8}, {64, 1.0}, {32, 0.6}, {16, 0.35},
                                             {8, 0.2},   {4, 0.1},  {2, 0.05}, {1, 0.03}};
    return sky_noise::make_tile(564, OCTAVES, sizeof OCTAVES / sizeof OCTAVES[0], 126.0, 42.0);
}
