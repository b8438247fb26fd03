// The SDL2 window: the 320x200 frame at 4:3 with crisp pixels, keys as character codes.
#include "devices/platform.h"
#include "devices/quiet_stderr.h"
#include <SDL.h>
#include <algorithm>
#include <cmath>

namespace {

constexpr int FRAME_W = SCREEN_WIDTH, FRAME_H = SCREEN_HEIGHT;
// The frame is first enlarged by whole pixels (crisp) and then scaled smoothly to the window.
constexpr int UPSCALE = 4;

SDL_Window *window = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *frame_texture = nullptr;
SDL_Texture *upscaled = nullptr;
uint32_t rgba[FRAME_W * FRAME_H];
double refresh_period = 1.0 / 60.0;
// A software renderer scales on the CPU: there the frame goes straight to the window, nearest.
bool software_renderer = false;
// The window shows the latest frame once per display refresh, as a monitor scans video memory:
// the loop may present far more often than the window can usefully update.
const uint8_t *pending_frame = nullptr;
const uint8_t *pending_palette = nullptr;
double last_window_update = -1.0;

// The offscreen and dummy drivers show nothing to anyone and deliver no keys: no window is
// opened for them (it would only load a GL stack to draw into the void).
bool renders_nowhere = false;
bool start_fullscreen = false;
SDL_Surface *icon = nullptr;

double sdl_clock() {
    static const uint64_t frequency = SDL_GetPerformanceFrequency();
    static const uint64_t origin = SDL_GetPerformanceCounter();
    return static_cast<double>(SDL_GetPerformanceCounter() - origin) / static_cast<double>(frequency);
}

void close_window() {
    pending_frame = nullptr;
    if (upscaled) SDL_DestroyTexture(upscaled);
    if (frame_texture) SDL_DestroyTexture(frame_texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    upscaled = frame_texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

// The largest whole multiple of 320x240 within about 80 % of the desktop, at least 640x480.
void window_size(int *w, int *h) {
    int k = 2;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        const int fit = std::min(usable.w * 4 / 5 / 320, usable.h * 4 / 5 / 240);
        if (fit > k) k = fit;
    }
    *w = 320 * k;
    *h = 240 * k;
}

// Fullscreen on the desktop's own resolution: no change of video mode, black bars around 4:3.
// The window is also given the desktop's size itself, for window systems (a bare X server) that
// leave fullscreen to a window manager that is not there.
void set_fullscreen(bool on) {
    if (!window) return;
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_Rect bounds;
    if (on && SDL_GetDisplayBounds(display, &bounds) == 0) {
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
    }
    if (!on) {
        int w, h;
        window_size(&w, &h);
        SDL_SetWindowSize(window, w, h);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
}

bool is_fullscreen() {
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

bool open_window() {
    int w, h;
    window_size(&w, &h);
    window = SDL_CreateWindow("SKALDORINE INVITATION", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return false;
    if (icon) SDL_SetWindowIcon(window, icon);
    if (start_fullscreen) set_fullscreen(true);
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        close_window();
        return false;
    }
    frame_texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, FRAME_W, FRAME_H);
    upscaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 FRAME_W * UPSCALE, FRAME_H * UPSCALE);
    if (!frame_texture || !upscaled) {
        close_window();
        return false;
    }
    SDL_RendererInfo info;
    software_renderer =
        SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    SDL_SetTextureScaleMode(frame_texture, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(upscaled, SDL_ScaleModeLinear);
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 && mode.refresh_rate > 0)
        refresh_period = 1.0 / mode.refresh_rate;
    SDL_StartTextInput();
    return true;
}

bool sdl_set_mode(int mode) {
    if (mode == VIDEO_MODE_GRAPHICS) {
        if (window || renders_nowhere) return true;
        return open_window();
    }
    close_window();
    return true;
}

void update_window(const uint8_t *frame, const uint8_t *palette) {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t r = dac_expand(palette[3 * i]), g = dac_expand(palette[3 * i + 1]),
                       b = dac_expand(palette[3 * i + 2]);
        colours[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
    for (int i = 0; i < FRAME_W * FRAME_H; ++i) rgba[i] = colours[frame[i]];
    SDL_UpdateTexture(frame_texture, nullptr, rgba, FRAME_W * 4);
    if (!software_renderer) {
        SDL_SetRenderTarget(renderer, upscaled);
        SDL_RenderCopy(renderer, frame_texture, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
    }

    // Fit a 4:3 picture into the window, centred, black around it.
    int ww, wh;
    SDL_GetRendererOutputSize(renderer, &ww, &wh);
    int w = ww, h = ww * 3 / 4;
    if (h > wh) {
        h = wh;
        w = wh * 4 / 3;
    }
    SDL_Rect dst = {(ww - w) / 2, (wh - h) / 2, w, h};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, software_renderer ? frame_texture : upscaled, nullptr, &dst);
    SDL_RenderPresent(renderer);
}

void flush_pending() {
    if (!pending_frame) return;
    update_window(pending_frame, pending_palette);
    pending_frame = nullptr;
    last_window_update = sdl_clock();
}

// The frame and palette live in the device layer's video memory, so keeping pointers is enough.
void sdl_show(const uint8_t *frame, const uint8_t *palette) {
    if (!renderer) return;
    pending_frame = frame;
    pending_palette = palette;
    if (sdl_clock() - last_window_update >= refresh_period) flush_pending();
}

// No access to the real blank here: wait for the next boundary of the display's refresh period.
void sdl_wait_retrace() {
    double now = sdl_clock();
    double next = (std::floor(now / refresh_period) + 1.0) * refresh_period;
    double wait_ms = (next - now) * 1000.0;
    if (wait_ms >= 1.0) SDL_Delay(static_cast<uint32_t>(wait_ms));
    while (sdl_clock() < next) {
    }
    if (renderer) flush_pending();
}

void sdl_pump() {
    // Asking the window system for events costs far more than a frame of a fast effect; a few
    // milliseconds of key latency cost nothing.
    static double last_pump = -1.0;
    double now = sdl_clock();
    if (now - last_pump < 0.004) return;
    last_pump = now;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_QUIT:
            devices_push_key(KEY_ESC);
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE) devices_push_key(KEY_ESC);
            break;
        case SDL_KEYDOWN:
            // Printable characters arrive as text input; here only the keys without text. The
            // switch to and from fullscreen is the window's own business, not the show's.
            if (ev.key.keysym.sym == SDLK_F11 ||
                (ev.key.keysym.sym == SDLK_RETURN && (ev.key.keysym.mod & KMOD_ALT) != 0)) {
                if (!ev.key.repeat) set_fullscreen(!is_fullscreen());
            } else if (ev.key.keysym.sym == SDLK_LEFT)
                devices_push_key(KEY_LEFT);
            else if (ev.key.keysym.sym == SDLK_RIGHT)
                devices_push_key(KEY_RIGHT);
            else if (ev.key.keysym.sym == SDLK_PAGEUP)
                devices_push_key(KEY_PAGE_UP);
            else if (ev.key.keysym.sym == SDLK_PAGEDOWN)
                devices_push_key(KEY_PAGE_DOWN);
            else if (ev.key.keysym.sym == SDLK_ESCAPE)
                devices_push_key(KEY_ESC);
            else if (ev.key.keysym.sym == SDLK_RETURN)
                devices_push_key(13);
            else if (ev.key.keysym.sym == SDLK_BACKSPACE)
                devices_push_key(8);
            else if (ev.key.keysym.sym == SDLK_TAB)
                devices_push_key(9);
            break;
        case SDL_TEXTINPUT:
            for (const char *c = ev.text.text; *c; ++c)
                if (static_cast<unsigned char>(*c) < 128) devices_push_key(static_cast<unsigned char>(*c));
            break;
        default:
            break;
        }
    }
}

void sdl_set_icon(const uint32_t *argb, int width, int height) {
    if (icon) SDL_FreeSurface(icon);
    icon = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_LockSurface(icon);
    for (int y = 0; y < height; ++y)
        SDL_memcpy(static_cast<uint8_t *>(icon->pixels) + y * icon->pitch, argb + y * width,
                   static_cast<size_t>(width) * 4);
    SDL_UnlockSurface(icon);
    if (window) SDL_SetWindowIcon(window, icon);
}

DisplayBackend SDL_BACKEND = {"sdl", sdl_set_mode, sdl_wait_retrace, sdl_show, sdl_clock,
                              true,  sdl_pump,     sdl_set_icon,     nullptr};

} // namespace

const DisplayBackend *platform_display_backend(bool fullscreen) {
    start_fullscreen = fullscreen;
    // The window should be as sharp as the screen: pixels of the drawable, not logical points.
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    {
        QuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return nullptr;
    }
    const char *driver = SDL_GetCurrentVideoDriver();
    renders_nowhere = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    // Without a visible window there is no keyboard: the final wait for a key would never end.
    SDL_BACKEND.has_keyboard = !renders_nowhere;
    return &SDL_BACKEND;
}
