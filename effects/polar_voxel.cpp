// Polar voxel: a height field ray cast in all directions from a gliding camera and unrolled round the
// screen centre, so the landscape becomes a circular world.
#include "effects/polar_voxel_internal.h"
#include "archive/chunk_reader.h"
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int32_t POLAR_MAP_MASK = POLAR_MAP_BYTES - 1;
constexpr int32_t POLAR_TILE_SIZE = 128;
constexpr int32_t POLAR_SAMPLES = 128;      // sample indices along a ray (96 of them are taken)
constexpr int32_t POLAR_BILINEAR_NEAR = 16; // samples near enough for a smoothed height
constexpr int32_t POLAR_SINE_SIZE = 8192;
constexpr int32_t POLAR_ROW = POLAR_MAP_SIZE;
static_assert(SCREEN_PIXELS % 8 == 0, "the screen gather runs eight pixels at a time");
static_assert((POLAR_MAP_BYTES & POLAR_MAP_MASK) == 0, "the map wraps with a mask");

uint8_t polar_bump_tile[POLAR_TILE_SIZE * POLAR_TILE_SIZE];
// The ramps and the texture colours hold their three channels in the lanes of one packed pixel, so
// that light and texture add and saturate in one step.
PackedPixel polar_light_ramps[256];
PackedPixel polar_texture_colors[65536];
uint8_t polar_light_pool[POLAR_MAP_BYTES];
// Each map position's two heights side by side, the map's in bits 0..7 and the bump tile's in bits
// 16..23, so that one multiplication blends them (see polar_height_at). The bytes between hold the
// two texture channels (b in bits 8..15, a in bits 24..31): a shaded sample's word is already
// loaded by the ray, which spares two scattered reads from the texture maps.
uint32_t polar_terrain[POLAR_MAP_BYTES];
int32_t polar_distance_profile[POLAR_SAMPLES];
int32_t polar_sin_table[POLAR_SINE_SIZE];
// Half-words: an index is at most 151 + 152 * 255, and the gather streams the whole map every frame.
uint16_t polar_screen_map[SCREEN_PIXELS];
PackedPixel polar_image[POLAR_ANGLES][POLAR_RADII];
// ceil(2^48 / n) for span lengths n = 1..255: a step |d| * 65536 / n (|d| <= 254) is then
// (|d| * m) >> 32 exactly, since the error |d| * (m - 2^48 / n) / 2^32 < 2^-24 never carries the
// quotient past the next integer, at least 1/n away. Multiplying spares three long divisions a span.
uint64_t polar_span_reciprocal[256];
static_assert(sizeof polar_bump_tile == 16384 && sizeof polar_light_ramps == 256 * 4 &&
              sizeof polar_texture_colors == 65536 * 4 && sizeof polar_light_pool == 512 * 512 &&
              sizeof polar_terrain == 512 * 512 * 4 && sizeof polar_distance_profile == 128 * 4 &&
              sizeof polar_sin_table == 8192 * 4 && sizeof polar_screen_map == 64000 * 2 &&
              POLAR_RADII * POLAR_ANGLES <= 65536 && sizeof polar_image == 256 * 152 * 4);

constexpr uint32_t POLAR_HEIGHT_BITS = 0x00FF00FFu;

// The blend weights as one multiplier: wb + wc * 65536, for wb in 0..256 and wc = 255 - wb.
inline uint32_t polar_blend(int32_t wb, int32_t wc) {
    return static_cast<uint32_t>(wb) + (static_cast<uint32_t>(wc) << 16);
}

// (wb * bump + wc * map) >> 8. With the texture bytes masked off, multiplying the paired heights by the
// paired weights puts wb * bump + wc * map in bits 16..31: the low product map * wb stays below 65536, and
// the sum itself, at most 255 * 255 (or 256 * 255 - map with wc = -1), never reaches 65536 or goes below 0.
inline int32_t polar_height_at(uint32_t p, uint32_t blend) {
    return static_cast<int32_t>(((polar_terrain[p] & POLAR_HEIGHT_BITS) * blend) >> 24);
}

