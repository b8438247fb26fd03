// Encodes the frames and the soundtrack with libavcodec and muxes them with libavformat.
#include "tools/export/video_writer.h"
#include "devices/display.h"
#include "devices/sound.h"
#include "tools/export/export_frames.h"
#include "tools/export/picture_scale.h"
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// H.264 settings: the 2x2 dither of the frame must survive, and the whole show must encode
// faster than it plays on two cores. With the effects' busy pictures "veryfast" needs about 1.6
// times the time of "superfast" for a file a fifth smaller; "ultrafast" doubles the size.
constexpr const char *H264_PRESET = "superfast";
constexpr const char *H264_CRF = "16";
constexpr int32_t H264_KEYFRAME_INTERVAL = 300; // 5 s: seeking stays quick
constexpr int64_t AAC_BIT_RATE = 128000;

// The soundtrack plays at 1,000,000 / 45 Hz; with both rates multiplied by 45 the resampler
// gets the exact ratio, so sample k stays at k / SOUND_RATE seconds.
constexpr int32_t RATE_SCALE = 45;

AVFormatContext *muxer = nullptr;
AVCodecContext *video = nullptr;
AVCodecContext *audio = nullptr;
AVStream *video_stream = nullptr;
AVStream *audio_stream = nullptr;
SwrContext *resampler = nullptr;
AVAudioFifo *fifo = nullptr;
AVFrame *picture = nullptr;
AVFrame *sound = nullptr;
AVPacket *packet = nullptr;
std::string file_name; // the name the user gave, for messages
bool lossless_mode = false;
int64_t frames_written = 0;
int64_t samples_encoded = 0;
uint8_t *converted = nullptr; // resampler output, converted_capacity samples
int converted_capacity = 0;

bool failed(std::string *error, const std::string &what, int code) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, reason, sizeof reason);
    *error = what + ": " + reason;
    return false;
}

