// The Win32 window: the 320x200 frame at 4:3, crisp then smooth, keys as character codes.
#include "devices/platform.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <windows.h>
#include <dwmapi.h>
#include <mmsystem.h>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"SkaldorineInvitation";
constexpr wchar_t WINDOW_TITLE[] = L"SKALDORINE INVITATION";
// The icon resource the build embeds (the emblem).
constexpr int ICON_RESOURCE = 1;
constexpr DWORD WINDOWED_STYLE = WS_OVERLAPPEDWINDOW;

HINSTANCE instance = nullptr;
HWND window = nullptr;
bool start_fullscreen = false;
bool fullscreen = false;
WINDOWPLACEMENT windowed_placement = {};
double refresh_period = 1.0 / 60.0;
// DwmFlush waits for the desktop's next composition, which follows the display's refresh; without
// composition (or where it fails) the wait is timed from the refresh period instead.
bool composition = false;

// The window shows the latest frame once per display refresh, as a monitor scans video memory.
// Frame and palette live in the device layer's video memory, so keeping pointers is enough.
const uint8_t *pending_frame = nullptr;
const uint8_t *pending_palette = nullptr;
const uint8_t *last_frame = nullptr;
const uint8_t *last_palette = nullptr;
double last_window_update = -1.0;

// The picture: the largest 4:3 rectangle centred in the client area, black bars around it. Each
// frame pixel becomes a block of whole window pixels (crisp) whose edges, where the scale is not
// whole, blend with the neighbour by the area they share (smooth): a box filter, so each window
// pixel mixes at most two frame pixels across and two down.
int client_width = 0, client_height = 0;
RECT picture_rect = {};
std::vector<uint32_t> picture;      // the picture's pixels, 0x00RRGGBB, row-major
std::vector<uint32_t> wide_rows;    // each frame row resampled across to the picture's width
std::vector<int32_t> column_source; // per picture column: the frame column and the weight of the next
std::vector<int32_t> column_weight;
std::vector<int32_t> row_source;
std::vector<int32_t> row_weight;
BITMAPINFO picture_info = {};

double win_clock() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    static const LARGE_INTEGER origin = [] {
        LARGE_INTEGER o;
        QueryPerformanceCounter(&o);
        return o;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - origin.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// a and b mixed with weight 0..256 on b, two lanes at a time.
uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    const uint32_t red_blue = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    const uint32_t green = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
    return red_blue | green;
}

// For each of size window pixels along an axis of frame_size frame pixels: the frame pixel under its
// start, and the share (in 256ths) of the window pixel that the next frame pixel covers.
void axis_table(int32_t size, int32_t frame_size, std::vector<int32_t> &source,
                std::vector<int32_t> &weight) {
    source.resize(static_cast<size_t>(size));
    weight.resize(static_cast<size_t>(size));
    for (int32_t x = 0; x < size; ++x) {
        const int64_t first = static_cast<int64_t>(x) * frame_size / size;
        // Where the next frame pixel starts, in window pixels times frame_size.
        const int64_t boundary = (first + 1) * size;
        const int64_t over = static_cast<int64_t>(x + 1) * frame_size - boundary;
        source[static_cast<size_t>(x)] = static_cast<int32_t>(first);
        weight[static_cast<size_t>(x)] =
            over <= 0 || first + 1 >= frame_size
                ? 0
                : static_cast<int32_t>(std::min<int64_t>(256, over * 256 / frame_size));
    }
}

void fit_picture(int width, int height) {
    client_width = width;
    client_height = height;
    int w = width, h = width * 3 / 4;
    if (h > height) {
        h = height;
        w = height * 4 / 3;
    }
    picture_rect = {(width - w) / 2, (height - h) / 2, (width - w) / 2 + w, (height - h) / 2 + h};
    if (w <= 0 || h <= 0) {
        picture.clear();
        return;
    }
    picture.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    wide_rows.assign(static_cast<size_t>(w) * SCREEN_HEIGHT, 0);
    axis_table(w, SCREEN_WIDTH, column_source, column_weight);
    axis_table(h, SCREEN_HEIGHT, row_source, row_weight);
    picture_info = {};
    picture_info.bmiHeader.biSize = sizeof picture_info.bmiHeader;
    picture_info.bmiHeader.biWidth = w;
    picture_info.bmiHeader.biHeight = -h; // rows top-down
    picture_info.bmiHeader.biPlanes = 1;
    picture_info.bmiHeader.biBitCount = 32;
    picture_info.bmiHeader.biCompression = BI_RGB;
}

