// The title pictures made in code: the SKALDORINE logo over a night fjord, and its emblem.
#pragma once
#include <cstdint>
#include <vector>
#include "tools/bake/font.h"

constexpr int32_t LOGO_PICTURE_WIDTH = 256;
constexpr int32_t LOGO_PICTURE_HEIGHT = 200;
constexpr int32_t LOGO_EMBLEM_WIDTH = 52;
constexpr int32_t LOGO_EMBLEM_HEIGHT = 94;

// The title picture: LOGO_PICTURE_WIDTH x LOGO_PICTURE_HEIGHT clean packed pixels (red | green << 10
// | blue << 20), row-major. No word is 0: the whole picture is opaque.
std::vector<uint32_t> logo_title_picture();

// The emblem beside the picture: LOGO_EMBLEM_WIDTH x LOGO_EMBLEM_HEIGHT clean packed pixels,
// 0 outside its shield. Edges are anti-aliased as premultiplied colour, as it is added to black.
std::vector<uint32_t> logo_emblem();

// The logo's style of type: chrome, bevelled, slanted and tall. pixel_size scales it.
extern const TypeSetting LOGO_TYPE;

// Chrome lettering like the logo's on a transparent width x height RGBA sprite (red, green,
// blue, alpha bytes, colour not premultiplied): text set at pixel_size, its ink centred on column
// cx, its baseline at row baseline. Aborts the bake when the lettering does not fit.
std::vector<uint8_t> logo_chrome_type(int32_t width, int32_t height, const char *text, double pixel_size,
                                      double cx, double baseline);
