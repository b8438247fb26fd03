// The program file's icon: the emblem as a Windows icon file of several sizes.
#pragma once
#include "archive/archive_writer.h"
#include <string>
#include <vector>

// The square sizes the icon file holds, smallest first: the ones Windows asks for most, one large
// enough to show the emblem pixel for pixel, and the 256 of Explorer's largest views (the emblem
// doubled).
constexpr int32_t ICON_SIZES[] = {16, 24, 32, 48, 64, 96, 256};
constexpr int32_t ICON_COUNT = static_cast<int32_t>(sizeof ICON_SIZES / sizeof ICON_SIZES[0]);

// An .ico file holding picture (width x height 0xAARRGGBB words, row-major, colour not
// premultiplied) at every ICON_SIZES size as a 32-bit image with its transparency mask, each as
// icon_square makes it: a size that holds the picture twice or more shows it enlarged by whole
// pixels, one that holds it once unscaled, a smaller one shrunk. Needs width and height above 0.
Bytes icon_file(const uint32_t *picture, int32_t width, int32_t height);

// The picture on a size x size square of 0xAARRGGBB words, row-major, as the desktop's and the web
// page's icons show it: enlarged by the largest whole factor that fits (crisp pixels, as the
// window shows the show), centred on whole pixels, and shrunk by area averaging where even the
// picture itself does not fit. Needs width, height and size above 0.
std::vector<uint32_t> icon_square(const uint32_t *picture, int32_t width, int32_t height, int32_t size);

// The picture as a scalable SVG image: one square per opaque pixel (runs of one colour joined),
// drawn with crisp edges on a transparent viewBox of the picture's own size. Partly transparent
// pixels keep their opacity.
std::string icon_svg(const uint32_t *picture, int32_t width, int32_t height);
