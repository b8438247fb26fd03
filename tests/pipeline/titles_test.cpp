// Title images, text sprites and typers drawn from small archives built here, the loaders'
// rejection of broken records, and the shipped title chunks.
#include "archive/archive.h"
#include "pipeline/titles.h"
#include "tests/support/fixtures.h"
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// One sprite pixel, in the byte order the chunks store: red, green, blue, alpha.
struct Rgba {
    uint8_t r, g, b, a;
};

// The defaults describe a valid 3 x 2 opaque red text sprite at (10, 20) in group 0, shown from 1
// to 5 s. The broken cases each start from this record.
struct TextFixture {
    double start = 1, duration = 4;
    int32_t group = 0, x = 10, y = 20, width = 3, height = 2;
    Rgba pixel = {255, 0, 0, 255};
};

// The defaults describe a valid 4 x 2 fading image at (64, 0) over the first 379/60 s, with 0.6 s
// fades. The shipped logo has the same timing and place.
struct ImageFixture {
    double start = 0, duration = 379 / 60.0, fade_in = 0.6, fade_out = 0.6, intensity = 1, rest_y = 100,
           extent_y = 100;
    int32_t group = 0, motion = IMAGE_FADE, x = 64, y = 0, width = 4, height = 2;
    // Lets a record claim more rows than it carries, so the loaders' size checks can be exercised.
    int32_t stored_rows = -1; // rows of pixels written into the chunk; -1: height
    // Word of the pixel in row r, column c.
    std::function<uint32_t(int32_t, int32_t)> word = [](int32_t, int32_t) {
        return pack_lanes(200, 100, 50);
    };
};

// A glyph's line and its x span in text space. A zero-width span is allowed, as glyph 0 shows.
struct GlyphFixture {
    int32_t line;
    float from, to;
};

// The defaults describe a valid typer from 10 to 15 s. At 12 glyphs per second, glyph k appears k
// / 12 s after the start. It has a 0.8 s fade-out and a 30 x 40 sprite at (38, 36).
struct TyperFixture {
    double start = 10, duration = 5, rate = 12, fade_out = 0.8, origin_x = 36, origin_y = 32;
    int32_t cursor_size = 19, cursor_style = CURSOR_BLOCK, flash = 1, line_top = 2, line_height = 22,
            line_count = 2;
    int32_t colour[3] = {118, 217, 254};
    int32_t x = 38, y = 36, width = 30, height = 40;
    // Text space: sprite column i is x = 2 + i, sprite row j is y = 4 + j; line 0 covers sprite
    // rows 0..19, line 1 rows 20..39.
    std::vector<GlyphFixture> glyphs = {{0, 2, 2}, {0, 2, 12}, {0, 12, 22}, {1, 2, 12}};
    // This count is written into the record. The value -1 writes the real number of glyphs; any
    // other value can disagree with the glyph records that follow.
    int32_t glyph_count = -1; // -1: the number of glyphs
    Rgba pixel = {100, 150, 200, 255};
};

// Text record layout: start and duration as f64; group, x, y, width and height as i32; then width
// * height RGBA pixels.
void put_text(Bytes &b, const TextFixture &s) {
    put_f64(b, s.start);
    put_f64(b, s.duration);
    for (int32_t v : {s.group, s.x, s.y, s.width, s.height}) put_i32(b, v);
    for (int32_t i = 0; i < s.width * s.height; ++i)
        b.insert(b.end(), {s.pixel.r, s.pixel.g, s.pixel.b, s.pixel.a});
}

void put_image(Bytes &b, const ImageFixture &s) {
    for (double v : {s.start, s.duration, s.fade_in, s.fade_out, s.intensity, s.rest_y, s.extent_y})
        put_f64(b, v);
    for (int32_t v : {s.group, s.motion, s.x, s.y, s.width, s.height}) put_i32(b, v);
    // When stored_rows is set, only that many rows are written, so the pixel data can fall short
    // of width * height words.
    for (int32_t r = 0; r < (s.stored_rows < 0 ? s.height : s.stored_rows); ++r)
        for (int32_t c = 0; c < s.width; ++c) put_i32(b, static_cast<int32_t>(s.word(r, c)));
}