void draw_picture(const uint8_t *frame, const uint8_t *palette) {
    if (picture.empty()) return;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] =
            dac_expand(palette[3 * i]) << 16 | dac_expand(palette[3 * i + 1]) << 8 | dac_expand(palette[3 * i + 2]);
    const int w = picture_rect.right - picture_rect.left, h = picture_rect.bottom - picture_rect.top;
    uint32_t row[SCREEN_WIDTH + 1];
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) row[x] = colours[frame[y * SCREEN_WIDTH + x]];
        row[SCREEN_WIDTH] = row[SCREEN_WIDTH - 1];
        uint32_t *out = &wide_rows[static_cast<size_t>(y) * static_cast<size_t>(w)];
        for (int x = 0; x < w; ++x) {
            const int32_t s = column_source[static_cast<size_t>(x)],
                          k = column_weight[static_cast<size_t>(x)];
            out[x] = k == 0 ? row[s] : mix(row[s], row[s + 1], static_cast<uint32_t>(k));
        }
    }
    for (int y = 0; y < h; ++y) {
        const int32_t s = row_source[static_cast<size_t>(y)], k = row_weight[static_cast<size_t>(y)];
        const uint32_t *a = &wide_rows[static_cast<size_t>(s) * static_cast<size_t>(w)];
        uint32_t *out = &picture[static_cast<size_t>(y) * static_cast<size_t>(w)];
        if (k == 0) {
            std::memcpy(out, a, static_cast<size_t>(w) * 4);
        } else {
            const uint32_t *b = a + w;
            for (int x = 0; x < w; ++x) out[x] = mix(a[x], b[x], static_cast<uint32_t>(k));
        }
    }
}

// The picture and the black bars around it onto the window.
void paint(HDC dc) {
    const RECT &p = picture_rect;
    if (picture.empty()) {
        PatBlt(dc, 0, 0, client_width, client_height, BLACKNESS);
        return;
    }
    PatBlt(dc, 0, 0, client_width, p.top, BLACKNESS);
    PatBlt(dc, 0, p.bottom, client_width, client_height - p.bottom, BLACKNESS);
    PatBlt(dc, 0, p.top, p.left, p.bottom - p.top, BLACKNESS);
    PatBlt(dc, p.right, p.top, client_width - p.right, p.bottom - p.top, BLACKNESS);
    const int w = p.right - p.left, h = p.bottom - p.top;
    StretchDIBits(dc, p.left, p.top, w, h, 0, 0, w, h, picture.data(), &picture_info, DIB_RGB_COLORS,
                  SRCCOPY);
}

void update_window(const uint8_t *frame, const uint8_t *palette) {
    last_frame = frame;
    last_palette = palette;
    draw_picture(frame, palette);
    HDC dc = GetDC(window);
    paint(dc);
    ReleaseDC(window, dc);
}

void flush_pending() {
    if (!pending_frame || !window) return;
    update_window(pending_frame, pending_palette);
    pending_frame = nullptr;
    last_window_update = win_clock();
}

