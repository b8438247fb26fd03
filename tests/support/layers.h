// Layers in tests: one drawn so that a pixel left unwritten shows, and one written out as a picture.
#pragma once
#include "pipeline/pixels.h"
#include <string>
#include <vector>

using Layer = std::vector<PackedPixel>;

// A layer filled with 0xFFFFFFFF, which no clean pixel is, then drawn by draw(arg, layer): a pixel
// the drawing leaves alone keeps that value.
template <typename Draw, typename Arg> Layer drawn_layer(Draw draw, Arg arg) {
    Layer layer(SCREEN_PIXELS, 0xFFFFFFFFu);
    draw(arg, layer.data());
    return layer;
}

// Writes a 320x200 layer to path as a binary PPM of its lanes' 8 bits, for looking at a frame.
// Returns false when the file cannot be written.
bool write_layer_ppm(const std::string &path, const Layer &layer);