// Typer record layout: six f64, then fourteen i32 ending in the sprite rectangle, then one i32
// line and two f32 bounds per glyph, then the RGBA pixels.
void put_typer(Bytes &b, const TyperFixture &s) {
    for (double v : {s.start, s.duration, s.rate, s.fade_out, s.origin_x, s.origin_y}) put_f64(b, v);
    int32_t count = s.glyph_count == -1 ? static_cast<int32_t>(s.glyphs.size()) : s.glyph_count;
    for (int32_t v : {s.cursor_size, s.cursor_style, s.flash, s.line_top, s.line_height, s.line_count, count,
                      s.colour[0], s.colour[1], s.colour[2], s.x, s.y, s.width, s.height})
        put_i32(b, v);
    for (const GlyphFixture &g : s.glyphs) {
        put_i32(b, g.line);
        put_f32(b, g.from);
        put_f32(b, g.to);
    }
    for (int32_t i = 0; i < s.width * s.height; ++i)
        b.insert(b.end(), {s.pixel.r, s.pixel.g, s.pixel.b, s.pixel.a});
}

// A chunk is an i32 record count followed by the records. Some tests then overwrite bytes of that
// count so it disagrees with the records.
template <typename Fixture>
Bytes chunk_of(const std::vector<Fixture> &records, void (*put)(Bytes &, const Fixture &)) {
    Bytes b;
    put_i32(b, static_cast<int32_t>(records.size()));
    for (const Fixture &s : records) put(b, s);
    return b;
}

Bytes texts_chunk(const std::vector<TextFixture> &s) {
    return chunk_of(s, put_text);
}
Bytes images_chunk(const std::vector<ImageFixture> &s) {
    return chunk_of(s, put_image);
}
Bytes typers_chunk(const std::vector<TyperFixture> &s) {
    return chunk_of(s, put_typer);
}

// Writes an archive with the three chunks, opens it and runs both loaders.
void load_archive(const Bytes &texts, const Bytes &images, const Bytes &typers) {
    // Both loaders read all three chunks every time, so each test passes the chunks it does not
    // use as a zero count. The loaders accept a zero count, but they reject a chunk with no bytes
    // at all.
    ASSERT_TRUE(open_test_archive({{"texts", texts}, {"images", images}, {"typers", typers}}));
    load_text_sprites();
    load_title_assets();
}

class TitlesTest : public ::testing::Test {
  protected:
    // Zero-initialised layers, one PackedPixel per screen pixel.
    LayerBuffer a{}, b{};
    void fill(PackedPixel *layer, PackedPixel p) {
        for (int32_t i = 0; i < SCREEN_PIXELS; ++i) layer[i] = p;
    }
    // Row-major layout: pixel (x, y) sits at y * SCREEN_WIDTH + x.
    PackedPixel &at(PackedPixel *layer, int32_t x, int32_t y) { return layer[y * SCREEN_WIDTH + x]; }
};

// ---------------------------------------------------------------------------------------------

TEST_F(TitlesTest, ImageFadesInFromNothingToHalfBrightnessAndAddsAtFullIntensity) {
    ImageFixture img;
    // Word 0 marks a transparent pixel. Row 1, column 3 lands on screen pixel (67, 1).
    img.word = [](int32_t r, int32_t c) { return r == 1 && c == 3 ? 0u : pack_lanes(200, 100, 50); };
    load_archive(texts_chunk({}), images_chunk({img}), typers_chunk({}));

    // At the window's start the envelope is 0, and the image is skipped altogether.
    draw_title_images(0, 0.0, a); // envelope 0: skipped
    for (PackedPixel p : a) ASSERT_EQ(p, 0u);

    // 0.3 s into the 0.6 s fade-in, a is 128 and each lane halves: 200 * 128 / 256 = 100, 100
    // becomes 50, and 50 becomes 25. Pixels (63, 0) and (64, 2) lie just outside the 4 x 2
    // rectangle.
    draw_title_images(0, 0.3, a); // half way into the fade: a = 128
    EXPECT_EQ(at(a, 64, 0), pack_lanes(100, 50, 25));
    EXPECT_EQ(at(a, 67, 1), 0u); // transparent word
    EXPECT_EQ(at(a, 63, 0), 0u);
    EXPECT_EQ(at(a, 64, 2), 0u);

    draw_title_images(1, 3.0, b); // the other group draws nothing
    for (PackedPixel p : b) ASSERT_EQ(p, 0u);

    fill(a, pack_lanes(100, 200, 10));
    // Once the fade is done, the word is added lane by lane and held at 255. The sums 100 + 200,
    // 200 + 100 and 10 + 50 give 255, 255 and 60.
    draw_title_images(0, 3.0, a); // full intensity: plain saturating add
    EXPECT_EQ(at(a, 65, 1), pack_lanes(255, 255, 60));
    EXPECT_EQ(at(a, 67, 1), pack_lanes(100, 200, 10));
    // At start + duration nothing is drawn, so the pixel keeps the sum from the previous draw.
    draw_title_images(0, 379 / 60.0, a); // the window has closed
    EXPECT_EQ(at(a, 65, 1), pack_lanes(255, 255, 60));
}

