// Start-up, precalculation, the demo loop with its clock, laps, pause and keys, and shut-down.
#include "shell/demo.h"
#include "archive/archive.h"
#include "archive/chunk_bytes.h"
#include "devices/display.h"
#include "devices/sound.h"
#include "pipeline/quantizer.h"
#include "pipeline/timeline.h"
#include "pipeline/titles.h"
#include "shell/tools.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Returns false when a tool could not write its file; the later tools still run.
bool run_tools(int argc, char **argv, const RenderSettings &settings) {
    bool written = true;
    for (int i = 1; i < argc; ++i) {
        if (option_is(argv[i], "/shot")) {
            if (i + 1 < argc) written &= take_screenshot(parse_option_number(argv[i + 1]), settings);
        } else if (option_is(argv[i], "/bench")) {
            written &= write_benchmark(settings, BENCH_SECONDS);
        } else if (option_is(argv[i], "/prof")) {
            written &= write_profile(settings, PROF_SECONDS);
        }
    }
    return written;
}

bool open_archive(const char *argv0) {
    if (argv0 && archive_open(argv0)) return true;
    // argv[0] is often no path to the executable here; the kernel knows the real one.
    if (archive_open("/proc/self/exe")) return true;
    return archive_open("SKALDO.EXE");
}

bool write_play_report(const PlayStatistics &st, bool sound_on) {
    char line[160];
    const int n = std::snprintf(
        line, sizeof line, "%d frames, demo time %.2f s, wall %.2f s, sound %d (in memory %d), laps %ld\n",
        st.frames, st.demo_time, st.wall, sound_on ? 1 : 0, sound_on ? sound_in_memory() : 0,
        static_cast<long>(st.lap_index) + st.restarts);
    return write_report_file("PLAY.TXT", line, static_cast<size_t>(n));
}

// The window carries the last title image (the emblem) as its icon; its word 0 is transparent.
void set_window_icon_from_titles() {
    int32_t count = 0;
    const TitleImage *images = title_images(&count);
    if (count == 0) return;
    const TitleImage &m = images[count - 1];
    if (m.width <= 0 || m.height <= 0) return;
    std::vector<uint32_t> argb(static_cast<size_t>(m.width) * static_cast<size_t>(m.height));
    for (size_t i = 0; i < argb.size(); ++i) {
        const PackedPixel p = get_u32(m.pixels + 4 * i);
        const uint32_t r = p & 0xFF, g = (p >> 10) & 0xFF, b = (p >> 20) & 0xFF;
        argb[i] = p == 0 ? 0 : 0xFF000000u | r << 16 | g << 8 | b;
    }
    set_window_icon(argb.data(), m.width, m.height);
}

} // namespace

double read_demo_clock() {
    return audio_clock_active ? sound_clock() : read_timer_clock();
}

void precalculate_all() {
    build_shared_tables();
    load_text_sprites();
    load_title_assets();
    for (int32_t i = 0; i < EFFECT_COUNT; ++i)
        if (EFFECTS[i]->precalc) EFFECTS[i]->precalc();
    for (int32_t i = 0; i < EFFECT_COUNT; ++i)
        for (const char *name : EFFECTS[i]->precalc_only_chunks)
            if (name) chunk_free(name);
    build_dither_tables();
}

void reset_effects_for_lap() {
    for (int32_t i = 0; i < EFFECT_COUNT; ++i)
        if (EFFECTS[i]->lap_reset) EFFECTS[i]->lap_reset();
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
        for (double s = e.start; s < t - 0.000001; s += TOOL_STEP)
            effect->render(s - e.start + e.offset, preroll_sink, settings);
    }
}

int32_t initial_detail(const Options &o) {
    return o.detail_override == -1 ? 1 : 0;
}

