// Tunnel: a flight down a fogged, brown-lined tube mapped through per-pixel tables, with trails of lights.
#include "effects/tunnel_internal.h"
#include "archive/chunk_reader.h"
#include "pipeline/words.h"
#include <cmath>
#include <numbers>
#include <cstring>

namespace {

// The flight: 0.8 units of depth a second. A unit of depth spans the texture's 256 rows stretched
// 1.2 times, so the lining streams by at 245.76 rows a second.
constexpr double TUNNEL_FLIGHT_SPEED = 0.8;
constexpr double TUNNEL_DEPTH_STRETCH = 1.2;
constexpr int32_t TUNNEL_FOG_LEVELS = 17;
constexpr int32_t TUNNEL_TRAILS = 3;
constexpr int32_t TUNNEL_TRAIL_LIGHTS = 16;

PackedPixel tunnel_texture[TUNNEL_CHUNK_BYTES];
// Packed coordinate words: row (along the tunnel) in the high half, column (around it) in the low
// half, both 8.8 fixed point. One 32-bit add moves both; the row wraps by overflow.
uint32_t tunnel_map[SCREEN_PIXELS];
uint32_t tunnel_step[SCREEN_PIXELS];
uint8_t tunnel_fog_level[SCREEN_PIXELS];
int32_t tunnel_fog_weight[TUNNEL_FOG_LEVELS];
PackedPixel tunnel_fog_colour[TUNNEL_FOG_LEVELS];
// Each pixel's fog weight (in both 16-bit halves of its word) and fog colour, read four at a time.
uint32_t tunnel_pixel_weight[SCREEN_PIXELS];
PackedPixel tunnel_pixel_fog[SCREEN_PIXELS];
static_assert(sizeof tunnel_texture == 65536 * 4 && sizeof tunnel_map == 64000 * 4 &&
              sizeof tunnel_step == 64000 * 4 && sizeof tunnel_fog_level == 64000 &&
              sizeof tunnel_fog_weight == 17 * 4 && sizeof tunnel_fog_colour == 17 * 4);

// A real value taken as its low 16 bits after rounding, the way every coordinate half is made.
uint32_t tunnel_half(double v) {
    return static_cast<uint32_t>(round_to_int(v)) & 0xFFFFu;
}

void tunnel_build_texture() {
    const uint8_t *brightness = chunk_map(TUNNEL_BRIGHTNESS_CHUNK, TUNNEL_CHUNK_BYTES);
    const uint8_t *modulation = chunk_map(TUNNEL_MODULATION_CHUNK, TUNNEL_CHUNK_BYTES);
    // A brightness byte has 256 values: its power is taken once per value, not once per texel.
    double powers[256];
    for (int32_t b = 0; b < 256; ++b) powers[b] = 2.2 * std::pow(b / 255.0, 2.2);
    for (int32_t i = 0; i < TUNNEL_CHUNK_BYTES; ++i) {
        double A = powers[brightness[i]];
        double B = 0.45 + 0.55 * modulation[i] / 255.0;
        tunnel_texture[i] = pack_rgb(10 + 95 * A * B, 8 + 70 * A * B, 18 + 65 * A * B);
    }
}

void tunnel_build_screen_tables() {
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            const int32_t i = y * SCREEN_WIDTH + x;
            double X = (x - 160) / 200.0, Y = (y - 100) / 200.0;
            double angle = std::atan2(Y, X);
            double r = std::sqrt(X * X + Y * Y) + 0.001;
            double z = 0.3 / r;
            uint32_t row = tunnel_half(std::fmod(z * 256 * TUNNEL_DEPTH_STRETCH, 256) * 256);
            uint32_t column = tunnel_half(
                std::fmod((angle / (2 * std::numbers::pi) + z * TUNNEL_DEPTH_STRETCH * 0.08) * 512 + 4096,
                          256) *
                256);
            tunnel_map[i] = (row << 16) + column;
            uint32_t row_step = tunnel_half(std::fmod(z * 0.03 * 256 * TUNNEL_DEPTH_STRETCH, 256) * 256);
            // Not reduced first: only the centre pixel's step passes 16 bits, and it keeps its low 16.
            uint32_t column_step = tunnel_half((z * 0.03 * TUNNEL_DEPTH_STRETCH * 0.08 + 0.012) * 512 * 256);
            tunnel_step[i] = (row_step << 16) + column_step;
            double f = (0.55 - r) * 2.2;
            if (f < 0) f = 0;
            if (f > 1) f = 1;
            tunnel_fog_level[i] = static_cast<uint8_t>(round_to_int(f * 0.6 * 16));
        }
    }
}

