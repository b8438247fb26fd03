// One frame as a PNG file.
#pragma once
#include <cstdint>
#include <string>

// Writes the 320x200 frame of palette indices with its 6-bit palette (768 bytes) to path as an
// indexed PNG: the palette expanded as the window shows it, marked as 6 significant bits per
// channel, pixel aspect 5:6 (the 4:3 screen). Returns false with *reason set (such as "No space
// left on device") when the file cannot be created or written completely.
bool png_write_frame(const char *path, const uint8_t *frame, const uint8_t *palette6, std::string *reason);
