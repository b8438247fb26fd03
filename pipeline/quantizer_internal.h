// Test hooks of the quantizer: its portable vector path and the table-driven reference.
#pragma once
#include <cstdint>

// quantize_frame through the vector steps every compiler has, whatever the target offers.
void quantize_frame_portable(const uint8_t *inverse_table);

// quantize_frame as the dither tables define it, a pixel pair at a time. Needs build_dither_tables.
void quantize_frame_reference(const uint8_t *inverse_table);