PlayStatistics run_demo_loop(Options &o, bool sound_on, FrameRenderer render) {
    const double L = DEMO_LENGTH;
    PlayStatistics st;
    double clock_base = read_demo_clock();
    double last_clock = clock_base;
    double frame_time_average = 0.0;
    bool paused = false;
    double pause_time = 0.0;
    int current_palette = -1;
    RenderSettings settings{initial_detail(o)};
    // Demo time jumped over since clock_base was taken: no part of the play time.
    double skipped = 0.0;
    // After a jump the next frame shows exactly the time jumped to (the clocks only come near it),
    // and so do the frames while paused there. Negative: none.
    double pinned = -1.0;

    // Jumps to demo time target of the current lap (clamped to the show; the end ends the lap).
    auto jump = [&](double current, double target) {
        target = target < 0.0 ? 0.0 : target > L ? L : target;
        const double T = sound_on ? target : st.lap_index * L + target;
        skipped += target - current;
        if (sound_on)
            sound_seek(static_cast<int32_t>(std::lround(target * SOUND_RATE)));
        else if (paused)
            pause_time = T;
        else
            clock_base = read_demo_clock() - T;
        pinned = T;
        if (target < L) {
            // The stateful effects are brought to the new time as a screenshot brings them.
            reset_effects_for_lap();
            bring_effects_to(target, settings);
        }
    };
    if (o.from > 0.0) jump(0.0, o.from);

    for (;;) {
        double T;
        if (pinned >= 0.0) {
            T = pinned;
            if (!paused) pinned = -1.0;
        } else if (sound_on) {
            T = read_demo_clock();
        } else {
            T = paused ? pause_time : read_demo_clock() - clock_base;
        }
        if (sound_on && o.loop && T >= L) {
            sound_start();
            ++st.restarts;
            clock_base = last_clock = read_demo_clock();
            skipped = 0.0;
            pinned = -1.0;
            reset_effects_for_lap();
            T = 0.0;
        }
        if (!o.loop && T >= L) break;

        double laps = std::floor(T / L);
        int lap = laps < 0.0 ? 0 : laps > 2147483647.0 ? 2147483647 : static_cast<int>(laps);
        if (lap != st.lap_index) {
            reset_effects_for_lap();
            st.lap_index = lap;
        }
        double t = T - lap * L;
        if (t >= L) t = L - WRAP_GUARD;

        ++st.frames;
        st.demo_time = t;
        render(t, &current_palette, o.vsync, settings);

        double now = read_demo_clock();
        frame_time_average = 0.8 * frame_time_average + 0.2 * (now - last_clock);
        last_clock = now;
        if (o.detail_override == 0) {
            if (frame_time_average > DETAIL_REDUCE_ABOVE)
                settings.detail = 1;
            else if (frame_time_average < DETAIL_RESTORE_BELOW)
                settings.detail = 0;
        }
        if (o.run_for > 0.0 && read_demo_clock() - clock_base - skipped > o.run_for) st.quit_reason = 2;

        for (int key; (key = read_key()) != KEY_NONE;) {
            switch (key) {
            case KEY_ESC:
                st.quit_reason = 1;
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
                paused = !paused;
                if (sound_on) {
                    sound_pause(paused ? 1 : 0);
                } else if (paused) {
                    pause_time = read_demo_clock() - clock_base;
                } else {
                    clock_base = read_demo_clock() - pause_time;
                }
                if (!paused) pinned = -1.0;
                break;
            case KEY_LEFT:
                jump(t, t - SEEK_STEP);
                break;
            case KEY_RIGHT:
                jump(t, t + SEEK_STEP);
                break;
            case KEY_PAGE_UP:
                jump(t, previous_scene_start(t));
                break;
            case KEY_PAGE_DOWN:
                jump(t, next_scene_start(t));
                break;
            default: // extended-key prefixes 0 and 224 and everything else
                break;
            }
        }
        if (st.quit_reason != 0) break;
    }
    st.wall = read_demo_clock() - clock_base - skipped;
    return st;
}

int skaldo_main(int argc, char **argv) {
    Options o = parse_options(argc, argv);
    const char *argv0 = argc > 0 && argv[0] ? argv[0] : "";
    if (o.help) {
        print_help();
        return 0;
    }

    std::printf("SKALDORINE INVITATION\nDemo Editor export, DOS/VGA mode 13h port\n\n");
    std::fflush(stdout);
    if (!open_archive(argc > 0 ? argv[0] : nullptr)) {
        std::printf("Cannot read the data appended to %s.\n", argv0);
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
    precalculate_all();
    set_window_icon_from_titles();

    set_video_mode(VIDEO_MODE_GRAPHICS);
    set_timer_mode(2);

    if (o.tool_mode) {
        const bool written = run_tools(argc, argv, RenderSettings{initial_detail(o)});
        set_timer_mode(3);
        set_video_mode(VIDEO_MODE_TEXT);
        return written ? 0 : 1;
    }

    if (sound_on) {
        sound_start();
        audio_clock_active = 1;
    }
    PlayStatistics st = run_demo_loop(o, sound_on, render_frame);

    if (sound_on) {
        sound_stop();
        audio_clock_active = 0;
    }
    bool written = true;
    if (o.write_report) {
        written = write_play_report(st, sound_on);
    } else if (st.quit_reason == 0 && devices_current()->has_keyboard) {
        discard_keys();
        wait_for_key();
    }
    set_timer_mode(3);
    set_video_mode(VIDEO_MODE_TEXT);
    std::printf("SKALDORINE INVITATION - see you at Brakvall.\n");
    return written ? 0 : 1;
}
