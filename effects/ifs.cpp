// IFS: a rotating 3-D point cloud from the chaos game of four slowly morphing affine maps.
#include "effects/ifs_internal.h"
#include <cmath>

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

// 8192 * coordinate rounded to a 32-bit fixed-point value, or false when the rounded value does
// not fit: while the maps are still expanding (the first ~0.07 s) the orbit leaves any
// representable range (up to infinities and NaN), and such points are dropped rather than
// wrapped to a meaningless position.
inline bool ifs_fixed(double scaled, int32_t *out) {
    if (!(scaled >= -2147483648.5 && scaled < 2147483647.5)) return false;
    *out = round_to_int(scaled);
    return true;
}

} // namespace

int32_t ifs_hue_weight(double t) {
    return round_to_int(128.0 * (1.0 - std::cos(std::fmod(t, 1.0) * 4096.0 * 0.000766990234375)));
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
    for (int32_t d = 0; d < IFS_LEVELS; ++d) {
        double level = (d + 0.5) * 0.0625 * 2.0 * 0.75 * 0.25 * 4.0;
        for (int32_t q = 0; q < IFS_HUES; ++q) {
            const uint8_t *from = ifs_palette[8 * q];
            const uint8_t *to = ifs_palette[(64 + 8 * q) % 256];
            double v[3];
            for (int32_t k = 0; k < 3; ++k) v[k] = (from[k] * (255 - wb) + to[k] * wb) * 0.00390625 * level;
            ifs_color_table[d][q] = pack_rgb(v[0], v[1], v[2]);
        }
    }

    clear_pixels(dst, SCREEN_PIXELS);

    double x = 0.0, y = 0.0, z = 0.0;
    uint32_t s = 0;
    for (int32_t n = 0; n < IFS_POINTS; ++n) {
        s += 157u;
        s = ((s << 11) | (s >> 21)) ^ 157u;
        uint32_t r = s >> 24;
        const double *m = r < 30 ? C : r < 150 ? C + 12 : r < 210 ? C + 24 : C + 36;
        double nx = m[0] * x + m[1] * y + m[2] * z + m[3];
        double ny = m[4] * x + m[5] * y + m[6] * z + m[7];
        double nz = m[8] * x + m[9] * y + m[10] * z + m[11];
        // round_to_int keeps the rounded value modulo 2^32 for any jump below 2^51, and only the
        // low five bits are used; larger (or non-finite) jumps give some hue in 0..31.
        int32_t q = round_to_int((nx - x) * (nx - x) + (ny - y) * (ny - y) + (nz - z) * (nz - z)) & 31;
        x = nx;
        y = ny;
        z = nz;

        double X1 = x * c1 - y * s1;
        double Y1 = y * c1 + x * s1;
        double Z1 = z * c2 - X1 * s2;
        double X2 = X1 * c2 + z * s2;
        double Y2 = Y1 * c1 - Z1 * s1;
        double Z2 = Y1 * s1 + Z1 * c1;

        int32_t xi, yi, zi;
        if (!ifs_fixed(8192.0 * X2, &xi) || !ifs_fixed(8192.0 * Y2, &yi) || !ifs_fixed(8192.0 * Z2, &zi))
            continue;
        int32_t w = (zi >> 4) + 824;
        if (w <= 0) continue;
        // zi - 824 clamped to -824..824, clamped first so that no value of zi can overflow.
        int32_t zc = (zi < 0 ? 0 : zi > 1648 ? 1648 : zi) - 824;
        double sx = xi * 6.104736328125 / w + 160 - 0.5;
        double sy = yi * 5.0872802734375 / w + 100 - 0.5;
        if (sx < 0 || sy < 0) continue;
        // Rounding is exact only below 2^31; anything that far right or down is off the layer.
        if (sx >= 65536.0 || sy >= 65536.0) continue;
        int32_t px = round_to_int(sx - 0.5), py = round_to_int(sy - 0.5);
        if (px >= 319 || py >= 199) continue;
        int32_t d = ((1648 - zc) * 16) / 3297;
        PackedPixel colour = ifs_color_table[d][q];
        PackedPixel *p = dst + py * SCREEN_WIDTH + px;
        p[0] = saturating_add(p[0], colour);
        p[1] = saturating_add(p[1], colour);
        p[SCREEN_WIDTH] = saturating_add(p[SCREEN_WIDTH], colour);
        p[SCREEN_WIDTH + 1] = saturating_add(p[SCREEN_WIDTH + 1], colour);
    }
}

extern const Effect ifs_effect = {
    EffectKind::IFS,
    "ulm-ifs",
    ifs_precalc,
    [](double t, PackedPixel *dst, const RenderSettings &) { ifs_render(t, dst); },
    {},
    nullptr};
