// The streaming soundtrack player and its audio clock.
#pragma once
#include <cstdint>

// The soundtrack's chunk: unsigned 8-bit mono samples at SOUND_RATE.
constexpr const char *MUSIC_CHUNK = "music";
constexpr double SOUND_RATE = 22222.222222222223; // 1,000,000 / 45 Hz
constexpr int SOUND_SILENCE = 0x80;
// The rate the output is opened with: the whole hertz of SOUND_RATE.
constexpr int32_t SOUND_OUTPUT_RATE = 1000000 / 45;
// The ring the output plays from, the bytes kept written ahead of the play position, the largest
// piece copied or read at once, and the shortfall that triggers a read while streaming.
constexpr int32_t SOUND_RING_SIZE = 65536;
constexpr int32_t SOUND_LEAD = SOUND_RING_SIZE / 4 * 3;
constexpr int32_t SOUND_PIECE = 16384;
constexpr int32_t SOUND_STREAM_TOP_UP = 8192;
// The longest soundtrack held in memory (about 12.5 minutes); a longer one is streamed.
constexpr int32_t SOUND_MAX_IN_MEMORY = 16 << 20;
static_assert((SOUND_RING_SIZE & (SOUND_RING_SIZE - 1)) == 0, "the ring offset is a mask");

// The fields of the BLASTER environment variable.
struct BlasterSettings {
    int32_t base_port; // "A", hexadecimal
    int32_t irq;       // "I", decimal
    int32_t dma;       // "D", decimal, 0 to 3
};

// Reads a BLASTER value into out. Defaults 0x220, 5, 1; "A" (hexadecimal), "I" and "D" (decimal)
// in either case each take the number written right after the letter (an optional sign, then
// digits; no digits read as 0; numbers saturate at the int32_t range); scanning goes on after
// that number, and every other character is skipped. Returns false when the DMA channel is
// outside 0 to 3. Any text is safe.
bool parse_blaster(const char *text, BlasterSettings *out);

// True when MUSIC_CHUNK is not empty and an audio device opens (a missing soundtrack is the
// archive's fatal error). Called once, before precalculation.
// A BLASTER variable that is set must name a DMA channel 0 to 3, as it had to for the card
// (unset, there is no card to configure and the selected output alone decides). A new detection
// forgets the soundtrack an earlier one loaded.
bool sound_detect();

// A short name of the audio output found by sound_detect (for the console line when BLASTER is
// not set).
const char *sound_driver_name();

// Stops a running playback, loads the soundtrack into memory if it can (first time only) and
// starts playing from sample 0; the clock restarts at 0.
void sound_start();

// After sound_start: plays on from soundtrack sample (0 and up) at once, paused if it was
// paused; the clock then reads sample / SOUND_RATE and runs on from there.
void sound_seek(int32_t sample);

// Tops up the ring, then returns the position of the soundtrack now playing, in seconds: the
// samples played since the last start or seek, from where that began.
double sound_clock();

// 1 halts playback and the clock, 0 resumes; repeated calls with the same value do nothing.
void sound_pause(int pause);

// 1 when the soundtrack plays from memory.
int sound_in_memory();

// Stops playback if it was started and releases the device.
void sound_stop();