TEST_F(TitlesTest, DroppingImageShowsOnlyItsLastRowsAtThirtyPercentOfItsFadeIn) {
    ImageFixture img;
    img.start = 139 / 60.0;
    img.duration = 206 / 60.0;
    img.rest_y = 70;
    img.extent_y = 70;
    img.group = 1;
    img.motion = IMAGE_DROP;
    img.x = 11;
    img.y = 18;
    img.width = 52;
    img.height = 94;
    img.word = [](int32_t r, int32_t) { return pack_lanes(static_cast<uint32_t>(r + 1), 7, 9); };
    load_archive(texts_chunk({}), images_chunk({img}), typers_chunk({}));

    // fin = 0.3: 108 rows above rest, screen rows -90..3; a drop keeps full intensity.
    draw_title_images(1, img.start + 0.18, b);
    // The image covers screen rows -90..3, so screen row y shows image row y + 90. That row's word
    // carries red r + 1 = 91 + y. Only the four rows that land on screen are drawn.
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(at(b, 11, y), pack_lanes(static_cast<uint32_t>(91 + y), 7, 9)) << y;
    // Column 62 is the image's last column, 11 + 51; columns 10 and 63 lie just outside it.
    EXPECT_EQ(at(b, 62, 3), pack_lanes(94, 7, 9));
    EXPECT_EQ(at(b, 11, 4), 0u);
    EXPECT_EQ(at(b, 10, 0), 0u);
    EXPECT_EQ(at(b, 63, 0), 0u);

    // At rest (fin = 1, fout = 1) it stands at its own rows.
    fill(b, 0);
    // At rest, screen rows 18..111 hold image rows 0..93, and nothing is drawn above them.
    draw_title_images(1, img.start + 1.0, b);
    EXPECT_EQ(at(b, 11, 17), 0u);
    EXPECT_EQ(at(b, 11, 18), pack_lanes(1, 7, 9));
    EXPECT_EQ(at(b, 11, 111), pack_lanes(94, 7, 9));
}

TEST_F(TitlesTest, TextSpriteFadesOverItsWindowAndBlendsWithTruncation) {
    TextFixture dark;
    dark.pixel = {0, 255, 40, 255};
    TextFixture clear = dark;
    clear.x = 100;
    clear.pixel = {255, 255, 255, 0};
    TextFixture closing = dark;
    closing.group = 1;
    load_archive(texts_chunk({dark, clear, closing}), images_chunk({}), typers_chunk({}));

    const PackedPixel under = pack_lanes(200, 0, 40);
    // The window is open at neither end, so at exactly 1 s and 5 s nothing is drawn.
    for (double t : {1.0, 5.0}) { // exactly at the start and the end: not drawn
        fill(a, under);
        draw_text_sprites(0, t, a);
        EXPECT_EQ(at(a, 10, 20), under) << t;
    }
    // 0.4 s in: a = 128, w = (255 * 128) >> 8 = 127; 200 + (0 - 200) * 127 / 255 truncates to 101.
    fill(a, under);
    draw_text_sprites(0, 1.4, a);
    // For green, 0 + (255 - 0) * 127 / 255 = 127. Blue is 40 in both the layer and the sprite, so
    // it stays 40.
    EXPECT_EQ(at(a, 10, 20), pack_lanes(101, 127, 40));
    EXPECT_EQ(at(a, 12, 21), pack_lanes(101, 127, 40));
    // (13, 21) is one column to the right of the 3-wide sprite.
    EXPECT_EQ(at(a, 13, 21), under);
    EXPECT_EQ(at(a, 100, 20), under); // alpha 0
    // Full fade with alpha 255 replaces the layer pixel.
    draw_text_sprites(0, 3.0, a);
    // With w = 255 the blend lands exactly on the sprite colour, even over the pixel blended by
    // the previous draw.
    EXPECT_EQ(at(a, 11, 21), pack_lanes(0, 255, 40));
    // Group 1 is drawn only when asked for.
    fill(b, 0);
    draw_text_sprites(1, 3.0, b);
    EXPECT_EQ(at(b, 10, 20), pack_lanes(0, 255, 40));
}

