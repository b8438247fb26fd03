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
    // Ctrl+C and SIGTERM end the program even where it was started with them ignored (a script's
    // background job): a run that cannot be stopped is worse. A hang-up ignored by nohup stays so.
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    struct sigaction hang_up {};
    if (sigaction(SIGHUP, nullptr, &hang_up) == 0 && hang_up.sa_handler != SIG_IGN)
        std::signal(SIGHUP, on_interrupt);
    std::signal(SIGXFSZ, SIG_IGN);
}

const char *platform_program_file() {
    // The kernel's link to the executable: right however the program was started (through PATH,
    // a relative path, a symbolic link), and openable even after the file was renamed.
    static const char SELF[] = "/proc/self/exe";
    return access(SELF, R_OK) == 0 ? SELF : nullptr;
}