inline uint32_t polar_wrap(uint32_t p) {
    return p & static_cast<uint32_t>(POLAR_MAP_MASK);
}

// Inlined into the ray loop at both of its calls: the call and the colour passed back in memory
// cost about 5 % of the frame.
[[gnu::always_inline]] inline PolarColor polar_shade_at(uint32_t p, int32_t k, uint32_t blend, int32_t dl) {
    const int32_t hu = polar_height_at(polar_wrap(p - 4 * POLAR_ROW), blend);
    const int32_t hd = polar_height_at(polar_wrap(p + 4 * POLAR_ROW), blend);
    const int32_t hl = polar_height_at(polar_wrap(p - 4), blend);
    const int32_t hr = polar_height_at(polar_wrap(p + 4), blend);
    // The slope pushes the light pool sideways: a cheap bump map. dl may be any 32-bit value far
    // from the usual times, so the sum wraps as unsigned.
    const uint32_t shifted =
        static_cast<uint32_t>(4 * ((hl - hr) + 512 * (hu - hd))) + static_cast<uint32_t>(dl) + p;
    const int32_t light = polar_light_pool[polar_wrap(shifted)];
    // a * 256 + b
    const uint32_t word = polar_terrain[p];
    const int32_t pair = static_cast<int32_t>((word >> 16 & 0xFF00u) | (word >> 8 & 0xFFu));
    const int32_t fade = (128 - k) * 8 < 511 ? (128 - k) * 8 : 511;
    // Both operands are clean and no lane sum reaches 512, so the lanes saturate at 255 without
    // disturbing each other.
    const PackedPixel lit = saturating_add(polar_light_ramps[light], polar_texture_colors[pair]);
    return {static_cast<int32_t>(lit & 0xFF) * fade >> 9,
            static_cast<int32_t>((lit >> 10) & 0xFF) * fade >> 9,
            static_cast<int32_t>(lit >> 20) * fade >> 9};
}

void polar_build_tables(const uint8_t *heights, const uint8_t *texture_a, const uint8_t *texture_b) {
    for (int32_t y = -64; y < 64; ++y)
        for (int32_t x = -64; x < 64; ++x) {
            const double xs = x / 18.0, ys = y / 18.0;
            polar_bump_tile[(y + 64) * POLAR_TILE_SIZE + (x + 64)] =
                static_cast<uint8_t>(70.0 + 185.0 * std::exp(-(xs * xs + ys * ys)));
        }
    for (int32_t j = 0; j < 256; ++j) {
        const double v = j / 255.0;
        polar_light_ramps[j] = pack_lanes(static_cast<uint32_t>(200.0 * v), static_cast<uint32_t>(170.0 * v),
                                          static_cast<uint32_t>(230.0 * std::fmin(1.0, 1.3 * v)));
    }
    for (int32_t a = 0; a < 256; ++a)
        for (int32_t b = 0; b < 256; ++b) {
            const double A = a / 255.0, B = b / 255.0;
            polar_texture_colors[a * 256 + b] =
                pack_lanes(static_cast<uint32_t>(170.0 * A * B + 30.0 * A + 40.0),
                           static_cast<uint32_t>(50.0 * A * (1.0 - B) + 20.0),
                           static_cast<uint32_t>(120.0 * A * B + 50.0));
        }
    // The pool's light depends only on the squared distance, a whole number: the 262,144 cells have
    // 22,026 of them, and each is lit once.
    constexpr int32_t FARTHEST = 2 * 256 * 256;
    std::vector<int16_t> pool_light(FARTHEST + 1, -1);
    for (int32_t r = 0; r < POLAR_MAP_SIZE; ++r)
        for (int32_t q = 0; q < POLAR_MAP_SIZE; ++q) {
            const double dq = q - 256, dr = r - 256;
            const double square = dq * dq + dr * dr;
            int16_t &light = pool_light[static_cast<size_t>(square)];
            if (light < 0) {
                const double d = std::sqrt(square) / 256.0;
                light = static_cast<int16_t>(
                    static_cast<uint8_t>(round_to_int(255.0 * std::exp(-40.0 * (d * d)))));
            }
            polar_light_pool[r * POLAR_MAP_SIZE + q] = static_cast<uint8_t>(light);
        }
    for (int32_t k = 0; k < POLAR_SAMPLES; ++k) {
        const float f =
            static_cast<float>(std::sin(std::numbers::pi * k / 512.0) * std::pow(1.0 - k / 512.0, 8.94));
        polar_distance_profile[k] = round_to_int(static_cast<double>(f) * 7.5 * 65536.0);
    }
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            const double X = (x - 160) * 1.6, Y = (100 - y) * 1.6;
            const int32_t angle = round_to_int(std::atan2(Y, X) * 256.0 / std::numbers::pi * 0.5) & 255;
            const int32_t radius = round_to_int(std::sqrt(X * X + Y * Y) * 0.5);
            polar_screen_map[y * SCREEN_WIDTH + x] =
                static_cast<uint16_t>(radius >= POLAR_RADII ? 0 : radius + POLAR_RADII * angle);
        }
    for (int32_t i = 0; i < POLAR_SINE_SIZE; ++i)
        polar_sin_table[i] = round_to_int(8192.0 * std::sin(i * CIRCLE_STEP_8192));
    for (int32_t n = 1; n < 256; ++n)
        polar_span_reciprocal[n] =
            ((uint64_t{1} << 48) + static_cast<uint64_t>(n) - 1) / static_cast<uint64_t>(n);
    // The bump tile repeats every 128 rows and columns.
    for (int32_t p = 0; p < POLAR_MAP_BYTES; ++p) {
        const int32_t tile = (p >> 9 & 127) * POLAR_TILE_SIZE + (p & 127);
        polar_terrain[p] = heights[p] | static_cast<uint32_t>(texture_b[p]) << 8 |
                           static_cast<uint32_t>(polar_bump_tile[tile]) << 16 |
                           static_cast<uint32_t>(texture_a[p]) << 24;
    }
}

