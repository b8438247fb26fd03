// Start-up, precalculation, the demo loop with its clock, laps, pause and keys, and shut-down.
#include "shell/demo.h"
#include "archive/archive.h"
#include "archive/fatal.h"
#include "devices/display.h"
#include "devices/sound.h"
#include "devices/viewer.h"
#include "pipeline/emblem.h"
#include "pipeline/quantizer.h"
#include "pipeline/timeline.h"
#include "pipeline/titles.h"
#include "shell/precalc.h"
#include "shell/tools.h"
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int audio_clock_active = 0;

namespace {

constexpr double WRAP_GUARD = 0.001;
// A stateful effect's catch-up draws here: nothing shown may depend on it.
LayerBuffer preroll_sink;
constexpr double DETAIL_REDUCE_ABOVE = 1.0 / 12.0;
constexpr double DETAIL_RESTORE_BELOW = 0.05;
// The arrow keys jump this far; Page Up within this much of a scene's start goes to the one before.
constexpr double SEEK_STEP = 5.0;
constexpr double SCENE_BACK_GRACE = 0.5;

// The start of the scene t is in, or of the one before when t is just past its start.
double previous_scene_start(double t) {
    for (int s = SCENE_COUNT; s >= 1; --s)
        if (SCENE_BOUNDS[s] < t - SCENE_BACK_GRACE) return SCENE_BOUNDS[s];
    return 0.0;
}

// The start of the next scene after t, or the end of the show after the last.
double next_scene_start(double t) {
    for (int s = 1; s <= SCENE_COUNT; ++s)
        if (SCENE_BOUNDS[s] > t) return SCENE_BOUNDS[s];
    return DEMO_LENGTH;
}

void discard_keys() {
    while (read_key() != KEY_NONE) {
    }
}

void wait_for_key() {
    // Polls once per display refresh rather than spinning a core.
    while (read_key() == KEY_NONE) wait_vertical_retrace();
}

// The tools of the second option pass in command-line order, one tool (or one benchmark slice)
// per step. A tool that cannot write its file makes the status 1; the later tools still run. Esc
// (or closing the window) stops the run: the tool under way or next writes nothing, no later tool
// runs, and the status is 1.
struct ToolCall {
    char tool; // 's' shot, 'b' bench, 'w' windows, 'p' prof
    double t;  // the shot's time
};
struct ToolRun {
    // Read from the arguments before the first step: where the platform owns the loop, the
    // arguments are gone once start-up has handed control over.
    std::vector<ToolCall> calls;
    size_t next = 0;
    RenderSettings settings;
    bool benchmarking = false;
    BenchmarkRun bench;
    bool written = true;
    bool stopped = false;
    const char *unwritten = nullptr; // the file of the tool that Esc stopped
};
ToolRun tool_run;

// The tools on the command line; a "/shot" with nothing after it captures nothing.
std::vector<ToolCall> tool_calls(int argc, char **argv) {
    std::vector<ToolCall> calls;
    for (int i = 1; i < argc; ++i) {
        if (option_is(argv[i], "/shot")) {
            if (i + 1 < argc) calls.push_back({'s', parse_option_number(argv[i + 1])});
        } else if (option_is(argv[i], "/bench")) {
            calls.push_back({'b', 0.0});
        } else if (option_is(argv[i], "/windows")) {
            calls.push_back({'w', 0.0});
        } else if (option_is(argv[i], "/prof")) {
            calls.push_back({'p', 0.0});
        }
    }
    return calls;
}

const char *tool_file(const ToolCall &call) {
    switch (call.tool) {
    case 's':
        return SHOT_FILE;
    case 'b':
        return BENCH_FILE;
    case 'w':
        return WINDOWS_FILE;
    default:
        return PROF_FILE;
    }
}

// Reads the keys pressed since the last look (a tool has no other use for them); true once Esc has
// been among them. Between frames and benchmark slices this costs next to nothing, and the
// profile asks outside the time it measures.
bool tool_run_stopped(ToolRun *run) {
    for (int key; (key = read_key()) != KEY_NONE;)
        if (key == KEY_ESC) run->stopped = true;
    return run->stopped;
}

bool tool_step(void *context) {
    ToolRun *run = static_cast<ToolRun *>(context);
    if (run->benchmarking) {
        if (tool_run_stopped(run)) {
            run->unwritten = run->bench.walk == BENCH_IN_WINDOW ? WINDOWS_FILE : BENCH_FILE;
            return false;
        }
        if (benchmark_step(&run->bench, TOOL_SLICE)) return true;
        run->written &= benchmark_end(&run->bench);
        run->benchmarking = false;
    }
    if (run->next == run->calls.size()) return false;
    const ToolCall &call = run->calls[run->next++];
    if (tool_run_stopped(run)) {
        run->unwritten = tool_file(call);
        return false;
    }
    if (call.tool == 's') {
        run->written &= take_screenshot(call.t, run->settings);
    } else if (call.tool == 'b' || call.tool == 'w') {
        benchmark_begin(&run->bench, run->settings, BENCH_SECONDS,
                        call.tool == 'w' ? BENCH_IN_WINDOW : BENCH_SHOW);
        run->benchmarking = true;
    } else if (call.tool == 'p') {
        const bool written =
            write_profile(run->settings, PROF_SECONDS, [] { return tool_run_stopped(&tool_run); });
        if (run->stopped) {
            run->unwritten = PROF_FILE;
            return false;
        }
        run->written &= written;
    }
    return true;
}

int tool_finish(void *context) {
    const ToolRun *run = static_cast<ToolRun *>(context);
    precalc_wait_all();
    precalc_finish();
    set_timer_mode(3);
    set_video_mode(VIDEO_MODE_TEXT);
    if (run->stopped && run->unwritten) {
        std::fprintf(stderr, "stopped: %s not written\n", run->unwritten);
        return 1;
    }
    return run->written ? 0 : 1;
}

// The program's own file first: argv[0] is what the user typed, and a bare name found through PATH
// would open whatever file of that name the current folder holds. argv[0] serves only where the
// platform cannot name the program's file.
bool open_archive(const char *program_file, const char *argv0) {
    if (program_file ? archive_open(program_file) : argv0 && archive_open(argv0)) return true;
    return archive_open("SKALDO.EXE");
}

bool write_play_report(const PlayStatistics &st, bool sound_on) {
    char line[160];
    const int n = std::snprintf(
        line, sizeof line, "%d frames, demo time %.2f s, wall %.2f s, sound %d (in memory %d), laps %ld\n",
        st.frames, st.demo_time, st.wall, sound_on ? 1 : 0, sound_on ? sound_in_memory() : 0,
        static_cast<long>(st.lap_index) + st.restarts);
    return write_report_file(PLAY_FILE, line, static_cast<size_t>(n));
}

// The window carries the emblem as its icon.
void set_window_icon_from_titles() {
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> argb = title_emblem_argb(&width, &height);
    if (!argb.empty()) set_window_icon(argb.data(), width, height);
}

// Tells the viewer the show's scenes, each named after the effects it shows from its start, as the
// list of effects names them ("Sky and Polar voxel"; empty for the titles before the first entry;
// track B's closing texts are no effect).
void show_outline() {
    std::string labels[SCENE_COUNT];
    const char *names[SCENE_COUNT];
    const TimelineEntry *last_b = &TRACK_B[TRACK_B_COUNT - 1];
    for (int s = 0; s < SCENE_COUNT; ++s) {
        const double t = SCENE_BOUNDS[s + 1];
        const TimelineEntry *shown[2] = {nullptr, nullptr};
        if (t >= TRACK_A[0].start) shown[0] = find_entry(TRACK_A, TRACK_A_COUNT, t);
        if (t >= TRACK_B[0].start && t < last_b->start + last_b->duration)
            shown[1] = find_entry(TRACK_B, TRACK_B_COUNT, t);
        for (const TimelineEntry *e : shown) {
            const char *scene = e ? effect_scene_name(e->kind) : nullptr;
            if (!scene || !*scene) continue;
            if (!labels[s].empty()) labels[s] += " and ";
            labels[s] += static_cast<char>(std::toupper(static_cast<unsigned char>(scene[0])));
            labels[s] += scene + 1;
        }
        names[s] = labels[s].c_str();
    }
    viewer_show_outline(DEMO_LENGTH, SCENE_BOUNDS + 1, names, SCENE_COUNT);
}

// The show between its frames. It lives outside any stack frame: where the platform owns the frame
// loop, skaldo_main has handed control over before the first frame is drawn.
struct ShowRun {
    Options options;
    bool sound_on = false;
    bool begun = false;
    DemoLoop loop;
};
ShowRun show_run;

// The show's frames: render_frame once the tables of the frame are built. A failure behind the
// titles ends the show here, before anything is drawn from its tables.
void show_render_frame(double t, int *current_palette, bool vsync, const RenderSettings &settings) {
    wait_for_frame_tables(t);
    render_frame(t, current_palette, vsync, settings);
    static bool first_shown = false;
    if (!first_shown) startup_trace("first-frame");
    first_shown = true;
}

// The sound and the clock start with the first frame: where the platform owns the loop, that
// frame may come long after start-up (a page waits for the viewer's click).
bool show_step(void *context) {
    ShowRun *run = static_cast<ShowRun *>(context);
    if (!run->begun) {
        run->begun = true;
        if (run->sound_on) {
            sound_start();
            audio_clock_active = 1;
        }
        demo_loop_begin(&run->loop, run->options, run->sound_on, show_render_frame);
    }
    return demo_loop_step(&run->loop);
}

// The shut-down after the last frame: sound off, the report or the final key, the text screen.
int show_finish(void *context) {
    ShowRun *run = static_cast<ShowRun *>(context);
    const PlayStatistics st = demo_loop_end(&run->loop);
    if (run->sound_on) {
        sound_stop();
        audio_clock_active = 0;
    }
    // A damaged table behind the show is found whenever the show ended: the same file always
    // fails the same way, however short the play.
    precalc_wait_all();
    bool written = true;
    if (run->options.write_report) {
        written = write_play_report(st, run->sound_on);
    } else if (st.quit_reason == 0 && devices_current()->has_keyboard) {
        discard_keys();
        wait_for_key();
    }
    precalc_finish();
    set_timer_mode(3);
    set_video_mode(VIDEO_MODE_TEXT);
    std::printf("SKALDORINE INVITATION - see you at Brakvall.\n");
    return written ? 0 : 1;
}

} // namespace

