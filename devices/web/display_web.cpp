// The browser page: the frame on a canvas, keys from the page, the page's clock and frame loop.
#include "devices/platform.h"
#include "devices/web/web_page.h"
#include <emscripten.h>
#include <emscripten/html5.h>
#include <cstring>

namespace {

uint32_t rgba[SCREEN_PIXELS];
// The canvas shows the latest frame once per page refresh: the loop may present more often (the
// tools do), and drawing on the canvas costs the page a copy each time.
const uint8_t *pending_frame = nullptr;
const uint8_t *pending_palette = nullptr;

bool (*frame_step)(void *) = nullptr;
void (*frame_finish)(void *) = nullptr;
void *frame_context = nullptr;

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

// Keys arrive through the page's events between frames, straight into the queue.
void web_pump() {}

int key_code(const EmscriptenKeyboardEvent *e) {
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
    for (const auto &k : NAMED)
        if (std::strcmp(e->key, k.name) == 0) return k.code;
    const unsigned char c = static_cast<unsigned char>(e->key[0]);
    if (c != 0 && e->key[1] == 0 && c < 128) return c;
    return KEY_NONE;
}

EM_BOOL on_key(int, const EmscriptenKeyboardEvent *e, void *) {
    // The browser's own shortcuts (reload, tabs, its fullscreen key) stay the browser's.
    if (e->ctrlKey || e->altKey || e->metaKey) return EM_FALSE;
    const int code = key_code(e);
    if (code == KEY_NONE) return EM_FALSE;
    devices_push_key(code);
    return EM_TRUE; // no scrolling on Space and the arrows
}

void web_set_icon(const uint32_t *argb, int width, int height) {
    web_page_set_icon(argb, width, height);
}

void web_frame() {
    if (frame_step(frame_context)) {
        flush_pending();
        return;
    }
    emscripten_cancel_main_loop();
    frame_finish(frame_context);
    flush_pending();
    web_page_show_ended();
}

void web_run_frames(bool (*step)(void *), void (*finish)(void *), void *context) {
    frame_step = step;
    frame_finish = finish;
    frame_context = context;
    // Once per display refresh; the call unwinds to the page and never comes back.
    emscripten_set_main_loop(web_frame, 0, 1);
}

const DisplayBackend WEB_BACKEND = {"web", web_set_mode, web_wait_retrace, web_show, web_clock,
                                    // The page cannot block for the final key; it shows its own end.
                                    false, web_pump, web_set_icon, web_run_frames};

} // namespace

const DisplayBackend *platform_display_backend(bool) {
    // Fullscreen needs a gesture on the page (double-click or F); it cannot start that way.
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, on_key);
    return &WEB_BACKEND;
}

// The page writes the archive into its file system as "SKALDO.EXE", the fallback name.
const char *platform_program_file() {
    return nullptr;
}

// The page's console is the browser's: the streams reach it already.
void platform_connect_console() {}
