// The two layers summed, ordered-dithered to 15 bits and mapped to the scene's palette indices.
#include "pipeline/quantizer.h"
#include "archive/chunk_reader.h"
#include "pipeline/pixels.h"
#include "pipeline/quantizer_internal.h"
#include "pipeline/timeline.h"
#include "pipeline/words.h"
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint8_t indexed_frame[SCREEN_PIXELS];
const uint8_t *scene_palettes;
const uint8_t *inverse_tables;

void load_scene_palettes() {
    ChunkReader r = chunk_open(PAL_CHUNK, PAL_CHUNK_BYTES);
    const uint8_t *palettes = chunk_take(r, SCENE_COUNT * SCENE_PALETTE_BYTES);
    for (int i = 0; i < SCENE_COUNT * SCENE_PALETTE_BYTES; ++i)
        if (palettes[i] > 63) chunk_bad_data(r);
    inverse_tables = chunk_take(r, SCENE_COUNT * INVERSE_TABLE_BYTES);
    scene_palettes = palettes;
}

namespace {

constexpr int DITHER_PHASES = 4;
constexpr int DITHER_LANES = 3;
constexpr int DITHER_VALUES = 1024;
// Offsets in eighths of a 5-bit level for phases 0..3 (phase = 2 * row parity + column parity).
constexpr int32_t DITHER_OFFSETS[DITHER_PHASES] = {1, 5, 7, 3};

// [phase][lane][lane value 0..1023]: the lane's dithered 5-bit level already in its field of the
// 15-bit index (red << 10, green << 5, blue). Saturation of lane sums above 255 lives here too.
// The reference quantizer reads them; the vector one computes the same levels.
uint16_t dither_tables[DITHER_PHASES][DITHER_LANES][DITHER_VALUES];
static_assert(sizeof dither_tables == 24576);

// Where the even and the odd pixel of a pair sit in a 64-bit word read from a layer.
constexpr int EVEN_PIXEL_SHIFT = std::endian::native == std::endian::little ? 0 : 32;
constexpr int ODD_PIXEL_SHIFT = 32 - EVEN_PIXEL_SHIFT;

// The quantizer as the tables define it, one pixel pair at a time: the reference the vector
// quantizer is held to.
template <typename Out, typename Map> void dither_layers_reference(Out *frame, Map map) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint16_t(*even)[DITHER_VALUES] = dither_tables[2 * (y & 1)];
        const uint16_t(*odd)[DITHER_VALUES] = dither_tables[2 * (y & 1) + 1];
        const PackedPixel *a = layer_a + y * SCREEN_WIDTH;
        const PackedPixel *b = layer_b + y * SCREEN_WIDTH;
        Out *out = frame + y * SCREEN_WIDTH;
        for (int x = 0; x < SCREEN_WIDTH; x += 2) {
            // Clean lanes sum to at most 510: no lane carries into the next, nor the even pixel
            // into the odd one.
            uint64_t pair_a, pair_b;
            std::memcpy(&pair_a, a + x, sizeof pair_a);
            std::memcpy(&pair_b, b + x, sizeof pair_b);
            const uint64_t sums = pair_a + pair_b;
            const uint32_t s0 = static_cast<uint32_t>(sums >> EVEN_PIXEL_SHIFT);
            const uint32_t s1 = static_cast<uint32_t>(sums >> ODD_PIXEL_SHIFT);
            out[x] = map(even[0][s0 & 0x3FF] | even[1][(s0 >> 10) & 0x3FF] | even[2][s0 >> 20]);
            out[x + 1] = map(odd[0][s1 & 0x3FF] | odd[1][(s1 >> 10) & 0x3FF] | odd[2][s1 >> 20]);
        }
    }
}

// Compiler vectors of 16 bytes: plain lanes on every target, SIMD registers where there are some.
typedef uint16_t Halves __attribute__((vector_size(16)));
typedef int16_t SignedHalves __attribute__((vector_size(16)));
typedef uint8_t ByteLanes __attribute__((vector_size(16)));
// The vector code names a word's low half element 0 and a half's low byte element 0.
static_assert(std::endian::native == std::endian::little);