// Borderless on the whole of the window's monitor, without a change of display mode.
void set_fullscreen(bool on) {
    if (!window || on == fullscreen) return;
    if (on) {
        windowed_placement.length = sizeof windowed_placement;
        GetWindowPlacement(window, &windowed_placement);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT &r = monitor.rcMonitor;
        SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLongPtrW(window, GWL_STYLE, WINDOWED_STYLE | WS_VISIBLE);
        SetWindowPlacement(window, &windowed_placement);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    fullscreen = on;
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CLOSE:
        devices_push_key(KEY_ESC); // the show quits as on Esc, and closes the window itself
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        const bool alt = (HIWORD(lparam) & KF_ALTDOWN) != 0;
        if (wparam == VK_F11 || (wparam == VK_RETURN && alt)) {
            // The switch to and from fullscreen is the window's own business, not the show's.
            if ((HIWORD(lparam) & KF_REPEAT) == 0) set_fullscreen(!fullscreen);
            return 0;
        }
        // Keys without a character; the others arrive as WM_CHAR.
        if (wparam == VK_LEFT)
            devices_push_key(KEY_LEFT);
        else if (wparam == VK_RIGHT)
            devices_push_key(KEY_RIGHT);
        else if (wparam == VK_PRIOR)
            devices_push_key(KEY_PAGE_UP);
        else if (wparam == VK_NEXT)
            devices_push_key(KEY_PAGE_DOWN);
        break;
    }
    case WM_CHAR:
        // The control keys that have a character code, and printable ASCII.
        if (wparam == KEY_BACKSPACE || wparam == KEY_TAB || wparam == KEY_ENTER || wparam == KEY_ESC ||
            (wparam >= KEY_SPACE && wparam < 128))
            devices_push_key(static_cast<int>(wparam));
        return 0;
    case WM_SYSCHAR:
        return 0; // Alt+Enter: no beep
    case WM_SYSCOMMAND:
        // Alt or F10 alone would open the window menu, whose modal loop stops the show.
        if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;
        break;
    case WM_SETCURSOR:
        if (fullscreen && LOWORD(lparam) == HTCLIENT) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    case WM_SIZE:
        fit_picture(LOWORD(lparam), HIWORD(lparam));
        if (last_frame) draw_picture(last_frame, last_palette);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        return 1; // paint covers every pixel
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale: take the size Windows proposes for it.
        const RECT *r = reinterpret_cast<const RECT *>(lparam);
        if (!fullscreen)
            SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void pump_messages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The refresh rate of the monitor the window is on.
void read_refresh_period() {
    MONITORINFOEXW monitor = {};
    monitor.cbSize = sizeof monitor;
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor) &&
        EnumDisplaySettingsW(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
        refresh_period = 1.0 / mode.dmDisplayFrequency;
}

void close_window() {
    if (!window) return;
    DestroyWindow(window);
    window = nullptr;
    pending_frame = last_frame = nullptr;
    fullscreen = false;
    SetThreadExecutionState(ES_CONTINUOUS);
    timeEndPeriod(1);
}

// The largest whole multiple of 320x240 within about 80 % of the desktop's work area, at least
// 640x480, centred on it.
bool open_window() {
    RECT work = {0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int work_w = work.right - work.left, work_h = work.bottom - work.top;
    const int k = std::max(2, std::min(work_w * 4 / 5 / 320, work_h * 4 / 5 / 240));
    const int w = 320 * k, h = 240 * k;
    RECT frame = {0, 0, w, h};
    AdjustWindowRectEx(&frame, WINDOWED_STYLE, FALSE, 0);
    const int outer_w = frame.right - frame.left, outer_h = frame.bottom - frame.top;
    window = CreateWindowExW(0, WINDOW_CLASS, WINDOW_TITLE, WINDOWED_STYLE,
                             work.left + std::max(0, (work_w - outer_w) / 2),
                             work.top + std::max(0, (work_h - outer_h) / 2), outer_w, outer_h, nullptr,
                             nullptr, instance, nullptr);
    if (!window) return false;
    // The frame's size depends on the monitor's scale: correct it so the inside is what was asked.
    RECT client, outer;
    if (GetClientRect(window, &client) && GetWindowRect(window, &outer) &&
        (client.right != w || client.bottom != h))
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + w - client.right,
                     outer.bottom - outer.top + h - client.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetForegroundWindow(window);
    if (start_fullscreen) set_fullscreen(true);
    read_refresh_period();
    BOOL enabled = FALSE;
    composition = SUCCEEDED(DwmIsCompositionEnabled(&enabled)) && enabled;
    // Whole-millisecond sleeps for the timed retrace wait; and no screen saver during the show.
    timeBeginPeriod(1);
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    pump_messages();
    return true;
}

bool win_set_mode(int mode) {
    if (mode == VIDEO_MODE_GRAPHICS) return window || open_window();
    close_window();
    return true;
}

void win_show(const uint8_t *frame, const uint8_t *palette) {
    if (!window) return;
    pending_frame = frame;
    pending_palette = palette;
    if (win_clock() - last_window_update >= refresh_period) {
        flush_pending();
        // The tools draw without reading keys: the window still answers Windows in between.
        pump_messages();
    }
}

void win_wait_retrace() {
    if (!composition || FAILED(DwmFlush())) {
        const double now = win_clock();
        const double next = (std::floor(now / refresh_period) + 1.0) * refresh_period;
        const double wait_ms = (next - now) * 1000.0;
        if (wait_ms >= 2.0) Sleep(static_cast<DWORD>(wait_ms) - 1);
        while (win_clock() < next) {
        }
    }
    flush_pending();
}

void win_pump() {
    // Asking for messages costs more than a frame of a fast effect; a few milliseconds of key
    // latency cost nothing.
    static double last_pump = -1.0;
    const double now = win_clock();
    if (now - last_pump < 0.004) return;
    last_pump = now;
    pump_messages();
}

const DisplayBackend WIN32_BACKEND = {
    .name = "win32",
    .set_mode = win_set_mode,
    .wait_retrace = win_wait_retrace,
    .show = win_show,
    .clock = win_clock,
    .has_keyboard = true,
    .pump = win_pump,
    .set_icon = nullptr, // the icon is the program file's own (a resource)
    .run_frames = nullptr,
};

} // namespace

const DisplayBackend *platform_display_backend(bool fullscreen_at_start) {
    start_fullscreen = fullscreen_at_start;
    instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = window_procedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(ICON_RESOURCE));
    wc.hIconSm =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ICON_RESOURCE), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = WINDOW_CLASS;
    if (!RegisterClassExW(&wc)) return nullptr;
    return &WIN32_BACKEND;
}
