// The exporter run as a program: its files read back with libavformat and compared with /shot.
#include "archive/archive.h"
#include "devices/display.h"
#include "pipeline/quantizer.h"
#include "shell/demo.h"
#include "shell/tools.h"
#include "tests/support/fixtures.h"
#include "tools/export/export_frames.h"
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// What a file holds, decoded: its two streams and, for RGB pictures and 16-bit sound, the content.
struct ReadBack {
    bool opened = false;
    AVCodecID video_codec = AV_CODEC_ID_NONE, audio_codec = AV_CODEC_ID_NONE;
    int width = 0, height = 0, pixel_format = -1;
    AVRational frame_rate{0, 1}, aspect{0, 1};
    std::vector<Bytes> frames; // RGB, 3 bytes a pixel (empty for pictures that are not RGB)
    int64_t frame_count = 0;
    int sample_rate = 0;
    int64_t sample_count = 0;
    std::vector<int16_t> samples; // 16-bit sound only
};

void take_decoded(AVFrame *f, bool is_video, ReadBack &rb) {
    if (is_video) {
        ++rb.frame_count;
        if (f->format != AV_PIX_FMT_BGR0) return;
        Bytes rgb(static_cast<size_t>(f->width) * f->height * 3);
        for (int y = 0; y < f->height; ++y)
            for (int x = 0; x < f->width; ++x) {
                uint8_t *p = &rgb[(static_cast<size_t>(y) * f->width + x) * 3];
                const uint8_t *q = f->data[0] + y * f->linesize[0] + 4 * x;
                p[0] = q[2];
                p[1] = q[1];
                p[2] = q[0];
            }
        rb.frames.push_back(std::move(rgb));
    } else {
        rb.sample_count += f->nb_samples;
        if (f->format != AV_SAMPLE_FMT_S16) return;
        const int16_t *s = reinterpret_cast<const int16_t *>(f->data[0]);
        rb.samples.insert(rb.samples.end(), s, s + f->nb_samples);
    }
}

ReadBack read_back(const std::string &path) {
    ReadBack rb;
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return rb;
    avformat_find_stream_info(in, nullptr);
    AVCodecContext *decoders[2] = {nullptr, nullptr};
    const int v = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    for (int k = 0; k < 2; ++k) {
        const int index = k == 0 ? v : a;
        if (index < 0) continue;
        const AVCodecParameters *par = in->streams[index]->codecpar;
        decoders[k] = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
        avcodec_parameters_to_context(decoders[k], par);
        avcodec_open2(decoders[k], nullptr, nullptr);
    }
    if (v >= 0) {
        const AVStream *s = in->streams[v];
        rb.video_codec = s->codecpar->codec_id;
        rb.width = s->codecpar->width;
        rb.height = s->codecpar->height;
        rb.pixel_format = s->codecpar->format;
        rb.frame_rate = s->avg_frame_rate;
        rb.aspect = av_guess_sample_aspect_ratio(in, in->streams[v], nullptr);
    }
    if (a >= 0) {
        rb.audio_codec = in->streams[a]->codecpar->codec_id;
        rb.sample_rate = in->streams[a]->codecpar->sample_rate;
    }
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto receive = [&](int k) {
        while (avcodec_receive_frame(decoders[k], frame) >= 0) {
            take_decoded(frame, k == 0, rb);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(in, pkt) >= 0) {
        const int k = pkt->stream_index == v ? 0 : pkt->stream_index == a ? 1 : -1;
        if (k >= 0 && decoders[k] && avcodec_send_packet(decoders[k], pkt) >= 0) receive(k);
        av_packet_unref(pkt);
    }
    for (int k = 0; k < 2; ++k) {
        if (!decoders[k]) continue;
        avcodec_send_packet(decoders[k], nullptr);
        receive(k);
        avcodec_free_context(&decoders[k]);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avformat_close_input(&in);
    rb.opened = true;
    return rb;
}

// A /shot picture as 8-bit RGB, each 6-bit value expanded as the exporter and the window do.
Bytes shot_as_rgb8(const std::string &ppm_path) {
    Bytes ppm;
    static const std::string HEADER = "P6\n320 200\n63\n";
    if (!read_bytes(ppm_path, ppm) || ppm.size() != HEADER.size() + SCREEN_PIXELS * 3) return {};
    Bytes rgb(ppm.begin() + static_cast<long>(HEADER.size()), ppm.end());
    for (uint8_t &c : rgb) c = static_cast<uint8_t>(c * 255u / 63u);
    return rgb;
}

std::string export_command(const std::string &arguments) {
    return std::string(SKALDO_EXPORT) + " --program " SKALDO_PROGRAM " " + arguments;
}

std::string time_text(int32_t n) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", frame_time(n));
    return text;
}

// Frames 1170 to 1289: the end of the titles, the cut at 20.2 s to the first scene's palette, and
// Voxel under IFS. Nothing in them depends on the frames before.
constexpr int32_t RANGE_FIRST = 1170, RANGE_END = 1290;

class ExportTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new std::string(make_temp_dir());
        run = new ProgramRun(run_command(*dir, export_command("--lossless --from 19.5 --to 21.5 range.mkv")));
        lossless = new ReadBack(read_back(*dir + "/range.mkv"));
    }
    static void TearDownTestSuite() {
        delete lossless;
        delete run;
        delete dir;
    }
    static std::string *dir;
    static ProgramRun *run;
    static ReadBack *lossless;
};
std::string *ExportTest::dir;
ProgramRun *ExportTest::run;
ReadBack *ExportTest::lossless;

