// What the program asks of Windows itself, beside the window and the audio: its console and its file.
#include "archive/fatal.h"
#include "devices/platform.h"
#include "devices/files.h"
#include <cstdio>
#include <windows.h>

namespace {

// What a standard handle leads to: a file, a pipe, a character device (a console, NUL), or
// FILE_TYPE_UNKNOWN when there is none.
DWORD handle_type(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h == nullptr || h == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(h);
}

bool file_or_pipe(DWORD type) {
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

// The narrow form of a wide path in the C runtime's code page (the one fopen reads), or false
// when some character has no exact form there.
bool narrow_path(const wchar_t *wide, char *out, int out_size) {
    // Windows set to UTF-8 as its code page takes every character (and no best-fit flags).
    if (GetACP() == CP_UTF8)
        return WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, out_size, nullptr, nullptr) > 0;
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, out, out_size, nullptr, &lossy);
    return n > 0 && !lossy;
}

// A program started from Explorer has nowhere to print: its one error line is shown in a message
// box as well before the program exits.
void show_fatal_line(const char *line) {
    MessageBoxA(nullptr, line, "SKALDORINE INVITATION", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Windows runs this on a thread of its own; FALSE passes the event on to the default handler,
// which ends the program.
BOOL WINAPI on_console_event(DWORD) {
    pending_file_remove();
    return FALSE;
}

} // namespace

void platform_handle_signals() {
    // Windows has no file-size limit signal; the console's Ctrl+C, Ctrl+Break and closing end the
    // program as before, without the temporary file of a write under way.
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void platform_connect_console() {
    // Streams redirected to a file or a pipe (skaldo.exe > out.txt) work without a console and keep
    // their target. Otherwise the program attaches to the console of the program that started it
    // (cmd, PowerShell): a console handle it was given works from then on, and a stream without
    // any handle is opened on that console. Started from Explorer there is no such console: the
    // program stays without one, and a data error is shown in a message box.
    const DWORD out = handle_type(STD_OUTPUT_HANDLE), err = handle_type(STD_ERROR_HANDLE);
    if (file_or_pipe(out) && file_or_pipe(err)) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!file_or_pipe(err)) set_fatal_handler(show_fatal_line);
        return;
    }
    if (out == FILE_TYPE_UNKNOWN) std::freopen("CONOUT$", "w", stdout);
    if (err == FILE_TYPE_UNKNOWN) std::freopen("CONOUT$", "w", stderr);
}

const char *platform_program_file() {
    // GetModuleFileName names this program's file however it was started. The archive reader opens
    // narrow paths, so the path is given in the code page fopen reads; where a folder's name has
    // characters outside that code page, the short (8.3) form of the path is tried, which is plain
    // ASCII wherever the volume keeps short names. Failing both, the caller falls back on argv[0]
    // and on SKALDO.EXE in the current folder.
    static wchar_t wide[32768];
    static wchar_t short_form[32768];
    static char path[3 * 32768];
    const DWORD n = GetModuleFileNameW(nullptr, wide, sizeof wide / sizeof wide[0]);
    if (n == 0 || n >= sizeof wide / sizeof wide[0]) return nullptr;
    if (narrow_path(wide, path, sizeof path)) return path;
    const DWORD s = GetShortPathNameW(wide, short_form, sizeof short_form / sizeof short_form[0]);
    if (s > 0 && s < sizeof short_form / sizeof short_form[0] && narrow_path(short_form, path, sizeof path))
        return path;
    return nullptr;
}