// A copy of an inverse table with bytes to spare after it: a lookup reads two bytes straight into
// a vector half, and the last entry's pair reaches one byte past the table.
alignas(16) uint8_t padded_table[INVERSE_TABLE_BYTES + 16];

// The two bytes at table + colour: the low one is the entry.
inline uint16_t read_pair(const uint8_t *table, uint32_t colour) {
    uint16_t pair;
    std::memcpy(&pair, table + colour, sizeof pair);
    return pair;
}

// The steps that plain vector operations express only slowly on some targets. Both sets compute
// the same values; the portable one runs where SSE2 is missing and is tested everywhere.
struct PortableSteps {
    // The lookups read single bytes: any table will do as it is.
    static constexpr bool READS_PAIRS = false;
    static SignedHalves min_halves(SignedHalves x, SignedHalves limit) { return x < limit ? x : limit; }
    // Red's and blue's levels, min(lane >> 3, 31), joined as red << 10 | blue in each word's low
    // half, by shifts of whole words: no lane of a sum reaches bit 10 of its field and the top two
    // bits are clear, so bits 3..9 and 23..29 are the two lanes' top bits. (Shifting each half by
    // its own amount has no vector form on some targets, which then go lane by lane.)
    static Words red_blue(Words s) {
        const Words red = (s >> 3) & 0x7Fu, blue = s >> 23;
        const Words limit = {31, 31, 31, 31};
        return ((red < limit ? red : limit) << 10) | (blue < limit ? blue : limit);
    }
    // The low half of each word of a, then of b (each below 32768).
    static Halves low_halves(Words a, Words b) {
        return __builtin_shufflevector(reinterpret_cast<Halves>(a), reinterpret_cast<Halves>(b), 0, 2, 4, 6,
                                       8, 10, 12, 14);
    }
    // The entries of the sixteen colours of first, then of second, four to a word (spare is for
    // targets that build the result in place). Four bytes joined in a scalar register make
    // short chains of dependent steps; inserting every entry into one vector makes one long one.
    static ByteLanes look_up(const uint8_t *table, Halves first, Halves, Halves second, Halves) {
        auto word = [table](uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
            return uint32_t{table[c0]} | uint32_t{table[c1]} << 8 | uint32_t{table[c2]} << 16 |
                   uint32_t{table[c3]} << 24;
        };
        const Words entries = {word(first[0], first[1], first[2], first[3]),
                               word(first[4], first[5], first[6], first[7]),
                               word(second[0], second[1], second[2], second[3]),
                               word(second[4], second[5], second[6], second[7])};
        return reinterpret_cast<ByteLanes>(entries);
    }
};

