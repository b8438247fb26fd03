// PNG files of 32-bit pictures, for the icons the desktop and the web page show.
#pragma once
#include "archive/archive_writer.h"
#include <vector>

// A PNG file (8-bit RGBA, not interlaced) of width x height 0xAARRGGBB words, row-major, colour
// not premultiplied. The same words give the same bytes: no time or text chunk is written. Needs
// width and height above 0 and width * height words in argb; empty if zlib fails.
Bytes png_file(const std::vector<uint32_t> &argb, int32_t width, int32_t height);
