// The scene palettes made from the show's own frames: colour space, palette methods, inverse tables.
#pragma once
#include "pipeline/script.h"
#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int COLOR15_COUNT = 32768;
constexpr int PALETTE_ENTRIES = 256;
// The longest step between two sampled frames of a scene, in seconds.
constexpr double SAMPLE_STEP = 1.0 / 30.0;

// Pixel counts of one scene's sampled frames per 15-bit colour (r5 << 10) | (g5 << 5) | b5.
using ColorHistogram = std::vector<uint32_t>;
// 256 entries of red, green, blue DAC values 0..63, the layout of a ScenePalette.
using Palette = std::array<uint8_t, 3 * PALETTE_ENTRIES>;
// For every 15-bit colour, the palette index that shows it, the layout of an InverseColorTable.
using InverseTable = std::vector<uint8_t>;

// A point in OKLab (lightness 0..1). Palettes are judged and inverse tables built with the
// Euclidean distance in this space.
struct Lab {
    float l, a, b;
};

// The DAC value (0..63) that shows the 5-bit level q (0..31): the 32 levels spread evenly from
// black to the DAC's full 63, so every 15-bit colour has an exact six-bit counterpart.
int level_to_dac(int q);

// OKLab of the colour the DAC shows for red, green and blue values 0..63 (sRGB, v / 63).
Lab dac_to_lab(int r, int g, int b);

// OKLab of the colour that shows the 15-bit colour c as well as the DAC can.
Lab color15_to_lab(int c);

// Squared distance of two OKLab points, summed lightness, a, b in this order (the searches'
// pruning relies on the sum never falling below its first term).
inline float lab_distance2(const Lab &p, const Lab &q) {
    const float dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
    return dl * dl + da * da + db * db;
}

// Fills table (32768 bytes) with, for every 15-bit colour, the lowest index among the palette
// entries nearest to it in OKLab: exact, the same answer as trying all 256 entries.
void build_inverse_table(const Palette &palette, uint8_t *table);

// Mean OKLab distance per pixel (x 100) and RMS error per lane in 8-bit RGB between each counted
// colour and the palette entry table shows for it, over the histogram's pixels.
struct PaletteError {
    double delta_e = 0.0;
    double rms_rgb = 0.0;
};
PaletteError palette_error(const ColorHistogram &histogram, const Palette &palette, const uint8_t *table);

// The candidate palettes, each from a scene's histogram (32768 counts).
// A uniform cube of 6 red x 7 green x 6 blue levels and four greys, whatever the scene.
Palette uniform_palette();
// libimagequant's palette for the histogram (one thread, so the same every run).
Palette libimagequant_palette(const ColorHistogram &histogram);
// Our own: the boxes of colours in OKLab split greedily where the split removes the most weighted
// squared error (Wu's criterion), then weighted k-means in OKLab, first free, then with every
// centre on its nearest DAC colour. A histogram of at most 256 colours gets exactly those colours,
// and the spare entries the colours farthest from them.
Palette variance_split_palette(const ColorHistogram &histogram);
// The same k-means started from the entries of start (libimagequant's palette, whose own
// refinement measures colours in another space). At most 256 colours keep start as it is.
Palette kmeans_polished_palette(const ColorHistogram &histogram, const Palette &start);

constexpr int PALETTE_METHODS = 4;
// "uniform", "libimagequant", "split+kmeans", "libimagequant+kmeans", in the order of SceneReport::error.
extern const char *const PALETTE_METHOD_NAMES[PALETTE_METHODS];

// What the choice of one scene's palette found.
struct SceneReport {
    double start = 0.0, end = 0.0; // demo seconds
    int frames = 0;                // sampled frames
    int distinct = 0;              // distinct 15-bit colours counted
    PaletteError error[PALETTE_METHODS];
    int chosen = 0; // the method with the lowest mean OKLab error (the first of equals)
};

// The palette of a scene: every method's palette judged on the histogram, the best kept, its
// entries ordered by lightness. Fills report's errors and choice.
Palette choose_scene_palette(const ColorHistogram &histogram, SceneReport &report);

// Plays the show from its start in order through the open archive (precalculates every effect)
// and counts, per scene, the 15-bit colours the quantizer looks up in frames at most SAMPLE_STEP
// apart over the scene's time range. Fills each report's range and frame count.
std::vector<ColorHistogram> collect_scene_histograms(SceneReport reports[SCENE_COUNT]);

// The chunk PAL_CHUNK made from the frames of the show in the open archive: SCENE_COUNT palettes, then their
// inverse tables. reports receives the quality of each scene's choice.
std::vector<uint8_t> bake_scene_palettes(SceneReport reports[SCENE_COUNT]);

// The quality table of the reports, one line per scene.
std::string scene_report_table(const SceneReport reports[SCENE_COUNT]);
