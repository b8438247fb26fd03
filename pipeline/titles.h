// The title images, the fading text sprites and the typed text blocks drawn over the layers.
#pragma once
#include <cstdint>
#include "pipeline/pixels.h"

// Loads "texts" and fills the text sprite table (fatal "bad data: texts" on a broken record).
void load_text_sprites();
// Loads "images" then "typers" and fills their tables (fatal "bad data: ..." likewise).
void load_title_assets();

// Adds the active title images of group 0 or 1 at demo time t into layer.
void draw_title_images(int32_t group, double t, PackedPixel *layer);
// Blends the active text sprites of group 0 or 1 at demo time t over layer.
void draw_text_sprites(int32_t group, double t, PackedPixel *layer);
// Draws every active typer over the sum of the layers; pixels drawn are merged into layer_a and
// zeroed in layer_b.
void draw_typers(double t, PackedPixel *layer_a, PackedPixel *layer_b);
