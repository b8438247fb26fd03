// Composes text sprites: FreeType coverage graded into light letters over a dark rim and shadow.
#include "tools/bake/titles_type.h"
#include "tools/bake/bake.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// The "H" is set with its pen at 8 and its baseline at row 200. The cap height is the distance
// from the baseline up to the topmost inked row; for example, top ink at row 187 gives 13.
int32_t type_cap_height(const TypeSetting &setting) {
    CoverageMap probe = coverage_make(256, 256);
    font_set_line(&probe, setting, "H", 8, 200, nullptr);
    int32_t x0, y0, x1, y1;
    // A setting that inks nothing reports a cap height of 0.
    if (!coverage_bounds(probe, &x0, &y0, &x1, &y1)) return 0;
    return 200 - y0;
}

namespace {

// A soft one-pixel dilation: edge neighbours count fully, corner neighbours at 70 %, so the rim
// keeps round corners.
float type_rim_at(const CoverageMap &ink, int32_t x, int32_t y) {
    // The rim value is the strongest weighted coverage in the 3x3 neighbourhood. Neighbours
    // outside the map are skipped, so border pixels see only what lies inside.
    float best = 0;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            int32_t sx = x + dx, sy = y + dy;
            if (sx < 0 || sy < 0 || sx >= ink.width || sy >= ink.height) continue;
            float c = ink.alpha[static_cast<size_t>(sy) * static_cast<size_t>(ink.width) +
                                static_cast<size_t>(sx)] /
                      255.0f;
            if (dx != 0 && dy != 0) c *= 0.7f;
            best = std::max(best, c);
        }
    return best;
}

} // namespace

RgbaSprite type_block(int32_t width, int32_t height, const std::vector<TypeLine> &lines,
                      const TypeColours &colours, bool shadow, std::vector<std::vector<double>> *pens) {
    // Set the type with a margin so that ink escaping the sprite can be caught.
    const int32_t margin = 8;
    // The margin of 8 rows and columns on each side lets the loop further down find ink or rim
    // that spills past the sprite's edges.
    CoverageMap ink = coverage_make(width + 2 * margin, height + 2 * margin);
    std::vector<double> cap_top(static_cast<size_t>(height), 0), cap_base(static_cast<size_t>(height), 1);
    if (pens) pens->clear();
    for (const TypeLine &line : lines) {
        std::vector<double> line_pens;
        font_set_line(&ink, line.setting, line.text, line.pen_x + margin, line.baseline + margin, &line_pens);
        // Pen positions come back in margin coordinates and are shifted into sprite columns.
        for (double &p : line_pens) p -= margin;
        if (pens) pens->push_back(line_pens);
    }
    // Each row takes its fill gradient from the line whose baseline lies nearest below it.
    std::vector<int32_t> caps;
    for (const TypeLine &line : lines) caps.push_back(type_cap_height(line.setting));
    for (int32_t y = 0; y < height; ++y) {
        size_t best = 0;
        bool found = false;
        // A line counts as below a row when its baseline plus 4 reaches the row, so tails just
        // under a baseline keep that line's gradient. The nearest such line wins; if none
        // qualifies, the lowest line is used. With baselines 40 and 62, row 30 takes 40, row 50
        // takes 62, and row 70 falls back to 62. lines must not be empty.
        for (size_t n = 0; n < lines.size(); ++n) {
            bool below = lines[n].baseline + 4 >= y;
            if (below && (!found || lines[n].baseline < lines[best].baseline)) {
                best = n;
                found = true;
            } else if (!found && lines[n].baseline > lines[best].baseline) {
                best = n;
            }
        }
        cap_base[static_cast<size_t>(y)] = lines[best].baseline;
        cap_top[static_cast<size_t>(y)] = lines[best].baseline - caps[best];
    }

    RgbaSprite out;
    out.width = width;
    out.height = height;
    out.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // The loop walks the margin as well as the sprite; margin pixels are only checked for spill
    // and are never written.
    for (int32_t y = -margin; y < height + margin; ++y)
        for (int32_t x = -margin; x < width + margin; ++x) {
            int32_t mx = x + margin, my = y + margin;
            float c = ink.alpha[static_cast<size_t>(my) * static_cast<size_t>(ink.width) +
                                static_cast<size_t>(mx)] /
                      255.0f;
            float rim = type_rim_at(ink, mx, my);
            // Sampling the rim one pixel up and left places the shadow one pixel down and right,
            // at 55 % strength.
            float drop = shadow ? 0.55f * type_rim_at(ink, mx - 1, my - 1) : 0.0f;
            bool inside = x >= 0 && y >= 0 && x < width && y < height;
            if (!inside) {
                // Because the rim reaches one pixel past the ink, ink must keep a clear pixel,
                // diagonals included, from every sprite edge.
                if (rim > 0 || drop > 0) {
                    bake_fail("type leaves its sprite at its",
                              y < 0 || y >= height ? "top or bottom" : "sides");
                }
                continue;
            }
            // Fill over rim over shadow, all "over" compositing.
            float under = rim + drop * (1 - rim);
            // For example, with fill coverage c = 0.5 and a full rim, under is 1 and alpha comes
            // out at 1.
            float alpha = c + under * (1 - c);
            if (alpha <= 0) continue;
            double top = cap_top[static_cast<size_t>(y)], base = cap_base[static_cast<size_t>(y)];
            // The gradient fraction is measured at the row's centre. With a cap top of 24 and a
            // base of 40, row 32 gives (32.5 - 24) / 16 ≈ 0.53. The lower limit of 1 avoids
            // dividing by a zero cap height.
            double f = std::clamp((y + 0.5 - top) / std::max(1.0, base - top), 0.0, 1.0);
            uint8_t *px = out.rgba.data() +
                          (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            for (int32_t lane = 0; lane < 3; ++lane) {
                double fill = colours.top[lane] + (colours.bottom[lane] - colours.top[lane]) * f;
                // The fill and rim colours are weighted by their coverage and then divided by
                // alpha, which stores the colour as straight, not premultiplied, alpha.
                double v = (fill * c + colours.rim[lane] * under * (1 - c)) / alpha;
                px[lane] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
            px[3] = static_cast<uint8_t>(std::clamp(std::lround(alpha * 255.0), 0L, 255L));
        }
    return out;
}
