// The emblem (the last title image) as an icon picture: what the window and the program file show.
#pragma once
#include <cstdint>
#include <vector>

// The last loaded title image as width x height 0xAARRGGBB words, row-major: its transparent
// words (0) become 0, every other word opaque with the image's 8-bit colour. Empty (and the sizes
// 0) when no title image is loaded. Needs load_title_assets.
std::vector<uint32_t> title_emblem_argb(int32_t *width, int32_t *height);
