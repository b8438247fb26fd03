// The program's outer control: start-up, precalculation, the demo loop and shut-down.
#pragma once
#include "pipeline/effect_table.h"
#include "pipeline/timeline.h"
#include "shell/options.h"

// 1 while the soundtrack drives the clock.
extern int audio_clock_active;

// Seconds: the audio clock while audio_clock_active is set, else the timer clock.
double read_demo_clock();

// Every precalculation step (shell/precalc.h), all of them built when it returns and no helper
// thread left running. Needs an open archive; bad data is fatal.
void precalculate_all();

// Puts every stateful effect back where a new lap starts (once its tables are built).
void reset_effects_for_lap();

// Demo seconds between the frames of a run at 15 frames per second: the tools' step.
constexpr double TOOL_STEP = 0.06666666666666667;

// A stateful effect's picture depends on the frames before it. When t lies inside its entry, or
// the crossfade out of it, its state is stepped from the entry's start to t as a run at 15 frames
// per second would step it, from wherever the state stands (after reset_effects_for_lap: as a
// fresh run). Other effects are left alone.
void bring_effects_to(double t, const RenderSettings &settings);

// The timeline entries render_layers draws at demo time t, in the order it draws them (each
// track's current entry, then during its crossfade the outgoing one); returns how many (0 to 4).
int entries_drawn_at(double t, const TimelineEntry *drawn[4]);

// Returns once the tables of every effect the frame of demo time t draws are built. A failure of
// the precalculation that is due ends the program here (precalc_poll), whatever t draws.
void wait_for_frame_tables(double t);

// The detail a run starts with: reduced for "/lo", full otherwise.
int32_t initial_detail(const Options &o);

struct PlayStatistics {
    int frames = 0;
    double demo_time = 0.0;
    double wall = 0.0;
    int lap_index = 0;
    int restarts = 0;
    int quit_reason = 0; // 0 show ended, 1 Esc, 2 run-time limit
};

// Draws the frame of demo time t (render_frame in the program; tests pass their own).
using FrameRenderer = void (*)(double t, int *current_palette, bool vsync, const RenderSettings &settings);

// The demo loop between its passes: what one pass hands to the next.
struct DemoLoop {
    Options *options = nullptr;
    bool sound_on = false;
    FrameRenderer render = nullptr;
    PlayStatistics st;
    double clock_base = 0.0;
    double last_clock = 0.0;
    double frame_time_average = 0.0;
    bool paused = false;
    double pause_time = 0.0;
    int current_palette = -1;
    RenderSettings settings;
    // Demo time jumped over since clock_base was taken: no part of the play time.
    double skipped = 0.0;
    // After a jump the next frame shows exactly the time jumped to (the clocks only come near it),
    // and so do the frames while paused there. Negative: none.
    double pinned = -1.0;
};

// Takes the clock's start reading and goes to options.from. options must outlive the loop; it is
// changed by the keys L and V.
void demo_loop_begin(DemoLoop *loop, Options &options, bool sound_on, FrameRenderer render);
// One pass: the play time, laps, one frame drawn, detail, the run-time limit and the keys.
// Returns false when the show has ended (its end, Esc or the limit); no frame is drawn then
// unless Esc or the limit came during this pass.
bool demo_loop_step(DemoLoop *loop);
// The statistics of the play with wall computed; called once after the last pass.
PlayStatistics demo_loop_end(DemoLoop *loop);

// Plays the show until it ends, Esc or the run-time limit: the passes above, one after another.
// options.loop and options.vsync are toggled by the keys L and V; the detail passed to render
// follows the frame time unless the options fix it. With sound_on the audio clock drives it and
// laps restart the soundtrack. Returns the statistics with wall already computed.
PlayStatistics run_demo_loop(Options &options, bool sound_on, FrameRenderer render);

// The whole program. The archive is read from program_file, the program's own executable (null
// where the platform cannot name it: argv[0] then), else from "SKALDO.EXE" in the current folder.
// A report the options ask for whose name no report may take (report_file_allowed) ends it at
// once with status 1. A run ends only once every table is built and checked. Returns the exit
// status (fatal data errors exit on their own): 1 also when a report could not be written or Esc
// stopped the tools.
int skaldo_main(int argc, char **argv, const char *program_file);
