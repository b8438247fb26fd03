// What the program asks of Linux itself, beside the SDL window and audio.
#include "devices/platform.h"
#include <unistd.h>

// A terminal program: its streams are the terminal's already.
void platform_connect_console() {}

const char *platform_program_file() {
    // The kernel's link to the executable: right however the program was started (through PATH,
    // a relative path, a symbolic link), and openable even after the file was renamed.
    static const char SELF[] = "/proc/self/exe";
    return access(SELF, R_OK) == 0 ? SELF : nullptr;
}
