// The SDL2 backends of the program (window, keys, clock; audio lives with the sound player).
#pragma once
#include "devices/display.h"

// The SDL window backend, or null when SDL cannot open a display here. With fullscreen the
// window opens fullscreen on the desktop's resolution; Alt+Enter and F11 switch at any time.
const DisplayBackend *sdl_display_backend(bool fullscreen);