// What one ray needs besides its direction.
struct PolarRay {
    int32_t wb, wc, dl, hs, hz;
    const int32_t *level; // the stretched height of each blended height 0..255, for the far samples
    // Per filled radius 0..255, the first sample index from which no sample can reach beyond it
    // (128 when every index still can).
    const int32_t *stop;
};

// The quotient d * 65536 / n truncated toward zero, like the division it stands for.
inline int32_t polar_span_step(int32_t d, int32_t n) {
    const uint64_t magnitude = static_cast<uint64_t>(d < 0 ? -d : d);
    const int32_t q = static_cast<int32_t>((magnitude * polar_span_reciprocal[n]) >> 32);
    return d < 0 ? -q : q;
}

// Fills the cells from radius `from` up to the span's end (at most the picture's edge) with a ramp
// from colour a to colour b spread over n radii (1..255), in 16.16 per lane.
[[gnu::always_inline]] inline void polar_fill_span(PackedPixel *cells, int32_t from, int32_t end, int32_t n,
                                                   const PolarColor &a, const PolarColor &b) {
    // A span of one radius takes the whole step at once and lands on b exactly; nearly half the
    // spans are that short.
    if (n == 1) {
        if (from < end)
            cells[from] = pack_lanes(static_cast<uint32_t>(b.red), static_cast<uint32_t>(b.green),
                                     static_cast<uint32_t>(b.blue));
        return;
    }
    const int32_t step_r = polar_span_step(b.red - a.red, n);
    const int32_t step_g = polar_span_step(b.green - a.green, n);
    const int32_t step_b = polar_span_step(b.blue - a.blue, n);
    // The half for rounding is added once, up front.
    int32_t red = a.red * 65536 + step_r + 32768;
    int32_t green = a.green * 65536 + step_g + 32768;
    int32_t blue = a.blue * 65536 + step_b + 32768;
    for (int32_t r = from; r < end; ++r) {
        cells[r] = pack_lanes(static_cast<uint32_t>(red >> 16), static_cast<uint32_t>(green >> 16),
                              static_cast<uint32_t>(blue >> 16));
        red += step_r;
        green += step_g;
        blue += step_b;
    }
}

