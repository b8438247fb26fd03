// The program file's icon: the emblem as a Windows icon file of several sizes.
#pragma once
#include "archive/archive_writer.h"

// The square sizes the icon file holds, smallest first: the ones Windows asks for most, one large
// enough to show the emblem pixel for pixel, and the 256 of Explorer's largest views.
constexpr int32_t ICON_SIZES[] = {16, 24, 32, 48, 64, 96, 256};
constexpr int32_t ICON_COUNT = static_cast<int32_t>(sizeof ICON_SIZES / sizeof ICON_SIZES[0]);

// An .ico file holding picture (width x height 0xAARRGGBB words, row-major, colour not
// premultiplied) at every ICON_SIZES size as a 32-bit image with its transparency mask. The
// picture is centred and, where it does not fit, shrunk by area averaging (a size that holds it
// whole shows it unscaled). Needs width and height above 0.
Bytes icon_file(const uint32_t *picture, int32_t width, int32_t height);