double read_demo_clock() {
    return audio_clock_active ? sound_clock() : read_timer_clock();
}

void precalculate_all() {
    precalc_start();
    precalc_wait_all();
    precalc_finish();
}

void reset_effects_for_lap() {
    for (int32_t i = 0; i < EFFECT_COUNT; ++i)
        if (EFFECTS[i]->lap_reset) {
            precalc_wait(EFFECTS[i]);
            EFFECTS[i]->lap_reset();
        }
}

void bring_effects_to(double t, const RenderSettings &settings) {
    for (int i = 0; i < TIMELINE_ENTRIES; ++i) {
        const TimelineEntry &e = TIMELINE[i];
        const Effect *effect = effect_for_kind(e.kind);
        if (!effect || !effect->lap_reset) continue;
        // The entry and the crossfade out of it: while its picture shows, its state matters.
        const bool last_of_track = i == TRACK_A_COUNT - 1 || i == TIMELINE_ENTRIES - 1;
        const double end =
            last_of_track ? e.start + e.duration : TIMELINE[i + 1].start + TIMELINE[i + 1].fade;
        if (!(e.start < t && t < end)) continue;
        precalc_wait(effect);
        for (double s = e.start; s < t - 0.000001; s += TOOL_STEP)
            effect->render(s - e.start + e.offset, preroll_sink, settings);
    }
}