// Moves every packet the encoder has ready into the file.
bool drain(AVCodecContext *encoder, AVStream *stream, std::string *error) {
    for (;;) {
        int r = avcodec_receive_packet(encoder, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return failed(error, "encoding failed", r);
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        r = av_interleaved_write_frame(muxer, packet);
        if (r < 0) return failed(error, "cannot write " + file_name, r);
    }
}

bool encode(AVCodecContext *encoder, AVStream *stream, AVFrame *frame, std::string *error) {
    const int r = avcodec_send_frame(encoder, frame);
    if (r < 0) return failed(error, "encoding failed", r);
    return drain(encoder, stream, error);
}

// Encodes whole encoder frames from the fifo; with flush also the short rest at the end.
bool encode_sound(bool flush, std::string *error) {
    const int frame_size = audio->frame_size > 0 ? audio->frame_size : 4096;
    while (av_audio_fifo_size(fifo) >= frame_size || (flush && av_audio_fifo_size(fifo) > 0)) {
        const int n = std::min(frame_size, av_audio_fifo_size(fifo));
        av_frame_unref(sound);
        sound->nb_samples = n;
        sound->format = audio->sample_fmt;
        sound->sample_rate = audio->sample_rate;
        int r = av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        if (r >= 0) r = av_frame_get_buffer(sound, 0);
        if (r < 0) return failed(error, "out of memory", r);
        if (av_audio_fifo_read(fifo, reinterpret_cast<void **>(sound->data), n) != n)
            return failed(error, "sound buffer", AVERROR_BUG);
        sound->pts = samples_encoded;
        samples_encoded += n;
        if (!encode(audio, audio_stream, sound, error)) return false;
    }
    return true;
}

// Resamples count input samples (none with null input: the resampler's tail) into the fifo.
bool resample(const uint8_t *input, int count, std::string *error) {
    const int capacity = swr_get_out_samples(resampler, count);
    if (capacity < 0) return failed(error, "resampling failed", capacity);
    if (capacity > converted_capacity) {
        av_freep(&converted);
        converted_capacity = 0;
        const int r = av_samples_alloc(&converted, nullptr, 1, capacity, audio->sample_fmt, 0);
        if (r < 0) return failed(error, "out of memory", r);
        converted_capacity = capacity;
    }
    const int made = swr_convert(resampler, &converted, converted_capacity, input ? &input : nullptr, count);
    if (made < 0) return failed(error, "resampling failed", made);
    void *planes[1] = {converted};
    if (made > 0 && av_audio_fifo_write(fifo, planes, made) != made)
        return failed(error, "out of memory", AVERROR(ENOMEM));
    return true;
}

bool open_video_encoder(bool lossless, std::string *error) {
    const AVCodec *codec =
        lossless ? avcodec_find_encoder(AV_CODEC_ID_FFV1) : avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        *error = lossless ? "this FFmpeg has no FFV1 encoder" : "this FFmpeg has no H.264 encoder (libx264)";
        return false;
    }
    video = avcodec_alloc_context3(codec);
    if (!video) return failed(error, "out of memory", AVERROR(ENOMEM));
    video->time_base = {1, EXPORT_FPS};
    video->framerate = {EXPORT_FPS, 1};
    if (lossless) {
        video->width = SCREEN_WIDTH;
        video->height = SCREEN_HEIGHT;
        video->pix_fmt = AV_PIX_FMT_BGR0; // FFV1's 8-bit RGB
        // 320x200 pixels shown on a 4:3 screen: each pixel is 5 wide for 6 high.
        video->sample_aspect_ratio = {5, 6};
        video->thread_count = 2;
        av_opt_set(video->priv_data, "slices", "4", 0);
        av_opt_set(video->priv_data, "slicecrc", "1", 0);
        av_opt_set(video->priv_data, "coder", "range_def", 0);
        video->level = 3; // FFV1 version 3: slices, checksums and the aspect ratio in the stream
    } else {
        video->width = SCALED_WIDTH;
        video->height = SCALED_HEIGHT;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->sample_aspect_ratio = {1, 1};
        video->gop_size = H264_KEYFRAME_INTERVAL;
        video->color_range = AVCOL_RANGE_MPEG;
        video->colorspace = AVCOL_SPC_BT709;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        av_opt_set(video->priv_data, "preset", H264_PRESET, 0);
        av_opt_set(video->priv_data, "crf", H264_CRF, 0);
        av_opt_set(video->priv_data, "profile", "high", 0);
    }
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(video, codec, nullptr);
    if (r < 0) return failed(error, std::string("cannot start the ") + codec->name + " encoder", r);

    video_stream = avformat_new_stream(muxer, nullptr);
    if (!video_stream) return failed(error, "out of memory", AVERROR(ENOMEM));
    r = avcodec_parameters_from_context(video_stream->codecpar, video);
    if (r < 0) return failed(error, "out of memory", r);
    video_stream->time_base = video->time_base;
    video_stream->avg_frame_rate = video->framerate;
    video_stream->r_frame_rate = video->framerate;
    video_stream->sample_aspect_ratio = video->sample_aspect_ratio;

    picture = av_frame_alloc();
    if (!picture) return failed(error, "out of memory", AVERROR(ENOMEM));
    picture->format = video->pix_fmt;
    picture->width = video->width;
    picture->height = video->height;
    r = av_frame_get_buffer(picture, 0);
    if (r < 0) return failed(error, "out of memory", r);
    return true;
}

bool open_audio_encoder(bool lossless, std::string *error) {
    const AVCodec *codec = avcodec_find_encoder(lossless ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
    if (!codec) {
        *error = lossless ? "this FFmpeg has no FLAC encoder" : "this FFmpeg has no AAC encoder";
        return false;
    }
    audio = avcodec_alloc_context3(codec);
    if (!audio) return failed(error, "out of memory", AVERROR(ENOMEM));
    audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    audio->sample_rate = lossless ? SOUND_OUTPUT_RATE : MP4_SOUND_RATE;
    av_channel_layout_default(&audio->ch_layout, 1);
    audio->time_base = {1, audio->sample_rate};
    if (!lossless) audio->bit_rate = AAC_BIT_RATE;
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(audio, codec, nullptr);
    if (r < 0) return failed(error, std::string("cannot start the ") + codec->name + " encoder", r);

    audio_stream = avformat_new_stream(muxer, nullptr);
    if (!audio_stream) return failed(error, "out of memory", AVERROR(ENOMEM));
    r = avcodec_parameters_from_context(audio_stream->codecpar, audio);
    if (r < 0) return failed(error, "out of memory", r);
    audio_stream->time_base = audio->time_base;

    // Unsigned 8-bit mono in; the lossless file keeps every sample (only widened to 16 bits).
    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    const int in_rate = lossless ? SOUND_OUTPUT_RATE : 1000000;
    const int out_rate = lossless ? SOUND_OUTPUT_RATE : MP4_SOUND_RATE * RATE_SCALE;
    r = swr_alloc_set_opts2(&resampler, &mono, audio->sample_fmt, out_rate, &mono, AV_SAMPLE_FMT_U8, in_rate,
                            0, nullptr);
    if (r >= 0) r = swr_init(resampler);
    if (r < 0) return failed(error, "cannot set up the resampler", r);
    fifo = av_audio_fifo_alloc(audio->sample_fmt, 1, audio->frame_size > 0 ? audio->frame_size : 4096);
    sound = av_frame_alloc();
    if (!fifo || !sound) return failed(error, "out of memory", AVERROR(ENOMEM));
    return true;
}

void fill_lossless(const uint8_t *frame, const uint8_t *rgb) {
    // BGR0: blue, green, red and an unused byte per pixel.
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint8_t *src = frame + y * SCREEN_WIDTH;
        uint8_t *out = picture->data[0] + y * picture->linesize[0];
        for (int x = 0; x < SCREEN_WIDTH; ++x, out += 4) {
            const uint8_t *c = rgb + 3 * src[x];
            out[0] = c[2];
            out[1] = c[1];
            out[2] = c[0];
            out[3] = 0;
        }
    }
}

