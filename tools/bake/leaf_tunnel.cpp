// The leaf lining: a wrapped pile of veined leaves over a dark bed (the brightness chunk), and the
// phase that bends the effect's straight vein stripes into herringbone veins (the vein chunk).
#include "effects/leaf_tunnel_internal.h"
#include "tools/bake/bake.h"
#include "tools/bake/tile_noise.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t SIZE = LEAF_TEXTURE_SIZE;
constexpr int32_t LEAF_COUNT = 90;
constexpr uint32_t SEED_BED = 0x1eaf;
constexpr uint32_t SEED_GRIT = 0x1eb0;
constexpr uint32_t SEED_LEAVES = 0x1eb1;
// The effect darkens a leaf where sin(0.2 (column + 0.3 phase)) is near zero: stripes every
// VEIN_PERIOD columns, shifted by 0.3 columns per unit of phase.
constexpr double VEIN_PERIOD = 15.707963267948966; // pi / 0.2
constexpr double PHASE_STEP = 0.3;
// Side veins run from the midrib towards the tip at this slope, this far apart along the midrib,
// and this many texels wide (the stripes alone would be under a texel, and break up).
constexpr double VEIN_SLOPE = 0.8;
constexpr double VEIN_SPACING = 13.0;
constexpr double VEIN_HALF_WIDTH = 0.7;
// A stripe position this far from the groove's centre is safely outside it (|sin| >= 0.12
// needs 0.6); the phase is rounded to steps of 0.3.
constexpr double GROOVE_CLEARANCE = 1.0;

struct Texels {
    double brightness[SIZE * SIZE]; // 0..1, as the effect reads it (n / 255)
    double vein[SIZE * SIZE];       // wanted column + 0.3 phase, modulo VEIN_PERIOD
    bool leaf[SIZE * SIZE];
};

// A random value in [lo, hi) from the hash of leaf k and what is drawn for it.
double leaf_random(int32_t k, uint32_t what, double lo, double hi) {
    const uint32_t h = tile_hash(SEED_LEAVES, static_cast<uint32_t>(k), what);
    return lo + (hi - lo) * static_cast<double>(h >> 8) / 16777216.0;
}

void paint_leaf(Texels &t, int32_t k) {
    const double cx = leaf_random(k, 0, 0, SIZE), cy = leaf_random(k, 1, 0, SIZE);
    const double heading = leaf_random(k, 2, 0, 2 * std::numbers::pi);
    const double length = leaf_random(k, 3, 40, 72);
    const double width = length * leaf_random(k, 4, 0.36, 0.5);
    const double shade = leaf_random(k, 5, 0.62, 0.92);
    const double ax = std::cos(heading), ay = std::sin(heading);
    const double half = length / 2;
    const int32_t reach = static_cast<int32_t>(half) + 2;
    const int32_t x0 = static_cast<int32_t>(cx), y0 = static_cast<int32_t>(cy);
    for (int32_t dy = -reach; dy <= reach; ++dy)
        for (int32_t dx = -reach; dx <= reach; ++dx) {
            const double px = x0 + dx + 0.5 - cx, py = y0 + dy + 0.5 - cy;
            const double u = px * ax + py * ay;  // along the leaf, base to tip
            const double v = -px * ay + py * ax; // across it
            const double s = u / half;
            if (s <= -1 || s >= 1) continue;
            // Fuller towards the base, pointed at both ends.
            const double half_width = 0.5 * width * std::pow(1 - s * s, 0.8) * (1.05 - 0.15 * s);
            const double across = std::fabs(v);
            if (across >= half_width) continue;
            const int32_t column = ((x0 + dx) % SIZE + SIZE) % SIZE;
            const int32_t row = ((y0 + dy) % SIZE + SIZE) % SIZE;
            const int32_t i = row * SIZE + column;
            const double rim = across / half_width;
            double a = shade * (0.8 + 0.2 * (1 - rim * rim)) * (1 - 0.12 * std::max(0.0, s));
            if (across < 0.9) a *= 0.82; // the midrib
            if (rim > 0.9) a *= 0.86;    // the rim
            t.brightness[i] = a;
            // Herringbone veins: the stripe phase follows u - slope |v|; within a vein's width
            // (and along the midrib) it is put on the groove's centre, elsewhere kept clear of it.
            const double phase = (u - VEIN_SLOPE * across) / VEIN_SPACING;
            const double nearest = std::floor(phase + 0.5);
            const double gap = (phase - nearest) * VEIN_SPACING / std::sqrt(1 + VEIN_SLOPE * VEIN_SLOPE);
            double stripe = phase * VEIN_PERIOD;
            const bool on_vein = (std::fabs(gap) < VEIN_HALF_WIDTH && rim < 0.85) || across < 0.8;
            if (on_vein)
                stripe = nearest * VEIN_PERIOD;
            else if (std::fabs(stripe - nearest * VEIN_PERIOD) < GROOVE_CLEARANCE)
                stripe = nearest * VEIN_PERIOD + (stripe < nearest * VEIN_PERIOD ? -1 : 1) * GROOVE_CLEARANCE;
            t.vein[i] = stripe;
            t.leaf[i] = true;
        }
}

const Texels &leaf_texels() {
    static Texels t;
    static bool made = false;
    if (made) return t;
    for (int32_t row = 0; row < SIZE; ++row)
        for (int32_t column = 0; column < SIZE; ++column) {
            const int32_t i = row * SIZE + column;
            t.brightness[i] = 0.2 + 0.17 * tile_fbm(SEED_BED, SIZE, 8, 4, column, row);
            t.vein[i] = 0;
            t.leaf[i] = false;
        }
    for (int32_t k = 0; k < LEAF_COUNT; ++k) paint_leaf(t, k);
    made = true;
    return t;
}

uint8_t to_byte(double v) {
    return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

} // namespace

Bytes bake_leaf_n() {
    const Texels &t = leaf_texels();
    Bytes out(LEAF_CHUNK_BYTES);
    for (int32_t row = 0; row < SIZE; ++row)
        for (int32_t column = 0; column < SIZE; ++column) {
            const int32_t i = row * SIZE + column;
            const double grit = tile_fbm(SEED_GRIT, SIZE, 32, 2, column, row);
            double a = t.brightness[i] + 0.04 * grit;
            // A leaf never sinks into the bed's colours, which the effect picks below 0.42.
            if (t.leaf[i]) a = std::max(a, 0.45);
            out[static_cast<size_t>(i)] = to_byte(255 * a);
        }
    return out;
}
BAKE_CHUNK(LEAF_BRIGHTNESS_CHUNK, bake_leaf_n);

Bytes bake_leaf_v() {
    const Texels &t = leaf_texels();
    Bytes out(LEAF_CHUNK_BYTES);
    for (int32_t row = 0; row < SIZE; ++row)
        for (int32_t column = 0; column < SIZE; ++column) {
            const int32_t i = row * SIZE + column;
            if (!t.leaf[i]) continue; // the bed shows no veins whatever its phase
            // The phase that moves the stripe through column onto the wanted vein position.
            const double shift =
                std::fmod(std::fmod(t.vein[i] - column, VEIN_PERIOD) + VEIN_PERIOD, VEIN_PERIOD);
            out[static_cast<size_t>(i)] = to_byte(shift / PHASE_STEP);
        }
    return out;
}
BAKE_CHUNK(LEAF_VEIN_CHUNK, bake_leaf_v);
