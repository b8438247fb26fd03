// Leaf tunnel: an endless leaf-lined cylinder mapped through per-pixel tables, dark at its far end.
#include "effects/leaf_tunnel_internal.h"
#include "archive/chunk_reader.h"
#include "pipeline/words.h"
#include <cmath>
#include <numbers>
#include <cstring>

namespace {

constexpr uint32_t LEAF_FULL_LIGHT = 255;

PackedPixel leaf_texture[LEAF_CHUNK_BYTES];
// Depth V in the high half, angle U in the low half, both 8.8 fixed point: one 32-bit add moves
// both, a carry out of the angle nudges the depth, and the depth wraps by overflow.
uint32_t leaf_uv_map[SCREEN_PIXELS];
uint8_t leaf_shade[SCREEN_PIXELS];
// The same light in both 16-bit halves of a word, read four pixels at a time.
uint32_t leaf_shade_pairs[SCREEN_PIXELS];
// Per row, the columns first .. end - 1 hold every pixel of the row short of full light (first =
// end when there is none).
int16_t leaf_dim_first[SCREEN_HEIGHT], leaf_dim_end[SCREEN_HEIGHT];
static_assert(sizeof leaf_texture == 65536 * 4 && sizeof leaf_uv_map == 64000 * 4 &&
              sizeof leaf_shade == 64000);

// The 16 bytes of four coordinate words as eight 16-bit halves or sixteen bytes (compiler
// vectors, plain lanes on any target).
typedef uint16_t LeafHalves __attribute__((vector_size(16)));
typedef uint8_t LeafBytes __attribute__((vector_size(16)));
// The byte picking and the halves below read words in little-endian order, the order of every
// target the show builds for.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

// The texel indices (depth * 256 + angle) of eight coordinate words, a's four then b's: the integer
// parts of a word's halves are its bytes 1 and 3, and the angle's byte followed by the depth's byte
// is the index as a 16-bit half.
inline LeafHalves leaf_texel_indices(Words a, Words b) {
    return reinterpret_cast<LeafHalves>(__builtin_shufflevector(reinterpret_cast<LeafBytes>(a),
                                                                reinterpret_cast<LeafBytes>(b), 1, 3, 5, 7, 9,
                                                                11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31));
}

// (level * s + 127) / 255 in each 16-bit half, for levels and lights up to 255: the sum v stays
// within 65,152, and for every v up to 65,534 v / 255 is (v + (v >> 8) + 1) >> 8, whose sum stays
// within 16 bits as well (checked for every v).
inline LeafHalves leaf_dim_halves(LeafHalves level, LeafHalves s) {
    const LeafHalves v = level * s + static_cast<uint16_t>(127);
    return (v + (v >> 8) + static_cast<uint16_t>(1)) >> 8;
}

// A real value taken as its low 16 bits after rounding, the way every coordinate half is made.
uint32_t leaf_half(double v) {
    return static_cast<uint32_t>(round_to_int(v)) & 0xFFFFu;
}

void leaf_build_texture() {
    const uint8_t *brightness = chunk_map(LEAF_BRIGHTNESS_CHUNK, LEAF_CHUNK_BYTES);
    const uint8_t *vein_phase = chunk_map(LEAF_VEIN_CHUNK, LEAF_CHUNK_BYTES);
    for (int32_t row = 0; row < LEAF_TEXTURE_SIZE; ++row) {
        for (int32_t column = 0; column < LEAF_TEXTURE_SIZE; ++column) {
            const int32_t i = row * LEAF_TEXTURE_SIZE + column;
            double a = brightness[i] / 255.0;
            double S = std::fabs(std::sin(0.2 * (column + 0.3 * vein_phase[i])));
            double g = S >= 0.12 ? 1.0 : 0.6;
            // All levels lie in 0..200, so truncation is a plain conversion.
            uint32_t red, green, blue;
            if (a > 0.42) {
                red = static_cast<uint32_t>(40 + 140 * a * g);
                green = static_cast<uint32_t>(50 + 150 * a * g);
                blue = static_cast<uint32_t>(50 * a);
            } else {
                red = 40;
                green = static_cast<uint32_t>(90 + 60 * a);
                blue = static_cast<uint32_t>(110 + 60 * a);
            }
            leaf_texture[i] = pack_lanes(red, green, blue);
        }
    }
}

void leaf_build_maps() {
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            const int32_t i = y * SCREEN_WIDTH + x;
            double dx = (x - 160) / 200.0, dy = (y - 100) / 200.0;
            double angle = std::atan2(dy, dx);
            double R = std::sqrt(dx * dx + dy * dy) + 0.0001;
            double z = 0.35 / R;
            uint32_t V = leaf_half(std::fmod(128 * z, 256) * 256);
            uint32_t U =
                leaf_half(std::fmod((angle / (2 * std::numbers::pi) + 0.03 * z) * 256 + 1024, 256) * 256);
            leaf_uv_map[i] = (V << 16) | U;
            uint8_t light = 0;
            if (R >= 0.06) {
                double f = 5 * (R - 0.06);
                light = f < 1 ? static_cast<uint8_t>(round_to_int(255 * f))
                              : static_cast<uint8_t>(LEAF_FULL_LIGHT);
            }
            leaf_shade[i] = light;
            leaf_shade_pairs[i] = light * 0x10001u;
        }
    }
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        int16_t first = SCREEN_WIDTH, end = 0;
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            if (leaf_shade[y * SCREEN_WIDTH + x] == LEAF_FULL_LIGHT) continue;
            if (first > x) first = static_cast<int16_t>(x);
            end = static_cast<int16_t>(x + 1);
        }
        leaf_dim_first[y] = first < end ? first : 0;
        leaf_dim_end[y] = end;
    }
}

} // namespace

