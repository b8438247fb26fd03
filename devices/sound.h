// The streaming soundtrack player and its audio clock.
#pragma once
#include <cstdint>

constexpr double SOUND_RATE = 22222.222222222223; // 1,000,000 / 45 Hz
constexpr int SOUND_SILENCE = 0x80;

// True when the chunk "music" is not empty and an audio device opens (a missing "music" is the
// archive's fatal error). Called once, before precalculation.
bool sound_detect();

// A short name of the audio output found by sound_detect (for the console line when BLASTER is
// not set).
const char *sound_driver_name();

// Stops a running playback, loads the soundtrack into memory if it can (first time only) and
// starts playing from sample 0; the clock restarts at 0.
void sound_start();

// Tops up the ring, then returns the seconds of soundtrack played since the last start.
double sound_clock();

// 1 halts playback and the clock, 0 resumes; repeated calls with the same value do nothing.
void sound_pause(int pause);

// 1 when the soundtrack plays from memory.
int sound_in_memory();

// Stops playback if it was started and releases the device.
void sound_stop();
