// IFS: a rotating 3-D point cloud from the chaos game of four slowly morphing affine maps.
#include "effects/ifs_internal.h"
#include "pipeline/words.h"
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t IFS_POINTS = 10000;
constexpr int32_t IFS_LEVELS = 16;
constexpr int32_t IFS_HUES = 32;
constexpr int32_t IFS_COEFFICIENTS = 48;

constexpr GradientStop IFS_GRADIENT[8] = {
    {0.0, 60, 190, 255},   {0.12, 70, 110, 235}, {0.25, 60, 60, 130},   {0.4, 90, 170, 215},
    {0.55, 140, 215, 225}, {0.7, 80, 70, 140},   {0.85, 170, 240, 235}, {1.0, 120, 190, 200},
};

struct IfsWave {
    double frequency, offset;
};

// Coefficient j of map m uses wave 12 m + j; the maps are x' = C0 x + C1 y + C2 z + C3,
// y' = C4 x + C5 y + C6 z + C7, z' = C8 x + C9 y + C10 z + C11.
constexpr IfsWave IFS_COEFF_WAVES[IFS_COEFFICIENTS] = {
    // map 0
    {0.052456, 8.1},
    {0.06456, 6.5},
    {0.07256, 8.5},
    {0.061757, 9.7},
    {0.0716567, 7.6},
    {0.052453, 4.5},
    {0.071456, 6.4},
    {0.066727, 5.8},
    {0.056582, 6.9},
    {0.0787782, 7.0},
    {0.05324, 4.9},
    {0.076635, 8.6},
    // map 1
    {0.063167, 3.5},
    {0.079827, 9.4},
    {0.062732, 2.3},
    {0.05578, 9.7},
    {0.068682, 7.6},
    {0.072686, 6.8},
    {0.0687376, 5.9},
    {0.0524527, 9.0},
    {0.0776327, 0.6},
    {0.06676, 3.5},
    {0.072457, 0.7},
    {0.06782, 4.3},
    // map 2
    {0.052682, 6.4},
    {0.077276, 7.5},
    {0.0686862, 9.7},
    {0.0712356, 0.3},
    {0.06628, 3.7},
    {0.05852, 0.8},
    {0.061425, 5.6},
    {0.07762, 7.7},
    {0.06345, 9.5},
    {0.07257, 8.4},
    {0.0652, 3.3},
    {0.05124, 1.6},
    // map 3
    {0.0654, 2.3},
    {0.072453, 3.4},
    {0.06762, 7.5},
    {0.065268, 6.6},
    {0.05268, 8.5},
    {0.06352, 3.7},
    {0.0722142, 9.3},
    {0.0634, 5.8},
    {0.072352, 7.9},
    {0.05145, 8.5},
    {0.0645, 9.4},
    {0.0725, 3.3},
};

uint8_t ifs_palette[256][3];
double ifs_phase_origin = 0.0;
PackedPixel ifs_color_table[IFS_LEVELS][IFS_HUES];
static_assert(sizeof ifs_palette == 768 && sizeof ifs_color_table == 512 * 4);

// The view rotation of a frame.
struct IfsView {
    double c1, s1, c2, s2;
};

// Compiler vectors (plain lanes on any target): two doubles side by side and their comparison
// masks (four 32-bit words and four pixels: pipeline/words.h).
typedef double IfsPair __attribute__((vector_size(16)));
typedef int64_t IfsMask __attribute__((vector_size(16)));

// Points whose orbit runs ahead of their views: small enough to stay in the first-level cache.
constexpr int32_t IFS_BLOCK = 400;
static_assert(IFS_POINTS % IFS_BLOCK == 0 && IFS_BLOCK % 2 == 0);

// Rounding through a biased constant: for any double v, v + 1.5 * 2^52 + 2^31 is that constant plus
// round_to_int(v) (ties to even; the constant is even) exactly when round_to_int(v) lies in 32 bits,
// and then its top word is IFS_BIASED_TOP; any other v (huge, infinite, NaN) gives another top word.
// The sum less the constant is then the rounded value itself, as a double.
constexpr double IFS_BIASED_ROUND = 6755401588539392.0;
constexpr int32_t IFS_BIASED_TOP = 0x43380000;
// Plain rounding for values well inside 32 bits: the rounded value is the low word of v + 1.5 * 2^52.
constexpr double IFS_ROUND = 6755399441055744.0;

