// The streaming player over a fake output whose played count the tests move by hand.
#include "archive/archive.h"
#include "devices/sound.h"
#include "devices/sound_device.h"
#include "tests/support/fixtures.h"
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// The fake output: plays nothing, reports what the test sets, counts the calls it gets.
struct FakeOutput {
    bool opens = true;
    const uint8_t *ring = nullptr;
    int32_t ring_size = 0;
    int32_t rate = 0;
    uint32_t played = 0;
    int starts = 0, halts = 0, resumes = 0, stops = 0, closes = 0, locks = 0, unlocks = 0;
};
FakeOutput fake;

bool fake_open(const uint8_t *ring, int32_t size, int32_t rate) {
    fake.ring = ring;
    fake.ring_size = size;
    fake.rate = rate;
    return fake.opens;
}
const char *fake_name() {
    return "fake";
}
void fake_start() {
    ++fake.starts;
    fake.played = 0;
}
void fake_halt() {
    ++fake.halts;
}
void fake_resume() {
    ++fake.resumes;
}
void fake_stop() {
    ++fake.stops;
}
uint32_t fake_played() {
    return fake.played;
}
void fake_lock() {
    ++fake.locks;
}
void fake_unlock() {
    ++fake.unlocks;
}
void fake_close() {
    ++fake.closes;
}
const SoundDevice FAKE = {fake_open, fake_name,   fake_start, fake_halt,   fake_resume,
                          fake_stop, fake_played, fake_lock,  fake_unlock, fake_close};

// A recognisable soundtrack: no byte equals silence, and neighbours differ.
Bytes pattern_music(int32_t length, uint8_t salt) {
    Bytes m(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        uint8_t v = static_cast<uint8_t>((i * 7 + i / 251 + salt) & 0x7F);
        m[static_cast<size_t>(i)] = v; // 0x00 to 0x7F: never 0x80
    }
    return m;
}

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake = FakeOutput();
        unsetenv("BLASTER");
        sound_select_device(&FAKE);
        dir = make_temp_dir();
    }
    void TearDown() override {
        sound_stop();
        sound_select_device(nullptr);
        archive_close();
        unsetenv("BLASTER");
    }

    // Opens an archive holding "pal" and the given "music".
    void open_archive_with(const Bytes &music) {
        ASSERT_TRUE(open_test_archive({{"pal", Bytes(16, 1)}, {"music", music}}));
    }

    // The byte the output plays for sample count n.
    uint8_t ring_at(uint32_t n) const { return fake.ring[n & (SOUND_RING_SIZE - 1)]; }

    std::string dir;
};

TEST_F(SoundTest, DetectionNeedsMusicAnOutputAndAUsableBlaster) {
    open_archive_with(pattern_music(1000, 0));
    EXPECT_TRUE(sound_detect());
    EXPECT_STREQ(sound_driver_name(), "fake");
    EXPECT_EQ(fake.ring_size, SOUND_RING_SIZE);
    EXPECT_EQ(fake.rate, 22222);

    setenv("BLASTER", "A220 I5 D5 T6", 1);
    EXPECT_FALSE(sound_detect());
    EXPECT_STREQ(sound_driver_name(), "none");
    setenv("BLASTER", "A220 I5 D1 T6", 1);
    EXPECT_TRUE(sound_detect());
    unsetenv("BLASTER");

    fake.opens = false;
    EXPECT_FALSE(sound_detect());
    fake.opens = true;
    sound_select_device(nullptr);
    EXPECT_FALSE(sound_detect());
    sound_select_device(&FAKE);

    open_archive_with(Bytes());
    EXPECT_FALSE(sound_detect());
    sound_start(); // undetected: nothing happens
    EXPECT_EQ(fake.starts, 0);
    EXPECT_EQ(sound_clock(), 0.0);
}

TEST_F(SoundTest, BlasterFields) {
    struct Case {
        const char *text;
        bool ok;
        int32_t port, irq, dma;
    } cases[] = {
        {"A220 I7 D3 T4", true, 0x220, 7, 3},
        {"a240 i10 d1", true, 0x240, 10, 1},
        {"A220 I5 D5 T6", false, 0x220, 5, 5},
        {"", true, 0x220, 5, 1},
        {"T6 H5 P330", true, 0x220, 5, 1}, // other fields skipped, defaults kept
        {"A2a0I9D0", true, 0x2A0, 9, 0},   // no blanks needed; hex in either case
        {"D-1", false, 0x220, 5, -1},      // a negative channel
        {"D", true, 0x220, 5, 0},          // a letter without a number reads 0
        {"D99999999999999999999", false, 0x220, 5, INT32_MAX},
        {"A fffffffffffff I-99999999999", true, 0, INT32_MIN, 1},
        {"D-2147483648", false, 0x220, 5, INT32_MIN}, // the int32 minimum itself
        {"I2147483648", true, 0x220, INT32_MAX, 1},
    };
    for (const Case &c : cases) {
        BlasterSettings s;
        EXPECT_EQ(parse_blaster(c.text, &s), c.ok) << c.text;
        EXPECT_EQ(s.base_port, c.port) << c.text;
        EXPECT_EQ(s.irq, c.irq) << c.text;
        EXPECT_EQ(s.dma, c.dma) << c.text;
    }
    // A long hostile value: saturates, never overflows.
    std::string big(100000, '9');
    BlasterSettings s;
    EXPECT_TRUE(parse_blaster(("A" + big + " I" + big).c_str(), &s));
    EXPECT_EQ(s.base_port, INT32_MAX);
    EXPECT_EQ(s.irq, INT32_MAX);
}

