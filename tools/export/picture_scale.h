// The 320x200 frame as a 1440x1080 4:3 picture in studio-range BT.709 YCbCr 4:2:0.
#pragma once
#include <cstdint>

constexpr int32_t SCALED_WIDTH = 1440;
constexpr int32_t SCALED_HEIGHT = 1080;

// Fills the luma plane (1440x1080) and the two chroma planes (720x540, Cb then Cr) from 64,000
// palette indices and their colours (768 bytes, 8 bits per channel, red, green, blue).
// The look is that of the frame enlarged by whole pixels and then scaled smoothly down to
// 1440x1080: every output sample is the area average of the enlarged frame under it, so pixels
// stay crisp blocks and only the output samples on a pixel border mix the two colours. Integer
// arithmetic throughout: the same frame always gives the same bytes.
void scale_frame_to_yuv420(const uint8_t *frame, const uint8_t *rgb8, uint8_t *const planes[3],
                           const int strides[3]);
