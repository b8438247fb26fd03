// The SDL2 backends of the program (window, keys, clock; audio lives with the sound player).
#pragma once
#include "devices/display.h"

// The SDL window backend, or null when SDL cannot open a display here.
const DisplayBackend *sdl_display_backend();