#if defined(__SSE2__)
struct Sse2Steps {
    static constexpr bool READS_PAIRS = true;
    static SignedHalves min_halves(SignedHalves x, SignedHalves limit) {
        return reinterpret_cast<SignedHalves>(
            _mm_min_epi16(reinterpret_cast<__m128i>(x), reinterpret_cast<__m128i>(limit)));
    }
    // Red moved to the top of a word's low half and blue to the top of its high half (green's
    // bits fall out), then down to their levels, at most 64, clamped and joined by one
    // multiply-add of the two halves: red * 1024 + blue * 1.
    static Words red_blue(Words s) {
        const Halves to_top = {64, 4, 64, 4, 64, 4, 64, 4};
        const SignedHalves level_limit = {31, 31, 31, 31, 31, 31, 31, 31};
        const SignedHalves levels = min_halves(
            reinterpret_cast<SignedHalves>((reinterpret_cast<Halves>(s) * to_top) >> 9), level_limit);
        return reinterpret_cast<Words>(
            _mm_madd_epi16(reinterpret_cast<__m128i>(levels), _mm_set1_epi32(1024 | 1 << 16)));
    }
    // The signed pack saturates, which words below 32768 never do.
    static Halves low_halves(Words a, Words b) {
        return reinterpret_cast<Halves>(
            _mm_packs_epi32(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
    }
    // Each pair read straight into a half of spare, a vector whose content no longer matters: all
    // of it is replaced (and the colours stay where they are for the reads).
    static Halves look_up_pairs(const uint8_t *table, Halves c, Halves spare) {
        const __m128i colors = reinterpret_cast<__m128i>(c);
        __m128i v = reinterpret_cast<__m128i>(spare);
        v = _mm_insert_epi16(v, read_pair(table, _mm_extract_epi16(colors, 0)), 0);
        v = _mm_insert_epi16(v, read_pair(table, _mm_extract_epi16(colors, 1)), 1);
        v = _mm_insert_epi16(v, read_pair(table, _mm_extract_epi16(colors, 2)), 2);
        v = _mm_insert_epi16(v, read_pair(table, _mm_extract_epi16(colors, 3)), 3);
        v = _mm_insert_epi16(v, read_pair(table, _mm_extract_epi16(colors, 4)), 4);
        v = _mm_insert_epi16(v, read_pair(table, _mm_extract_epi16(colors, 5)), 5);
        v = _mm_insert_epi16(v, read_pair(table, _mm_extract_epi16(colors, 6)), 6);
        v = _mm_insert_epi16(v, read_pair(table, _mm_extract_epi16(colors, 7)), 7);
        return reinterpret_cast<Halves>(v);
    }
    // The low byte of each half of a, then of b.
    static ByteLanes low_bytes(Halves a, Halves b) {
        const __m128i low = _mm_set1_epi16(0xFF);
        return reinterpret_cast<ByteLanes>(
            _mm_packus_epi16(_mm_and_si128(reinterpret_cast<__m128i>(a), low),
                             _mm_and_si128(reinterpret_cast<__m128i>(b), low)));
    }
    // The entries as pairs read into halves, their low bytes then packed.
    static ByteLanes look_up(const uint8_t *table, Halves first, Halves first_spare, Halves second,
                             Halves second_spare) {
        return low_bytes(look_up_pairs(table, first, first_spare),
                         look_up_pairs(table, second, second_spare));
    }
};
using NativeSteps = Sse2Steps;
#else
using NativeSteps = PortableSteps;
#endif

// The dithered 15-bit colours of eight pixels; dither holds an even and an odd column's offset in
// every lane. A lane's level is min((sum + offset) >> 3, 31), which is the tables'
// min((min(sum, 255) + offset) >> 3, 31).
// The colours of eight pixels, and a spare vector whose content no longer matters.
struct DitheredEight {
    Halves colors, spare;
};

template <typename Steps>
inline DitheredEight dither_eight(const PackedPixel *a, const PackedPixel *b, Words dither) {
    Words a0, a1, b0, b1;
    std::memcpy(&a0, __builtin_assume_aligned(a, 16), sizeof a0);
    std::memcpy(&a1, __builtin_assume_aligned(a + 4, 16), sizeof a1);
    std::memcpy(&b0, __builtin_assume_aligned(b, 16), sizeof b0);
    std::memcpy(&b1, __builtin_assume_aligned(b + 4, 16), sizeof b1);
    // Every lane at most 510 + 7: still no carry from lane to lane.
    const Words s0 = a0 + b0 + dither, s1 = a1 + b1 + dither;
    const Words rb0 = Steps::red_blue(s0), rb1 = Steps::red_blue(s1);
    // Green's level already in its field of the colour: at most 64 << 5 before the clamp.
    const SignedHalves green_limit = {31 << 5, 31 << 5, 31 << 5, 31 << 5, 31 << 5, 31 << 5, 31 << 5, 31 << 5};
    const Halves green = reinterpret_cast<Halves>(Steps::min_halves(
        reinterpret_cast<SignedHalves>(Steps::low_halves((s0 >> 8) & 0xFE0u, (s1 >> 8) & 0xFE0u)),
        green_limit));
    // Green's vector is dead once joined: the lookups build their result in its register.
    return {Steps::low_halves(rb0, rb1) | green, green};
}

// An even and an odd column's dither offset in every lane, for rows of the given parity.
constexpr Words row_dither(int parity) {
    const uint32_t even = static_cast<uint32_t>(DITHER_OFFSETS[2 * parity]) * 0x100401u;
    const uint32_t odd = static_cast<uint32_t>(DITHER_OFFSETS[2 * parity + 1]) * 0x100401u;
    return Words{even, odd, even, odd};
}

// Walks the layers' sum sixteen pixels at a time and hands the colours of the group's two halves
// to put, with the group's place in frame.
template <typename Steps, typename Out, typename Put> inline void dither_layers(Out *frame, Put put) {
    static_assert(SCREEN_WIDTH % 16 == 0);
    // The rows' dither alternates: one exclusive or turns a row's offsets into the next row's.
    Words dither = row_dither(0);
    const Words next_row = row_dither(0) ^ row_dither(1);
    // Each row walked from its end with a negative column, so the loop test is the step itself.
    const PackedPixel *a = layer_a + SCREEN_WIDTH, *b = layer_b + SCREEN_WIDTH;
    for (Out *out = frame + SCREEN_WIDTH; out <= frame + SCREEN_PIXELS; out += SCREEN_WIDTH) {
        for (intptr_t x = -SCREEN_WIDTH; x != 0; x += 16)
            put(out + x, dither_eight<Steps>(a + x, b + x, dither),
                dither_eight<Steps>(a + x + 8, b + x + 8, dither));
        a += SCREEN_WIDTH;
        b += SCREEN_WIDTH;
        dither ^= next_row;
    }
}

// Where the lookups may read pairs straight from inverse_table: inside the loaded palettes every
// scene table but the last has the next one after it. Other tables are copied with a spare byte.
const uint8_t *pair_readable_table(const uint8_t *inverse_table) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(inverse_table);
    const uintptr_t first = reinterpret_cast<uintptr_t>(inverse_tables);
    if (inverse_tables != nullptr && at >= first && at - first < 18u * INVERSE_TABLE_BYTES)
        return inverse_table;
    // The table is a whole number of pixel words: copied by the layers' own copy, which moves
    // vector words where a library copy of this size may move byte by byte.
    static_assert(INVERSE_TABLE_BYTES % sizeof(PackedPixel) == 0 && alignof(PackedPixel) <= 16);
    copy_pixels(reinterpret_cast<PackedPixel *>(padded_table),
                reinterpret_cast<const PackedPixel *>(inverse_table),
                static_cast<int32_t>(INVERSE_TABLE_BYTES / sizeof(PackedPixel)));
    return padded_table;
}

template <typename Steps> void quantize_with(const uint8_t *inverse_table) {
    const uint8_t *table = Steps::READS_PAIRS ? pair_readable_table(inverse_table) : inverse_table;
    dither_layers<Steps>(
        indexed_frame, [table](uint8_t *out, const DitheredEight &first, const DitheredEight &second) {
            const ByteLanes entries =
                Steps::look_up(table, first.colors, first.spare, second.colors, second.spare);
            std::memcpy(out, &entries, sizeof entries);
        });
}

} // namespace