// merge_and_blend adds b into a lane by lane, holding each sum at 255. It then moves each lane
// toward k by (k - sum) * w >> 8 and zeroes b. A w of 256 lands exactly on k, and a w of 0 leaves
// the sum.
TEST(MergeAndBlend, SumsTheLayersThenBlendsWithAnArithmeticShift) {
    struct Case {
        PackedPixel a, b;
        int32_t k[3];
        int32_t w;
        PackedPixel want;
    };
    // In the third case the sums are 15, 25 and 35. Then 15 + (85 * 128 >> 8) = 57, 25 + 62 = 87
    // and 35 + 82 = 117.
    const Case cases[] = {
        {pack_lanes(200, 10, 0), pack_lanes(100, 20, 0), {1, 2, 3}, 256, pack_lanes(1, 2, 3)},
        // Sum saturates at 255; (0 - 255) * 1 >> 8 is -1 (toward minus infinity), not 0.
        {pack_lanes(200, 10, 0), pack_lanes(100, 20, 0), {0, 30, 0}, 1, pack_lanes(254, 30, 0)},
        {pack_lanes(10, 20, 30), pack_lanes(5, 5, 5), {100, 150, 200}, 128, pack_lanes(57, 87, 117)},
        {pack_lanes(10, 20, 30), pack_lanes(5, 5, 5), {100, 150, 200}, 0, pack_lanes(15, 25, 35)},
    };
    for (const Case &c : cases) {
        PackedPixel a = c.a, b = c.b;
        merge_and_blend(&a, &b, c.k[0], c.k[1], c.k[2], c.w);
        EXPECT_EQ(a, c.want) << c.w;
        EXPECT_EQ(b, 0u);
    }
}

// SetUp loads the typer with its defaults. Members are built before SetUp runs, so a change to
// typer inside a test body comes after the load and has no effect on it.
class TyperTest : public TitlesTest {
  protected:
    TyperFixture typer;
    const PackedPixel under_a = pack_lanes(10, 20, 30), under_b = pack_lanes(5, 5, 5);
    void SetUp() override { load_archive(texts_chunk({}), images_chunk({}), typers_chunk({typer})); }
    // Refills both layers so that each draw starts from known colours; local is measured in
    // seconds from the typer's start.
    void draw(double local) {
        fill(a, under_a);
        fill(b, under_b);
        draw_typers(typer.start + local, a, b);
    }
    // The cursor paints its colour into layer a and zeroes layer b at the same pixel.
    bool cursor_at(int32_t x, int32_t y) {
        return at(a, x, y) == pack_lanes(118, 217, 254) && at(b, x, y) == 0;
    }
    bool untouched(int32_t x, int32_t y) { return at(a, x, y) == under_a && at(b, x, y) == under_b; }
};

TEST_F(TyperTest, AtLocalZeroOnlyTheCursorShows) {
    draw(0);
    // Cursor: text (3.52, 4.45) + origin, 9.5 x 17.1: screen columns 39..49, rows 36..53.
    EXPECT_TRUE(cursor_at(39, 36));
    EXPECT_TRUE(cursor_at(49, 53));
    EXPECT_TRUE(untouched(38, 40));
    EXPECT_TRUE(untouched(50, 40));
    EXPECT_TRUE(untouched(45, 54));
    EXPECT_TRUE(untouched(60, 40)); // the sprite is not revealed yet
    int32_t touched = 0;
    // under_b is nonzero, so a zero in b marks a pixel something drew on. The count shows the
    // cursor's 11 x 18 pixels are the only ones touched.
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) touched += b[i] == 0;
    EXPECT_EQ(touched, 11 * 18);
}

TEST_F(TyperTest, NewGlyphFlashesWithinItsBandOnly) {
    // Glyph 2 (text x 12..22, sprite columns 10..19) appeared 0.075 s ago: h = 128.
    draw(2 / 12.0 + 0.075);
    // The flash value fits the sprite colour moved halfway toward white with truncation: 100 + 155
    // * 128 / 256 = 177, 150 + 52 = 202 and 200 + 27 = 227.
    const PackedPixel plain = pack_lanes(100, 150, 200), flash = pack_lanes(177, 202, 227);
    // Sprite column 5 lies in glyph 1's span (text x 2..12, so columns 0..10). That glyph was
    // revealed earlier and no longer flashes. Layer b is zeroed wherever the sprite is drawn.
    EXPECT_EQ(at(a, 38 + 5, 36 + 5), plain);
    EXPECT_EQ(at(b, 38 + 5, 36 + 5), 0u);
    EXPECT_EQ(at(a, 38 + 10, 36 + 5), flash);
    EXPECT_EQ(at(a, 38 + 19, 36 + 19), flash);
    // Column 20 lies past every revealed span, so only the cursor may cover it.
    EXPECT_TRUE(untouched(38 + 20, 36 + 10) || cursor_at(38 + 20, 36 + 10));
    EXPECT_TRUE(untouched(38 + 5, 36 + 20)); // line 1 is not reached yet
    // After 0.15 s the glyph has its own colour.
    draw(2 / 12.0 + 0.16);
    EXPECT_EQ(at(a, 38 + 10, 36 + 5), plain);
    // Glyph 0 never flashes, and glyph 1 was revealed at 1/12 s.
    draw(1 / 12.0 + 0.075);
    // Column 0 flashes here because it belongs to glyph 1's span. Glyph 0 has zero width and adds
    // no columns of its own.
    EXPECT_EQ(at(a, 38 + 0, 36 + 0), flash);
    EXPECT_TRUE(untouched(38 + 10, 36 + 5) || cursor_at(38 + 10, 36 + 5));
}