// The map of each orbit step. The chaos game's random state restarts with every frame, so the
// sequence of maps is the same in all of them: s = ((s + 157) rotated left by 11) ^ 157, and the
// top byte r of s picks map 0 below 30, 1 below 150, 2 below 210 and 3 from there on.
constexpr std::array<uint8_t, IFS_POINTS> IFS_MAP_SEQUENCE = [] {
    std::array<uint8_t, IFS_POINTS> maps{};
    uint32_t s = 0;
    for (int32_t n = 0; n < IFS_POINTS; ++n) {
        s += 157u;
        s = ((s << 11) | (s >> 21)) ^ 157u;
        const uint32_t r = s >> 24;
        maps[n] = r < 30 ? 0 : r < 150 ? 1 : r < 210 ? 2 : 3;
    }
    return maps;
}();

// The coefficients of one map for a frame, laid out for the step of a point: the rows of x' and y'
// side by side in vector lanes, the row of z' apart; 128 bytes, so that a map number becomes its
// place with one shift.
struct alignas(128) IfsMap {
    IfsPair xy[4]; // (C0, C4), (C1, C5), (C2, C6), (C3, C7)
    double z[4];   // C8, C9, C10, C11
};
static_assert(sizeof(IfsMap) == 128);

// The depth level d = ((1648 - zc) * 16) / 3297 of each zc + 824 = zi clamped to 0..1648, times
// the 32 hues of a level: the row of the colour table.
constexpr std::array<uint16_t, 1649> IFS_LEVEL_ROWS = [] {
    std::array<uint16_t, 1649> rows{};
    for (int32_t z = 0; z <= 1648; ++z)
        rows[z] = static_cast<uint16_t>(((1648 - (z - 824)) * 16) / 3297 * IFS_HUES);
    return rows;
}();
// The levels a dot can take, from the farthest (zi = 1648) to the nearest (zi = 0): the colour
// table's other rows are never read, so they are not built.
constexpr int32_t IFS_FARTHEST_LEVEL = IFS_LEVEL_ROWS[1648] / IFS_HUES;
constexpr int32_t IFS_NEAREST_LEVEL = IFS_LEVEL_ROWS[0] / IFS_HUES;
static_assert(IFS_FARTHEST_LEVEL == 3 && IFS_NEAREST_LEVEL == 11);

// a < b ? a : b and a > b ? a : b in each lane (b when either is NaN).
inline IfsPair ifs_min(IfsPair a, IfsPair b) {
    return a < b ? a : b;
}
inline IfsPair ifs_max(IfsPair a, IfsPair b) {
    return a > b ? a : b;
}

// The 2x2 dot of colour at p with the saturating add, the four pixels in one vector.
inline void ifs_add_dot(PackedPixel *p, PackedPixel colour) {
    uint64_t top, bottom;
    std::memcpy(&top, p, sizeof top);
    std::memcpy(&bottom, p + SCREEN_WIDTH, sizeof bottom);
    const Words sum =
        reinterpret_cast<Words>(IfsMask{static_cast<int64_t>(top), static_cast<int64_t>(bottom)}) + colour;
    const Words carry = sum & LANE_CARRY_MASK;
    const IfsMask out = reinterpret_cast<IfsMask>((sum | (carry - (carry >> 8))) & LANE_VALUE_MASK);
    top = static_cast<uint64_t>(out[0]);
    bottom = static_cast<uint64_t>(out[1]);
    std::memcpy(p, &top, sizeof top);
    std::memcpy(p + SCREEN_WIDTH, &bottom, sizeof bottom);
}