// A ray's drawing so far: the filled radius, the colour of the last visible sample and its index.
struct PolarRayState {
    PackedPixel *cells;
    int32_t filled;
    int32_t last_visible; // -1 before the first
    PolarColor previous;
};

inline uint32_t polar_position(uint32_t u, uint32_t v) {
    const int32_t row = static_cast<int32_t>(u) >> 16, column = static_cast<int32_t>(v) >> 16;
    return polar_wrap(static_cast<uint32_t>(row * POLAR_ROW) + static_cast<uint32_t>(column));
}

// A visible sample to draw: sample k at map position p, projected to radius (beyond the filled
// radius), and the sample before it, index prev_k at position (prev_u, prev_v).
struct PolarSample {
    uint32_t p;
    int32_t k, radius, prev_k;
    uint32_t prev_u, prev_v;
};

// Draws a visible sample. The sample before it starts the colour ramp: its shade is the remembered
// colour when it was the last visible one, else it was hidden and is shaded now.
[[gnu::always_inline]] inline void polar_draw_sample(PolarRayState &s, const PolarRay &ray, uint32_t blend,
                                                     const PolarSample &sample) {
    if (s.last_visible != sample.prev_k)
        s.previous =
            polar_shade_at(polar_position(sample.prev_u, sample.prev_v), sample.prev_k, blend, ray.dl);
    const PolarColor c = polar_shade_at(sample.p, sample.k, blend, ray.dl);
    polar_fill_span(s.cells, s.filled, sample.radius < POLAR_RADII ? sample.radius : POLAR_RADII,
                    sample.radius - s.filled, s.previous, c);
    s.filled = sample.radius;
    s.previous = c;
    s.last_visible = sample.k;
}

// The far samples k = first, first + Stride, ... below end, from position (u, v) stepping by (du, dv)
// (already Stride times the ray's step). A sample is visible when its radius
// min(511, (level * profile) >> 16) >> 1 exceeds the filled radius f, that is (for f <= 254) when
// level * profile >= (2f + 2) << 16; for f >= 255 no radius exceeds it, and the level times the
// profile (below 300 * 59236) stays below the threshold INT32_MAX used then. So a hidden sample costs
// one product and one comparison.
template <int32_t Stride>
[[gnu::always_inline]] inline void polar_cast_far(PolarRayState &s, const PolarRay &ray, uint32_t blend,
                                                  int32_t first, int32_t end, uint32_t u, uint32_t v,
                                                  uint32_t du, uint32_t dv) {
    auto threshold = [](int32_t filled) { return filled < 255 ? (2 * filled + 2) << 16 : INT32_MAX; };
    const int32_t *profile = polar_distance_profile;
    const int32_t *level = ray.level;
    int32_t limit = threshold(s.filled);
    int32_t stop = ray.stop[s.filled] < end ? ray.stop[s.filled] : end;
    int32_t k = first;
    while (k < stop) {
        // The hidden samples, in a loop of their own that carries only the ray's position.
        uint32_t p = polar_position(u, v);
        int32_t product = level[polar_height_at(p, blend)] * profile[k];
        while (product < limit) {
            k += Stride;
            if (k >= stop) return;
            u += du;
            v += dv;
            p = polar_position(u, v);
            product = level[polar_height_at(p, blend)] * profile[k];
        }
        const int32_t rs = (product >> 16) < 511 ? product >> 16 : 511;
        polar_draw_sample(s, ray, blend, {p, k, rs >> 1, k - Stride, u - du, v - dv});
        limit = threshold(s.filled);
        if (ray.stop[s.filled] < stop) stop = ray.stop[s.filled];
        k += Stride;
        u += du;
        v += dv;
    }
}