// The blink phase is floor(local * 2.5): an even phase shows the cursor and an odd phase hides it.
// The cursor does not blink while the last glyph is only 0.2 s old.
TEST_F(TyperTest, CursorStaysSolidWhileTypingThenBlinks) {
    // The last glyph (line 1, text x 2..12) appears at 0.25 s; its cursor covers screen columns
    // 49..59 and rows 58..75. Column 52 of row 60 is sprite column 14, beyond what is revealed.
    draw(0.45); // floor(0.45 * 2.5) is odd, but the glyph is only 0.2 s old
    EXPECT_TRUE(cursor_at(52, 60));
    draw(0.8); // even: on
    EXPECT_TRUE(cursor_at(52, 60));
    EXPECT_EQ(at(a, 38 + 5, 36 + 25), pack_lanes(100, 150, 200)); // line 1 revealed up to column 10
    EXPECT_TRUE(untouched(38 + 12, 36 + 25) || cursor_at(38 + 12, 36 + 25));
    // 1.4 * 2.5 = 3.5, whose floor 3 is odd; 1.7 * 2.5 = 4.25, whose floor 4 is even.
    draw(1.4); // odd: off
    EXPECT_TRUE(untouched(52, 60));
    draw(1.7);
    EXPECT_TRUE(cursor_at(52, 60));
}

TEST_F(TyperTest, FadesOutOverItsLastEightTenthsAndZeroesLayerB) {
    draw(typer.duration - 0.4); // fout = 0.5: w = (255 * 128 + 127) / 255 = 128
    // These are the numbers from merge_and_blend's third case: the layers sum to 15, 25, 35 and
    // move halfway toward the sprite colour 100, 150, 200.
    EXPECT_EQ(at(a, 38 + 3, 36 + 3), pack_lanes(57, 87, 117));
    EXPECT_EQ(at(b, 38 + 3, 36 + 3), 0u);
    // Layer b is zeroed only inside the sprite rectangle, and (0, 0) lies outside it.
    EXPECT_EQ(at(b, 0, 0), under_b);
    draw(typer.duration); // the window has closed
    EXPECT_TRUE(untouched(38 + 3, 36 + 3));
    // At local = duration the window is closed, so nothing in either layer changes.
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) ASSERT_EQ(b[i], under_b);
}

// ---------------------------------------------------------------------------------------------
// The loaders reject broken records with one line naming the chunk and exit status 1.

struct BrokenCase {
    const char *name;
    // Edits the fixtures before they are serialised.
    std::function<void(std::vector<TextFixture> &, std::vector<ImageFixture> &, std::vector<TyperFixture> &)>
        change;
    std::function<void(Bytes &, Bytes &, Bytes &)> cut; // applied to the chunk bytes afterwards
    // The death test anchors this text at both ends, so the error output must be exactly this
    // single line.
    const char *message;
};

// Pass-throughs for the cases that break only the bytes, or only the fields.
void no_change(std::vector<TextFixture> &, std::vector<ImageFixture> &, std::vector<TyperFixture> &) {}
void no_cut(Bytes &, Bytes &, Bytes &) {}

