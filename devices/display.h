// Display, clock and keys: the operations the show needs, served by the selected backend.
#pragma once
#include "devices/screen.h"
#include <cstdint>

constexpr int VIDEO_MODE_GRAPHICS = 0x13;
constexpr int VIDEO_MODE_TEXT = 3;
constexpr int KEY_NONE = -1;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
constexpr int KEY_SPACE = 32;
// Keys without a character: 256 plus the keyboard's scan code, so they meet no character code.
constexpr int KEY_PAGE_UP = 256 + 73;
constexpr int KEY_LEFT = 256 + 75;
constexpr int KEY_RIGHT = 256 + 77;
constexpr int KEY_PAGE_DOWN = 256 + 81;

// What a platform supplies. The shared layer above it keeps the palette and the shown frame
// (the "video memory"), so read_palette and the frame read-back are the same on every backend.
struct DisplayBackend {
    const char *name;
    // Opens (0x13) or closes (3) the graphics screen. Returns false when it cannot.
    bool (*set_mode)(int mode);
    // Returns at the start of a vertical blank (or at once where there is none).
    void (*wait_retrace)();
    // Shows the frame with the 6-bit palette.
    void (*show)(const uint8_t *frame, const uint8_t *palette);
    // Seconds of a monotonic clock with sub-millisecond resolution.
    double (*clock)();
    // True when a keyboard can deliver keys (the final wait for a key needs one).
    bool has_keyboard;
    // Moves pending input events into the key queue (devices_push_key).
    void (*pump)();
    // Gives the window an icon of width x height 0xAARRGGBB pixels, row-major (null: no window).
    void (*set_icon)(const uint32_t *argb, int width, int height);
    // Where the platform owns the frame loop (a web page): as run_frames below, calling step once
    // per display refresh, ending the program with finish's status and never returning. Null:
    // run_frames loops here.
    void (*run_frames)(bool (*step)(void *), int (*finish)(void *), void *context);
};

// Makes backend serve the operations below. Until a backend is selected the null one does.
void devices_select(const DisplayBackend *backend);
const DisplayBackend *devices_current();

// The null backend: no window, a monotonic clock, no keys (tests drive its clock through
// devices/display_internal.h).
const DisplayBackend *null_display_backend();

// Mode 0x13 shows a cleared 320x200 palettised screen; mode 3 gives back the text screen.
void set_video_mode(int mode);
// All 256 colours take the 768 given 6-bit values before the next frame is shown.
void upload_palette(const uint8_t *palette);
// Returns at the start of a vertical retrace.
void wait_vertical_retrace();
// Makes the whole 64,000-byte frame visible.
void present_frame(const uint8_t *frame);
// Copies the 768 bytes of the palette now shown into out.
void read_palette(uint8_t *out);
// The 64,000 palette indices now on screen (the video memory read-back).
const uint8_t *read_shown_frame();
// Mode 2 at start-up, 3 at exit; nothing to program here, the clock keeps its contract anyway.
void set_timer_mode(int mode);
// Seconds of a monotonic clock; only differences between readings are used.
double read_timer_clock();
// Gives the window (if the backend has one) an icon of width x height 0xAARRGGBB pixels.
void set_window_icon(const uint32_t *argb, int width, int height);
// The character code of the oldest pending key, removed from the queue; KEY_NONE when none.
int read_key();

// Calls step(context) once per frame until it returns false, then finish(context) once, which
// gives the program's exit status. Returns that status where the program owns its loop; where the
// platform owns it, the backend calls step from its own loop, ends the program with the status and
// this never returns, so context must not live on the caller's stack.
int run_frames(bool (*step)(void *), int (*finish)(void *), void *context);

// Called by backends (and tests) to queue a character code.
void devices_push_key(int code);