// Views the orbit points at p[0] and p[1] of the coordinates x, y and z, each with the hue of its
// jump from the point before it (at p[-1]), and adds the dots of those on the layer: the steps of
// one point at a time, in each lane.
inline void ifs_draw_pair(PackedPixel *dst, const IfsView &view, const double *px, const double *py,
                          const double *pz) {
    IfsPair x, y, z, x_before, y_before, z_before;
    std::memcpy(&x, px, sizeof x);
    std::memcpy(&y, py, sizeof y);
    std::memcpy(&z, pz, sizeof z);
    std::memcpy(&x_before, px - 1, sizeof x_before);
    std::memcpy(&y_before, py - 1, sizeof y_before);
    std::memcpy(&z_before, pz - 1, sizeof z_before);
    // The hue: round_to_int of the squared jump, which keeps the rounded value modulo 2^32 for any
    // jump below 2^51; only its low five bits are used, and larger (or non-finite) jumps give some
    // hue in 0..31.
    const IfsPair jx = x - x_before, jy = y - y_before, jz = z - z_before;
    const SignedWords hue = reinterpret_cast<SignedWords>(jx * jx + jy * jy + jz * jz + IFS_ROUND) & 31;
    const double c1 = view.c1, s1 = view.s1, c2 = view.c2, s2 = view.s2;
    const IfsPair X1 = x * c1 - y * s1;
    const IfsPair Y1 = y * c1 + x * s1;
    const IfsPair Z1 = z * c2 - X1 * s2;
    const IfsPair X2 = X1 * c2 + z * s2;
    const IfsPair Y2 = Y1 * c1 - Z1 * s1;
    const IfsPair Z2 = Y1 * s1 + Z1 * c1;
    const IfsPair bx = 8192.0 * X2 + IFS_BIASED_ROUND, by = 8192.0 * Y2 + IFS_BIASED_ROUND,
                  bz = 8192.0 * Z2 + IFS_BIASED_ROUND;
    // 8192 times a coordinate must round into 32 bits. While the maps still expand (the first
    // ~0.07 s) the orbit leaves any representable range, up to infinities and NaN, which fails
    // this test: such points are dropped rather than wrapped to a meaningless position. The test
    // of the top words is spread over the whole of each 64-bit lane.
    const SignedWords fits_words = (reinterpret_cast<SignedWords>(bx) == IFS_BIASED_TOP) &
                                   (reinterpret_cast<SignedWords>(by) == IFS_BIASED_TOP) &
                                   (reinterpret_cast<SignedWords>(bz) == IFS_BIASED_TOP);
    const IfsMask fits =
        reinterpret_cast<IfsMask>(__builtin_shufflevector(fits_words, fits_words, 1, 1, 3, 3));
    // xi, yi and zi, exact as doubles for every lane that fits.
    const IfsPair xi = bx - IFS_BIASED_ROUND, yi = by - IFS_BIASED_ROUND, zi = bz - IFS_BIASED_ROUND;
    // w = (zi >> 4) + 824: (zi - 7.5) / 16 lies within 15/32 of zi >> 4, so it rounds to it, and
    // the rounded sum less (1.5 * 2^52 - 824) is exact.
    const IfsPair w = ((zi - 7.5) * 0.0625 + IFS_ROUND) - (IFS_ROUND - 824.0);
    const IfsPair sx = xi * 6.104736328125 / w + 160 - 0.5;
    const IfsPair sy = yi * 5.0872802734375 / w + 100 - 0.5;
    const IfsPair hx = sx - 0.5, hy = sy - 0.5;
    // A point that fits is drawn when it is in front of the viewer (w > 0, so w >= 1 as w is
    // whole), sx >= 0, sy >= 0, px = round_to_int(hx) < 319 and py = round_to_int(hy) < 199; as
    // 318.5 rounds to the even 318, px < 319 exactly when hx <= 318.5, and py < 199 when
    // hy <= 198.5. All hold when the least of sx, sy, 318.5 - hx, 198.5 - hy and w - 1 is >= 0 (a
    // difference has the sign of its comparison). Where w >= 1 every term is finite; elsewhere
    // w - 1 < 0 comes last, and a NaN met before gives way to it.
    IfsPair least = ifs_min(sx, sy);
    least = ifs_min(least, 318.5 - hx);
    least = ifs_min(least, 198.5 - hy);
    least = ifs_min(least, w - 1.0);
    const IfsMask drawn = fits & (least >= 0.0);
    // The dot's offset py * 320 + px: integers far below 2^52, so the sum is exact.
    const IfsPair offset = ((hy + IFS_ROUND) - IFS_ROUND) * SCREEN_WIDTH + (hx + IFS_ROUND);
    // zi clamped to 0..1648 (zc = zi - 824 clamped to -824..824) picks the depth level.
    const IfsPair depth = ifs_min(ifs_max(zi, IfsPair{0.0, 0.0}), IfsPair{1648.0, 1648.0}) + IFS_ROUND;
    const SignedWords offset_words = reinterpret_cast<SignedWords>(offset);
    const SignedWords depth_words = reinterpret_cast<SignedWords>(depth);
    for (int32_t lane = 0; lane < 2; ++lane) {
        if (!drawn[lane]) continue;
        ifs_add_dot(dst + offset_words[2 * lane],
                    (&ifs_color_table[0][0])[IFS_LEVEL_ROWS[depth_words[2 * lane]] + hue[2 * lane]]);
    }
}

} // namespace