// The edge cases come down to arithmetic. Text x 318 + width 3 ends at 321, text y 199 + height 2
// at 201, image x 317 + width 4 at 321, and typer y 161 + height 40 at 201. A header cut to 4 + 30
// bytes keeps the count but not the 36 bytes of fixed text fields. The cases treat t[0] and t[3]
// as the count's low byte and sign byte. A typer with width and height 0 has no pixels, so its
// one-byte cut falls in the last glyph.
const BrokenCase BROKEN[] = {
    {"text pixels past the chunk end", no_change, [](Bytes &t, Bytes &, Bytes &) { t.pop_back(); },
     "bad data: texts"},
    {"text header past the chunk end", no_change, [](Bytes &t, Bytes &, Bytes &) { t.resize(4 + 30); },
     "bad data: texts"},
    {"text count beyond the records", no_change, [](Bytes &t, Bytes &, Bytes &) { t[0] = 2; },
     "bad data: texts"},
    {"negative text count", no_change, [](Bytes &t, Bytes &, Bytes &) { t[3] = 0x80; }, "bad data: texts"},
    {"empty texts chunk", no_change, [](Bytes &t, Bytes &, Bytes &) { t.clear(); }, "bad data: texts"},
    {"text right of the screen", [](auto &t, auto &, auto &) { t[0].x = 318; }, no_cut, "bad data: texts"},
    {"text above the screen", [](auto &t, auto &, auto &) { t[0].y = -1; }, no_cut, "bad data: texts"},
    {"text below the screen", [](auto &t, auto &, auto &) { t[0].y = 199; }, no_cut, "bad data: texts"},
    {"text with a NaN start", [](auto &t, auto &, auto &) { t[0].start = std::nan(""); }, no_cut,
     "bad data: texts"},
    {"image pixels past the chunk end", no_change, [](Bytes &, Bytes &i, Bytes &) { i.resize(i.size() - 4); },
     "bad data: images"},
    {"image left of the screen", [](auto &, auto &i, auto &) { i[0].x = -1; }, no_cut, "bad data: images"},
    {"image right of the screen", [](auto &, auto &i, auto &) { i[0].x = 317; }, no_cut, "bad data: images"},
    {"image taller than any chunk",
     [](auto &, auto &i, auto &) { i[0].width = 256, i[0].height = 0x7FFFFFFF, i[0].stored_rows = 2; },
     no_cut, "bad data: images"},
    {"image of a million rows past the chunk end",
     [](auto &, auto &i, auto &) { i[0].height = 1000000, i[0].stored_rows = 2; }, no_cut,
     "bad data: images"},
    {"image with a negative height", [](auto &, auto &i, auto &) { i[0].height = -2; }, no_cut,
     "bad data: images"},
    {"image with an infinite intensity",
     [](auto &, auto &i, auto &) { i[0].intensity = std::numeric_limits<double>::infinity(); }, no_cut,
     "bad data: images"},
    {"image word with guard bits",
     [](auto &, auto &i, auto &) { i[0].word = [](int32_t, int32_t) { return 0x100u; }; }, no_cut,
     "bad data: images"},
    {"typer pixels past the chunk end", no_change, [](Bytes &, Bytes &, Bytes &p) { p.pop_back(); },
     "bad data: typers"},
    {"typer glyphs past the chunk end", [](auto &, auto &, auto &p) { p[0].width = p[0].height = 0; },
     [](Bytes &, Bytes &, Bytes &p) { p.resize(p.size() - 1); }, "bad data: typers"},
    {"typer below the screen", [](auto &, auto &, auto &p) { p[0].y = 161; }, no_cut, "bad data: typers"},
    {"typer without glyphs", [](auto &, auto &, auto &p) { p[0].glyphs.clear(); }, no_cut,
     "bad data: typers"},
    {"typer with a negative glyph count", [](auto &, auto &, auto &p) { p[0].glyph_count = -2; }, no_cut,
     "bad data: typers"},
    {"typer with a NaN glyph rate", [](auto &, auto &, auto &p) { p[0].rate = std::nan(""); }, no_cut,
     "bad data: typers"},
    {"typer with a zero glyph rate", [](auto &, auto &, auto &p) { p[0].rate = 0; }, no_cut,
     "bad data: typers"},
    {"typer with an infinite origin",
     [](auto &, auto &, auto &p) { p[0].origin_y = -std::numeric_limits<double>::infinity(); }, no_cut,
     "bad data: typers"},
    {"typer with a zero line height", [](auto &, auto &, auto &p) { p[0].line_height = 0; }, no_cut,
     "bad data: typers"},
    {"typer glyph beyond its lines", [](auto &, auto &, auto &p) { p[0].glyphs[3].line = 2; }, no_cut,
     "bad data: typers"},
    {"typer glyph with a NaN span", [](auto &, auto &, auto &p) { p[0].glyphs[1].to = std::nanf(""); },
     no_cut, "bad data: typers"},
    {"typer cursor colour above 255", [](auto &, auto &, auto &p) { p[0].colour[1] = 256; }, no_cut,
     "bad data: typers"},
};

