// The two layers summed, ordered-dithered to 15 bits and mapped to the scene's palette indices.
#include "pipeline/quantizer.h"
#include "pipeline/timeline.h"

uint8_t indexed_frame[SCREEN_PIXELS];
const uint8_t *scene_palettes;
const uint8_t *inverse_tables;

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
    const PackedPixel *__restrict a = layer_a;
    const PackedPixel *__restrict b = layer_b;
    uint8_t *__restrict out = indexed_frame;
    const uint8_t *__restrict table = inverse_table;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        // The row's two phases, even column then odd column.
        const uint16_t(*__restrict even)[DITHER_VALUES] = dither_tables[2 * (y & 1)];
        const uint16_t(*__restrict odd)[DITHER_VALUES] = dither_tables[2 * (y & 1) + 1];
        for (int x = 0; x < SCREEN_WIDTH; x += 2) {
            // Clean lanes sum to at most 510: no lane carries into the next.
            const uint32_t s0 = a[0] + b[0];
            const uint32_t s1 = a[1] + b[1];
            const uint32_t i0 = even[0][s0 & 0x3FF] | even[1][(s0 >> 10) & 0x3FF] | even[2][s0 >> 20];
            const uint32_t i1 = odd[0][s1 & 0x3FF] | odd[1][(s1 >> 10) & 0x3FF] | odd[2][s1 >> 20];
            out[0] = table[i0];
            out[1] = table[i1];
            a += 2;
            b += 2;
            out += 2;
        }
    }
}
