// The scene palettes and their inverse colour tables.
#include "tools/bake/bake.h"
#include <cstring>

namespace {

// A uniform cube of 6 red x 7 green x 6 blue levels plus four greys, in 6-bit DAC values.
void uniform_palette(uint8_t pal[768]) {
    int n = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b) {
                pal[3 * n + 0] = static_cast<uint8_t>(r * 63 / 5);
                pal[3 * n + 1] = static_cast<uint8_t>(g * 63 / 6);
                pal[3 * n + 2] = static_cast<uint8_t>(b * 63 / 5);
                ++n;
            }
    const uint8_t greys[4] = {6, 19, 32, 45};
    for (uint8_t grey : greys) {
        pal[3 * n + 0] = pal[3 * n + 1] = pal[3 * n + 2] = grey;
        ++n;
    }
}

// Each 15-bit colour (5 bits per lane, the level's centre in 8 bits) to its nearest entry.
void inverse_table(const uint8_t pal[768], uint8_t table[32768]) {
    int pr[256], pg[256], pb[256];
    for (int i = 0; i < 256; ++i) {
        pr[i] = pal[3 * i] * 255 / 63;
        pg[i] = pal[3 * i + 1] * 255 / 63;
        pb[i] = pal[3 * i + 2] * 255 / 63;
    }
    for (int index = 0; index < 32768; ++index) {
        int r = ((index >> 10) & 31) * 255 / 31;
        int g = ((index >> 5) & 31) * 255 / 31;
        int b = (index & 31) * 255 / 31;
        int best = 0, best_d = 1 << 30;
        for (int i = 0; i < 256; ++i) {
            int dr = r - pr[i], dg = g - pg[i], db = b - pb[i];
            // Weighted towards green, as the eye is.
            int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (d < best_d) {
                best_d = d;
                best = i;
            }
        }
        table[index] = static_cast<uint8_t>(best);
    }
}

} // namespace

Bytes bake_pal() {
    uint8_t pal[768];
    static uint8_t table[32768];
    uniform_palette(pal);
    inverse_table(pal, table);
    Bytes out;
    for (int s = 0; s < 19; ++s) out.insert(out.end(), pal, pal + 768);
    for (int s = 0; s < 19; ++s) out.insert(out.end(), table, table + 32768);
    return out;
}