// Each case starts from fresh, valid fixtures, so only that case's own change breaks them.
TEST(TitleLoadersDeathTest, RejectBrokenRecords) {
    for (const BrokenCase &c : BROKEN) {
        std::vector<TextFixture> texts{TextFixture{}};
        std::vector<ImageFixture> images{ImageFixture{}};
        std::vector<TyperFixture> typers{TyperFixture{}};
        c.change(texts, images, typers);
        Bytes t = texts_chunk(texts), i = images_chunk(images), p = typers_chunk(typers);
        c.cut(t, i, p);
        // The load runs in a death-test child process; the parent checks for exit code 1 and for
        // the error line.
        EXPECT_EXIT(load_archive(t, i, p), ::testing::ExitedWithCode(1), std::string("^") + c.message + "\n$")
            << c.name;
    }
}

// The loaders stop at their table sizes. A text count of MAX_TEXT_SPRITES + 3 over only
// MAX_TEXT_SPRITES records loads without error. So does a cut-short typer record placed past
// MAX_TYPERS.
TEST(TitleLoaders, AcceptRecordsThatOnlyLookUnusual) {
    // Images may stand above the screen; records beyond a full table are never read.
    ImageFixture high;
    high.y = -150;
    std::vector<TextFixture> texts(MAX_TEXT_SPRITES);
    Bytes t = texts_chunk(texts);
    t[0] = MAX_TEXT_SPRITES + 3;
    std::vector<TyperFixture> typers(MAX_TYPERS + 1);
    Bytes p = typers_chunk(typers);
    p.resize(p.size() - 1); // the record past the table is cut short: it is never read
    load_archive(t, images_chunk({high}), p);
    int32_t count;
    // Each accessor returns the loaded table and writes its length into count.
    title_text_sprites(&count);
    EXPECT_EQ(count, MAX_TEXT_SPRITES);
    EXPECT_EQ(title_images(&count)->y, -150);
    title_typers(&count);
    EXPECT_EQ(count, MAX_TYPERS);
}

// ---------------------------------------------------------------------------------------------
// The baked archive carries the shipped title records.

