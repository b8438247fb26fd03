// Placeholder quantizer until the frame pipeline lands.
#include "pipeline/quantizer.h"
#include <cstring>

uint8_t indexed_frame[SCREEN_PIXELS];
const uint8_t *scene_palettes;
const uint8_t *inverse_tables;
void build_dither_tables() {}
void quantize_frame(const uint8_t *) { std::memset(indexed_frame, 0, sizeof indexed_frame); }
