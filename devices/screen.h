// The screen every layer draws for: the size of mode 13h and the DAC's 6-bit colour levels.
#pragma once
#include <cstdint>

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr int SCREEN_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;
constexpr int PALETTE_BYTES = 768;

// The 8-bit value the DAC shows for a 6-bit level: level * 255 / 63, truncated (0..63 to 0..255).
constexpr uint32_t dac_expand(uint32_t level) {
    return level * 255u / 63u;
}
