// The sky's ground pattern: rough patches about eight texels across, tiling in both directions.
#include "tools/bake/tables/sky_noise.h"

std::vector<uint8_t> make_sky_ground_texture() {
    // One lattice of 8 texels sets the patch size (correlation about 0.43 at 8 texels, none at
    // 16); a little per-texel grain keeps the fields from looking smeared up close.
    constexpr sky_noise::Octave OCTAVES[] = {{8, 1.0}, {4, 0.1}, {2, 0.1}, {1, 0.2}};
    return sky_noise::make_tile(145, OCTAVES, sizeof OCTAVES / sizeof OCTAVES[0], 130.0, 35.0);
}
