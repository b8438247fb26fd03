// The waveOut audio output: a feeder thread hands the player's ring to waveOut block by block, round
// and round as a DMA engine reads it, and the samples played are waveOut's own position.
#include "devices/platform.h"
#include <algorithm>
#include <windows.h>
#include <mmsystem.h>

namespace {

// Blocks of about 46 ms: short enough for a quick pause, and eight of them queued (about 0.37 s,
// far inside the player's lead) carry the sound over a busy moment of the machine.
constexpr int BLOCK_SAMPLES = 1024;
constexpr int BLOCK_COUNT = 8;

HWAVEOUT wave = nullptr;
HANDLE block_done = nullptr; // set by waveOut whenever it returns a block
HANDLE feeder = nullptr;
const uint8_t *ring = nullptr;
uint32_t ring_mask = 0;
int32_t output_rate = 0;
uint8_t blocks[BLOCK_COUNT][BLOCK_SAMPLES];
WAVEHDR headers[BLOCK_COUNT];

// Everything below is shared with the feeder thread and changed only under this lock, which is also
// the ring's lock: the feeder never copies a block that the player is halfway through writing.
CRITICAL_SECTION lock;
bool feeding = false;    // the feeder thread runs
bool playing = false;    // started and not stopped: returned blocks are handed back refilled
int next_block = 0;      // the block waveOut returns next
uint64_t consumed = 0;   // bytes copied out of the ring since the start
uint64_t position = 0;   // samples played since the start, as waveOut counts them
DWORD last_position = 0; // waveOut's last 32-bit count, to carry its wrap-around
uint64_t reported = 0;   // the count handed out last: the clock never goes back
bool halted = false;

// Copies the next block of the ring into block i and queues it (under the lock).
void queue_block(int i) {
    for (int k = 0; k < BLOCK_SAMPLES; ++k)
        blocks[i][k] = ring[(consumed + static_cast<uint64_t>(k)) & ring_mask];
    consumed += BLOCK_SAMPLES;
    headers[i].dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    waveOutWrite(wave, &headers[i], sizeof headers[i]);
}

DWORD WINAPI feed(void *) {
    for (;;) {
        WaitForSingleObject(block_done, INFINITE);
        EnterCriticalSection(&lock);
        if (!feeding) {
            LeaveCriticalSection(&lock);
            return 0;
        }
        while (playing && (headers[next_block].dwFlags & WHDR_DONE) != 0) {
            queue_block(next_block);
            next_block = (next_block + 1) % BLOCK_COUNT;
        }
        LeaveCriticalSection(&lock);
    }
}

// waveOut's count of samples played since the last reset, widened past its 32-bit wrap (under the lock).
uint64_t read_position() {
    MMTIME time = {};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(wave, &time, sizeof time) != MMSYSERR_NOERROR) return position;
    DWORD now;
    if (time.wType == TIME_SAMPLES)
        now = time.u.sample;
    else if (time.wType == TIME_BYTES)
        now = time.u.cb; // one byte per sample
    else if (time.wType == TIME_MS)
        now =
            static_cast<DWORD>(static_cast<uint64_t>(time.u.ms) * static_cast<uint64_t>(output_rate) / 1000);
    else
        return position;
    position += static_cast<DWORD>(now - last_position);
    last_position = now;
    return position;
}

// Takes waveOut's count as the count played: never past what left the ring, never back (under the lock).
void update_reported() {
    reported = std::max(reported, std::min(read_position(), consumed));
}

void wave_stop_locked() {
    playing = false;
    waveOutReset(wave); // returns every queued block; the feeder leaves them while not playing
    position = 0;
    last_position = 0;
}

// Gives back what wave_open took once the feeder is gone (or was never started).
void release_device() {
    for (int i = 0; i < BLOCK_COUNT; ++i) waveOutUnprepareHeader(wave, &headers[i], sizeof headers[i]);
    waveOutClose(wave);
    wave = nullptr;
    DeleteCriticalSection(&lock);
    CloseHandle(block_done);
    block_done = nullptr;
}

bool wave_open(const uint8_t *ring_start, int32_t ring_size, int32_t rate) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.nAvgBytesPerSec = static_cast<DWORD>(rate);
    format.nBlockAlign = 1;
    format.wBitsPerSample = 8;
    block_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!block_done) return false;
    if (waveOutOpen(&wave, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(block_done), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        wave = nullptr;
        CloseHandle(block_done);
        block_done = nullptr;
        return false;
    }
    // Halted until start.
    waveOutPause(wave);
    ring = ring_start;
    ring_mask = static_cast<uint32_t>(ring_size - 1);
    output_rate = rate;
    for (int i = 0; i < BLOCK_COUNT; ++i) {
        headers[i] = {};
        headers[i].lpData = reinterpret_cast<LPSTR>(blocks[i]);
        headers[i].dwBufferLength = BLOCK_SAMPLES;
        waveOutPrepareHeader(wave, &headers[i], sizeof headers[i]);
        headers[i].dwFlags |= WHDR_DONE;
    }
    InitializeCriticalSection(&lock);
    playing = false;
    feeding = true;
    feeder = CreateThread(nullptr, 0, feed, nullptr, 0, nullptr);
    if (!feeder) {
        release_device();
        return false;
    }
    // The feeder keeps the sound going through a busy moment of the demo's own thread.
    SetThreadPriority(feeder, THREAD_PRIORITY_TIME_CRITICAL);
    return true;
}

const char *wave_name() {
    return "waveOut";
}

void wave_start() {
    EnterCriticalSection(&lock);
    wave_stop_locked();
    waveOutPause(wave); // all blocks go in before the first sounds
    consumed = 0;
    reported = 0;
    halted = false;
    for (int i = 0; i < BLOCK_COUNT; ++i) queue_block(i);
    next_block = 0;
    playing = true;
    waveOutRestart(wave);
    LeaveCriticalSection(&lock);
}

void wave_halt() {
    EnterCriticalSection(&lock);
    waveOutPause(wave);
    update_reported();
    halted = true;
    LeaveCriticalSection(&lock);
}

void wave_resume() {
    EnterCriticalSection(&lock);
    // waveOut's count stood still while paused: it goes on from where it stopped.
    halted = false;
    waveOutRestart(wave);
    LeaveCriticalSection(&lock);
}

void wave_stop() {
    EnterCriticalSection(&lock);
    wave_stop_locked();
    LeaveCriticalSection(&lock);
}

uint32_t wave_played() {
    EnterCriticalSection(&lock);
    if (playing && !halted) update_reported();
    const uint64_t count = reported;
    LeaveCriticalSection(&lock);
    return static_cast<uint32_t>(count);
}

void wave_lock() {
    EnterCriticalSection(&lock);
}

void wave_unlock() {
    LeaveCriticalSection(&lock);
}

void wave_close() {
    EnterCriticalSection(&lock);
    wave_stop_locked();
    feeding = false;
    LeaveCriticalSection(&lock);
    SetEvent(block_done);
    WaitForSingleObject(feeder, INFINITE);
    CloseHandle(feeder);
    feeder = nullptr;
    release_device();
    ring = nullptr;
}

const SoundDevice WAVE_OUT = {wave_open, wave_name,   wave_start, wave_halt,   wave_resume,
                              wave_stop, wave_played, wave_lock,  wave_unlock, wave_close};

} // namespace

const SoundDevice *platform_sound_device() {
    return &WAVE_OUT;
}
