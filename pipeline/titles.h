// The title images, the fading text sprites and the typed text blocks drawn over the layers.
#pragma once
#include <cstdint>
#include "pipeline/pixels.h"

constexpr int32_t MAX_TEXT_SPRITES = 8;
constexpr int32_t MAX_TITLE_IMAGES = 4;
constexpr int32_t MAX_TYPERS = 4;

enum TitleMotion : int32_t { IMAGE_FADE = 0, IMAGE_DROP = 1, IMAGE_HOLD = 2 };
enum CursorStyle : int32_t { CURSOR_BLOCK = 0, CURSOR_UNDERLINE = 1, CURSOR_BAR = 2, CURSOR_NONE = 3 };

// The chunks of the opening and closing texts, the title images and the typed blocks.
constexpr const char *TEXTS_CHUNK = "texts";
constexpr const char *IMAGES_CHUNK = "images";
constexpr const char *TYPERS_CHUNK = "typers";

// Sizes of the records as they are stored in the chunks (little-endian, packed).
constexpr int32_t TEXT_SPRITE_HEAD_SIZE = 36;
constexpr int32_t TITLE_IMAGE_HEAD_SIZE = 80;
constexpr int32_t TYPER_HEAD_SIZE = 104;
constexpr int32_t TYPER_GLYPH_SIZE = 12;

// Every number of a title record must be finite and at most this in magnitude, so that the
// drawing routines' integer conversions and sums stay far inside 32 bits.
constexpr double TITLE_VALUE_LIMIT = 1048576.0;
// The tallest title image and the longest typed block a chunk may hold: what bounds the chunks.
constexpr int32_t TITLE_MAX_IMAGE_ROWS = 1024;
constexpr int32_t TYPER_MAX_GLYPHS = 4096;
constexpr int64_t TEXTS_MAX_BYTES =
    4 + MAX_TEXT_SPRITES * (TEXT_SPRITE_HEAD_SIZE + int64_t{SCREEN_PIXELS} * 4);
constexpr int64_t IMAGES_MAX_BYTES =
    4 + MAX_TITLE_IMAGES * (TITLE_IMAGE_HEAD_SIZE + int64_t{SCREEN_WIDTH} * TITLE_MAX_IMAGE_ROWS * 4);
constexpr int64_t TYPERS_MAX_BYTES =
    4 + MAX_TYPERS *
            (TYPER_HEAD_SIZE + int64_t{TYPER_MAX_GLYPHS} * TYPER_GLYPH_SIZE + int64_t{SCREEN_PIXELS} * 4);

struct TextSprite {
    double start;    // demo seconds at which the window opens
    double duration; // window length (s)
    int32_t group;   // 0 opening texts (layer A), 1 closing texts (layer B)
    int32_t x, y;    // top-left pixel on screen
    int32_t width, height;
    const uint8_t *pixels; // width * height RGBA bytes inside the loaded chunk
};

struct TitleImage {
    double start, duration;
    double fade_in, fade_out; // seconds; <= 0 means none
    double intensity;         // brightness factor, 1.0 = as stored
    double rest_y, extent_y;  // centre row at rest and half-extent, for IMAGE_DROP
    int32_t group;            // 0 layer A, 1 layer B
    int32_t motion;           // TitleMotion
    int32_t x, y;             // top-left pixel at rest; y may lie off screen
    int32_t width, height;
    const uint8_t *pixels; // width * height little-endian PackedPixel words inside the chunk; 0 = transparent
};

struct TyperGlyph {
    int32_t line;       // line the glyph stands on
    float x_from, x_to; // horizontal span in text space
};

struct Typer {
    double start, duration;
    double glyph_rate;         // glyphs revealed per second (> 0)
    double fade_out;           // seconds at the end of the window; <= 0 means none
    double origin_x, origin_y; // screen position of text-space (0, 0)
    int32_t cursor_size;
    int32_t cursor_style; // CursorStyle; other values draw a block
    int32_t flash_new_glyph;
    int32_t line_top, line_height, line_count;
    int32_t glyph_count; // at least 1
    int32_t cursor_red, cursor_green, cursor_blue;
    int32_t x, y;
    int32_t width, height;
    const uint8_t *glyphs; // glyph_count 12-byte records inside the chunk (read with typer_glyph)
    const uint8_t *pixels; // width * height RGBA bytes inside the chunk: the finished block
};

// Loads TEXTS_CHUNK and fills the text sprite table (fatal "bad data: NAME" on a broken record).
// A record is broken when its header or pixels run past the chunk's end, its rectangle leaves
// the 320x200 screen, a size or the count is negative, or a time is not a finite number.
// Records beyond MAX_TEXT_SPRITES are ignored.
void load_text_sprites();
// Loads IMAGES_CHUNK then TYPERS_CHUNK and fills their tables (fatal "bad data: ..." likewise). Images
// must have x >= 0 and x + width <= 320 (they are clipped vertically only) and clean pixel
// words; typers must lie inside the screen, have at least one glyph, a positive glyph rate,
// positive line height and line count, glyph lines within the line count and a cursor colour
// within 0..255. Records beyond MAX_TITLE_IMAGES and MAX_TYPERS are ignored.
void load_title_assets();

// The loaded tables (valid after the loaders ran); count receives the number of records.
const TextSprite *title_text_sprites(int32_t *count);
const TitleImage *title_images(int32_t *count);
const Typer *title_typers(int32_t *count);
// Glyph k (0 <= k < glyph_count) of a loaded typer.
TyperGlyph typer_glyph(const Typer *typer, int32_t k);

// Adds the active title images of group 0 or 1 at demo time t into layer.
void draw_title_images(int32_t group, double t, PackedPixel *layer);
// Blends the active text sprites of group 0 or 1 at demo time t over layer.
void draw_text_sprites(int32_t group, double t, PackedPixel *layer);
// Draws every active typer over the sum of the layers; pixels drawn are merged into layer_a and
// zeroed in layer_b.
void draw_typers(double t, PackedPixel *layer_a, PackedPixel *layer_b);
// Per lane s = min(255, lane of *a + lane of *b), then s + (((K - s) * w) >> 8) with K the given
// red, green or blue (0..255) and w in 0..256; *a receives the result (clean), *b becomes 0.
// With w = 256 the result is exactly the given colour.
void merge_and_blend(PackedPixel *a, PackedPixel *b, int32_t red, int32_t green, int32_t blue, int32_t w);
