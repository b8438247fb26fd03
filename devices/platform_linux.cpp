// What the program asks of Linux itself, beside the SDL window and audio.
#include "devices/platform.h"
#include "devices/files.h"
#include <csignal>
#include <unistd.h>

namespace {

// Runs on whichever thread the signal meets; unlink and the re-raised signal are safe there.
void on_interrupt(int sig) {
    pending_file_remove();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

// A terminal program: its streams are the terminal's already.
void platform_connect_console() {}

void platform_handle_signals() {
    // SDL, started later, leaves these handlers in place (its own would only queue a quit event).
    // A signal the program was started with ignored (a background job's SIGINT) stays ignored.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            std::signal(sig, on_interrupt);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

const char *platform_program_file() {
    // The kernel's link to the executable: right however the program was started (through PATH,
    // a relative path, a symbolic link), and openable even after the file was renamed.
    static const char SELF[] = "/proc/self/exe";
    return access(SELF, R_OK) == 0 ? SELF : nullptr;
}
