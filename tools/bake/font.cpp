// Rasterises lines of type from the DejaVu faces with FreeType into coverage maps for the baker.
#include "tools/bake/font.h"
#include "tools/bake/bake.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#ifndef SKALDO_FONT_DIR
// Default font directory, used only when the build does not define SKALDO_FONT_DIR before this
// point.
#define SKALDO_FONT_DIR "/usr/share/fonts/truetype"
#endif

namespace {

// Indexed by BakeFace, so each enum value below BAKE_FACE_COUNT needs an entry here.
const char *const font_files[BAKE_FACE_COUNT] = {
    SKALDO_FONT_DIR "/dejavu/DejaVuSans-Bold.ttf",
};

// Null until font_face first starts FreeType; the library and faces are then kept for every later
// call and are not released in this file.
FT_Library font_library;
FT_Face font_faces[BAKE_FACE_COUNT];

// Starts the library and opens the face on first request, then returns the cached handle; any
// failure ends the baker through bake_fail. The face must lie in 0..BAKE_FACE_COUNT - 1.
FT_Face font_face(BakeFace face) {
    if (!font_library && FT_Init_FreeType(&font_library)) bake_fail("cannot start FreeType", "");
    if (!font_faces[face] && FT_New_Face(font_library, font_files[face], 0, &font_faces[face]))
        bake_fail("cannot open font", font_files[face]);
    return font_faces[face];
}

} // namespace

CoverageMap coverage_make(int32_t width, int32_t height) {
    CoverageMap m;
    m.width = width;
    m.height = height;
    // The size is multiplied in size_t so a large map does not overflow 32-bit arithmetic.
    m.alpha.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return m;
}

namespace {

struct SpanTarget {
    CoverageMap *map;
    int32_t top; // scanline y of map row 0 is top - 1 (outline y grows upward)
};

// FreeType calls this once per scanline, with y counted upward from the outline origin; row = top
// - 1 - y flips it to map rows. For example, with top 40, scanline 0 lands on row 39 and scanline
// 39 on row 0. Spans are clipped to the map width, and the larger coverage wins so overlapping
// glyphs do not add up.
void font_spans(int y, int count, const FT_Span *spans, void *user) {
    SpanTarget *target = static_cast<SpanTarget *>(user);
    CoverageMap *map = target->map;
    int32_t row = target->top - 1 - y;
    if (row < 0 || row >= map->height) return;
    for (int s = 0; s < count; ++s) {
        int32_t from = spans[s].x < 0 ? 0 : spans[s].x;
        int32_t to = spans[s].x + spans[s].len;
        if (to > map->width) to = map->width;
        uint8_t *dst = map->alpha.data() + static_cast<size_t>(row) * static_cast<size_t>(map->width);
        for (int32_t x = from; x < to; ++x)
            if (spans[s].coverage > dst[x]) dst[x] = spans[s].coverage;
    }
}

FT_Pos font_to_26_6(double v) {
    // Pixels to 26.6 fixed point, for example 30.0 becomes 1920.
    return static_cast<FT_Pos>(std::lround(v * 64.0));
}

} // namespace

double font_set_line(CoverageMap *map, const TypeSetting &setting, const char *text, double pen_x,
                     double baseline, std::vector<double> *pens) {
    FT_Face face = font_face(setting.face);
    // At 72 dpi one point is one pixel, so pixel_size is passed directly as the character size.
    if (FT_Set_Char_Size(face, 0, font_to_26_6(setting.pixel_size), 72, 72))
        bake_fail("cannot size font", font_files[setting.face]);
    // Embedded bitmaps are excluded so each glyph loads as an outline that can be transformed.
    FT_Int32 load = setting.hinted ? FT_LOAD_NO_BITMAP : FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;
    // 16.16 fixed point, for example xx 0.98 becomes 64225.
    FT_Matrix matrix = {static_cast<FT_Fixed>(std::lround(setting.xx * 65536.0)),
                        static_cast<FT_Fixed>(std::lround(setting.xy * 65536.0)),
                        static_cast<FT_Fixed>(std::lround(setting.yx * 65536.0)),
                        static_cast<FT_Fixed>(std::lround(setting.yy * 65536.0))};
    bool transformed = matrix.xx != 0x10000 || matrix.xy != 0 || matrix.yx != 0 || matrix.yy != 0x10000;
    double pen = pen_x;
    FT_UInt previous = 0;
    if (pens) pens->clear();
    for (const char *c = text; *c; ++c) {
        // The unsigned char cast keeps bytes above 127 from becoming negative codes; index 0 means
        // the face has no glyph, which is fatal.
        FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(*c));
        if (index == 0) {
            char name[2] = {*c, 0};
            bake_fail("no glyph for", name);
        }
        // Kerning moves the pen before it is recorded, so pens include it; kern.x is 26.6 and is
        // scaled by xx like the unhinted advance.
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (!FT_Get_Kerning(face, previous, index,
                                setting.hinted ? FT_KERNING_DEFAULT : FT_KERNING_UNFITTED, &kern))
                pen += kern.x / 64.0 * setting.xx;
        }
        if (pens) pens->push_back(pen);
        if (FT_Load_Glyph(face, index, load)) bake_fail("cannot load glyph of", font_files[setting.face]);
        FT_GlyphSlot slot = face->glyph;
        if (map && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline *outline = &slot->outline;
            if (transformed) FT_Outline_Transform(outline, &matrix);
            // top is set to the map height, so scanline 0 is the map's bottom row.
            SpanTarget target = {map, map->height};
            // Outline y grows upward: the baseline sits at height - baseline above row height.
            FT_Outline_Translate(outline, font_to_26_6(pen), font_to_26_6(map->height - baseline));
            FT_Raster_Params params;
            std::memset(&params, 0, sizeof params);
            // DIRECT mode sends anti-aliased spans to font_spans instead of a bitmap, and clip_box
            // limits them to the map.
            params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
            params.gray_spans = font_spans;
            params.user = &target;
            params.clip_box = {0, 0, map->width, map->height};
            if (FT_Outline_Render(font_library, outline, &params)) bake_fail("cannot render", text);
        }
        // Hinted advances are whole pixels; unhinted ones keep their fraction.
        double advance =
            setting.hinted ? static_cast<double>(slot->advance.x / 64) : slot->linearHoriAdvance / 65536.0;
        // The hinted advance is truncated to whole pixels by the integer division; tracking
        // follows every character, the last included, so the returned advance ends with it.
        pen += advance * (setting.hinted ? 1.0 : setting.xx) + setting.tracking;
        previous = index;
    }
    // The final pen makes pens one entry longer than the text.
    if (pens) pens->push_back(pen);
    return pen - pen_x;
}

bool coverage_bounds(const CoverageMap &map, int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1) {
    // Starting with left = width and right = -1 lets any inked byte set the bounds; if right stays
    // -1, the map had no coverage.
    int32_t left = map.width, top = map.height, right = -1, bottom = -1;
    for (int32_t y = 0; y < map.height; ++y)
        for (int32_t x = 0; x < map.width; ++x)
            if (map.alpha[static_cast<size_t>(y) * static_cast<size_t>(map.width) + static_cast<size_t>(x)]) {
                if (x < left) left = x;
                if (x > right) right = x;
                if (y < top) top = y;
                if (y > bottom) bottom = y;
            }
    if (right < 0) return false;
    *x0 = left;
    *y0 = top;
    *x1 = right + 1;
    *y1 = bottom + 1;
    return true;
}