void build_dither_tables() {
    for (int p = 0; p < DITHER_PHASES; ++p) {
        const int32_t o = DITHER_OFFSETS[p];
        for (int32_t v = 0; v < DITHER_VALUES; ++v) {
            const int32_t u = v > 255 ? 255 : v;
            int32_t q = (u + o) >> 3;
            if (q > 31) q = 31;
            dither_tables[p][0][v] = static_cast<uint16_t>(q << 10);
            dither_tables[p][1][v] = static_cast<uint16_t>(q << 5);
            dither_tables[p][2][v] = static_cast<uint16_t>(q);
        }
    }
}

void quantize_frame(const uint8_t *inverse_table) {
    quantize_with<NativeSteps>(inverse_table);
}

void quantize_frame_portable(const uint8_t *inverse_table) {
    quantize_with<PortableSteps>(inverse_table);
}

void quantize_frame_reference(const uint8_t *inverse_table) {
    const uint8_t *table = inverse_table;
    dither_layers_reference(indexed_frame, [table](uint32_t color) { return table[color]; });
}

void dither_frame_colors(uint16_t *colors) {
    dither_layers<NativeSteps>(colors,
                               [](uint16_t *out, const DitheredEight &first, const DitheredEight &second) {
                                   std::memcpy(out, &first.colors, sizeof first.colors);
                                   std::memcpy(out + 8, &second.colors, sizeof second.colors);
                               });
}