int entries_drawn_at(double t, const TimelineEntry *drawn[4]) {
    if (t < TRACK_A[0].start) return 0;
    int n = 0;
    auto track = [&](const TimelineEntry *entries, int count) {
        const TimelineEntry *e = find_entry(entries, count, t);
        drawn[n++] = e;
        if (e != entries && crossfade_weight(e, t) < 16) drawn[n++] = e - 1;
    };
    track(TRACK_A, TRACK_A_COUNT);
    const TimelineEntry *last_b = &TRACK_B[TRACK_B_COUNT - 1];
    if (t < last_b->start + last_b->duration) track(TRACK_B, TRACK_B_COUNT);
    return n;
}

void wait_for_frame_tables(double t) {
    precalc_poll();
    const TimelineEntry *drawn[4];
    const int count = entries_drawn_at(t, drawn);
    for (int i = 0; i < count; ++i) precalc_wait(effect_for_kind(drawn[i]->kind));
}

int32_t initial_detail(const Options &o) {
    return o.detail_override == -1 ? 1 : 0;
}

namespace {

// Jumps to demo time target of the current lap (clamped to the show; the end ends the lap).
void demo_loop_jump(DemoLoop *d, double current, double target) {
    const double L = DEMO_LENGTH;
    target = target < 0.0 ? 0.0 : target > L ? L : target;
    const double T = d->sound_on ? target : d->st.lap_index * L + target;
    d->skipped += target - current;
    if (d->sound_on)
        sound_seek(static_cast<int32_t>(std::lround(target * SOUND_RATE)));
    else if (d->paused)
        d->pause_time = T;
    else
        d->clock_base = read_demo_clock() - T;
    d->pinned = T;
    if (target < L) {
        // The stateful effects are brought to the new time as a screenshot brings them.
        reset_effects_for_lap();
        bring_effects_to(target, d->settings);
    }
}

// The demo time of the next frame from the clock, in t: a pinned time first (a jump, a pause),
// else the soundtrack's position or the timer's. A looping show with sound starts its soundtrack
// again at the end, and a new lap puts the stateful effects back. False at the end of a show that
// does not loop.
bool demo_loop_time(DemoLoop *d, double *t) {
    const double L = DEMO_LENGTH;
    Options &o = *d->options;
    PlayStatistics &st = d->st;
    double T;
    if (d->pinned >= 0.0) {
        T = d->pinned;
        if (!d->paused) d->pinned = -1.0;
    } else if (d->sound_on) {
        T = read_demo_clock();
    } else {
        T = d->paused ? d->pause_time : read_demo_clock() - d->clock_base;
    }
    if (d->sound_on && o.loop && T >= L) {
        sound_start();
        ++st.restarts;
        d->clock_base = d->last_clock = read_demo_clock();
        d->skipped = 0.0;
        d->pinned = -1.0;
        reset_effects_for_lap();
        T = 0.0;
    }
    if (!o.loop && T >= L) return false;

    double laps = std::floor(T / L);
    int lap = laps < 0.0 ? 0 : laps > 2147483647.0 ? 2147483647 : static_cast<int>(laps);
    if (lap != st.lap_index) {
        reset_effects_for_lap();
        st.lap_index = lap;
    }
    *t = T - lap * L;
    if (*t >= L) *t = L - WRAP_GUARD;
    return true;
}

// After a frame: the average frame time sets the detail (unless an option fixed it), and the run's
// time limit ends the show.
void demo_loop_measure(DemoLoop *d) {
    const Options &o = *d->options;
    double now = read_demo_clock();
    d->frame_time_average = 0.8 * d->frame_time_average + 0.2 * (now - d->last_clock);
    d->last_clock = now;
    if (o.detail_override == 0) {
        if (d->frame_time_average > DETAIL_REDUCE_ABOVE)
            d->settings.detail = 1;
        else if (d->frame_time_average < DETAIL_RESTORE_BELOW)
            d->settings.detail = 0;
    }
    if (o.run_for > 0.0 && read_demo_clock() - d->clock_base - d->skipped > o.run_for) d->st.quit_reason = 2;
}

// Every key pressed since the last frame, shown at demo time t.
void demo_loop_keys(DemoLoop *d, double t) {
    Options &o = *d->options;
    for (int key; (key = read_key()) != KEY_NONE;) {
        switch (key) {
        case KEY_ESC:
            d->st.quit_reason = 1;
            break;
        case 'l':
        case 'L':
            o.loop = !o.loop;
            break;
        case 'v':
        case 'V':
            o.vsync = !o.vsync;
            break;
        case KEY_SPACE:
            d->paused = !d->paused;
            if (d->sound_on) {
                sound_pause(d->paused ? 1 : 0);
            } else if (d->paused) {
                d->pause_time = read_demo_clock() - d->clock_base;
            } else {
                d->clock_base = read_demo_clock() - d->pause_time;
            }
            if (!d->paused) d->pinned = -1.0;
            break;
        case KEY_LEFT:
            demo_loop_jump(d, t, t - SEEK_STEP);
            break;
        case KEY_RIGHT:
            demo_loop_jump(d, t, t + SEEK_STEP);
            break;
        case KEY_PAGE_UP:
            demo_loop_jump(d, t, previous_scene_start(t));
            break;
        case KEY_PAGE_DOWN:
            demo_loop_jump(d, t, next_scene_start(t));
            break;
        default: // extended-key prefixes 0 and 224 and everything else
            break;
        }
    }
}

} // namespace

