// Placeholder titles: no records until the title sequence lands.
#include "pipeline/titles.h"
#include "archive/archive.h"

void load_text_sprites() { chunk_load("texts", nullptr); }
void load_title_assets() {
    chunk_load("images", nullptr);
    chunk_load("typers", nullptr);
}
void draw_title_images(int32_t, double, PackedPixel *) {}
void draw_text_sprites(int32_t, double, PackedPixel *) {}
void draw_typers(double, PackedPixel *, PackedPixel *) {}
