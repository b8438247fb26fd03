// The two layers summed, ordered-dithered to 15 bits and mapped to the scene's palette indices.
#include "pipeline/quantizer.h"
#include "archive/chunk_reader.h"
#include "pipeline/timeline.h"
#include <bit>
#include <cstring>

uint8_t indexed_frame[SCREEN_PIXELS];
const uint8_t *scene_palettes;
const uint8_t *inverse_tables;

void load_scene_palettes() {
    ChunkReader r = chunk_open(PAL_CHUNK, PAL_CHUNK_BYTES);
    const uint8_t *palettes = chunk_take(r, 19 * SCENE_PALETTE_BYTES);
    for (int i = 0; i < 19 * SCENE_PALETTE_BYTES; ++i)
        if (palettes[i] > 63) chunk_bad_data(r);
    inverse_tables = chunk_take(r, 19 * INVERSE_TABLE_BYTES);
    scene_palettes = palettes;
}

namespace {

constexpr int DITHER_PHASES = 4;
constexpr int DITHER_LANES = 3;
constexpr int DITHER_VALUES = 1024;
// Offsets in eighths of a 5-bit level for phases 0..3 (phase = 2 * row parity + column parity).
constexpr int32_t DITHER_OFFSETS[DITHER_PHASES] = {1, 5, 7, 3};

// [phase][lane][lane value 0..1023]: the lane's dithered 5-bit level already in its field of the
// 15-bit index (red << 10, green << 5, blue). Saturation of lane sums above 255 lives here too,
// so the per-pixel work needs no clamping.
uint16_t dither_tables[DITHER_PHASES][DITHER_LANES][DITHER_VALUES];
static_assert(sizeof dither_tables == 24576);

// Where the even and the odd pixel of a pair sit in a 64-bit word read from a layer.
constexpr int EVEN_PIXEL_SHIFT = std::endian::native == std::endian::little ? 0 : 32;
constexpr int ODD_PIXEL_SHIFT = 32 - EVEN_PIXEL_SHIFT;

// Walks the layers' sum row by row and gives each pixel's dithered 15-bit colour to map, whose
// result lands in frame. The one definition of the colour a pixel looks up: the quantizer maps it
// through the inverse table, the palette baker counts it.
template <typename Out, typename Map> inline void dither_layers(Out *frame, Map map) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        // The row's two phases, even column then odd column.
        const uint16_t(*__restrict even)[DITHER_VALUES] = dither_tables[2 * (y & 1)];
        const uint16_t(*__restrict odd)[DITHER_VALUES] = dither_tables[2 * (y & 1) + 1];
        // Walked from the row's end with a negative column, so the loop test is the step itself.
        const PackedPixel *a = layer_a + (y + 1) * SCREEN_WIDTH;
        const PackedPixel *b = layer_b + (y + 1) * SCREEN_WIDTH;
        Out *__restrict out = frame + (y + 1) * SCREEN_WIDTH;
        for (intptr_t x = -SCREEN_WIDTH; x != 0; x += 2) {
            // One 64-bit addition adds both pixels of the pair: clean lanes sum to at most 510, so
            // no lane carries into the next and the even pixel never carries into the odd one.
            uint64_t pair_a, pair_b;
            std::memcpy(&pair_a, a + x, sizeof pair_a);
            std::memcpy(&pair_b, b + x, sizeof pair_b);
            const uint64_t sums = pair_a + pair_b;
            const uint32_t s0 = static_cast<uint32_t>(sums >> EVEN_PIXEL_SHIFT);
            const uint32_t s1 = static_cast<uint32_t>(sums >> ODD_PIXEL_SHIFT);
            const uint32_t i0 = even[0][s0 & 0x3FF] | even[1][(s0 >> 10) & 0x3FF] | even[2][s0 >> 20];
            const uint32_t i1 = odd[0][s1 & 0x3FF] | odd[1][(s1 >> 10) & 0x3FF] | odd[2][s1 >> 20];
            out[x] = map(i0);
            out[x + 1] = map(i1);
        }
    }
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
    const uint8_t *__restrict table = inverse_table;
    dither_layers(indexed_frame, [table](uint32_t color) { return table[color]; });
}

void dither_frame_colors(uint16_t *colors) {
    dither_layers(colors, [](uint32_t color) { return static_cast<uint16_t>(color); });
}
