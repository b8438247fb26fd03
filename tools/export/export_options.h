// The exporter's command line: what to write, where, and which part of the show.
#pragma once
#include <string>

enum class ExportFormat {
    MP4,      // H.264 + AAC, 1440x1080
    LOSSLESS, // Matroska: FFV1 RGB 320x200 + FLAC
    PNG,      // one PNG per frame into a directory
};

struct ExportOptions {
    ExportFormat format = ExportFormat::MP4;
    std::string output;  // the video file, or the directory of the PNG frames
    std::string program; // the program whose appended archive holds the data; empty: the default
    double from = 0.0;   // demo seconds: the first frame is the first at or after this time
    double to = -1.0;    // demo seconds: frames before this time; negative: to the end of the show
    bool help = false;   // print the usage and do nothing else
};

// The usage text printed for --help.
extern const char EXPORT_USAGE[];

// Reads argv[1..argc-1] into out. Every argument is checked: an unknown option, a missing or
// repeated value, a number that is not a plain decimal within the show, a range without a whole
// frame, or a video name whose extension (what follows the last dot of its file name, ".mp4"
// alone included) names another container (.mp4 goes with MP4, .mkv with --lossless) gives the one-line
// reason (without a trailing newline) and leaves out unspecified; success gives an empty string. "--" ends
// the options, so an output name may start with '-'.
std::string parse_export_options(int argc, const char *const *argv, ExportOptions *out);