void tunnel_build_fog_tables() {
    for (int32_t k = 0; k < TUNNEL_FOG_LEVELS; ++k) {
        tunnel_fog_weight[k] = 16 - k;
        tunnel_fog_colour[k] = pack_lanes(static_cast<uint32_t>(round_to_int(22 * k / 16.0)),
                                          static_cast<uint32_t>(round_to_int(24 * k / 16.0)),
                                          static_cast<uint32_t>(round_to_int(70 * k / 16.0)));
    }
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) {
        const int32_t s = tunnel_fog_level[i];
        tunnel_pixel_weight[i] = static_cast<uint32_t>(tunnel_fog_weight[s]) * 0x10001u;
        tunnel_pixel_fog[i] = tunnel_fog_colour[s];
    }
}

// The 16 bytes of four coordinate words as eight 16-bit halves or sixteen bytes (compiler
// vectors, plain lanes on any target).
typedef uint16_t TunnelHalves __attribute__((vector_size(16)));
typedef uint8_t TunnelBytes __attribute__((vector_size(16)));
// The byte picking below reads a word's halves and bytes in little-endian order, the order of every
// target the show builds for.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

// The texel indices (row * 256 + column) of eight coordinate words, a's four then b's: the integer
// parts of a word's halves are its bytes 1 and 3, and the column's byte followed by the row's byte
// is the index as a 16-bit half.
inline TunnelHalves tunnel_texel_indices(Words a, Words b) {
    return reinterpret_cast<TunnelHalves>(
        __builtin_shufflevector(reinterpret_cast<TunnelBytes>(a), reinterpret_cast<TunnelBytes>(b), 1, 3, 5,
                                7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31));
}

void tunnel_draw_lights(double t, PackedPixel *dst) {
    for (int32_t i = 0; i < TUNNEL_TRAILS; ++i) {
        for (int32_t k = 0; k < TUNNEL_TRAIL_LIGHTS; ++k) {
            double tau = t - 0.09 * k;
            double w = 1 - k / 16.0;
            double Z = std::fmod(std::fmod(0.7 * i + 0.8 * tau, 3) + 3, 3);
            double Zp = Z + 0.25;
            double rho = 60 / Zp;
            double size = 3.5 / Zp;
            if (size < 1) size = 1;
            double phi = 1.3 * tau + 2.1 * i + 0.8 * std::sin(0.7 * tau + i);
            add_glow(dst, 160 + 1.2 * rho * std::cos(phi), 100 + rho * std::sin(phi), (0.5 + 0.5 * w) * size,
                     40, 60, 255, 0.8 * w);
        }
    }
}

} // namespace

