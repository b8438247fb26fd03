// Styled type for the title chunks: light anti-aliased letters with a dark rim, as RGBA sprites.
#pragma once
#include "tools/bake/font.h"
#include <cstdint>
#include <vector>

struct RgbaSprite {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // width * height * 4 bytes: red, green, blue, alpha
};

struct TypeColours {
    uint8_t top[3];    // fill at the cap line
    uint8_t bottom[3]; // fill at the baseline
    uint8_t rim[3];    // the dark edge around every letter
};

// One line of a block: where it sits in the sprite and how it is set.
struct TypeLine {
    const char *text;
    TypeSetting setting;
    double pen_x;    // pen start (sprite pixels)
    double baseline; // baseline row boundary (sprite pixels)
};

// Sets the lines into a width x height sprite: fill graded from top to bottom colour over each
// line's cap height, a one-pixel rim around the ink and, when shadow is set, a soft shadow one
// pixel down and right. When pens is given, it receives each line's pen positions (see
// font_set_line). Aborts the bake when ink would fall outside the sprite.
RgbaSprite type_block(int32_t width, int32_t height, const std::vector<TypeLine> &lines,
                      const TypeColours &colours, bool shadow, std::vector<std::vector<double>> *pens);

// Pixel height of the capital letters of a setting (the ink of "H" above the baseline).
int32_t type_cap_height(const TypeSetting &setting);