// Everything video_open promises; on failure the caller frees what was made.
bool open_file(const char *path, const std::string &name, bool lossless, std::string *error) {
    av_log_set_level(AV_LOG_QUIET);
    file_name = name;
    lossless_mode = lossless;
    frames_written = samples_encoded = 0;
    // "file:" keeps a colon in the name from being read as another protocol (the MP4 muxer
    // opens the file again by this name to move its index).
    const std::string url = std::string("file:") + path;
    int r = avformat_alloc_output_context2(&muxer, nullptr, lossless ? "matroska" : "mp4", url.c_str());
    if (r < 0 || !muxer) return failed(error, "cannot set up the file format", r < 0 ? r : AVERROR(ENOMEM));
    av_dict_set(&muxer->metadata, "title", "SKALDORINE INVITATION", 0);
    packet = av_packet_alloc();
    if (!packet) return failed(error, "out of memory", AVERROR(ENOMEM));
    if (!open_video_encoder(lossless, error) || !open_audio_encoder(lossless, error)) return false;
    r = avio_open(&muxer->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) return failed(error, "cannot write " + file_name, r);
    AVDictionary *options = nullptr;
    // The index goes to the front once the file is complete, so playback can start at once.
    if (!lossless) av_dict_set(&options, "movflags", "+faststart", 0);
    r = avformat_write_header(muxer, &options);
    av_dict_free(&options);
    if (r < 0) return failed(error, "cannot write " + file_name, r);
    return true;
}

} // namespace

bool video_open(const char *path, const std::string &name, bool lossless, std::string *error) {
    video_close();
    if (!open_file(path, name, lossless, error)) {
        video_close();
        return false;
    }
    return true;
}

bool video_write_frame(const uint8_t *frame, const uint8_t *palette6, std::string *error) {
    uint8_t rgb[PALETTE_BYTES];
    expand_palette(palette6, rgb);
    // The encoder may still hold the last picture.
    int r = av_frame_make_writable(picture);
    if (r < 0) return failed(error, "out of memory", r);
    if (lossless_mode) {
        fill_lossless(frame, rgb);
    } else {
        scale_frame_to_yuv420(frame, rgb, picture->data, picture->linesize);
    }
    picture->pts = frames_written++;
    return encode(video, video_stream, picture, error);
}

bool video_write_sound(const uint8_t *samples, int32_t count, std::string *error) {
    return count <= 0 || (resample(samples, count, error) && encode_sound(false, error));
}

bool video_finish(std::string *error) {
    if (!resample(nullptr, 0, error) || !encode_sound(true, error)) return false;
    if (!encode(audio, audio_stream, nullptr, error) || !encode(video, video_stream, nullptr, error))
        return false;
    int r = av_write_trailer(muxer);
    if (r >= 0 && muxer->pb->error < 0) r = muxer->pb->error;
    if (r >= 0) r = avio_closep(&muxer->pb);
    if (r < 0) return failed(error, "cannot write " + file_name, r);
    return true;
}

void video_close() {
    if (muxer && muxer->pb) avio_closep(&muxer->pb);
    avformat_free_context(muxer);
    muxer = nullptr;
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    video_stream = audio_stream = nullptr;
    swr_free(&resampler);
    if (fifo) av_audio_fifo_free(fifo);
    fifo = nullptr;
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    av_freep(&converted);
    converted_capacity = 0;
}