TEST_F(SoundTest, PlaysFromMemoryAndKeepsTheLeadWritten) {
    const int32_t length = 200000;
    Bytes music = pattern_music(length, 3);
    open_archive_with(music);
    ASSERT_TRUE(sound_detect());
    sound_start();
    EXPECT_EQ(sound_in_memory(), 1);
    EXPECT_EQ(fake.starts, 1);
    // Before anything played: the lead is written, the rest of the ring is silence.
    EXPECT_EQ(ring_at(0), music[0]);
    EXPECT_EQ(ring_at(SOUND_LEAD - 1), music[SOUND_LEAD - 1]);
    EXPECT_EQ(ring_at(SOUND_LEAD), SOUND_SILENCE);
    EXPECT_EQ(sound_clock(), 0.0);
    EXPECT_EQ(fake.locks, fake.unlocks);

    // Every reading tops up from memory, however little has played; across the ring's wrap too.
    for (uint32_t played : {1u, 100u, 20000u, 65535u, 70001u, 110000u}) {
        fake.played = played;
        EXPECT_DOUBLE_EQ(sound_clock(), played / SOUND_RATE);
        uint32_t last = played + SOUND_LEAD - 1;
        EXPECT_EQ(ring_at(last), music[last]) << played;
        EXPECT_EQ(ring_at(played), music[played]) << played;
    }
    EXPECT_EQ(sound_clock(), 110000 / 22222.222222222223);
}

TEST_F(SoundTest, PauseHaltsOnceAndResumesOnce) {
    open_archive_with(pattern_music(5000, 0));
    sound_pause(1); // before detection and start: nothing to halt
    ASSERT_TRUE(sound_detect());
    sound_pause(1);
    EXPECT_EQ(fake.halts, 0);
    sound_start();
    sound_pause(0); // not paused: nothing
    EXPECT_EQ(fake.resumes, 0);
    sound_pause(1);
    sound_pause(1);
    EXPECT_EQ(fake.halts, 1);
    sound_pause(0);
    sound_pause(0);
    EXPECT_EQ(fake.resumes, 1);
    // A new start plays unpaused: a pause after it halts again.
    sound_pause(1);
    sound_start();
    sound_pause(1);
    EXPECT_EQ(fake.halts, 3);
}

TEST_F(SoundTest, SeekPlaysOnFromTheSampleAndKeepsAPause) {
    const int32_t length = 200000;
    Bytes music = pattern_music(length, 9);
    open_archive_with(music);
    ASSERT_TRUE(sound_detect());
    sound_start();
    fake.played = 3000;
    sound_seek(150000);
    EXPECT_EQ(fake.starts, 2);
    EXPECT_EQ(sound_clock(), 150000 / SOUND_RATE);
    EXPECT_EQ(ring_at(0), music[150000]);
    EXPECT_EQ(ring_at(SOUND_LEAD - 1), music[150000 + SOUND_LEAD - 1]);
    fake.played = 1000;
    EXPECT_EQ(sound_clock(), 151000 / SOUND_RATE);
    // Paused, a seek moves the clock and stays paused; past the end there is silence.
    sound_pause(1);
    sound_seek(length - 10);
    EXPECT_EQ(fake.halts, 2);
    EXPECT_EQ(sound_clock(), (length - 10) / SOUND_RATE);
    EXPECT_EQ(ring_at(9), music[length - 1]);
    EXPECT_EQ(ring_at(10), SOUND_SILENCE);
    sound_pause(0);
    EXPECT_EQ(fake.resumes, 1);
}

