// The title sequence: loads the title images, text sprites and typed text blocks from their
// chunks, checks them, and draws them into the layers as pure functions of the demo time.
#include "pipeline/titles.h"
#include "archive/chunk_reader.h"
#include "archive/chunk_bytes.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

static_assert(sizeof(PackedPixel) == 4, "image words are 32-bit");

namespace {

// The tables point into the chunks, which stay loaded for the whole run.
TextSprite titles_text_table[MAX_TEXT_SPRITES];
int32_t titles_text_count;
TitleImage titles_image_table[MAX_TITLE_IMAGES];
int32_t titles_image_count;
Typer titles_typer_table[MAX_TYPERS];
int32_t titles_typer_count;

// The runs of visible (alpha != 0) pixels of every typer sprite, row by row, found at load so
// that drawing visits only the pixels it changes. A sprite lies on the screen, so a row holds at
// most SCREEN_WIDTH / 2 runs and a sprite at most SCREEN_HEIGHT rows: the pool holds every typer.
struct TyperRun {
    int16_t from, to; // sprite columns [from, to)
};
constexpr int32_t TYPER_RUN_POOL = MAX_TYPERS * SCREEN_HEIGHT * (SCREEN_WIDTH / 2);
TyperRun titles_typer_runs[TYPER_RUN_POOL];
// Runs of row j of typer n: titles_typer_runs[row_runs[n][j]] up to row_runs[n][j + 1].
int32_t titles_typer_row_runs[MAX_TYPERS][SCREEN_HEIGHT + 1];
// Typer n's pixels as packed colours, row-major with the sprite's width: packed once at load, so
// that drawing a block packs only the flashing glyph's pixels.
PackedPixel titles_typer_colours[MAX_TYPERS][SCREEN_PIXELS];

static_assert(sizeof titles_text_table / sizeof titles_text_table[0] == 8, "eight text sprites");
static_assert(sizeof titles_image_table / sizeof titles_image_table[0] == 4, "four title images");
static_assert(sizeof titles_typer_table / sizeof titles_typer_table[0] == 4, "four typers");

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading the chunks, field by field (archive/chunk_bytes.h).

namespace {

double titles_read_f64(ChunkReader &r) {
    double v = chunk_f64(r);
    if (!(std::fabs(v) <= TITLE_VALUE_LIMIT)) chunk_bad_data(r); // also rejects NaN and infinities
    return v;
}

// Checks that a sprite rectangle lies inside the screen.
void titles_check_on_screen(ChunkReader &r, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (x < 0 || y < 0 || width < 0 || height < 0) chunk_bad_data(r);
    if (static_cast<int64_t>(x) + width > SCREEN_WIDTH || static_cast<int64_t>(y) + height > SCREEN_HEIGHT)
        chunk_bad_data(r);
}

int64_t titles_pixel_bytes(int32_t width, int32_t height) {
    return static_cast<int64_t>(width) * static_cast<int64_t>(height) * 4;
}

} // namespace

void load_text_sprites() {
    ChunkReader r = chunk_open(TEXTS_CHUNK, TEXTS_MAX_BYTES);
    titles_text_count = 0;
    int32_t count = chunk_count(r, MAX_TEXT_SPRITES);
    for (int32_t n = 0; n < count; ++n) {
        TextSprite s;
        s.start = titles_read_f64(r);
        s.duration = titles_read_f64(r);
        s.group = chunk_i32(r);
        s.x = chunk_i32(r);
        s.y = chunk_i32(r);
        s.width = chunk_i32(r);
        s.height = chunk_i32(r);
        titles_check_on_screen(r, s.x, s.y, s.width, s.height);
        s.pixels = chunk_take(r, titles_pixel_bytes(s.width, s.height));
        titles_text_table[titles_text_count++] = s;
    }
}

namespace {

void titles_load_images() {
    ChunkReader r = chunk_open(IMAGES_CHUNK, IMAGES_MAX_BYTES);
    titles_image_count = 0;
    int32_t count = chunk_count(r, MAX_TITLE_IMAGES);
    for (int32_t n = 0; n < count; ++n) {
        TitleImage m;
        m.start = titles_read_f64(r);
        m.duration = titles_read_f64(r);
        m.fade_in = titles_read_f64(r);
        m.fade_out = titles_read_f64(r);
        m.intensity = titles_read_f64(r);
        m.rest_y = titles_read_f64(r);
        m.extent_y = titles_read_f64(r);
        m.group = chunk_i32(r);
        m.motion = chunk_i32(r);
        m.x = chunk_i32(r);
        m.y = chunk_i32(r);
        m.width = chunk_i32(r);
        m.height = chunk_i32(r);
        // Images are clipped vertically only, so only their columns must lie on the screen.
        if (m.x < 0 || m.width < 0 || static_cast<int64_t>(m.x) + m.width > SCREEN_WIDTH) chunk_bad_data(r);
        if (m.height < 0 || m.height > TITLE_MAX_IMAGE_ROWS ||
            std::abs(static_cast<int64_t>(m.y)) > TITLE_VALUE_LIMIT)
            chunk_bad_data(r);
        int64_t bytes = titles_pixel_bytes(m.width, m.height);
        m.pixels = chunk_take(r, bytes);
        // Every word must be a clean pixel (8-bit lanes, guard bits clear).
        for (int64_t i = 0; i < bytes; i += 4)
            if (get_u32(m.pixels + i) & ~LANE_VALUE_MASK) chunk_bad_data(r);
        titles_image_table[titles_image_count++] = m;
    }
}

// Records the runs of a checked typer sprite from pool index used on; returns the new end.
int32_t titles_find_runs(const Typer &tp, int32_t used, int32_t *row_runs) {
    for (int32_t j = 0; j < tp.height; ++j) {
        row_runs[j] = used;
        const uint8_t *alpha = tp.pixels + static_cast<int64_t>(j) * tp.width * 4 + 3;
        for (int32_t i = 0; i < tp.width;) {
            if (alpha[4 * i] == 0) {
                ++i;
                continue;
            }
            int32_t from = i;
            while (i < tp.width && alpha[4 * i] != 0) ++i;
            titles_typer_runs[used++] = TyperRun{static_cast<int16_t>(from), static_cast<int16_t>(i)};
        }
    }
    row_runs[tp.height] = used;
    return used;
}

void titles_load_typers() {
    ChunkReader r = chunk_open(TYPERS_CHUNK, TYPERS_MAX_BYTES);
    titles_typer_count = 0;
    int32_t used_runs = 0;
    int32_t count = chunk_count(r, MAX_TYPERS);
    for (int32_t n = 0; n < count; ++n) {
        Typer tp;
        tp.start = titles_read_f64(r);
        tp.duration = titles_read_f64(r);
        tp.glyph_rate = titles_read_f64(r);
        tp.fade_out = titles_read_f64(r);
        tp.origin_x = titles_read_f64(r);
        tp.origin_y = titles_read_f64(r);
        tp.cursor_size = chunk_i32(r);
        tp.cursor_style = chunk_i32(r);
        tp.flash_new_glyph = chunk_i32(r);
        tp.line_top = chunk_i32(r);
        tp.line_height = chunk_i32(r);
        tp.line_count = chunk_i32(r);
        tp.glyph_count = chunk_i32(r);
        tp.cursor_red = chunk_i32(r);
        tp.cursor_green = chunk_i32(r);
        tp.cursor_blue = chunk_i32(r);
        tp.x = chunk_i32(r);
        tp.y = chunk_i32(r);
        tp.width = chunk_i32(r);
        tp.height = chunk_i32(r);
        if (!(tp.glyph_rate > 0)) chunk_bad_data(r);
        if (tp.cursor_size < 0 || tp.cursor_size > TITLE_VALUE_LIMIT) chunk_bad_data(r);
        if (std::abs(static_cast<int64_t>(tp.line_top)) > TITLE_VALUE_LIMIT) chunk_bad_data(r);
        if (tp.line_height < 1 || tp.line_count < 1 ||
            static_cast<int64_t>(tp.line_height) * tp.line_count > TITLE_VALUE_LIMIT)
            chunk_bad_data(r);
        if (tp.glyph_count < 1 || tp.glyph_count > TYPER_MAX_GLYPHS) chunk_bad_data(r);
        for (int32_t lane : {tp.cursor_red, tp.cursor_green, tp.cursor_blue})
            if (lane < 0 || lane > 255) chunk_bad_data(r);
        titles_check_on_screen(r, tp.x, tp.y, tp.width, tp.height);
        tp.glyphs = chunk_take(r, static_cast<int64_t>(tp.glyph_count) * TYPER_GLYPH_SIZE);
        for (int32_t k = 0; k < tp.glyph_count; ++k) {
            TyperGlyph g = typer_glyph(&tp, k);
            if (g.line < 0 || g.line >= tp.line_count) chunk_bad_data(r);
            if (!(std::fabs(g.x_from) <= TITLE_VALUE_LIMIT) || !(std::fabs(g.x_to) <= TITLE_VALUE_LIMIT))
                chunk_bad_data(r);
        }
        tp.pixels = chunk_take(r, titles_pixel_bytes(tp.width, tp.height));
        used_runs = titles_find_runs(tp, used_runs, titles_typer_row_runs[titles_typer_count]);
        // On the screen, so at most SCREEN_PIXELS of them.
        const int64_t pixel_count = static_cast<int64_t>(tp.width) * tp.height;
        for (int64_t i = 0; i < pixel_count; ++i) {
            const uint8_t *p = tp.pixels + 4 * i;
            titles_typer_colours[titles_typer_count][i] = pack_lanes(p[0], p[1], p[2]);
        }
        titles_typer_table[titles_typer_count++] = tp;
    }
}

} // namespace

void load_title_assets() {
    titles_load_images();
    titles_load_typers();
}

const TextSprite *title_text_sprites(int32_t *count) {
    *count = titles_text_count;
    return titles_text_table;
}

const TitleImage *title_images(int32_t *count) {
    *count = titles_image_count;
    return titles_image_table;
}

const Typer *title_typers(int32_t *count) {
    *count = titles_typer_count;
    return titles_typer_table;
}

TyperGlyph typer_glyph(const Typer *typer, int32_t k) {
    const uint8_t *p = typer->glyphs + static_cast<int64_t>(k) * TYPER_GLYPH_SIZE;
    return TyperGlyph{get_i32(p), get_f32(p + 4), get_f32(p + 8)};
}

// ---------------------------------------------------------------------------------------------
// Drawing.

namespace {

int32_t titles_lane(PackedPixel p, int32_t lane) {
    return static_cast<int32_t>((p >> (10 * lane)) & 0x3FFu);
}

// The merge works on the three lanes at once, each in a 20-bit field of a 64-bit word (red at
// bit 0, blue at 20, green at 40). A lane sum is at most 2046, and the blend
// s + (((K - s) * w) >> 8) equals (s * (256 - w) + K * w) >> 8 because s * 256 is a multiple of
// 256; that sum is at most 255 * 256, so no field ever carries into the next.
constexpr uint64_t MERGE_FIELD_LOW = 0xFFull | 0xFFull << 20 | 0xFFull << 40;
constexpr uint64_t MERGE_FIELD_HIGH = 0x700ull | 0x700ull << 20 | 0x700ull << 40;
constexpr uint64_t MERGE_FIELD_OVER = 0x800ull | 0x800ull << 20 | 0x800ull << 40;

// A clean pixel's lanes spread into the fields.
inline uint64_t titles_spread(PackedPixel p) {
    return (p & LANES_RED_BLUE_MASK) | static_cast<uint64_t>(p & LANE_GREEN_MASK) << 30;
}

// The merged and blended pixel of a and b toward the clean colour k with weight w (0..256).
inline PackedPixel titles_merge(PackedPixel a, PackedPixel b, PackedPixel k, uint32_t w) {
    uint64_t sum = ((a & LANES_RED_BLUE_MASK) + (b & LANES_RED_BLUE_MASK)) |
                   static_cast<uint64_t>((a & LANE_GREEN_MASK) + (b & LANE_GREEN_MASK)) << 30;
    // A field of 256 or more has one of its bits 8..10 set; adding 0x700 then reaches bit 11.
    uint64_t over = ((sum & MERGE_FIELD_HIGH) + MERGE_FIELD_HIGH) & MERGE_FIELD_OVER;
    uint64_t s = (sum & MERGE_FIELD_LOW) | (over >> 11) * 0xFF;
    uint64_t v = (s * (256 - w) + titles_spread(k) * w) >> 8;
    return static_cast<PackedPixel>(v & 0x0FF000FFu) | (static_cast<PackedPixel>(v >> 30) & 0x3FC00u);
}

} // namespace

void merge_and_blend(PackedPixel *a, PackedPixel *b, int32_t red, int32_t green, int32_t blue, int32_t w) {
    *a = titles_merge(
        *a, *b,
        pack_lanes(static_cast<uint32_t>(red), static_cast<uint32_t>(green), static_cast<uint32_t>(blue)),
        static_cast<uint32_t>(w));
    *b = 0;
}

void draw_text_sprites(int32_t group, double t, PackedPixel *layer) {
    for (int32_t n = 0; n < titles_text_count; ++n) {
        const TextSprite &s = titles_text_table[n];
        if (s.group != group) continue;
        double local = t - s.start;
        if (!(local >= 0 && local < s.duration)) continue;
        // A 0.8-second fade in and out is part of every text sprite.
        double f = std::min(local / 0.8, (s.duration - local) / 0.8);
        if (f > 1) f = 1;
        if (f <= 0) continue;
        int32_t a = round_to_int(f * 256);
        for (int32_t j = 0; j < s.height; ++j) {
            const uint8_t *src = s.pixels + static_cast<int64_t>(j) * s.width * 4;
            PackedPixel *dst = layer + (s.y + j) * SCREEN_WIDTH + s.x;
            for (int32_t i = 0; i < s.width; ++i, src += 4) {
                int32_t w = (src[3] * a) >> 8;
                if (w == 0) continue;
                PackedPixel p = dst[i];
                PackedPixel out = 0;
                for (int32_t lane = 0; lane < 3; ++lane) {
                    int32_t l = std::min(255, titles_lane(p, lane));
                    int32_t v = l + (src[lane] - l) * w / 255;
                    out |= static_cast<uint32_t>(v) << (10 * lane);
                }
                dst[i] = out;
            }
        }
    }
}

namespace {

// Vertical offset of a dropping image: falls in from above with a quadratic ease, overshoots
// and settles, and falls out below the screen while it fades out.
double titles_drop_y(const TitleImage &m, double fin, double fout) {
    double yy = m.rest_y;
    if (fin < 1) {
        double k;
        if (fin < 0.6) {
            double q = fin / 0.6;
            k = 1 - q * q;
        } else {
            k = -0.15 * std::fabs(std::sin(std::numbers::pi * (fin - 0.6) / 0.4)) * (1 - fin) / 0.4;
        }
        yy = yy - (yy + m.extent_y + 4) * k;
    }
    if (fout < 1) {
        double q = 1 - fout;
        yy = yy + (SCREEN_HEIGHT - yy + m.extent_y + 4) * (q * q);
    }
    return yy;
}

} // namespace

void draw_title_images(int32_t group, double t, PackedPixel *layer) {
    for (int32_t n = 0; n < titles_image_count; ++n) {
        const TitleImage &m = titles_image_table[n];
        if (m.group != group) continue;
        double local = t - m.start;
        if (!(local >= 0 && local < m.duration)) continue;
        double fin = m.fade_in <= 0 ? 1.0 : std::clamp(local / m.fade_in, 0.0, 1.0);
        double fout = m.fade_out <= 0 ? 1.0 : std::clamp((m.duration - local) / m.fade_out, 0.0, 1.0);
        double env = 1;
        if (m.motion != IMAGE_HOLD) {
            env = std::min(fin, fout);
            if (env <= 0) continue;
        }
        double level = m.motion == IMAGE_FADE ? m.intensity * env : m.intensity;
        double yy = m.motion == IMAGE_DROP ? titles_drop_y(m, fin, fout) : m.rest_y;
        int32_t dy = round_to_int(yy - m.rest_y);
        int32_t a = round_to_int(level * 256);
        if (a <= 0) continue;
        int32_t y0 = m.y + dy;
        int32_t row_from = std::max(y0, 0);
        int32_t row_to = std::min(y0 + m.height, SCREEN_HEIGHT);
        for (int32_t row = row_from; row < row_to; ++row) {
            const uint8_t *src = m.pixels + static_cast<int64_t>(row - y0) * m.width * 4;
            PackedPixel *dst = layer + row * SCREEN_WIDTH + m.x;
            if (a >= 256) {
                for (int32_t i = 0; i < m.width; ++i) {
                    PackedPixel p = get_u32(src + 4 * i);
                    if (p != 0) dst[i] = saturating_add(dst[i], p);
                }
            } else {
                uint32_t ua = static_cast<uint32_t>(a);
                for (int32_t i = 0; i < m.width; ++i) {
                    PackedPixel p = get_u32(src + 4 * i);
                    if (p == 0) continue;
                    PackedPixel q = (((p & 0x3FFu) * ua) >> 8) | ((((p >> 10) & 0x3FFu) * ua) >> 8) << 10 |
                                    ((((p >> 20) & 0x3FFu) * ua) >> 8) << 20;
                    dst[i] = saturating_add(dst[i], q);
                }
            }
        }
    }
}

namespace {

// The first sprite column whose text-space x is at least hx (width when none): that x never
// decreases from column to column, so the flash band's columns are one interval.
int32_t titles_first_column_at(const Typer &tp, int32_t hx) {
    int32_t i = 0;
    while (i < tp.width && floor_to_int((tp.x + i) - tp.origin_x) < hx) ++i;
    return i;
}

// Where a typer stands at its local time.
struct TyperProgress {
    int32_t k;        // the glyph revealed last
    TyperGlyph glyph; // glyph k
    double since;     // seconds since glyph k appeared
    int32_t line_y;   // text-space row where glyph k's line begins
};

TyperProgress titles_typer_progress(const Typer &tp, double local) {
    TyperProgress at;
    // The small bias keeps k / glyph_rate itself on glyph k.
    const double kd = local * tp.glyph_rate + 0.000000001;
    at.k = kd >= tp.glyph_count ? tp.glyph_count - 1 : std::min(floor_to_int(kd), tp.glyph_count - 1);
    at.glyph = typer_glyph(&tp, at.k);
    at.since = local - at.k / tp.glyph_rate;
    at.line_y = tp.line_top + at.glyph.line * tp.line_height;
    return at;
}

// The revealed part of typer n's block: every line before the newest glyph's, and that line up to
// the glyph's end. A new glyph flashes white for 0.15 s when the typer asks for it.
void titles_draw_typed_runs(int32_t n, const TyperProgress &at, int32_t a, PackedPixel *layer_a,
                            PackedPixel *layer_b) {
    const Typer &tp = titles_typer_table[n];
    // Copies: the layers' words could alias the progress's fields, which the loop would read again.
    const TyperGlyph g = at.glyph;
    const int32_t ly0 = at.line_y, ly1 = ly0 + tp.line_height;
    const double hl = tp.flash_new_glyph != 0 && at.k > 0 && at.since < 0.15 ? 1 - at.since / 0.15 : 0;
    const int32_t h = round_to_int(hl * 256);
    const int32_t revealed = std::min(ceil_to_int(ceil_to_int(g.x_to) + tp.origin_x) - tp.x, tp.width);
    // Sprite columns [band_from, band_to) are those with the glyph's text-space x span.
    int32_t band_from = 0, band_to = 0;
    if (h != 0) {
        band_from = titles_first_column_at(tp, floor_to_int(g.x_from));
        band_to = std::max(band_from, titles_first_column_at(tp, ceil_to_int(g.x_to)));
    }
    // The weight of each alpha at this fade; alpha 255 at full fade gives 256, the plain colour.
    int32_t weight[256];
    for (int32_t alpha = 0; alpha < 256; ++alpha) weight[alpha] = (alpha * a + 127) / 255;

    const int32_t *row_runs = titles_typer_row_runs[n];
    for (int32_t j = 0; j < tp.height; ++j) {
        const int32_t vy = floor_to_int((tp.y + j) - tp.origin_y);
        const bool band = h != 0 && ly0 <= vy && vy < ly1;
        const int32_t line =
            vy < tp.line_top ? 0 : std::min((vy - tp.line_top) / tp.line_height, tp.line_count - 1);
        if (line > g.line) break;
        const int32_t columns = line < g.line ? tp.width : revealed;
        // Columns [flash_from, flash_from + flash_count) of this row flash; none outside the band.
        const uint32_t flash_from = band ? static_cast<uint32_t>(band_from) : 0;
        const uint32_t flash_count = band ? static_cast<uint32_t>(band_to - band_from) : 0;
        const uint8_t *src = tp.pixels + static_cast<int64_t>(j) * tp.width * 4;
        const PackedPixel *packed = titles_typer_colours[n] + static_cast<int64_t>(j) * tp.width;
        const int32_t base = (tp.y + j) * SCREEN_WIDTH + tp.x;
        PackedPixel *row_a = layer_a + base;
        PackedPixel *row_b = layer_b + base;
        // Only runs of visible pixels: an alpha of 0 leaves both layers as they are.
        for (int32_t r = row_runs[j]; r < row_runs[j + 1] && titles_typer_runs[r].from < columns; ++r) {
            const int32_t to = std::min<int32_t>(titles_typer_runs[r].to, columns);
            for (int32_t i = titles_typer_runs[r].from; i < to; ++i) {
                const uint8_t *p = src + 4 * i;
                PackedPixel colour = packed[i];
                if (static_cast<uint32_t>(i) - flash_from < flash_count) {
                    const int32_t red = p[0] + (((255 - p[0]) * h) >> 8);
                    const int32_t green = p[1] + (((255 - p[1]) * h) >> 8);
                    const int32_t blue = p[2] + (((255 - p[2]) * h) >> 8);
                    colour = pack_lanes(static_cast<uint32_t>(red), static_cast<uint32_t>(green),
                                        static_cast<uint32_t>(blue));
                }
                const int32_t w = weight[p[3]];
                // At weight 256 the blend gives exactly the colour, whatever lies below.
                row_a[i] =
                    w == 256 ? colour : titles_merge(row_a[i], row_b[i], colour, static_cast<uint32_t>(w));
                row_b[i] = 0;
            }
        }
    }
}

// The typer's cursor just after the newest glyph: solid while typing, then 0.4 s on and 0.4 s off.
void titles_draw_cursor(const Typer &tp, const TyperProgress &at, double local, int32_t a,
                        PackedPixel *layer_a, PackedPixel *layer_b) {
    if (tp.cursor_style == CURSOR_NONE) return;
    if (!(at.since < 0.4) && (floor_to_int(local * 2.5) & 1) != 0) return;
    const double cs = tp.cursor_size;
    const double cw = tp.cursor_style == CURSOR_BAR ? std::max(1.0, cs / 10) : 0.5 * cs;
    const double ch = tp.cursor_style == CURSOR_UNDERLINE ? std::max(1.0, cs * 0.125) : 0.9 * cs;
    const double cx = at.glyph.x_to + 0.08 * cs;
    double cy = at.line_y + (tp.line_height - 0.9 * cs) * 0.5;
    if (tp.cursor_style == CURSOR_UNDERLINE) cy = cy + (0.9 * cs - ch);
    const double x0 = tp.origin_x + cx;
    const double y0 = tp.origin_y + cy;
    const int32_t col_from = std::max(floor_to_int(x0), 0);
    const int32_t col_to = std::min(ceil_to_int(x0 + cw), SCREEN_WIDTH);
    const int32_t row_from = std::max(floor_to_int(y0), 0);
    const int32_t row_to = std::min(ceil_to_int(y0 + ch), SCREEN_HEIGHT);
    const PackedPixel colour =
        pack_lanes(static_cast<uint32_t>(tp.cursor_red), static_cast<uint32_t>(tp.cursor_green),
                   static_cast<uint32_t>(tp.cursor_blue));
    for (int32_t row = row_from; row < row_to; ++row) {
        PackedPixel *row_a = layer_a + row * SCREEN_WIDTH;
        PackedPixel *row_b = layer_b + row * SCREEN_WIDTH;
        for (int32_t col = col_from; col < col_to; ++col) {
            row_a[col] = titles_merge(row_a[col], row_b[col], colour, static_cast<uint32_t>(a));
            row_b[col] = 0;
        }
    }
}

// Draws active typer n at its local time with the fade weight a (1..256). Kept out of line, so that
// draw_typers stays small for the frames without typers.
[[gnu::noinline]] void titles_draw_typer(int32_t n, double local, int32_t a, PackedPixel *layer_a,
                                         PackedPixel *layer_b) {
    const Typer &tp = titles_typer_table[n];
    const TyperProgress at = titles_typer_progress(tp, local);
    titles_draw_typed_runs(n, at, a, layer_a, layer_b);
    titles_draw_cursor(tp, at, local, a, layer_a, layer_b);
}

} // namespace

void draw_typers(double t, PackedPixel *layer_a, PackedPixel *layer_b) {
    for (int32_t n = 0; n < titles_typer_count; ++n) {
        const Typer &tp = titles_typer_table[n];
        double local = t - tp.start;
        if (!(local >= 0 && local < tp.duration)) continue;
        double fout = tp.fade_out <= 0 ? 1.0 : std::clamp((tp.duration - local) / tp.fade_out, 0.0, 1.0);
        if (fout <= 0) continue;
        titles_draw_typer(n, local, round_to_int(fout * 256), layer_a, layer_b);
    }
}
