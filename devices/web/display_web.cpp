// The browser page: the frame on a canvas, keys and seeks from the page, the page's clock and
// frame loop, which waits for the viewer's start.
#include "devices/platform.h"
#include "devices/viewer.h"
#include "devices/web/web_page.h"
#include <emscripten.h>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t rgba[SCREEN_PIXELS];
// The canvas shows the latest frame once per page refresh: the loop may present more often (the
// tools do), and drawing on the canvas costs the page a copy each time.
const uint8_t *pending_frame = nullptr;
const uint8_t *pending_palette = nullptr;

bool (*frame_step)(void *) = nullptr;
int (*frame_finish)(void *) = nullptr;
void *frame_context = nullptr;
// Keys count only once the page has begun the frames: the key that started the show is no key
// of the show.
bool frames_begun = false;
bool seek_pending = false;
double seek_target = 0.0;

void flush_pending() {
    if (!pending_frame) return;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t r = dac_expand(pending_palette[3 * i]), g = dac_expand(pending_palette[3 * i + 1]),
                       b = dac_expand(pending_palette[3 * i + 2]);
        colours[i] = 0xFF000000u | b << 16 | g << 8 | r; // the canvas's bytes: red first
    }
    for (int i = 0; i < SCREEN_PIXELS; ++i) rgba[i] = colours[pending_frame[i]];
    web_page_draw(rgba);
    pending_frame = nullptr;
}

bool web_set_mode(int mode) {
    // There is no text screen to go back to: the canvas keeps the last frame.
    if (mode == VIDEO_MODE_TEXT) flush_pending();
    return true;
}

// The page's refresh paces the frames; waiting here would only stall the page.
void web_wait_retrace() {}

// The frame and palette live in the device layer's video memory, so keeping pointers is enough.
void web_show(const uint8_t *frame, const uint8_t *palette) {
    pending_frame = frame;
    pending_palette = palette;
}

double web_clock() {
    return emscripten_get_now() / 1000.0;
}

// Keys arrive from the page between frames, straight into the queue.
void web_pump() {}

void web_set_icon(const uint32_t *argb, int width, int height) {
    web_page_set_icon(argb, width, height);
}

void web_frame() {
    if (frame_step(frame_context)) {
        flush_pending();
        return;
    }
    emscripten_cancel_main_loop();
    frames_begun = false;
    const int status = frame_finish(frame_context);
    flush_pending();
    // The page learns the end and its status the way it learns any exit.
    std::exit(status);
}

void web_run_frames(bool (*step)(void *), int (*finish)(void *), void *context) {
    frame_step = step;
    frame_finish = finish;
    frame_context = context;
    // Back to the page, which calls web_begin when the frames are to start (the show waits for
    // the viewer's click, the tools start at once).
    emscripten_exit_with_live_runtime();
}

const DisplayBackend WEB_BACKEND = {"web", web_set_mode, web_wait_retrace, web_show, web_clock,
                                    // The page cannot block for the final key; it shows its own end.
                                    false, web_pump, web_set_icon, web_run_frames};

void web_outline(double length, const double *scene_starts, const char *const *scene_names, int count) {
    web_page_outline(length, scene_starts, scene_names, count);
}

void web_position(double t, bool paused) {
    web_page_position(t, paused ? 1 : 0);
}

void web_progress(const char *report, int done, int total) {
    web_page_progress(report, done, total);
}

bool web_take_seek(double *t) {
    if (!seek_pending) return false;
    seek_pending = false;
    *t = seek_target;
    return true;
}

const ViewerHooks WEB_VIEWER = {web_outline, web_position, web_progress, web_take_seek};

} // namespace

extern "C" {

// The page starts the frames: the first one at once, in the task of the viewer's click, then one
// per display refresh.
EMSCRIPTEN_KEEPALIVE void web_begin() {
    if (frames_begun || !frame_step) return;
    frames_begun = true;
    emscripten_set_main_loop(web_frame, 0, 0);
    web_frame();
}

// A key of the show from the page: the keyboard event's key name ("Escape", "ArrowLeft", "l", " "),
// or the Space of a tap. Returns 1 when it is a key of the show (the page then keeps it from the
// browser), 0 for any other key and before the frames have begun.
EMSCRIPTEN_KEEPALIVE int web_key(const char *name) {
    static const struct {
        const char *name;
        int code;
    } NAMED[] = {{"Escape", KEY_ESC},
                 {"ArrowLeft", KEY_LEFT},
                 {"ArrowRight", KEY_RIGHT},
                 {"PageUp", KEY_PAGE_UP},
                 {"PageDown", KEY_PAGE_DOWN},
                 {"Enter", 13},
                 {"Backspace", 8},
                 {"Tab", 9}};
    if (!frames_begun) return 0;
    int code = KEY_NONE;
    for (const auto &k : NAMED)
        if (std::strcmp(name, k.name) == 0) code = k.code;
    const unsigned char c = static_cast<unsigned char>(name[0]);
    if (c != 0 && name[1] == 0 && c < 128) code = c;
    if (code == KEY_NONE) return 0;
    devices_push_key(code);
    return 1;
}

// The position bar: play on from demo second t (the newest request wins).
EMSCRIPTEN_KEEPALIVE void web_seek(double t) {
    if (!frames_begun) return;
    seek_pending = true;
    seek_target = t;
}
}

const DisplayBackend *platform_display_backend(bool) {
    viewer_select(&WEB_VIEWER);
    return &WEB_BACKEND;
}

// The page writes the archive into its file system as "SKALDO.EXE", the fallback name.
const char *platform_program_file() {
    return nullptr;
}

// The page's console is the browser's: the streams reach it already.
void platform_connect_console() {}

// A page has no signals: closing it ends everything, and its files live in memory.
void platform_handle_signals() {}