void demo_loop_begin(DemoLoop *d, Options &o, bool sound_on, FrameRenderer render) {
    *d = DemoLoop{};
    d->options = &o;
    d->sound_on = sound_on;
    d->render = render;
    d->clock_base = read_demo_clock();
    d->last_clock = d->clock_base;
    d->settings = RenderSettings{initial_detail(o)};
    if (o.from > 0.0) demo_loop_jump(d, 0.0, o.from);
}

bool demo_loop_step(DemoLoop *d) {
    double t;
    if (!demo_loop_time(d, &t)) return false;
    ++d->st.frames;
    d->st.demo_time = t;
    d->render(t, &d->current_palette, d->options->vsync, d->settings);
    demo_loop_measure(d);
    demo_loop_keys(d, t);
    double target;
    if (viewer_take_seek(&target)) demo_loop_jump(d, t, target);
    viewer_show_position(t, d->paused);
    return d->st.quit_reason == 0;
}

PlayStatistics demo_loop_end(DemoLoop *d) {
    d->st.wall = read_demo_clock() - d->clock_base - d->skipped;
    return d->st;
}

PlayStatistics run_demo_loop(Options &o, bool sound_on, FrameRenderer render) {
    DemoLoop d;
    demo_loop_begin(&d, o, sound_on, render);
    while (demo_loop_step(&d)) {
    }
    return demo_loop_end(&d);
}