TEST_F(ExportTest, LosslessRangeHasItsFramesRateSizeAndAspect) {
    ASSERT_EQ(run->status, 0) << run->err;
    EXPECT_EQ(run->err, ""); // no progress line when stderr is not a terminal
    ASSERT_TRUE(lossless->opened);
    EXPECT_EQ(lossless->video_codec, AV_CODEC_ID_FFV1);
    EXPECT_EQ(lossless->width, 320);
    EXPECT_EQ(lossless->height, 200);
    EXPECT_EQ(lossless->pixel_format, AV_PIX_FMT_BGR0);
    EXPECT_EQ(av_cmp_q(lossless->frame_rate, AVRational{60, 1}), 0);
    EXPECT_EQ(av_cmp_q(lossless->aspect, AVRational{5, 6}), 0);
    EXPECT_EQ(lossless->frame_count, RANGE_END - RANGE_FIRST);
    // Only the finished file is left in the directory.
    ProgramRun ls = run_command(*dir, "ls");
    EXPECT_EQ(ls.out, "range.mkv\n");
}

TEST_F(ExportTest, LosslessFramesEqualTheShotsOfTheirTimes) {
    ASSERT_EQ(static_cast<int32_t>(lossless->frames.size()), RANGE_END - RANGE_FIRST);
    // /shot's own routine in this process for every frame ...
    ASSERT_TRUE(archive_open(SKALDO_PROGRAM));
    load_scene_palettes();
    precalculate_all();
    devices_select(null_display_backend());
    set_video_mode(VIDEO_MODE_GRAPHICS);
    const std::string shots = make_temp_dir();
    ASSERT_EQ(chdir(shots.c_str()), 0);
    for (int32_t n = RANGE_FIRST; n < RANGE_END; ++n) {
        ASSERT_TRUE(take_screenshot(frame_time(n), RenderSettings{}));
        ASSERT_TRUE(shot_as_rgb8(shots + "/SHOT.PPM") == lossless->frames[n - RANGE_FIRST]) << "frame " << n;
    }
    archive_close();
    // ... and the program's /shot for the first frame and the last, each in a fresh process.
    for (int32_t n : {RANGE_FIRST, RANGE_END - 1}) {
        ProgramRun shot = run_command(shots, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR='" +
                                                 shots + "' " SKALDO_PROGRAM " /shot " + time_text(n));
        ASSERT_EQ(shot.status, 0) << shot.err;
        EXPECT_TRUE(shot_as_rgb8(shots + "/SHOT.PPM") == lossless->frames[n - RANGE_FIRST]) << "frame " << n;
    }
}

