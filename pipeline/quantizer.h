// The layers' sum dithered to 15 bits and mapped through the scene's inverse colour table.
#pragma once
#include <cstdint>
#include "devices/screen.h"
#include "pipeline/script.h"

// The chunk of the scene palettes and their inverse tables.
constexpr const char *PAL_CHUNK = "pal";
constexpr int SCENE_PALETTE_BYTES = 768;
constexpr int INVERSE_TABLE_BYTES = 32768;
// One palette and one inverse table per scene of the script.
constexpr int PAL_CHUNK_BYTES = SCENE_COUNT * (SCENE_PALETTE_BYTES + INVERSE_TABLE_BYTES);

// The frame of palette indices written by quantize_frame (320x200, row-major).
extern uint8_t indexed_frame[SCREEN_PIXELS];

// The loaded PAL_CHUNK: palette s at scene_palettes + s * 768, inverse table s at
// inverse_tables + s * 32768, all SCENE_COUNT tables one after the other. Set by load_scene_palettes
// (tests may point them elsewhere, at SCENE_COUNT tables in a row).
extern const uint8_t *scene_palettes;
extern const uint8_t *inverse_tables;

// Loads PAL_CHUNK and points the two tables into it. A chunk of another size, or a colour
// above the DAC's 63, is "bad data: pal" (exit status 1).
void load_scene_palettes();

// Fills the dither tables, the table form of the quantizer's dither. Called last in precalculation.
void build_dither_tables();

// Adds layer_a and layer_b, dithers each lane to 5 bits (2x2 ordered) and maps the 15-bit colour
// through inverse_table (32768 bytes) into indexed_frame: the colours of 16 pixels at a time in
// vector arithmetic, equal to what the dither tables give; only the table lookups are one by one.
// The layers must be clean.
void quantize_frame(const uint8_t *inverse_table);

// The 15-bit colour (r5 << 10) | (g5 << 5) | b5 that quantize_frame looks up for every pixel of
// the layers' present sum, written to colors (64000 entries, row-major). Lets the palette baker
// count exactly what the quantizer will map.
void dither_frame_colors(uint16_t *colors);
