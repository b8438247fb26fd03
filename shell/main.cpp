// Entry point: picks the platform's devices and runs the show.
#include "devices/platform.h"
#include "shell/demo.h"
#include <cstdio>

int main(int argc, char **argv) {
    platform_connect_console();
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