TEST_F(ExportTest, LosslessSoundIsTheSoundtrackUnderTheFrames) {
    EXPECT_EQ(lossless->audio_codec, AV_CODEC_ID_FLAC);
    EXPECT_EQ(lossless->sample_rate, 22222);
    const double pictures = (RANGE_END - RANGE_FIRST) / 60.0;
    EXPECT_NEAR(static_cast<double>(lossless->sample_count) / lossless->sample_rate, pictures, 1.0 / 60.0);
    // Sample for sample the chunk "music" from the first frame's time on, widened to 16 bits.
    ASSERT_TRUE(archive_open(SKALDO_PROGRAM));
    const int64_t begin = frame_first_sample(RANGE_FIRST);
    const int32_t count = static_cast<int32_t>(frame_first_sample(RANGE_END) - begin);
    ASSERT_EQ(static_cast<int64_t>(lossless->samples.size()), count);
    Bytes music(static_cast<size_t>(count));
    read_soundtrack(begin, count, music.data());
    archive_close();
    for (int32_t i = 0; i < count; ++i)
        ASSERT_EQ(lossless->samples[i], static_cast<int16_t>((music[i] - 128) * 256)) << "sample " << i;
}

TEST(Export, StatefulEffectIsSteppedToTheFirstFrameAsInAPlay) {
    // Frames 1860..1865 lie in the Particles entry, whose swarm depends on every frame since its
    // start: starting there must give what a run through the entry's start gives.
    const std::string dir = make_temp_dir();
    ProgramRun through = run_command(dir, export_command("--lossless --from 30 --to 31.1 through.mkv"));
    ProgramRun inside = run_command(dir, export_command("--lossless --from 31 --to 31.1 inside.mkv"));
    ASSERT_EQ(through.status, 0) << through.err;
    ASSERT_EQ(inside.status, 0) << inside.err;
    ReadBack a = read_back(dir + "/through.mkv"), b = read_back(dir + "/inside.mkv");
    ASSERT_EQ(a.frames.size(), 66u);
    ASSERT_EQ(b.frames.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(a.frames[60 + i] == b.frames[i]) << "frame " << 1860 + i;
}

TEST(Export, DefaultIsH264WithAacAt1440x1080) {
    const std::string dir = make_temp_dir();
    ProgramRun r = run_command(dir, export_command("--from 21 --to 21.5 short.mp4"));
    ASSERT_EQ(r.status, 0) << r.err;
    ReadBack rb = read_back(dir + "/short.mp4");
    ASSERT_TRUE(rb.opened);
    EXPECT_EQ(rb.video_codec, AV_CODEC_ID_H264);
    EXPECT_EQ(rb.width, 1440);
    EXPECT_EQ(rb.height, 1080);
    EXPECT_EQ(rb.pixel_format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(av_cmp_q(rb.frame_rate, AVRational{60, 1}), 0);
    EXPECT_EQ(rb.frame_count, 30);
    EXPECT_EQ(rb.audio_codec, AV_CODEC_ID_AAC);
    EXPECT_EQ(rb.sample_rate, 48000);
    EXPECT_NEAR(rb.sample_count / 48000.0, 0.5, 1.0 / 60.0);
}

TEST(Export, PngFramesAreTheFramesOfTheShow) {
    const std::string dir = make_temp_dir();
    ProgramRun r = run_command(dir, export_command("--png frames --from 21 --to 21.05"));
    ASSERT_EQ(r.status, 0) << r.err;
    ProgramRun ls = run_command(dir + "/frames", "ls");
    EXPECT_EQ(ls.out, "frame_01260.png\nframe_01261.png\nframe_01262.png\n");
    ASSERT_EQ(run_command(dir, export_command("--lossless --from 21 --to 21.05 same.mkv")).status, 0);
    ReadBack video = read_back(dir + "/same.mkv");
    ASSERT_EQ(video.frames.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        const std::string path = dir + "/frames/frame_0126" + std::to_string(k) + ".png";
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
        EXPECT_EQ(image.width, 320u);
        EXPECT_EQ(image.height, 200u);
        image.format = PNG_FORMAT_RGB;
        Bytes rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        EXPECT_TRUE(rgb == video.frames[k]) << path;
    }
}

TEST(Export, WrongInputGivesOneLineAndStatus1) {
    const std::string dir = make_temp_dir();
    struct Case {
        const char *arguments;
        const char *error;
    };
    const Case cases[] = {
        {"missing/out.mp4", "skaldo-export: cannot write missing/out.mp4: No such file or directory\n"},
        {"out.mkv", "skaldo-export: 'out.mkv' does not fit the MP4 video it would hold: name it .mp4 (or add "
                    "--lossless for .mkv)\n"},
        {"--lossless out.mp4",
         "skaldo-export: 'out.mp4' does not fit the Matroska video it would hold: name it .mkv\n"},
        {". ", "skaldo-export: cannot write .: Is a directory\n"},
        {"--from abc out.mp4", "skaldo-export: --from needs demo seconds from 0 to 124.75, not 'abc'\n"},
        {"--to 125 out.mp4", "skaldo-export: --to needs demo seconds from 0 to 124.75, not '125'\n"},
        {"--from -1 out.mp4", "skaldo-export: --from needs demo seconds from 0 to 124.75, not '-1'\n"},
        {"--from 5 --to 3 out.mp4", "skaldo-export: no frame lies from 5 s to 3 s\n"},
        {"--from 1 --from 2 out.mp4", "skaldo-export: --from given twice\n"},
        {"--to", "skaldo-export: --to needs a value\n"},
        {"--fast out.mp4", "skaldo-export: unknown option '--fast' (try --help)\n"},
        {"a.mp4 b.mp4", "skaldo-export: more than one output given: 'a.mp4' and 'b.mp4'\n"},
        {"", "skaldo-export: no output file given (try --help)\n"},
        {"--lossless --png d", "skaldo-export: --lossless and --png exclude each other\n"},
        // A name that is only an extension claims its container like any other.
        {"--lossless .mp4",
         "skaldo-export: '.mp4' does not fit the Matroska video it would hold: name it .mkv\n"},
        {"some/.mkv",
         "skaldo-export: 'some/.mkv' does not fit the MP4 video it would hold: name it .mp4 (or add "
         "--lossless for .mkv)\n"},
    };
    for (const Case &c : cases) {
        ProgramRun r = run_command(dir, export_command(c.arguments));
        EXPECT_EQ(r.status, 1) << c.arguments;
        EXPECT_EQ(r.err, c.error) << c.arguments;
    }
    ProgramRun r = run_command(dir, std::string(SKALDO_EXPORT) + " --program /nonexistent out.mp4");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "skaldo-export: cannot read the data appended to /nonexistent\n");
    // A FIFO would block the open until a writer came; timeout ends a hang as status 124.
    ASSERT_EQ(run_command(dir, "mkfifo fifo").status, 0);
    r = run_command(dir,
                    "timeout 10 " + std::string(SKALDO_EXPORT) + " --program fifo --from 30 --to 30.1 o.mp4");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "skaldo-export: cannot read the data appended to fifo: not a regular file\n");
    ASSERT_EQ(run_command(dir, "rm fifo").status, 0);
    // Nothing was left behind by any of them.
    EXPECT_EQ(run_command(dir, "ls").out, "");
}

