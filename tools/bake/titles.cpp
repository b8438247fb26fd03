// The title chunks: the opening and closing text sprites, the typed invitation and the pictures.
#include "tools/bake/bake.h"
#include "pipeline/titles.h"
#include "tools/bake/logo.h"
#include "tools/bake/show_times.h"
#include "tools/bake/titles_type.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Times of the show are sixtieths of a second.
double sixtieths(int32_t n) {
    return n / 60.0;
}

// Light letters with a dark navy rim; the cursor of the typed blocks shares their ice blue.
const TypeColours ICE = {{255, 255, 255}, {150, 212, 255}, {6, 8, 34}};

void put_rgba(Bytes &out, const RgbaSprite &sprite) {
    out.insert(out.end(), sprite.rgba.begin(), sprite.rgba.end());
}

// ---------------------------------------------------------------------------------------------
// Text sprites: a few centred lines fading in and out.

struct TextLine {
    const char *text;
    double pixel_size;
    bool chrome; // in the logo's chrome instead of plain light type
};

struct TextRecord {
    double start, end;
    int32_t group, x, y, width, height;
    TextLine lines[3];
};

// clang-format off
const TextRecord TEXT_RECORDS[] = {
    {sixtieths(first_text_frame()), sixtieths(SECOND_TEXT_FRAME), 0, 83, 76, 157, 48,
     {{"SKALDORINE", 18, true}, {"PRESENTS", 13, false}, {nullptr, 0, false}}},
    {sixtieths(SECOND_TEXT_FRAME), sixtieths(THIRD_TEXT_FRAME), 0, 41, 62, 240, 76,
     {{"AN INVITATION", 20, false}, {"TO A WEEKEND OF", 20, false}, {"DEMOS AND NOISE", 20, false}}},
    {sixtieths(THIRD_TEXT_FRAME), sixtieths(entry_start_frame(EffectKind::VOXEL)), 0, 52, 76, 218, 48,
     {{"BRAKVALL", 19, true}, {"SUMMER PARTY 1996", 15, false}, {nullptr, 0, false}}},
    {sixtieths(THANKS_TEXT_FRAME), sixtieths(THANKS_TEXT_END_FRAME), 1, 68, 62, 188, 76,
     {{"THANKS FOR", 18, false}, {"WATCHING OUR", 18, false}, {"INVITATION", 18, false}}},
    {sixtieths(SEE_YOU_TEXT_FRAME), sixtieths(SEE_YOU_TEXT_END_FRAME), 1, 102, 76, 117, 48,
     {{"SEE YOU AT", 15, false}, {"BRAKVALL", 18, false}, {nullptr, 0, false}}},
    {sixtieths(LAST_TEXT_FRAME), sixtieths(show_end_frame()), 1, 83, 76, 157, 48,
     {{"SKALDORINE", 18, true}, {"SIGNING OFF", 13, false}, {nullptr, 0, false}}},
};
// clang-format on

TypeSetting text_setting(double pixel_size) {
    return TypeSetting{FACE_SANS_BOLD, pixel_size, true};
}

// Horizontal ink extent of a line set with its pen at 0.
void line_ink(const TypeSetting &setting, const char *text, int32_t *x0, int32_t *x1) {
    const int32_t pad = 64;
    CoverageMap probe = coverage_make(512, 96);
    font_set_line(&probe, setting, text, pad, 72, nullptr);
    int32_t y0, y1;
    if (!coverage_bounds(probe, x0, &y0, x1, &y1)) bake_fail("empty line", text);
    *x0 -= pad;
    *x1 -= pad;
}

TypeSetting line_setting(const TextLine &l) {
    if (!l.chrome) return text_setting(l.pixel_size);
    TypeSetting s = LOGO_TYPE;
    s.pixel_size = l.pixel_size;
    return s;
}

// Lays a straight-alpha RGBA sprite over another of the same size.
void composite_over(RgbaSprite &under, const std::vector<uint8_t> &top) {
    for (size_t i = 0; i < under.rgba.size(); i += 4) {
        double a1 = top[i + 3] / 255.0, a0 = under.rgba[i + 3] / 255.0;
        double a = a1 + a0 * (1 - a1);
        if (a <= 0) continue;
        for (size_t lane = 0; lane < 3; ++lane) {
            double c = (top[i + lane] * a1 + under.rgba[i + lane] * a0 * (1 - a1)) / a;
            under.rgba[i + lane] = static_cast<uint8_t>(std::clamp(std::lround(c), 0L, 255L));
        }
        under.rgba[i + 3] = static_cast<uint8_t>(std::clamp(std::lround(a * 255), 0L, 255L));
    }
}