TEST(ShippedTitles, MatchTheirTable) {
    // Reads the baked archive file, not one built by the test.
    ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
    load_text_sprites();
    load_title_assets();
    // The rows below are rounded to six decimals, for example 6.316667 for 379 / 60.
    const double tol = 1e-6;

    struct TextRow {
        double start, end;
        int32_t group, x, y, width, height;
    };
    const TextRow texts[] = {
        {6.316667, 12.2, 0, 83, 76, 157, 48},
        {12.2, 16.2, 0, 41, 62, 240, 76},
        {16.2, 20.2, 0, 52, 76, 218, 48},
        {102.15, 111.3, 1, 68, 62, 188, 76},
        {112.333333, 120.116667, 1, 102, 76, 117, 48},
        {120.75, 124.75, 1, 83, 76, 157, 48},
    };
    int32_t count;
    const TextSprite *sprites = title_text_sprites(&count);
    ASSERT_EQ(count, 6);
    for (int32_t n = 0; n < count; ++n) {
        const TextSprite &s = sprites[n];
        const TextRow &r = texts[n];
        EXPECT_NEAR(s.start, r.start, tol) << n;
        // Ends are checked as start + duration, because the records store a duration, not an end.
        EXPECT_NEAR(s.start + s.duration, r.end, tol) << n;
        EXPECT_EQ(s.group, r.group);
        EXPECT_EQ(s.x, r.x);
        EXPECT_EQ(s.y, r.y);
        EXPECT_EQ(s.width, r.width);
        EXPECT_EQ(s.height, r.height);
    }

    const TitleImage *images = title_images(&count);
    ASSERT_EQ(count, 2);
    const TitleImage &logo = images[0], &emblem = images[1];
    EXPECT_NEAR(logo.start, 0.0, tol);
    EXPECT_NEAR(logo.duration, 6.316667, tol);
    EXPECT_EQ(logo.motion, IMAGE_FADE);
    EXPECT_EQ(logo.group, 0);
    EXPECT_EQ(logo.x, 64);
    EXPECT_EQ(logo.y, 0);
    EXPECT_EQ(logo.width, 256);
    EXPECT_EQ(logo.height, 200);
    EXPECT_EQ(logo.rest_y, 100);
    EXPECT_EQ(logo.extent_y, 100);
    EXPECT_NEAR(emblem.start, 2.316667, tol);
    EXPECT_NEAR(emblem.start + emblem.duration, 5.75, tol);
    EXPECT_EQ(emblem.motion, IMAGE_DROP);
    EXPECT_EQ(emblem.group, 1);
    EXPECT_EQ(emblem.x, 11);
    EXPECT_EQ(emblem.y, 18);
    EXPECT_EQ(emblem.width, 52);
    EXPECT_EQ(emblem.height, 94);
    EXPECT_EQ(emblem.rest_y, 70);
    EXPECT_EQ(emblem.extent_y, 70);
    for (const TitleImage *m : {&logo, &emblem}) {
        // Exact compares hold because the shipped values equal the fixtures' defaults.
        EXPECT_EQ(m->fade_in, 0.6);
        EXPECT_EQ(m->fade_out, 0.6);
        EXPECT_EQ(m->intensity, 1.0);
    }
    // The title picture is opaque: no transparent word anywhere.
    int32_t transparent = 0;
    // The logo's 256 x 200 pixels take four bytes each. A pixel whose four bytes are all zero is
    // the transparent word.
    for (int32_t i = 0; i < 256 * 200 * 4; i += 4)
        transparent += (logo.pixels[i] | logo.pixels[i + 1] | logo.pixels[i + 2] | logo.pixels[i + 3]) == 0;
    EXPECT_EQ(transparent, 0);

    struct TyperRow {
        double start, end, origin_x, origin_y;
        int32_t x, y, width, height, lines, glyphs;
    };
    const TyperRow rows[] = {
        {46.916667, 55.166, 36, 32, 38, 36, 244, 125, 6, 76},
        {55.166, 67.083333, 32.5, 21, 35, 25, 251, 147, 7, 111},
        {83.45, 96.166667, 36, -1, 39, 3, 243, 191, 9, 121},
    };
    const Typer *typers = title_typers(&count);
    ASSERT_EQ(count, 3);
    for (int32_t n = 0; n < count; ++n) {
        const Typer &tp = typers[n];
        const TyperRow &r = rows[n];
        EXPECT_NEAR(tp.start, r.start, tol) << n;
        EXPECT_NEAR(tp.start + tp.duration, r.end, tol) << n;
        EXPECT_EQ(tp.origin_x, r.origin_x);
        EXPECT_EQ(tp.origin_y, r.origin_y);
        EXPECT_EQ(tp.x, r.x);
        EXPECT_EQ(tp.y, r.y);
        EXPECT_EQ(tp.width, r.width);
        EXPECT_EQ(tp.height, r.height);
        EXPECT_EQ(tp.line_count, r.lines);
        EXPECT_EQ(tp.glyph_count, r.glyphs);
        // Every shipped typer shares the fixture defaults for glyph rate, fade-out, cursor and
        // line layout.
        EXPECT_EQ(tp.glyph_rate, 12.0);
        EXPECT_EQ(tp.fade_out, 0.8);
        EXPECT_EQ(tp.cursor_size, 19);
        EXPECT_EQ(tp.cursor_style, CURSOR_BLOCK);
        EXPECT_NE(tp.flash_new_glyph, 0);
        EXPECT_EQ(tp.line_top, 2);
        EXPECT_EQ(tp.line_height, 22);
        EXPECT_EQ(tp.cursor_red, 118);
        EXPECT_EQ(tp.cursor_green, 217);
        EXPECT_EQ(tp.cursor_blue, 254);
        TyperGlyph first = typer_glyph(&tp, 0);
        EXPECT_EQ(first.line, 0);
        EXPECT_EQ(first.x_from, 2.0f);
        EXPECT_EQ(first.x_to, 2.0f);
        // The glyphs run line by line, left to right, and every line is used.
        TyperGlyph previous = first;
        // k = 1 is not checked against glyph 0, whose zero-width span need not meet glyph 1's
        // start.
        for (int32_t k = 1; k < tp.glyph_count; ++k) {
            TyperGlyph g = typer_glyph(&tp, k);
            EXPECT_LT(g.x_from, g.x_to) << n << " " << k;
            if (g.line != previous.line) {
                EXPECT_EQ(g.line, previous.line + 1) << n << " " << k;
            } else if (k > 1) {
                EXPECT_EQ(g.x_from, previous.x_to) << n << " " << k;
            }
            previous = g;
        }
        // Lines start at 0 and rise by one at a time, so ending on lines - 1 means no line is
        // skipped.
        EXPECT_EQ(previous.line, r.lines - 1);
    }
}

} // namespace
