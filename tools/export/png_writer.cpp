// Frames as indexed PNG files through libpng.
#include "tools/export/png_writer.h"
#include "devices/display.h"
#include "tools/export/export_frames.h"
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace {

// libpng's own handlers print "libpng error: ..." and warnings on stderr; the exporter says what
// failed in its one line, so these keep quiet, remember the message and jump back.
void on_png_error(png_structp png, png_const_charp message) {
    auto *failure = static_cast<std::string *>(png_get_error_ptr(png));
    if (failure) *failure = message;
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

// libpng reports its errors by longjmp; this frame holds nothing that needs destroying.
bool write_png(FILE *f, const uint8_t *frame, const png_color *colours, std::string *failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, on_png_error, on_png_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 256);
    // The DAC holds 6 bits per channel: a reader may shift right by 2 to get them back exactly.
    png_color_8 significant = {6, 6, 6, 0, 0};
    png_set_sBIT(png, info, &significant);
    // A pixel is 5 wide for 6 high on a 4:3 screen: 6 pixels per unit across, 5 down.
    png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) png_write_row(png, frame + y * SCREEN_WIDTH);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool png_write_frame(const char *path, const uint8_t *frame, const uint8_t *palette6, std::string *reason) {
    uint8_t rgb[PALETTE_BYTES];
    expand_palette(palette6, rgb);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};

    FILE *f = std::fopen(path, "wb");
    if (!f) {
        *reason = std::strerror(errno);
        return false;
    }
    std::string failure;
    errno = 0;
    bool ok = write_png(f, frame, colours, &failure);
    int code = ok ? 0 : errno;
    if (std::fflush(f) != 0 || std::ferror(f)) {
        ok = false;
        code = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) *reason = code ? std::strerror(code) : failure.empty() ? "write failed" : failure;
    return ok;
}
