// The show as a video file with its soundtrack, through FFmpeg's libraries.
#pragma once
#include <cstdint>
#include <string>

// The sound of the default video.
constexpr int32_t MP4_SOUND_RATE = 48000;

// Opens a video file at path (created or truncated), nothing else open: lossless, Matroska with
// FFV1 in RGB at 320x200, sample aspect ratio 5:6, and FLAC at the soundtrack's whole-hertz rate;
// otherwise MP4 with H.264 (yuv420p, the picture of picture_scale.h) at 1440x1080 and AAC at
// 48 kHz. Both at 60 frames per second, starting at time 0. Returns false with *error set to one
// line (a missing encoder, or "cannot write NAME: REASON" with the name the user knows the file
// by) and everything closed again. The routines below report failures the same way.
bool video_open(const char *path, const std::string &name, bool lossless, std::string *error);

// Appends one frame: 64,000 palette indices and the 6-bit palette (768 bytes) they index.
bool video_write_frame(const uint8_t *frame, const uint8_t *palette6, std::string *error);

// Appends count unsigned 8-bit samples of the soundtrack at 1,000,000 / 45 Hz; sample k of all
// those appended plays k / (1,000,000 / 45) seconds after the first frame (in the lossless file
// the samples are kept as they are, at 22222 Hz).
bool video_write_sound(const uint8_t *samples, int32_t count, std::string *error);

// Drains the encoders and completes the file. Returns false with *error set when the file could
// not be completed. Call video_close after it in any case.
bool video_finish(std::string *error);

// Frees everything video_open made (the file stays as far as it was written).
void video_close();
