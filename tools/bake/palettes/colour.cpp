// The colour space palettes are judged in: DAC values to OKLab, inverse tables, palette errors.
#include "tools/bake/palettes/nearest.h"
#include "tools/bake/palettes/palettes.h"
#include <cmath>

namespace {

// Scales the 6-bit DAC value to 0..1 and undoes the sRGB transfer curve, so 0 gives 0.0 and 63
// gives 1.0.
double dac_to_linear(int v) {
    const double s = v / 63.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// The OKLab point of every 15-bit colour, made once: every table and error looks them up.
const std::vector<Lab> &color15_labs() {
    // The table is built by the lambda on the first call only and reused after that; index bits 10
    // to 14 are red, 5 to 9 green and 0 to 4 blue.
    static const std::vector<Lab> labs = [] {
        std::vector<Lab> out(COLOR15_COUNT);
        for (int c = 0; c < COLOR15_COUNT; ++c)
            out[c] = dac_to_lab(level_to_dac(c >> 10), level_to_dac((c >> 5) & 31), level_to_dac(c & 31));
        return out;
    }();
    return labs;
}

std::vector<Lab> palette_labs(const Palette &palette) {
    std::vector<Lab> entries(PALETTE_ENTRIES);
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        entries[i] = dac_to_lab(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
    return entries;
}

} // namespace

// For example, q = 16 gives 2047 / 62 = 33, and 16 * 63 / 31 = 32.52 rounds to 33.
int level_to_dac(int q) {
    // round(q * 63 / 31), which is never halfway between two integers.
    return (q * 126 + 31) / 62;
}

// Converts to linear light, mixes into three cone-like responses, takes cube roots, then mixes
// those into L, a and b, returned as floats.
Lab dac_to_lab(int r, int g, int b) {
    const double lr = dac_to_linear(r), lg = dac_to_linear(g), lb = dac_to_linear(b);
    const double l = std::cbrt(0.4122214708 * lr + 0.5363325363 * lg + 0.0514459929 * lb);
    const double m = std::cbrt(0.2119034982 * lr + 0.6806995451 * lg + 0.1073969566 * lb);
    const double s = std::cbrt(0.0883024619 * lr + 0.2817188376 * lg + 0.6299787005 * lb);
    return {static_cast<float>(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s),
            static_cast<float>(1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s),
            static_cast<float>(0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)};
}

// The mask drops bits of c above the table's range before the lookup.
Lab color15_to_lab(int c) {
    return color15_labs()[c & (COLOR15_COUNT - 1)];
}

// The table must hold COLOR15_COUNT bytes; each one gets the index of the palette entry nearest
// that colour in OKLab.
void build_inverse_table(const Palette &palette, uint8_t *table) {
    const NearestSearch search = nearest_search(palette_labs(palette));
    const std::vector<Lab> &labs = color15_labs();
    for (int c = 0; c < COLOR15_COUNT; ++c) table[c] = static_cast<uint8_t>(nearest_point(search, labs[c]));
}

PaletteError palette_error(const ColorHistogram &histogram, const Palette &palette, const uint8_t *table) {
    const std::vector<Lab> &labs = color15_labs();
    const std::vector<Lab> entries = palette_labs(palette);
    double pixels = 0.0, delta_e = 0.0, squares = 0.0;
    for (int c = 0; c < COLOR15_COUNT; ++c) {
        if (histogram[c] == 0) continue;
        const double w = histogram[c];
        const int i = table[c];
        delta_e += w * std::sqrt(static_cast<double>(lab_distance2(labs[c], entries[i])));
        const int want[3] = {level_to_dac(c >> 10), level_to_dac((c >> 5) & 31), level_to_dac(c & 31)};
        for (int lane = 0; lane < 3; ++lane) {
            // Scales the DAC difference to 8-bit units, so a difference of 1 counts as about 4.05.
            const double d = (want[lane] - palette[3 * i + lane]) * (255.0 / 63.0);
            squares += w * d * d;
        }
        pixels += w;
    }
    PaletteError e;
    // An empty histogram skips both divisions and returns e unchanged.
    if (pixels > 0.0) {
        e.delta_e = 100.0 * delta_e / pixels;
        e.rms_rgb = std::sqrt(squares / (3.0 * pixels));
    }
    return e;
}
