// The tunnel lining: riveted, bevelled plates laid like bricks (brightness) and their stains (modulation).
#include "effects/tunnel_internal.h"
#include "tools/bake/bake.h"
#include "tools/bake/tile_noise.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t SIZE = TUNNEL_TEXTURE_SIZE;
// Plates: 4 along the tunnel and 2 across the texture (4 around the tunnel, which spans two
// widths; the effect blurs around more than along); both divide 256, so the lining wraps without a seam.
constexpr int32_t PLATE_ROWS = 64;
constexpr int32_t PLATE_COLUMNS = 128;
constexpr uint32_t SEED_GRIT = 0xb10a;
constexpr uint32_t SEED_STAIN = 0xb10b;
constexpr uint32_t SEED_PLATE = 0xb10c;

struct Plate {
    int32_t id;   // which plate, 0..7
    int32_t u, v; // position inside it: u along the tunnel, v around
};

// Every other ring of plates is shifted by half a plate, the way bricks are laid.
Plate plate_at(int32_t row, int32_t column) {
    const int32_t ring = row / PLATE_ROWS;
    const int32_t shifted = (column + (ring % 2) * PLATE_COLUMNS / 2) % SIZE;
    return {ring * (SIZE / PLATE_COLUMNS) + shifted / PLATE_COLUMNS, row % PLATE_ROWS,
            shifted % PLATE_COLUMNS};
}

uint8_t to_byte(double v) {
    return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

// The brightness of one texel of a plate: a dark seam, a bevel lit from one side, rivets near the
// corners, and a gritty face.
double plate_brightness(const Plate &p, double grit) {
    const int32_t last_u = PLATE_ROWS - 1, last_v = PLATE_COLUMNS - 1;
    const int32_t edge = std::min({p.u, last_u - p.u, p.v, last_v - p.v});
    if (edge < 3) return 25 + 20 * grit;
    if (edge < 9) {
        // The bevel faces the light on the leading and left sides, away from it on the others.
        const bool lit = std::min(p.u, p.v) == edge;
        return (lit ? 235 : 85) + 25 * grit;
    }
    for (int32_t cu : {15, last_u - 15})
        for (int32_t cv : {15, last_v / 2, last_v - 15}) {
            const double du = p.u - cu, dv = p.v - cv;
            const double d2 = du * du + dv * dv;
            if (d2 < 20.0) return 255 - 6 * d2;
        }
    return 175 + 90 * grit;
}

} // namespace

Bytes bake_brown_a() {
    Bytes out(TUNNEL_CHUNK_BYTES);
    for (int32_t row = 0; row < SIZE; ++row)
        for (int32_t column = 0; column < SIZE; ++column) {
            const double grit = tile_fbm(SEED_GRIT, SIZE, 8, 4, column, row);
            out[static_cast<size_t>(row * SIZE + column)] =
                to_byte(plate_brightness(plate_at(row, column), grit));
        }
    return out;
}
BAKE_CHUNK(TUNNEL_BRIGHTNESS_CHUNK, bake_brown_a);

Bytes bake_brown_b() {
    Bytes out(TUNNEL_CHUNK_BYTES);
    for (int32_t row = 0; row < SIZE; ++row)
        for (int32_t column = 0; column < SIZE; ++column) {
            const Plate p = plate_at(row, column);
            // Each plate its own tint, and rust stains across the seams.
            const double tint =
                static_cast<double>(tile_hash(SEED_PLATE, static_cast<uint32_t>(p.id), 0) % 61u) - 30;
            const double stain = tile_fbm(SEED_STAIN, SIZE, 4, 3, column, row);
            out[static_cast<size_t>(row * SIZE + column)] = to_byte(180 + tint + 190 * stain);
        }
    return out;
}
BAKE_CHUNK(TUNNEL_MODULATION_CHUNK, bake_brown_b);