// Failures while writing frames: one line of the exporter's own (no library's), and no folder left
// behind that the run made and never wrote a frame into.
TEST(Export, PngFailuresLeaveOneLineAndNoEmptyFolder) {
    const std::string dir = make_temp_dir();
    // A disk that is full after 1 KB: the first frame (about 20 KB) cannot be written.
    ProgramRun r;
    if (FILE_LIMITS_WORK) {
        r = run_command_with_file_limit(dir, export_command("--png full --from 21 --to 21.05"), 1);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "skaldo-export: cannot write full/frame_01260.png: File too large\n");
    }
    // Bad data found after the folder was made.
    ASSERT_TRUE(write_bytes(dir + "/bad", program_with_bad_palette(SKALDO_PROGRAM)));
    r = run_command(dir, std::string(SKALDO_EXPORT) + " --program bad --png frames --from 21 --to 21.05");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bad data: pal\n");
    // A folder that was there before stays, empty or not.
    ASSERT_EQ(run_command(dir, "mkdir kept").status, 0);
    r = run_command(dir, std::string(SKALDO_EXPORT) + " --program bad --png kept --from 21 --to 21.05");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(run_command(dir, "ls").out, "bad\nkept\n");
}

// An output that is no regular file is never replaced: refused with one line before a frame is
// made, and left as it was. A symbolic link is followed to the file it leads to.
TEST(Export, AnOutputThatIsNoRegularFileIsRefusedAndALinkIsFollowed) {
    const std::string dir = make_temp_dir();
    const struct {
        const char *name;
        SpecialFile kind;
    } cases[] = {{"device.mp4", SpecialFile::DEVICE},
                 {"fifo.mp4", SpecialFile::FIFO},
                 {"socket.mp4", SpecialFile::SOCKET}};
    for (const auto &c : cases) {
        ASSERT_TRUE(make_special_file(dir + "/" + c.name, c.kind)) << c.name;
        const unsigned before = file_type_at(dir + "/" + c.name);
        ProgramRun r =
            run_command(dir, "timeout -s KILL 120 " + export_command("--from 30 --to 30.1 ") + c.name);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "skaldo-export: cannot write " + std::string(c.name) + ": not a regular file\n");
        EXPECT_EQ(file_type_at(dir + "/" + c.name), before) << c.name;
    }
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"device.mp4", "fifo.mp4", "socket.mp4"}));
    // A link that leads nowhere yet: the video goes where it leads, and the link stays.
    ASSERT_EQ(symlink("real.mkv", (dir + "/link.mkv").c_str()), 0);
    ProgramRun r = run_command(dir, export_command("--lossless --from 21 --to 21.05 link.mkv"));
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    EXPECT_TRUE(lstat((dir + "/link.mkv").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_EQ(read_back(dir + "/real.mkv").frame_count, 3);
}

// Every name the file system takes is taken: the temporary file's name is short whatever the
// output's (a dot, the exporter's name and six characters), and one of an earlier killed run that
// nothing has written to for a day is removed.
TEST(Export, TheLongestNamesAreTakenAndStaleTemporaryFilesRemoved) {
    const std::string dir = make_temp_dir();
    ASSERT_TRUE(write_bytes(dir + "/.skaldo-export-k3Xa9Q", {'x'}));
    const timeval two_days_ago[2] = {{std::time(nullptr) - 2 * 86400, 0},
                                     {std::time(nullptr) - 2 * 86400, 0}};
    ASSERT_EQ(utimes((dir + "/.skaldo-export-k3Xa9Q").c_str(), two_days_ago), 0);
    const std::string name = std::string(251, 'n') + ".mkv";
    ProgramRun r = run_command(dir, export_command("--lossless --from 21 --to 21.05 " + name));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_in(dir), std::vector<std::string>{name});
    EXPECT_EQ(read_back(dir + "/" + name).frame_count, 3);
}