// One ray, front to back. Spans run outward from the filled radius, so a polar cell is written once;
// the cells no terrain reaches are cleared at the end. Samples 0..63 lie one step apart, then every
// other index is taken at twice the step (the step doubles at index 63 and again at 127,
// after the last sample); sample k always lies k steps from the camera.
void polar_cast_ray(PackedPixel *cells, const PolarRay &ray, uint32_t u, uint32_t v, uint32_t du,
                    uint32_t dv) {
    const uint32_t blend = polar_blend(ray.wb, ray.wc);
    PolarRayState s{cells, 0, -1, {0, 0, 0}};
    // Sample 0 projects to radius 0 (its profile entry is 0) and is always hidden, so the initial
    // colour is never used: the first visible sample ramps from sample 0's shade.
    for (int32_t k = 0; k < POLAR_BILINEAR_NEAR && k < ray.stop[s.filled]; ++k) {
        const uint32_t uk = u + static_cast<uint32_t>(k) * du, vk = v + static_cast<uint32_t>(k) * dv;
        const uint32_t p = polar_position(uk, vk);
        const int32_t fy = static_cast<int32_t>((vk & 0xFFFFu) >> 8);
        const int32_t fu = static_cast<int32_t>((uk & 0xFFFFu) >> 8);
        const int32_t h00 = polar_height_at(p, blend);
        const int32_t h01 = polar_height_at(polar_wrap(p + 1), blend);
        const int32_t h10 = polar_height_at(polar_wrap(p + POLAR_ROW), blend);
        const int32_t h11 = polar_height_at(polar_wrap(p + POLAR_ROW + 1), blend);
        const int32_t top = h00 * 256 + (h01 - h00) * fy;
        const int32_t bottom = h10 * 256 + (h11 - h10) * fy;
        const int32_t h = top + (((bottom - top) * fu) >> 8);
        int32_t rs = (((((h * ray.hs) >> 8) + ray.hz) >> 8) * polar_distance_profile[k]) >> 16;
        if (rs > 511) rs = 511;
        const int32_t radius = rs >> 1;
        if (radius <= s.filled) continue;
        polar_draw_sample(s, ray, blend, {p, k, radius, k - 1, uk - du, vk - dv});
    }
    constexpr int32_t DOUBLED_FROM = 63;
    polar_cast_far<1>(s, ray, blend, POLAR_BILINEAR_NEAR, DOUBLED_FROM + 1,
                      u + static_cast<uint32_t>(POLAR_BILINEAR_NEAR) * du,
                      v + static_cast<uint32_t>(POLAR_BILINEAR_NEAR) * dv, du, dv);
    polar_cast_far<2>(s, ray, blend, DOUBLED_FROM + 2, POLAR_SAMPLES,
                      u + static_cast<uint32_t>(DOUBLED_FROM + 2) * du,
                      v + static_cast<uint32_t>(DOUBLED_FROM + 2) * dv, 2 * du, 2 * dv);
    for (int32_t r = s.filled; r < POLAR_RADII; ++r) cells[r] = 0;
}

} // namespace

void polarvoxel_precalc() {
    const uint8_t *heights = chunk_map(POLAR_HEIGHT_CHUNK, POLAR_MAP_BYTES);
    const uint8_t *texture_a = chunk_map(POLAR_BRIGHTNESS_CHUNK, POLAR_MAP_BYTES);
    const uint8_t *texture_b = chunk_map(POLAR_HUE_CHUNK, POLAR_MAP_BYTES);
    polar_build_tables(heights, texture_a, texture_b);
}

PolarFrame polarvoxel_frame(double t) {
    // Outside the finite range nothing below would stay bounded; such times draw the first frame.
    if (!std::isfinite(t)) t = 0.0;
    const double tau = 0.198 * t;
    PolarFrame f;
    f.step_length = (std::cos(0.92543 * tau) + 1.0) * 0.5 * 11.0 + 2.4;
    f.height_contrast = std::sin(4.3642 * tau) * 0.2 + 1.0;
    f.camera_u = 350.0 * tau + 256.0;
    f.camera_v = std::sin(0.5213 * tau) * 50.9 + 50.0 * tau + 256.0;
    f.heading = std::sin(0.236346 * tau) * std::sin(0.436346 * tau) * std::numbers::pi * 0.5;
    f.weight_bump = (polar_sin_table[round_to_int(2822.0 * tau) & (POLAR_SINE_SIZE - 1)] + 8192) >> 6;
    f.weight_map = 255 - f.weight_bump;
    f.light_offset = round_to_int(-512.0 * round_to_int(f.camera_u) - f.camera_v + 131328.0);
    f.height_scale = round_to_int(f.height_contrast * 256.0);
    f.height_zero = round_to_int((128.0 - f.height_contrast * 128.0) * 256.0);
    return f;
}