RgbaSprite text_sprite(const TextRecord &r) {
    int32_t caps[3] = {0, 0, 0}, count = 0, total = 0, largest = 0;
    for (const TextLine &l : r.lines) {
        if (!l.text) break;
        caps[count] = type_cap_height(line_setting(l));
        total += caps[count];
        largest = std::max(largest, caps[count]);
        ++count;
    }
    // Lines stand apart by a little more than half the largest capital; less under chrome,
    // whose capitals are tall.
    int32_t gap = r.lines[0].chrome ? (largest + 2) / 4 + 2 : (largest * 3 + 2) / 5 + 2;
    total += gap * (count - 1);
    double row = std::floor((r.height - total) * 0.5);
    std::vector<TypeLine> plain;
    std::vector<std::vector<uint8_t>> chrome;
    for (int32_t n = 0; n < count; ++n) {
        const TextLine &l = r.lines[n];
        row += caps[n];
        if (l.chrome) {
            chrome.push_back(logo_chrome_type(r.width, r.height, l.text, l.pixel_size, r.width * 0.5, row));
        } else {
            TypeSetting s = line_setting(l);
            int32_t x0, x1;
            line_ink(s, l.text, &x0, &x1);
            double pen = std::floor((r.width - (x1 - x0)) * 0.5) - x0;
            plain.push_back(TypeLine{l.text, s, pen, row});
        }
        row += gap;
    }
    RgbaSprite sprite;
    if (plain.empty()) {
        sprite.width = r.width;
        sprite.height = r.height;
        sprite.rgba.assign(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4, 0);
    } else {
        sprite = type_block(r.width, r.height, plain, ICE, true, nullptr);
    }
    for (const std::vector<uint8_t> &c : chrome) composite_over(sprite, c);
    return sprite;
}

// ---------------------------------------------------------------------------------------------
// Typed blocks. Every character of a line, spaces included, is one glyph; line breaks are not
// glyphs. Glyph 0 is an empty span where the cursor waits before the first letter.

constexpr int32_t TYPER_LINE_TOP = 2;
constexpr int32_t TYPER_LINE_HEIGHT = 22;
constexpr double TYPER_PIXEL_SIZE = 18;
// The capitals stand on a baseline 16 rows below the top of their line, so that with their rim
// they fill rows 2 to 16 of it, inside the cursor's box.
constexpr int32_t TYPER_BASELINE = 16;
constexpr int32_t TYPER_MAX_LINES = 9;

struct TyperRecord {
    double start, end;
    double origin_x, origin_y;
    int32_t x, y, width, height;
    int32_t line_count, glyph_count;
    const char *lines[TYPER_MAX_LINES];
};

// clang-format off
const TyperRecord TYPER_RECORDS[] = {
    {sixtieths(2815), 55.166, 36, 32, 38, 36, 244, 125, 6, 76,
     {"AUGUST 16-18 1996",
      "IN THE OLD",
      "FERRY HALL",
      "BRAKVALL HARBOUR",
      "DOORS OPEN",
      "FRIDAY NOON!"}},
    {55.166, sixtieths(4025), 32.5, 21, 35, 25, 251, 147, 7, 111,
     {"THE COMPETITIONS",
      "PC DEMO / 4K INTRO",
      "64K INTRO / MUSIC",
      "PIXEL GRAPHICS",
      "WILD / FAST CODING",
      "PRIZES FOR ALL",
      "THE TOP THREE"}},
    {sixtieths(5007), sixtieths(5770), 36, -1, 39, 3, 243, 191, 9, 121,
     {"BRING YOUR PC",
      "A SLEEPING BAG",
      "AND LONG CABLES",
      "FOOD AND COFFEE",
      "ALL WEEKEND",
      "QUESTIONS? CALL",
      "THE RUNE CELLAR",
      "BBS 555-0142",
      "SYSOP: ORM"}},
};
// clang-format on