// A file-size limit makes the write fail as a full disk would (its signal does not end the
// exporter): one line, status 1, no temporary file, and the earlier file whole.
TEST(Export, AVideoBeyondTheFileSizeLimitFailsAndLeavesTheEarlierFile) {
    if (!FILE_LIMITS_WORK) GTEST_SKIP() << "no file-size limit leaves room for ThreadSanitizer's own file";
    const std::string dir = make_temp_dir();
    ASSERT_TRUE(write_bytes(dir + "/big.mkv", {'o', 'l', 'd'}));
    ProgramRun r =
        run_command_with_file_limit(dir, export_command("--lossless --from 21 --to 23 big.mkv"), 50);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("skaldo-export: cannot write big.mkv: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(read_text(dir + "/big.mkv"), "old");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"big.mkv"});
}

// Bad data behind the first frames fails the export whatever its range, in every run, before a
// frame is written: the titles need none of the damaged table.
TEST(Export, DamagedDataFailsEveryRangeTheSameWay) {
    const std::string dir = make_temp_dir();
    std::vector<ChunkData> chunks = read_archive_chunks(SKALDO_ARCHIVE_FILE);
    for (ChunkData &c : chunks)
        if (c.name == "kw_bg") c.data.resize(100);
    ASSERT_TRUE(write_program_with(dir + "/broken", SKALDO_PROGRAM, SKALDO_ARCHIVE_FILE, chunks));
    for (const char *arguments :
         {"--lossless --from 0 --to 0.05 titles.mkv", "--png frames --from 0 --to 0.05"}) {
        ProgramRun r = run_command(dir, std::string(SKALDO_EXPORT) + " --program broken " + arguments);
        EXPECT_EQ(r.status, 1) << arguments;
        EXPECT_EQ(r.err, "bad data: kw_bg\n") << arguments;
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"broken"}) << arguments;
    }
}

} // namespace
