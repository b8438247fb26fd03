// Entry point: picks the platform's devices and runs the show.
#include "archive/fatal.h"
#include "devices/platform.h"
#include "shell/demo.h"
#include <cstdio>
#include <new>

namespace {

int run(int argc, char **argv) {
    const Options o = parse_options(argc, argv);
    // Help opens nothing: no window, no audio.
    if (o.help) return skaldo_main(argc, argv, nullptr);
    if (const DisplayBackend *display = platform_display_backend(o.fullscreen)) {
        devices_select(display);
    } else {
        devices_select(null_display_backend());
        std::printf("No display found - the show runs without a display.\n");
    }
    sound_select_device(platform_sound_device());
    return skaldo_main(argc, argv, platform_program_file());
}

} // namespace

int main(int argc, char **argv) {
    platform_connect_console();
    platform_handle_signals();
    // An allocation that fails on this thread outside a precalculation step (the steps report
    // their own) ends the program with its line like any other, never with an abort.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        fatal_no_memory("program");
    }
}
