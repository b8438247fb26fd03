// Colour tables interpolated between gradient stops, shared by several effects.
#include "pipeline/pixels.h"
#include <cmath>

void build_gradient_table(const GradientStop *stops, int stop_count, uint8_t out[256][3]) {
    for (int i = 0; i < 256; ++i) {
        double v = i / 255.0;
        int e = 0;
        // Scans down from the second-last stop for the last stop whose position lies below v, and
        // falls back to segment 0. With three stops at 0, 0.5 and 1, v = 0.5 takes segment 0 with
        // f = 1, which gives stop 1's colour.
        for (int k = stop_count - 2; k > 0; --k) {
            if (stops[k].position < v) {
                e = k;
                break;
            }
        }
        const GradientStop &a = stops[e];
        const GradientStop &b = stops[e + 1];
        double f = (v - a.position) / (b.position - a.position);
        // Clamping gives v outside the stops' span the colour of the nearest end stop.
        if (f < 0.0) f = 0.0;
        if (f > 1.0) f = 1.0;
        out[i][0] = static_cast<uint8_t>(std::floor(a.red + (b.red - a.red) * f + 0.5));
        out[i][1] = static_cast<uint8_t>(std::floor(a.green + (b.green - a.green) * f + 0.5));
        out[i][2] = static_cast<uint8_t>(std::floor(a.blue + (b.blue - a.blue) * f + 0.5));
    }
}