int32_t ifs_hue_weight(double t) {
    return round_to_int(128.0 * (1.0 - std::cos(std::fmod(t, 1.0) * 4096.0 * CIRCLE_STEP_8192)));
}

void ifs_precalc() {
    build_gradient_table(IFS_GRADIENT, 8, ifs_palette);
    ifs_phase_origin = std::floor(104653889.0 + 0.5);
}

void ifs_render(double t, PackedPixel *dst) {
    double a = std::sin(0.08 * t);
    double c1 = std::cos(a), s1 = std::sin(a);
    double c2 = std::cos(0.17 * t), s2 = std::sin(0.17 * t);

    double amplitude = 0.9 * std::pow(0.99, 60.0 * t);
    if (amplitude < 0.7) amplitude = 0.7;
    double phase = 2.3 * t + ifs_phase_origin;
    double C[IFS_COEFFICIENTS];
    for (int32_t k = 0; k < IFS_COEFFICIENTS; ++k)
        C[k] = amplitude * std::cos(phase * IFS_COEFF_WAVES[k].frequency + IFS_COEFF_WAVES[k].offset);

    int32_t wb = ifs_hue_weight(t);
    // Each hue's blend times 1/256, the same for every level.
    double blend[IFS_HUES][3];
    for (int32_t q = 0; q < IFS_HUES; ++q) {
        const uint8_t *from = ifs_palette[8 * q];
        const uint8_t *to = ifs_palette[(64 + 8 * q) % 256];
        for (int32_t k = 0; k < 3; ++k) blend[q][k] = (from[k] * (255 - wb) + to[k] * wb) * 0.00390625;
    }
    for (int32_t d = IFS_FARTHEST_LEVEL; d <= IFS_NEAREST_LEVEL; ++d) {
        double level = (d + 0.5) * 0.0625 * 2.0 * 0.75 * 0.25 * 4.0;
        for (int32_t q = 0; q < IFS_HUES; ++q)
            ifs_color_table[d][q] = pack_rgb(blend[q][0] * level, blend[q][1] * level, blend[q][2] * level);
    }

    clear_pixels(dst, SCREEN_PIXELS);

    // The orbit is a chain, each point from the one before; the view of a point is not. So the
    // orbit runs a block of points ahead, and the views are then taken two points at a time in
    // vector lanes, with the same double operations in the same order as one at a time.
    const IfsView view = {c1, s1, c2, s2};
    IfsMap maps[4];
    for (int32_t m = 0; m < 4; ++m) {
        const double *c = C + 12 * m;
        for (int32_t j = 0; j < 4; ++j) {
            maps[m].xy[j] = IfsPair{c[j], c[4 + j]};
            maps[m].z[j] = c[8 + j];
        }
    }
    // The orbit point: (x, y) in two lanes, z apart.
    IfsPair xy = {0.0, 0.0};
    double z = 0.0;
    // A block's points from index 2 on (aligned for pairs), the point before them at index 1.
    alignas(16) double bx[IFS_BLOCK + 2], by[IFS_BLOCK + 2], bz[IFS_BLOCK + 2];
    for (int32_t first = 0; first < IFS_POINTS; first += IFS_BLOCK) {
        bx[1] = xy[0];
        by[1] = xy[1];
        bz[1] = z;
        for (int32_t n = 0; n < IFS_BLOCK; ++n) {
            const IfsMap &m = maps[IFS_MAP_SEQUENCE[first + n]];
            const double x = xy[0], y = xy[1];
            // x' and y' in the two lanes, each with the operations of its own row in order.
            const IfsPair nxy =
                IfsPair{x, x} * m.xy[0] + IfsPair{y, y} * m.xy[1] + IfsPair{z, z} * m.xy[2] + m.xy[3];
            const double nz = m.z[0] * x + m.z[1] * y + m.z[2] * z + m.z[3];
            bx[2 + n] = nxy[0];
            by[2 + n] = nxy[1];
            bz[2 + n] = z = nz;
            xy = nxy;
        }
        for (int32_t n = 2; n < IFS_BLOCK + 2; n += 2) ifs_draw_pair(dst, view, bx + n, by + n, bz + n);
    }
}

extern const Effect ifs_effect = {
    EffectKind::IFS, "ulm-ifs", ifs_precalc, simple_render<ifs_render>, {}, nullptr,
};
