// skaldo-export: renders the show offline, frame by frame at 60 per second, into a video file
// with its soundtrack, or into PNG frames.
#include "archive/archive.h"
#include "archive/fatal.h"
#include "devices/display.h"
#include "pipeline/quantizer.h"
#include "pipeline/timeline.h"
#include "shell/demo.h"
#include "tools/export/export_frames.h"
#include "tools/export/export_options.h"
#include "tools/export/output_file.h"
#include "tools/export/png_writer.h"
#include "tools/export/video_writer.h"
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string &line) {
    video_close();
    output_discard();
    std::fprintf(stderr, "skaldo-export: %s\n", line.c_str());
    std::exit(1);
}

// The program beside this one (build/skaldo next to build/skaldo-export), else the installed one:
// an installation may keep the show apart from the tools (Debian's /usr/games beside /usr/bin), and
// the build names that folder relative to this tool's, so an installation moved whole still works.
std::string default_program(const char *argv0) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv0 ? argv0 : "");
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string beside = dir + "skaldo";
    struct stat st;
    return stat(beside.c_str(), &st) == 0 ? beside : dir + SKALDO_INSTALLED_PROGRAM;
}

double seconds_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The progress line on a terminal: frames done of total, frames per second, time left.
struct Progress {
    bool on = false;
    double start = 0.0;
    double last_shown = -1.0;
};

void show_progress(Progress &p, int32_t done, int32_t total, bool last) {
    if (!p.on) return;
    const double now = seconds_now();
    if (!last && now - p.last_shown < 0.25) return;
    p.last_shown = now;
    const double elapsed = now - p.start;
    const double fps = elapsed > 0.0 ? done / elapsed : 0.0;
    const int left = fps > 0.0 ? static_cast<int>((total - done) / fps + 0.5) : 0;
    std::fprintf(stderr, "\rframe %d of %d  %6.1f fps  %d:%02d left ", done, total, fps, left / 60,
                 left % 60);
    if (last) std::fputc('\n', stderr);
    std::fflush(stderr);
}

void make_directory(const std::string &dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) fail("cannot write into " + dir + ": " + std::strerror(ENOTDIR));
        return;
    }
    if (mkdir(dir.c_str(), 0777) != 0) fail("cannot create " + dir + ": " + std::strerror(errno));
    output_directory_made(dir);
}

void write_png_frame(const std::string &dir, int32_t n, const uint8_t *frame, const uint8_t *palette) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%05d.png", n);
    const std::string path = dir + name;
    std::string error, reason;
    const std::string temp = output_begin(path, &error);
    if (temp.empty()) fail(error);
    if (!png_write_frame(temp.c_str(), frame, palette, &reason)) fail("cannot write " + path + ": " + reason);
    if (!output_commit(path, &error)) fail(error);
}

int export_main(int argc, char **argv) {
    const double started = seconds_now();
    ExportOptions o;
    const std::string wrong = parse_export_options(argc, argv, &o);
    if (!wrong.empty()) fail(wrong);
    if (o.help) {
        std::fputs(EXPORT_USAGE, stdout);
        return 0;
    }
    const std::string program = o.program.empty() ? default_program(argc > 0 ? argv[0] : nullptr) : o.program;
    // Anything but a regular file (a FIFO would block the open for ever) is refused by name.
    struct stat program_stat;
    if (stat(program.c_str(), &program_stat) == 0 && !S_ISREG(program_stat.st_mode))
        fail("cannot read the data appended to " + program + ": not a regular file");
    if (!archive_open(program.c_str())) fail("cannot read the data appended to " + program);

    const int32_t first = first_frame_at(o.from);
    const int32_t end = o.to < 0.0 ? show_frame_count() : first_frame_at(o.to);
    const bool png = o.format == ExportFormat::PNG;

    // The output first: a name that cannot be written fails before the long work.
    output_guard_install();
    std::string error;
    if (png) {
        make_directory(o.output);
    } else {
        const std::string temp = output_begin(o.output, &error);
        if (temp.empty()) fail(error);
        if (!video_open(temp.c_str(), o.output, o.format == ExportFormat::LOSSLESS, &error)) fail(error);
    }

    load_scene_palettes();
    // Every table is built and checked before the first frame: a damaged file fails the same way
    // whatever the range, before a frame is written.
    precalculate_all();
    devices_select(null_display_backend());
    set_video_mode(VIDEO_MODE_GRAPHICS);
    // Offline there is time for every frame: always full detail.
    const RenderSettings settings{0};
    preroll_stateful_effects_to(first, settings);

    Progress progress;
    progress.on = isatty(STDERR_FILENO) != 0;
    progress.start = seconds_now();
    const int32_t total = end - first;
    int current_palette = -1;
    uint8_t palette[PALETTE_BYTES];
    std::vector<uint8_t> samples;
    for (int32_t n = first; n < end; ++n) {
        render_frame(frame_time(n), &current_palette, false, settings);
        read_palette(palette);
        const uint8_t *frame = read_shown_frame();
        if (png) {
            write_png_frame(o.output, n, frame, palette);
        } else {
            if (!video_write_frame(frame, palette, &error)) fail(error);
            // The soundtrack that plays while this frame is shown.
            const int64_t begin = frame_first_sample(n);
            const int32_t count = static_cast<int32_t>(frame_first_sample(n + 1) - begin);
            samples.resize(static_cast<size_t>(count));
            read_soundtrack(begin, count, samples.data());
            if (!video_write_sound(samples.data(), count, &error)) fail(error);
        }
        show_progress(progress, n - first + 1, total, false);
    }
    if (!png) {
        if (!video_finish(&error)) fail(error);
        video_close();
        if (!output_commit(o.output, &error)) fail(error);
    }
    show_progress(progress, total, total, true);
    std::printf("%s: %d frames (%.2f s of the show from %.2f s) in %.1f s\n", o.output.c_str(), total,
                total / static_cast<double>(EXPORT_FPS), frame_time(first), seconds_now() - started);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // An allocation that fails outside a precalculation step (the steps report their own) ends the
    // exporter with its line, like bad data, never with an abort.
    try {
        return export_main(argc, argv);
    } catch (const std::bad_alloc &) {
        fatal_no_memory("program");
    }
}
