// Tunnel: a flight down a fogged, brown-lined tube mapped through per-pixel tables, with trails of lights.
#include "effects/tunnel_internal.h"
#include "archive/chunk_reader.h"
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
}

// Four coordinate words side by side (a compiler vector, plain lanes on any target).
typedef uint32_t TunnelWords __attribute__((vector_size(16)));

// The same 16 bytes as eight 16-bit halves: a word's index (below 65,536) is its low half, which
// the compiler takes out with one instruction where a whole word needs two.
typedef uint16_t TunnelHalves __attribute__((vector_size(16)));
constexpr int32_t TUNNEL_LOW_HALF = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 1;

// The texel index (row * 256 + column) of each coordinate word in the low half of its word: the
// integer parts of the halves (each half shifted down by 8), with the row's byte then also moved
// next to the column's. The high half holds the row byte again, which no reader looks at.
inline TunnelHalves tunnel_texel_index(TunnelWords m) {
    const TunnelWords parts = reinterpret_cast<TunnelWords>(reinterpret_cast<TunnelHalves>(m) >> 8);
    return reinterpret_cast<TunnelHalves>(parts | (parts >> 8));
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
        TunnelWords m0, o;
        std::memcpy(&m0, tunnel_map + i, sizeof m0);
        std::memcpy(&o, tunnel_step + i, sizeof o);
        m0 += offset;
        const TunnelWords m1 = m0 + o, m2 = m1 + o, m3 = m2 + o;
        const TunnelHalves i0 = tunnel_texel_index(m0), i1 = tunnel_texel_index(m1),
                           i2 = tunnel_texel_index(m2), i3 = tunnel_texel_index(m3);
#pragma GCC unroll 4
        for (int32_t lane = 0; lane < 4; ++lane) {
            // Four clean texels sum to at most 1020 per lane: no lane carries into the next.
            const int32_t k = TUNNEL_LOW_HALF + 2 * lane;
            PackedPixel p = ((tunnel_texture[i0[k]] + tunnel_texture[i1[k]] + tunnel_texture[i2[k]] +
                              tunnel_texture[i3[k]]) >>
                             2) &
                            LANE_VALUE_MASK;
            const uint32_t s = tunnel_fog_level[i + lane];
            if (s != 0) {
                // Red and blue share one multiplication; a lane times a weight of at most 15 stays
                // within 12 bits, so the products do not meet before the shift drops the fractions.
                const uint32_t w = static_cast<uint32_t>(tunnel_fog_weight[s]);
                p = ((((p & LANES_RED_BLUE_MASK) * w) >> 4) & LANES_RED_BLUE_MASK) |
                    ((((p & LANE_GREEN_MASK) * w) >> 4) & LANE_GREEN_MASK);
                p += tunnel_fog_colour[s];
            }
            dst[i + lane] = p;
        }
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
};