int32_t polarvoxel_height(int32_t p, int32_t wb, int32_t wc) {
    return polar_height_at(polar_wrap(static_cast<uint32_t>(p)), polar_blend(wb, wc));
}

PolarColor polarvoxel_shade(int32_t p, int32_t k, int32_t wb, int32_t wc, int32_t dl) {
    return polar_shade_at(polar_wrap(static_cast<uint32_t>(p)), k, polar_blend(wb, wc), dl);
}

int32_t polarvoxel_distance_profile(int32_t k) {
    return polar_distance_profile[k];
}

int32_t polarvoxel_screen_entry(int32_t x, int32_t y) {
    return polar_screen_map[y * SCREEN_WIDTH + x];
}

int32_t polarvoxel_span_step(int32_t d, int32_t n) {
    return polar_span_step(d, n);
}

void polarvoxel_render(double t, PackedPixel *dst) {
    const PolarFrame f = polarvoxel_frame(t);
    // A whole height H in 8.8 is H * 256, so its stretched height is (H * hs + hz) >> 8 exactly.
    int32_t level[256];
    for (int32_t h = 0; h < 256; ++h) level[h] = (h * f.height_scale + f.height_zero) >> 8;
    // A blended height never exceeds 255 (wb + wc = 255, or 256 * bump - map), the stretch and the
    // radius grow with it (hs > 0, profile >= 0), and a smoothed height stays within the whole
    // heights' range. So level[255] bounds every sample's stretched height.
    int32_t reach[POLAR_SAMPLES];
    int32_t farther = 0;
    for (int32_t k = POLAR_SAMPLES - 1; k >= 0; --k) {
        int32_t rs = (level[255] * polar_distance_profile[k]) >> 16;
        if (rs > 511) rs = 511;
        if ((rs >> 1) > farther) farther = rs >> 1;
        reach[k] = farther;
    }
    // reach falls with k, so the indices it allows shrink as the filled radius grows.
    int32_t stop[256];
    int32_t k_stop = POLAR_SAMPLES;
    for (int32_t filled = 0; filled < 256; ++filled) {
        while (k_stop > 0 && reach[k_stop - 1] <= filled) --k_stop;
        stop[filled] = k_stop;
    }
    const PolarRay ray = {f.weight_bump, f.weight_map, f.light_offset, f.height_scale, f.height_zero,
                          level,         stop};
    const double stride = f.step_length * 0.25 * 65536.0;
    // Far from the show's times the 16.16 camera position wraps; the map wraps with it.
    const uint32_t u0 = static_cast<uint32_t>(round_to_int(f.camera_u * 65536.0));
    const uint32_t v0 = static_cast<uint32_t>(round_to_int(f.camera_v * 65536.0));
    for (int32_t a = 0; a < POLAR_ANGLES; ++a) {
        const double phi = a * 0.00390625 * std::numbers::pi * 2.0 + f.heading;
        const uint32_t dv = static_cast<uint32_t>(round_to_int(stride * std::sin(phi)));
        const uint32_t du = static_cast<uint32_t>(round_to_int(stride * std::cos(phi)));
        polar_cast_ray(polar_image[a], ray, u0, v0, du, dv);
    }
    const PackedPixel *cells = &polar_image[0][0];
    const uint16_t *map = polar_screen_map;
    gather_pixels(dst, cells, map, SCREEN_PIXELS);
}

extern const Effect polar_voxel_effect = {
    EffectKind::POLAR_VOXEL,
    "ulm-polarvoxel",
    polarvoxel_precalc,
    simple_render<polarvoxel_render>,
    {POLAR_HEIGHT_CHUNK, POLAR_BRIGHTNESS_CHUNK, POLAR_HUE_CHUNK},
    nullptr,
    {{POLAR_HEIGHT_CHUNK, POLAR_BRIGHTNESS_CHUNK, POLAR_HUE_CHUNK}, POLAR_MAP_BYTES},
};