void put_typer(Bytes &out, const TyperRecord &r) {
    // Sprite row of text-space row 0, and text-space x of sprite column 0.
    double row_shift = r.y - r.origin_y;
    double column_shift = r.x - r.origin_x;
    std::vector<TypeLine> lines;
    int32_t glyphs = 1;
    for (int32_t n = 0; n < r.line_count; ++n) {
        if (!r.lines[n]) bake_fail("typed block short of lines", r.lines[0]);
        double baseline = TYPER_LINE_TOP + n * TYPER_LINE_HEIGHT + TYPER_BASELINE - row_shift;
        // Pen one column in, so the rim of a letter without side bearing stays in the sprite.
        lines.push_back(TypeLine{r.lines[n], text_setting(TYPER_PIXEL_SIZE), 1, baseline});
        glyphs += static_cast<int32_t>(std::strlen(r.lines[n]));
    }
    if (glyphs != r.glyph_count) bake_fail("typed block does not fit its glyph count:", r.lines[0]);
    std::vector<std::vector<double>> pens;
    RgbaSprite sprite = type_block(r.width, r.height, lines, ICE, false, &pens);

    const size_t at = out.size();
    put_f64(out, r.start);
    put_f64(out, r.end - r.start);
    put_f64(out, 12.0); // glyph rate
    put_f64(out, 0.8);  // fade-out
    put_f64(out, r.origin_x);
    put_f64(out, r.origin_y);
    put_i32(out, 19); // cursor size
    put_i32(out, CURSOR_BLOCK);
    put_i32(out, 1); // new glyphs flash
    put_i32(out, TYPER_LINE_TOP);
    put_i32(out, TYPER_LINE_HEIGHT);
    put_i32(out, r.line_count);
    put_i32(out, r.glyph_count);
    put_i32(out, 118);
    put_i32(out, 217);
    put_i32(out, 254);
    put_i32(out, r.x);
    put_i32(out, r.y);
    put_i32(out, r.width);
    put_i32(out, r.height);
    if (out.size() - at != TYPER_HEAD_SIZE) bake_fail("typer record of the wrong size", "");
    // Glyph 0: the cursor alone at text x 2.
    put_i32(out, 0);
    put_f32(out, 2.0f);
    put_f32(out, 2.0f);
    for (int32_t n = 0; n < r.line_count; ++n) {
        const std::vector<double> &p = pens[static_cast<size_t>(n)];
        for (size_t c = 0; c + 1 < p.size(); ++c) {
            put_i32(out, n);
            put_f32(out, static_cast<float>(p[c] + column_shift));
            put_f32(out, static_cast<float>(p[c + 1] + column_shift));
        }
    }
    put_rgba(out, sprite);
}

} // namespace

Bytes bake_texts() {
    Bytes out;
    put_i32(out, static_cast<int32_t>(sizeof TEXT_RECORDS / sizeof TEXT_RECORDS[0]));
    for (const TextRecord &r : TEXT_RECORDS) {
        RgbaSprite sprite = text_sprite(r);
        const size_t at = out.size();
        put_f64(out, r.start);
        put_f64(out, r.end - r.start);
        put_i32(out, r.group);
        put_i32(out, r.x);
        put_i32(out, r.y);
        put_i32(out, r.width);
        put_i32(out, r.height);
        if (out.size() - at != TEXT_SPRITE_HEAD_SIZE) bake_fail("text record of the wrong size", "");
        put_rgba(out, sprite);
    }
    return out;
}
BAKE_CHUNK(TEXTS_CHUNK, bake_texts);

Bytes bake_typers() {
    Bytes out;
    put_i32(out, static_cast<int32_t>(sizeof TYPER_RECORDS / sizeof TYPER_RECORDS[0]));
    for (const TyperRecord &r : TYPER_RECORDS) put_typer(out, r);
    return out;
}
BAKE_CHUNK(TYPERS_CHUNK, bake_typers);

Bytes bake_images() {
    Bytes out;
    put_i32(out, 2);
    struct ImageRecord {
        double start, end, rest_y, extent_y;
        int32_t group, motion, x, y, width, height;
    };
    const ImageRecord images[2] = {
        {0.0, sixtieths(first_text_frame()), 100, 100, 0, IMAGE_FADE, 64, 0, LOGO_PICTURE_WIDTH,
         LOGO_PICTURE_HEIGHT},
        {sixtieths(EMBLEM_DROP_FRAME), sixtieths(EMBLEM_END_FRAME), 70, 70, 1, IMAGE_DROP, 11, 18,
         LOGO_EMBLEM_WIDTH, LOGO_EMBLEM_HEIGHT},
    };
    const std::vector<uint32_t> pixels[2] = {logo_title_picture(), logo_emblem()};
    for (int32_t i = 0; i < 2; ++i) {
        const ImageRecord &m = images[i];
        const size_t at = out.size();
        put_f64(out, m.start);
        put_f64(out, m.end - m.start);
        put_f64(out, 0.6); // fade in
        put_f64(out, 0.6); // fade out
        put_f64(out, 1.0); // intensity
        put_f64(out, m.rest_y);
        put_f64(out, m.extent_y);
        put_i32(out, m.group);
        put_i32(out, m.motion);
        put_i32(out, m.x);
        put_i32(out, m.y);
        put_i32(out, m.width);
        put_i32(out, m.height);
        if (out.size() - at != TITLE_IMAGE_HEAD_SIZE) bake_fail("image record of the wrong size", "");
        for (uint32_t word : pixels[i]) put_i32(out, static_cast<int32_t>(word));
    }
    return out;
}
BAKE_CHUNK(IMAGES_CHUNK, bake_images);