TEST_F(SoundTest, LapRestartsFromSampleZeroWithoutReloading) {
    const int32_t length = 150000;
    Bytes first = pattern_music(length, 0);
    open_archive_with(first);
    ASSERT_TRUE(sound_detect());
    sound_start();
    fake.played = 120000;
    EXPECT_GT(sound_clock(), 5.0);

    // A soundtrack already in memory is not read again: a different archive now open goes unseen.
    open_archive_with(pattern_music(length, 50));
    sound_start();
    EXPECT_EQ(fake.starts, 2);
    EXPECT_EQ(fake.stops, 1);
    EXPECT_EQ(sound_clock(), 0.0);
    EXPECT_EQ(sound_in_memory(), 1);
    EXPECT_EQ(ring_at(0), first[0]);
    EXPECT_EQ(ring_at(SOUND_LEAD - 1), first[SOUND_LEAD - 1]);
    EXPECT_EQ(ring_at(SOUND_LEAD), SOUND_SILENCE);
    fake.played = 10;
    EXPECT_DOUBLE_EQ(sound_clock(), 10 / SOUND_RATE);
}

TEST_F(SoundTest, UnderrunLetsTheMusicLagTheClock) {
    const int32_t length = 400000;
    Bytes music = pattern_music(length, 9);
    open_archive_with(music);
    ASSERT_TRUE(sound_detect());
    sound_start();
    // Not read for longer than the lead covers: the soundtrack continues from where it stood.
    const uint32_t jump = SOUND_LEAD + 5000;
    fake.played = jump;
    EXPECT_DOUBLE_EQ(sound_clock(), jump / SOUND_RATE);
    EXPECT_EQ(ring_at(jump), music[SOUND_LEAD]);
    EXPECT_EQ(ring_at(jump + SOUND_LEAD - 1), music[2 * SOUND_LEAD - 1]);
}

TEST_F(SoundTest, EndOfTheSoundtrackIsSilenceAndTheClockRuns) {
    const int32_t length = 70000;
    Bytes music = pattern_music(length, 1);
    open_archive_with(music);
    ASSERT_TRUE(sound_detect());
    sound_start();
    for (uint32_t played = 0; played <= 400000; played += 10000) {
        fake.played = played;
        EXPECT_DOUBLE_EQ(sound_clock(), played / SOUND_RATE);
    }
    for (uint32_t n = 400000; n < 400000 + SOUND_LEAD; n += 997) EXPECT_EQ(ring_at(n), SOUND_SILENCE);
    // The end itself: the last sample, then silence (seen on a fresh start).
    sound_start();
    fake.played = 40000;
    sound_clock();
    EXPECT_EQ(ring_at(length - 1), music[length - 1]);
    EXPECT_EQ(ring_at(length), SOUND_SILENCE);
}

TEST_F(SoundTest, StreamsASoundtrackTooLongToHoldInMemory) {
    // A sparse file: the chunk's bytes are really there (as zeros) but never written.
    const uint32_t length = SOUND_MAX_IN_MEMORY + 1;
    const std::string path = dir + "/long.q9";
    ASSERT_TRUE(write_sparse_archive(path, {{"pal", Bytes(16, 1)}}, "music", length, {}));
    ASSERT_TRUE(archive_open(path.c_str()));
    ASSERT_EQ(chunk_stored_length("music"), static_cast<int32_t>(length));

    ASSERT_TRUE(sound_detect());
    sound_start();
    EXPECT_EQ(sound_in_memory(), 0);
    EXPECT_EQ(ring_at(0), 0);
}

TEST_F(SoundTest, StreamsWhenTheFileHoldsLessThanTheChunkClaims) {
    // "music" is last and claims more than the file holds: the tail reads short.
    const int32_t held = 100000;
    Bytes music = pattern_music(held, 5);
    Bytes archive = archive_build({{"pal", Bytes(16, 1)}, {"music", music}});
    // The length field of the last chunk sits 4 bytes before its data, which ends at the trailer.
    const size_t length_field = archive.size() - ARCHIVE_TRAILER_SIZE - music.size() - 4;
    const int32_t claimed = 300000;
    std::memcpy(&archive[length_field], &claimed, 4); // little-endian host
    ASSERT_TRUE(write_bytes(dir + "/short.q9", archive));
    ASSERT_TRUE(archive_open((dir + "/short.q9").c_str()));
    ASSERT_EQ(chunk_length("music"), claimed);

    ASSERT_TRUE(sound_detect());
    sound_start();
    EXPECT_EQ(sound_in_memory(), 0);
    EXPECT_EQ(ring_at(SOUND_LEAD - 1), music[SOUND_LEAD - 1]);

    // Streaming tops up only once 8 KB are missing.
    fake.played = SOUND_STREAM_TOP_UP - 1;
    sound_clock();
    EXPECT_EQ(ring_at(SOUND_LEAD), SOUND_SILENCE);
    fake.played = SOUND_STREAM_TOP_UP;
    sound_clock();
    EXPECT_EQ(ring_at(SOUND_LEAD), music[SOUND_LEAD]);
    EXPECT_EQ(ring_at(SOUND_LEAD + SOUND_STREAM_TOP_UP - 1), music[SOUND_LEAD + SOUND_STREAM_TOP_UP - 1]);

    // Past what the file holds (the chunk's bytes, then the 12 trailer bytes) the short read
    // leaves silence, and so does the rest of the claimed length.
    for (uint32_t played = 20000; played <= 60000; played += 10000) {
        fake.played = played;
        EXPECT_DOUBLE_EQ(sound_clock(), played / SOUND_RATE);
    }
    EXPECT_EQ(ring_at(held - 1), music[held - 1]);
    EXPECT_EQ(ring_at(held + ARCHIVE_TRAILER_SIZE), SOUND_SILENCE);
    for (uint32_t played = 70000; played <= 250000; played += 10000) {
        fake.played = played;
        EXPECT_DOUBLE_EQ(sound_clock(), played / SOUND_RATE);
    }
    for (uint32_t n = 250000; n < 250000 + SOUND_LEAD - SOUND_STREAM_TOP_UP; n += 331)
        EXPECT_EQ(ring_at(n), SOUND_SILENCE) << n;
}

