// The baker's second stage: plays the show from the baked chunks and makes each scene's palette
// and inverse table from the colours its frames look up.
#include "pipeline/quantizer.h"
#include "pipeline/timeline.h"
#include "shell/demo.h"
#include "tools/bake/palettes/palettes.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The scene's end: the next scene's start, or the show's end for the last.
double scene_end(int s) {
    return s + 1 < SCENE_COUNT ? SCENE_BOUNDS[s + 2] : SCENE_BOUNDS[0];
}

// The palette with its entries ordered by lightness (black first), which reads well in a
// picture of the palettes; the order means nothing to the program.
Palette by_lightness(const Palette &p) {
    std::vector<int> order(PALETTE_ENTRIES);
    std::vector<float> lightness(PALETTE_ENTRIES);
    for (int i = 0; i < PALETTE_ENTRIES; ++i) {
        order[i] = i;
        lightness[i] = dac_to_lab(p[3 * i], p[3 * i + 1], p[3 * i + 2]).l;
    }
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return lightness[x] < lightness[y]; });
    Palette out{};
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        for (int lane = 0; lane < 3; ++lane) out[3 * i + lane] = p[3 * order[i] + lane];
    return out;
}

// Black is the colour of a cleared layer and of every effect's unlit pixels, so a palette shows
// it exactly even when made from frames that hold none: where it is missing it takes the place of
// the entry that shows the fewest pixels. Only a scene of exactly 256 other colours, all shown
// exactly, has no room for it.
Palette with_black(const Palette &p, const ColorHistogram &histogram) {
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        if (p[3 * i] == 0 && p[3 * i + 1] == 0 && p[3 * i + 2] == 0) return p;
    InverseTable table(COLOR15_COUNT);
    build_inverse_table(p, table.data());
    std::vector<double> shown(PALETTE_ENTRIES, 0.0);
    int distinct = 0;
    for (int c = 0; c < COLOR15_COUNT; ++c) {
        shown[table[c]] += histogram[c];
        distinct += histogram[c] != 0;
    }
    const int least = static_cast<int>(std::min_element(shown.begin(), shown.end()) - shown.begin());
    if (shown[least] > 0.0 && distinct <= PALETTE_ENTRIES) return p;
    Palette out = p;
    out[3 * least] = out[3 * least + 1] = out[3 * least + 2] = 0;
    return out;
}

} // namespace

std::vector<ColorHistogram> collect_scene_histograms(SceneReport reports[SCENE_COUNT]) {
    static_assert(SCENE_COUNT == SCENE_COUNT);
    precalculate_all();
    // Where a new lap starts, which is also where the first starts.
    reset_effects_for_lap();
    const RenderSettings settings{};
    std::vector<ColorHistogram> histograms(SCENE_COUNT, ColorHistogram(COLOR15_COUNT, 0));
    static uint16_t colors[SCREEN_PIXELS];
    for (int s = 0; s < SCENE_COUNT; ++s) {
        const double start = SCENE_BOUNDS[s + 1], end = scene_end(s);
        // Evenly spread over [start, end), no two samples more than SAMPLE_STEP apart.
        const int frames = std::max(1, static_cast<int>(std::ceil((end - start) / SAMPLE_STEP)));
        reports[s].start = start;
        reports[s].end = end;
        reports[s].frames = frames;
        ColorHistogram &h = histograms[s];
        for (int k = 0; k < frames; ++k) {
            const double t = start + (end - start) * k / frames;
            render_layers(t, settings);
            dither_frame_colors(colors);
            for (int i = 0; i < SCREEN_PIXELS; ++i) ++h[colors[i]];
        }
    }
    return histograms;
}

Palette choose_scene_palette(const ColorHistogram &histogram, SceneReport &report) {
    report.distinct = static_cast<int>(
        std::count_if(histogram.begin(), histogram.end(), [](uint32_t count) { return count != 0; }));
    const Palette quantized = libimagequant_palette(histogram);
    const Palette candidates[PALETTE_METHODS] = {
        with_black(uniform_palette(), histogram), with_black(quantized, histogram),
        with_black(variance_split_palette(histogram), histogram),
        with_black(kmeans_polished_palette(histogram, quantized), histogram)};
    InverseTable table(COLOR15_COUNT);
    report.chosen = 0;
    for (int m = 0; m < PALETTE_METHODS; ++m) {
        build_inverse_table(candidates[m], table.data());
        report.error[m] = palette_error(histogram, candidates[m], table.data());
        if (report.error[m].delta_e < report.error[report.chosen].delta_e) report.chosen = m;
    }
    return by_lightness(candidates[report.chosen]);
}

std::vector<uint8_t> bake_scene_palettes(SceneReport reports[SCENE_COUNT]) {
    const std::vector<ColorHistogram> histograms = collect_scene_histograms(reports);
    std::vector<uint8_t> chunk(PAL_CHUNK_BYTES);
    for (int s = 0; s < SCENE_COUNT; ++s) {
        const Palette p = choose_scene_palette(histograms[s], reports[s]);
        std::copy(p.begin(), p.end(), chunk.begin() + s * SCENE_PALETTE_BYTES);
        build_inverse_table(p, chunk.data() + SCENE_COUNT * SCENE_PALETTE_BYTES + s * INVERSE_TABLE_BYTES);
    }
    return chunk;
}

std::string scene_report_table(const SceneReport reports[SCENE_COUNT]) {
    std::string out = "Scene palettes: mean OKLab error x 100 / RMS 8-bit RGB error per pixel\n";
    char line[256];
    std::snprintf(line, sizeof line, "%-5s %-17s %6s %8s", "scene", "time (s)", "frames", "colours");
    out += line;
    for (const char *name : PALETTE_METHOD_NAMES) {
        std::snprintf(line, sizeof line, " %20s", name);
        out += line;
    }
    out += "  chosen\n";
    for (int s = 0; s < SCENE_COUNT; ++s) {
        const SceneReport &r = reports[s];
        std::snprintf(line, sizeof line, "%-5d %7.3f-%-9.3f %6d %8d", s, r.start, r.end, r.frames,
                      r.distinct);
        out += line;
        for (const PaletteError &e : r.error) {
            std::snprintf(line, sizeof line, " %11.3f / %6.2f", e.delta_e, e.rms_rgb);
            out += line;
        }
        out += "  ";
        out += PALETTE_METHOD_NAMES[r.chosen];
        out += "\n";
    }
    return out;
}