void leaf_tunnel_precalc() {
    leaf_build_texture();
    leaf_build_maps();
}

uint32_t leaf_frame_offset(double t) {
    uint32_t dv = leaf_half(t * 0.6 * 128 * 256);
    uint32_t du = leaf_half(t * 0.03 * 256 * 256);
    return (dv << 16) + du;
}

void leaf_tunnel_render(double t, PackedPixel *dst) {
    const uint32_t offset = leaf_frame_offset(t);
    static_assert(SCREEN_PIXELS % 8 == 0 && SCREEN_WIDTH % 4 == 0);
    // Every pixel takes its texel; eight coordinate words are moved and turned into texel indices
    // at once, in the same 32-bit wrapping arithmetic as one.
    for (int32_t i = 0; i < SCREEN_PIXELS; i += 8) {
        Words m0, m1;
        std::memcpy(&m0, leaf_uv_map + i, sizeof m0);
        std::memcpy(&m1, leaf_uv_map + i + 4, sizeof m1);
        const LeafHalves index = leaf_texel_indices(m0 + offset, m1 + offset);
#pragma GCC unroll 8
        for (int32_t k = 0; k < 8; ++k) dst[i + k] = leaf_texture[index[k]];
    }
    // Then the pixels short of full light, which lie in one span of each row around the far end,
    // four at a time from the group holding the span's first pixel. A pixel at full light in those
    // groups comes back unchanged: (level * 255 + 127) / 255 is the level.
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        const int32_t end = leaf_dim_end[y];
        for (int32_t x = leaf_dim_first[y] & ~3; x < end; x += 4) {
            const int32_t i = y * SCREEN_WIDTH + x;
            Words texels, s;
            std::memcpy(&texels, dst + i, sizeof texels);
            std::memcpy(&s, leaf_shade_pairs + i, sizeof s);
            // Red in the low half and blue in the high half of one word, green alone in another.
            const Words red_blue = (texels & 0xFFu) | ((texels >> 4) & 0xFF0000u);
            const Words green = (texels >> 10) & 0xFFu;
            const Words rb = reinterpret_cast<Words>(
                leaf_dim_halves(reinterpret_cast<LeafHalves>(red_blue), reinterpret_cast<LeafHalves>(s)));
            const Words g = reinterpret_cast<Words>(
                leaf_dim_halves(reinterpret_cast<LeafHalves>(green), reinterpret_cast<LeafHalves>(s)));
            const Words dimmed = (rb & 0xFFu) | (g << 10) | ((rb >> 16) << 20);
            std::memcpy(dst + i, &dimmed, sizeof dimmed);
        }
    }
}

PackedPixel leaf_texel(int32_t row, int32_t column) {
    return leaf_texture[row * LEAF_TEXTURE_SIZE + column];
}
uint32_t leaf_uv_at(int32_t x, int32_t y) {
    return leaf_uv_map[y * SCREEN_WIDTH + x];
}
int32_t leaf_shade_at(int32_t x, int32_t y) {
    return leaf_shade[y * SCREEN_WIDTH + x];
}

extern const Effect leaf_tunnel_effect = {
    EffectKind::LEAF_TUNNEL,
    "gaxxa-tunnel",
    leaf_tunnel_precalc,
    simple_render<leaf_tunnel_render>,
    {LEAF_BRIGHTNESS_CHUNK, LEAF_VEIN_CHUNK},
    nullptr,
    {{LEAF_BRIGHTNESS_CHUNK, LEAF_VEIN_CHUNK}, LEAF_CHUNK_BYTES},
};