TEST_F(SoundTest, StopReleasesTheOutput) {
    open_archive_with(pattern_music(3000, 0));
    ASSERT_TRUE(sound_detect());
    sound_start();
    fake.played = 500;
    sound_clock();
    sound_stop();
    EXPECT_EQ(fake.stops, 1);
    EXPECT_EQ(fake.closes, 1);
    fake.played = 900; // the output is gone: the clock reads the last count
    EXPECT_DOUBLE_EQ(sound_clock(), 500 / SOUND_RATE);
    sound_stop(); // twice is harmless
    EXPECT_EQ(fake.closes, 1);
    sound_start(); // nothing to start on
    EXPECT_EQ(fake.starts, 1);
}

} // namespace

namespace {

// The built program on SDL's audio drivers (the file-writing one needs no sound card).
std::string program_run_line(const std::string &environment, std::string *report, std::string *dir_out) {
    std::string dir = make_temp_dir();
    ProgramRun run = run_command(dir, "env -u BLASTER SDL_VIDEODRIVER=dummy SDL_DISKAUDIOFILE=out.raw " +
                                          environment + " '" SKALDO_PROGRAM "' /runfor 1");
    EXPECT_EQ(run.status, 0) << run.err;
    Bytes bytes;
    read_bytes(dir + "/PLAY.TXT", bytes);
    *report = std::string(bytes.begin(), bytes.end());
    *dir_out = dir;
    return run.out;
}

TEST(SoundProgram, PlaysTheSoundtrackSampleForSample) {
    std::string report, dir;
    std::string out = program_run_line("SDL_AUDIODRIVER=disk", &report, &dir);
    EXPECT_NE(out.find("Sound Blaster found (disk)\n"), std::string::npos) << out;
    EXPECT_NE(report.find("sound 1 (in memory 1)"), std::string::npos) << report;

    // The output starts with silence while the show is prepared, then plays the soundtrack from
    // its first sample: at least the second the clock counted.
    Bytes played;
    ASSERT_TRUE(read_bytes(dir + "/out.raw", played));
    ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
    int32_t length = 0;
    const uint8_t *music = chunk_load("music", &length);
    size_t first = 0;
    while (first + 64 <= played.size() && std::memcmp(&played[first], music, 64) != 0) ++first;
    ASSERT_GE(played.size() - first, static_cast<size_t>(SOUND_RATE));
    for (size_t s = 0; s < first; ++s) ASSERT_EQ(played[s], SOUND_SILENCE) << s;
    size_t same = 0;
    while (first + same < played.size() && same < static_cast<size_t>(length) &&
           played[first + same] == music[same])
        ++same;
    EXPECT_GE(same, static_cast<size_t>(SOUND_RATE));
    archive_close();
}

TEST(SoundProgram, ConsoleLinesWithoutAnOutputOrWithABadChannel) {
    struct Case {
        const char *environment;
        const char *line;
        const char *report;
    } cases[] = {
        {"SDL_AUDIODRIVER=nonexistent", "No Sound Blaster 2.0+ found (BLASTER not set) - running silent\n",
         "sound 0 (in memory 0)"},
        {"SDL_AUDIODRIVER=disk BLASTER='A220 I5 D5 T6'",
         "No Sound Blaster 2.0+ found (BLASTERA220 I5 D5 T6) - running silent\n", "sound 0 (in memory 0)"},
        {"SDL_AUDIODRIVER=disk BLASTER='A220 I5 D1 T6'", "Sound Blaster found (A220 I5 D1 T6)\n",
         "sound 1 (in memory 1)"},
    };
    for (const Case &c : cases) {
        std::string report, dir;
        std::string out = program_run_line(c.environment, &report, &dir);
        EXPECT_NE(out.find(c.line), std::string::npos) << c.environment << "\n" << out;
        EXPECT_NE(report.find(c.report), std::string::npos) << c.environment << "\n" << report;
    }
}

} // namespace
