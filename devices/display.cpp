// The device operations over the selected backend, and the null backend (no window, no keys).
#include "devices/display_internal.h"
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// What the screen shows, kept here so every backend reads back the same way.
uint8_t shown_palette[PALETTE_BYTES];
uint8_t shown_frame[SCREEN_PIXELS];
bool graphics_on = false;

constexpr int KEY_QUEUE_SIZE = 64;
int key_queue[KEY_QUEUE_SIZE];
int key_head = 0, key_count = 0;

// Null backend state: the real clock unless a test drives it.
bool clock_driven = false;
double driven_time = 0.0, driven_step = 0.0;

double steady_seconds() {
    using namespace std::chrono;
    static const steady_clock::time_point origin = steady_clock::now();
    return duration<double>(steady_clock::now() - origin).count();
}

bool null_set_mode(int) {
    return true;
}
void null_wait_retrace() {}
void null_show(const uint8_t *, const uint8_t *) {}
double null_clock() {
    if (!clock_driven) return steady_seconds();
    double t = driven_time;
    driven_time += driven_step;
    return t;
}
void null_pump() {}

const DisplayBackend NULL_BACKEND = {"null", null_set_mode, null_wait_retrace, null_show, null_clock,
                                     false,  null_pump,     nullptr,           nullptr};
const DisplayBackend *backend = &NULL_BACKEND;

} // namespace

void devices_select(const DisplayBackend *b) {
    backend = b ? b : &NULL_BACKEND;
}
const DisplayBackend *devices_current() {
    return backend;
}
const DisplayBackend *null_display_backend() {
    return &NULL_BACKEND;
}

void set_video_mode(int mode) {
    if (mode == VIDEO_MODE_GRAPHICS) {
        std::memset(shown_frame, 0, sizeof shown_frame);
        std::memset(shown_palette, 0, sizeof shown_palette);
        graphics_on = true;
    }
    if (!backend->set_mode(mode) && mode == VIDEO_MODE_GRAPHICS) backend = &NULL_BACKEND;
    if (mode == VIDEO_MODE_TEXT && graphics_on) {
        // The console is the text screen: it comes back on a fresh line, as a cleared screen would.
        std::fputc('\n', stdout);
        graphics_on = false;
    }
}

void upload_palette(const uint8_t *palette) {
    std::memcpy(shown_palette, palette, PALETTE_BYTES);
}

void wait_vertical_retrace() {
    backend->wait_retrace();
}

void present_frame(const uint8_t *frame) {
    std::memcpy(shown_frame, frame, SCREEN_PIXELS);
    backend->show(shown_frame, shown_palette);
}

void read_palette(uint8_t *out) {
    std::memcpy(out, shown_palette, PALETTE_BYTES);
}

const uint8_t *read_shown_frame() {
    return shown_frame;
}

void set_timer_mode(int) {}

double read_timer_clock() {
    return backend->clock();
}

void set_window_icon(const uint32_t *argb, int width, int height) {
    if (backend->set_icon) backend->set_icon(argb, width, height);
}

int run_frames(bool (*step)(void *), int (*finish)(void *), void *context) {
    if (backend->run_frames) {
        backend->run_frames(step, finish, context);
        return 0; // only a test's backend comes back: its own loop calls finish later
    }
    while (step(context)) {
    }
    return finish(context);
}

void devices_push_key(int code) {
    if (key_count == KEY_QUEUE_SIZE) return; // a full buffer drops keys, as the BIOS one does
    key_queue[(key_head + key_count) % KEY_QUEUE_SIZE] = code;
    ++key_count;
}

int read_key() {
    backend->pump();
    if (key_count == 0) return KEY_NONE;
    int code = key_queue[key_head];
    key_head = (key_head + 1) % KEY_QUEUE_SIZE;
    --key_count;
    return code;
}

void null_clock_drive(double start, double step) {
    clock_driven = true;
    driven_time = start;
    driven_step = step;
}

void null_clock_release() {
    clock_driven = false;
}
