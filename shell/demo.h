// The program's outer control: start-up, precalculation, the demo loop and shut-down.
#pragma once
#include "shell/options.h"

// 0 full detail, 1 reduced; written only by the demo loop, read by effects that support it.
extern int DetailLevel;
// 1 while the soundtrack drives the clock.
extern int audio_clock_active;

// Seconds: the audio clock while audio_clock_active is set, else the timer clock.
double read_demo_clock();

// Every precalculation step in its fixed order, then the dither tables.
void precalculate_all();

struct PlayStatistics {
    int frames = 0;
    double demo_time = 0.0;
    double wall = 0.0;
    int lap_index = 0;
    int restarts = 0;
    int quit_reason = 0; // 0 show ended, 1 Esc, 2 run-time limit
};

// Draws the frame of demo time t (render_frame in the program; tests pass their own).
using FrameRenderer = void (*)(double t, int *current_palette, bool vsync);

// Plays the show until it ends, Esc or the run-time limit. options.loop and options.vsync are
// toggled by the keys L and V. With sound_on the audio clock drives it and laps restart the
// soundtrack. Returns the statistics with wall already computed.
PlayStatistics run_demo_loop(Options &options, bool sound_on, FrameRenderer render);

// The whole program: argv[0] names the executable whose archive holds the data. Returns the
// exit status (fatal data errors exit on their own).
int skaldo_main(int argc, char **argv);
