// The platform the program is built for: one backend per platform, linked in by the build.
#pragma once
#include "devices/display.h"
#include "devices/sound_device.h"

// Called first in main, before anything is printed: makes the standard streams reach whoever
// started the program where the platform does not do that by itself (a Windows program without a
// console window of its own attaches to its parent's console), and shows a data error where no
// one would see its line otherwise (that program started from Explorer). Elsewhere nothing.
void platform_connect_console();
// Called next in main. An interrupt (Ctrl+C, SIGTERM or SIGHUP; on Windows Ctrl+C or the console's
// closing) ends the program at once, in any mode, as the signal would have ended it, after only
// removing the temporary file of a write under way (pending_file_remove): no report and no half
// file is left. A write beyond a file-size limit fails, to be reported like any failed write,
// instead of ending the program (SIGXFSZ ignored). Elsewhere nothing.
void platform_handle_signals();
// The platform's display, clock and keys, or null when no display can be opened here. With
// fullscreen the picture starts out filling the screen.
const DisplayBackend *platform_display_backend(bool fullscreen);
// The platform's audio output (its routines open the audio system lazily).
const SoundDevice *platform_sound_device();
// The path of the running program's own file, whose end holds the archive; null where the
// platform cannot name it.
const char *platform_program_file();
