// Type for the baked title chunks: outlines of the Debian DejaVu faces rasterised by FreeType.
#pragma once
#include <cstdint>
#include <vector>

enum BakeFace : int32_t { FACE_SANS_BOLD = 0, BAKE_FACE_COUNT = 1 };

// An 8-bit anti-aliased coverage map, row-major, width * height bytes.
struct CoverageMap {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> alpha;
};

CoverageMap coverage_make(int32_t width, int32_t height);

// How a line is set: the face at a pixel size, hinted to the pixel grid (small type, integer
// advances) or unhinted under a linear transform (large display type).
struct TypeSetting {
    BakeFace face;
    double pixel_size;
    bool hinted;
    double xx = 1, xy = 0, yx = 0, yy = 1; // outline transform (x right, y up), applied about the pen
    double tracking = 0;                   // extra pixels after each character
};

// Sets text (ASCII) on one line with its pen starting at pen_x and its baseline at the given
// row boundary of map (both in pixels, y down), keeping the larger coverage where glyphs meet.
// map may be null to measure only. When pens is given, it receives the pen position before
// each character followed by the final pen position (size strlen + 1). Returns the advance.
// A missing font file or an unknown character is fatal for the baker.
double font_set_line(CoverageMap *map, const TypeSetting &setting, const char *text, double pen_x,
                     double baseline, std::vector<double> *pens);

// Ink bounds of a coverage map: the first and one past the last row and column with coverage.
// Returns false when the map is empty.
bool coverage_bounds(const CoverageMap &map, int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1);
