// Placeholder player: detects no device until the SDL audio player lands.
#include "devices/sound.h"
#include "archive/archive.h"

bool sound_detect() { return chunk_length("music") > 0 && false; }
const char *sound_driver_name() { return "none"; }
void sound_start() {}
double sound_clock() { return 0.0; }
void sound_pause(int) {}
int sound_in_memory() { return 0; }
void sound_stop() {}