void tunnel_draw_lining(uint32_t offset, PackedPixel *dst) {
    static_assert(SCREEN_PIXELS % 4 == 0);
    for (int32_t i = 0; i < SCREEN_PIXELS; i += 4) {
        // The coordinate words and texel indices of four pixels at once, in the same 32-bit
        // wrapping arithmetic as one; only the texture reads are one by one.
        Words m0, o;
        std::memcpy(&m0, tunnel_map + i, sizeof m0);
        std::memcpy(&o, tunnel_step + i, sizeof o);
        m0 += offset;
        const Words m1 = m0 + o, m2 = m1 + o, m3 = m2 + o;
        const TunnelHalves taps01 = tunnel_texel_indices(m0, m1), taps23 = tunnel_texel_indices(m2, m3);
        alignas(16) uint32_t sums[4];
#pragma GCC unroll 4
        for (int32_t lane = 0; lane < 4; ++lane)
            sums[lane] = tunnel_texture[taps01[lane]] + tunnel_texture[taps01[lane + 4]] +
                         tunnel_texture[taps23[lane]] + tunnel_texture[taps23[lane + 4]];
        Words sum;
        std::memcpy(&sum, sums, sizeof sum);
        // Four clean texels sum to at most 1020 per lane: no lane carries into the next.
        const Words p = (sum >> 2) & LANE_VALUE_MASK;

        // The fog, p * w / 16 per lane plus the fog colour, on every pixel: an unfogged pixel has
        // w = 16 and a black fog colour, which give p back. Red and blue share one multiplication
        // and green takes another, as 16-bit halves: with w <= 16 a red lane (<= 255), a blue lane
        // seen from its half (blue << 4) and a green lane moved down all keep their products within
        // 16 bits, so each half's product is that half of the 32-bit product.
        Words w, fog;
        std::memcpy(&w, tunnel_pixel_weight + i, sizeof w);
        std::memcpy(&fog, tunnel_pixel_fog + i, sizeof fog);
        const Words red_blue = reinterpret_cast<Words>(
            reinterpret_cast<TunnelHalves>(p & LANES_RED_BLUE_MASK) * reinterpret_cast<TunnelHalves>(w));
        const Words green = reinterpret_cast<Words>(
            reinterpret_cast<TunnelHalves>((p & LANE_GREEN_MASK) >> 10) * reinterpret_cast<TunnelHalves>(w));
        const Words q = (((red_blue >> 4) & LANES_RED_BLUE_MASK) | ((green >> 4) << 10)) + fog;
        std::memcpy(dst + i, &q, sizeof q);
    }
}

void tunnel_precalc() {
    tunnel_build_texture();
    tunnel_build_screen_tables();
    tunnel_build_fog_tables();
}

uint32_t tunnel_frame_offset(double t) {
    uint32_t row = tunnel_half(std::fmod(t * TUNNEL_FLIGHT_SPEED * 256 * TUNNEL_DEPTH_STRETCH, 256) * 256);
    uint32_t column = tunnel_half(std::fmod((0.4 * std::sin(0.3 * t) + 0.05 * t) * 512 + 4096, 256) * 256);
    return (row << 16) + column;
}

void tunnel_render(double t, PackedPixel *dst) {
    tunnel_draw_lining(tunnel_frame_offset(t), dst);
    tunnel_draw_lights(t, dst);
}

PackedPixel tunnel_texel(int32_t row, int32_t column) {
    return tunnel_texture[row * TUNNEL_TEXTURE_SIZE + column];
}
uint32_t tunnel_map_at(int32_t x, int32_t y) {
    return tunnel_map[y * SCREEN_WIDTH + x];
}
uint32_t tunnel_step_at(int32_t x, int32_t y) {
    return tunnel_step[y * SCREEN_WIDTH + x];
}
int32_t tunnel_fog_at(int32_t x, int32_t y) {
    return tunnel_fog_level[y * SCREEN_WIDTH + x];
}

extern const Effect tunnel_effect = {
    EffectKind::TUNNEL,
    "tebbo-tunnel",
    tunnel_precalc,
    simple_render<tunnel_render>,
    {TUNNEL_BRIGHTNESS_CHUNK, TUNNEL_MODULATION_CHUNK},
    nullptr,
    {{TUNNEL_BRIGHTNESS_CHUNK, TUNNEL_MODULATION_CHUNK}, TUNNEL_CHUNK_BYTES},
};