int skaldo_main(int argc, char **argv, const char *program_file) {
    Options o = parse_options(argc, argv);
    const char *argv0 = argc > 0 && argv[0] ? argv[0] : "";
    if (o.help) {
        print_help();
        return 0;
    }

    std::printf("SKALDORINE INVITATION\nDemo Editor export, DOS/VGA mode 13h port\n\n");
    std::fflush(stdout);
    if (!open_archive(program_file, argc > 0 ? argv[0] : nullptr)) {
        // A data error like every other: one line on stderr (scripts and the web page look for it
        // there), status 1.
        std::string line = std::string("Cannot read the data appended to ") + argv0 + ".";
        fatal_line(line.c_str());
    }

    // A report's name that no report may take (a directory, a device, a FIFO) is refused before
    // anything is drawn: the run would only end in not writing it.
    const std::vector<ToolCall> calls = tool_calls(argc, argv);
    if (o.tool_mode) {
        for (const ToolCall &call : calls)
            if (!report_file_allowed(tool_file(call))) return 1;
    } else if (o.write_report && !report_file_allowed(PLAY_FILE)) {
        return 1;
    }

    load_scene_palettes();

    bool sound_on = false;
    if (o.sound_wanted && !o.tool_mode) {
        sound_on = sound_detect();
        const char *blaster = std::getenv("BLASTER");
        if (sound_on)
            std::printf("Sound Blaster found (%s)\n", blaster ? blaster : sound_driver_name());
        else
            std::printf("No Sound Blaster 2.0+ found (BLASTER%s) - running silent\n",
                        blaster ? blaster : " not set");
    }

    std::printf("Precalculating...");
    std::fflush(stdout);
    // The titles need none of the effects' tables: those are built behind them.
    precalc_start();
    set_window_icon_from_titles();

    set_video_mode(VIDEO_MODE_GRAPHICS);
    set_timer_mode(2);

    if (o.tool_mode) {
        // Every tool works on tables built and checked: a damaged file fails whatever the tools
        // need, before any of them writes a file.
        precalc_wait_all();
        tool_run = ToolRun{};
        tool_run.calls = calls;
        tool_run.settings = RenderSettings{initial_detail(o)};
        return run_frames(tool_step, tool_finish, &tool_run);
    }

    show_outline();
    show_run = ShowRun{};
    show_run.options = o;
    show_run.sound_on = sound_on;
    return run_frames(show_step, show_finish, &show_run);
}
