// Table-driven area scaling of the frame to 1440x1080 YCbCr 4:2:0.
#include "tools/export/picture_scale.h"
#include "devices/display.h"
#include <cmath>
#include <cstddef>

namespace {

constexpr int32_t CHROMA_WIDTH = SCALED_WIDTH / 2;
constexpr int32_t CHROMA_HEIGHT = SCALED_HEIGHT / 2;
// An output sample covers less than one source pixel, so it mixes at most two along each axis.
static_assert(SCALED_WIDTH / 2 >= SCREEN_WIDTH && SCALED_HEIGHT / 2 >= SCREEN_HEIGHT);

// Sample values carry 4 fraction bits; weights are parts of 1024. After the horizontal pass the
// sums are brought back to 16 bits, so the vertical pass stays within 32 bits.
constexpr uint32_t VALUE_SCALE = 16;
constexpr uint32_t ONE = 1024;
constexpr int HORIZONTAL_SHIFT = 6;
constexpr int FINAL_SHIFT = 18; // 4 fraction bits + 10 + 10 - 6
static_assert(255 * VALUE_SCALE * ONE >> HORIZONTAL_SHIFT <= 0xFFFF);

// Along one axis, output sample i takes weight[i] / ONE of source pixel first[i] and the rest of
// the next one (clamped to the last).
struct Axis {
    int32_t first[SCALED_WIDTH];
    int32_t second[SCALED_WIDTH];
    uint32_t weight[SCALED_WIDTH];
};

Axis make_axis(int32_t source, int32_t output) {
    Axis axis{};
    for (int32_t i = 0; i < output; ++i) {
        // The sample covers [i * source, (i + 1) * source) in units of 1 / output source pixel.
        const int64_t a = int64_t{i} * source, b = a + source;
        const int32_t k = static_cast<int32_t>(a / output);
        const int64_t border = int64_t{k + 1} * output;
        axis.first[i] = k;
        axis.second[i] = k + 1 < source ? k + 1 : k;
        axis.weight[i] =
            b <= border ? ONE : static_cast<uint32_t>((2 * ONE * (border - a) + source) / (2 * source));
    }
    return axis;
}

const Axis LUMA_X = make_axis(SCREEN_WIDTH, SCALED_WIDTH);
const Axis LUMA_Y = make_axis(SCREEN_HEIGHT, SCALED_HEIGHT);
const Axis CHROMA_X = make_axis(SCREEN_WIDTH, CHROMA_WIDTH);
const Axis CHROMA_Y = make_axis(SCREEN_HEIGHT, CHROMA_HEIGHT);

// Every source row scaled across, per plane.
uint16_t across_luma[SCREEN_HEIGHT][SCALED_WIDTH];
uint16_t across_cb[SCREEN_HEIGHT][CHROMA_WIDTH];
uint16_t across_cr[SCREEN_HEIGHT][CHROMA_WIDTH];

void scale_across(const uint32_t *__restrict value, const Axis &axis, int32_t width,
                  uint16_t *__restrict out) {
    for (int32_t i = 0; i < width; ++i) {
        const uint32_t w = axis.weight[i];
        const uint32_t sum = w * value[axis.first[i]] + (ONE - w) * value[axis.second[i]];
        out[i] = static_cast<uint16_t>((sum + (1u << (HORIZONTAL_SHIFT - 1))) >> HORIZONTAL_SHIFT);
    }
}

// One output row from the two source rows it lies across (the pointers never overlap).
template <int32_t WIDTH>
void mix_rows(const uint16_t *__restrict top, const uint16_t *__restrict bottom, uint32_t w,
              uint8_t *__restrict out) {
    for (int32_t i = 0; i < WIDTH; ++i)
        out[i] = static_cast<uint8_t>((w * top[i] + (ONE - w) * bottom[i] + (1u << (FINAL_SHIFT - 1))) >>
                                      FINAL_SHIFT);
}

// Most output rows lie inside one source row: weight ONE, the row rounded (the same result).
template <int32_t WIDTH> void copy_row(const uint16_t *__restrict row, uint8_t *__restrict out) {
    constexpr int PURE_SHIFT = FINAL_SHIFT - 10;
    static_assert(ONE == 1u << 10);
    for (int32_t i = 0; i < WIDTH; ++i)
        out[i] = static_cast<uint8_t>((row[i] + (1u << (PURE_SHIFT - 1))) >> PURE_SHIFT);
}

template <int32_t WIDTH>
void scale_down(const uint16_t (*across)[WIDTH], const Axis &axis, int32_t height, uint8_t *plane,
                int stride) {
    for (int32_t j = 0; j < height; ++j) {
        uint8_t *out = plane + static_cast<std::ptrdiff_t>(j) * stride;
        if (axis.weight[j] == ONE)
            copy_row<WIDTH>(across[axis.first[j]], out);
        else
            mix_rows<WIDTH>(across[axis.first[j]], across[axis.second[j]], axis.weight[j], out);
    }
}

uint32_t fixed(double v) {
    return static_cast<uint32_t>(std::lround(v * VALUE_SCALE));
}

} // namespace

void scale_frame_to_yuv420(const uint8_t *frame, const uint8_t *rgb8, uint8_t *const planes[3],
                           const int strides[3]) {
    // The 256 colours in studio-range BT.709, which is what the stream is marked as.
    uint32_t luma[256], cb[256], cr[256];
    for (int c = 0; c < 256; ++c) {
        const double r = rgb8[3 * c] / 255.0, g = rgb8[3 * c + 1] / 255.0, b = rgb8[3 * c + 2] / 255.0;
        luma[c] = fixed(16.0 + 219.0 * (0.2126 * r + 0.7152 * g + 0.0722 * b));
        cb[c] = fixed(128.0 + 224.0 * (-0.2126 / 1.8556 * r - 0.7152 / 1.8556 * g + 0.5 * b));
        cr[c] = fixed(128.0 + 224.0 * (0.5 * r - 0.7152 / 1.5748 * g - 0.0722 / 1.5748 * b));
    }
    uint32_t row_luma[SCREEN_WIDTH], row_cb[SCREEN_WIDTH], row_cr[SCREEN_WIDTH];
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint8_t *row = frame + y * SCREEN_WIDTH;
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            row_luma[x] = luma[row[x]];
            row_cb[x] = cb[row[x]];
            row_cr[x] = cr[row[x]];
        }
        scale_across(row_luma, LUMA_X, SCALED_WIDTH, across_luma[y]);
        scale_across(row_cb, CHROMA_X, CHROMA_WIDTH, across_cb[y]);
        scale_across(row_cr, CHROMA_X, CHROMA_WIDTH, across_cr[y]);
    }
    scale_down<SCALED_WIDTH>(across_luma, LUMA_Y, SCALED_HEIGHT, planes[0], strides[0]);
    scale_down<CHROMA_WIDTH>(across_cb, CHROMA_Y, CHROMA_HEIGHT, planes[1], strides[1]);
    scale_down<CHROMA_WIDTH>(across_cr, CHROMA_Y, CHROMA_HEIGHT, planes[2], strides[2]);
}
