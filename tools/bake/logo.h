// The title pictures made in code: the SKALDORINE logo over a night fjord, and its emblem.
#pragma once
#include <cstdint>
#include <vector>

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
