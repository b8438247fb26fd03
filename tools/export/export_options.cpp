// The exporter's command line, checked argument by argument.
#include "tools/export/export_options.h"
#include "tools/export/export_frames.h"
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Fixed text printed for --help: the defaults and ranges it states are not computed from the
// values the parser checks against.
const char EXPORT_USAGE[] =
    "usage: skaldo-export [options] OUTPUT.mp4\n"
    "       skaldo-export --lossless [options] OUTPUT.mkv\n"
    "       skaldo-export --png DIRECTORY [options]\n"
    "Renders the show offline at 60 frames per second with its soundtrack.\n"
    "  (default)        MP4: H.264 1440x1080 (4:3, crisp pixels) and AAC 48 kHz\n"
    "  --lossless       Matroska: FFV1 RGB 320x200 (pixel aspect 5:6) and FLAC at 22222 Hz\n"
    "  --png DIRECTORY  every frame as DIRECTORY/frame_NNNNN.png (N: frame of the show)\n"
    "  --from SECONDS   start at the first frame at or after this demo time (default 0)\n"
    "  --to SECONDS     end before this demo time (default 124.75, the end of the show)\n"
    "  --program PATH   read the data appended to this program (default: skaldo\n"
    "                   beside this tool, else the installed one)\n"
    "  --help           print this and exit\n";

namespace {

// A plain decimal number of seconds ("12", "3.25", "1e2"); false for anything else, including
// blanks, "nan", "inf" and hexadecimal, which strtod alone would take.
bool parse_seconds(const char *text, double *out) {
    // Empty text is refused before strtod is asked.
    if (!*text) return false;
    // The character filter is what rejects "nan", "inf" and hexadecimal such as "0x1p3", since
    // strtod accepts them and their letters are not in the set; "1-2" passes the filter but fails
    // below, because strtod stops at the second sign.
    for (const char *c = text; *c; ++c)
        if (!std::strchr("+-0123456789.eE", *c)) return false;
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    // isfinite still matters after the filter: "1e999" uses only allowed characters but overflows
    // to infinity.
    if (end == text || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// The extension a player reads from a name: its file name's last dot and what follows it, whatever
// comes before (".mp4" alone claims MP4 too, where std::filesystem would see a hidden file without
// one); "" when nothing follows the file name's last dot or it has none.
std::string file_name_extension(const std::string &path) {
    // Only the part after the last slash counts, so a dot in a folder name, as in "out.d/video",
    // gives no extension.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // The extension keeps its dot and its case: "clip.MP4" gives ".MP4", lowercased by the caller,
    // and "clip." gives "", which claims no container.
    return dot == std::string::npos || dot + 1 == name.size() ? std::string() : name.substr(dot);
}

} // namespace

// Everything is gathered in a local copy and *out is written only on success or --help, so a
// failing call leaves the caller's options as they were.
std::string parse_export_options(int argc, const char *const *argv, ExportOptions *out) {
    ExportOptions o;
    bool lossless = false, png = false, from_given = false, to_given = false, program_given = false;
    bool output_given = false, options_ended = false;
    // The show's end in seconds: the upper bound for both --from and --to, and the end shown in
    // the empty-range message when --to is absent.
    const double show_end = frame_time(show_frame_count());

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An argument not starting with '-', an empty one, a lone "-" and everything after "--"
        // are output names, and a second one is an error.
        if (options_ended || a.empty() || a[0] != '-' || a == "-") {
            if (output_given) return "more than one output given: '" + o.output + "' and '" + a + "'";
            o.output = a;
            output_given = true;
            continue;
        }
        if (a == "--") {
            options_ended = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (a == "--lossless") {
            if (lossless) return "--lossless given twice";
            lossless = true;
            continue;
        }
        const bool takes_value = a == "--png" || a == "--from" || a == "--to" || a == "--program";
        if (!takes_value) return "unknown option '" + a + "' (try --help)";
        if (i + 1 >= argc) return a + " needs a value";
        // The next argument is taken whatever it looks like, so "--from --to" reads "--to" as
        // seconds and fails in parse_seconds.
        const char *value = argv[++i];
        if (a == "--png") {
            if (png) return "--png given twice";
            if (!*value) return "--png needs a directory name";
            png = true;
            o.output = value;
        } else if (a == "--program") {
            if (program_given) return "--program given twice";
            if (!*value) return "--program needs a file name";
            program_given = true;
            o.program = value;
        } else {
            // One branch serves both time options: the flag and the target field are picked by
            // name, so the twice check is kept apart for each.
            bool &given = a == "--from" ? from_given : to_given;
            if (given) return a + " given twice";
            given = true;
            double v = 0.0;
            if (!parse_seconds(value, &v) || v < 0.0 || v > show_end) {
                char range[32];
                std::snprintf(range, sizeof range, "%g", show_end);
                return a + " needs demo seconds from 0 to " + range + ", not '" + value + "'";
            }
            (a == "--from" ? o.from : o.to) = v;
        }
    }

    // --help succeeds over every check that follows, even with no output or conflicting options;
    // errors met in the loop have already returned.
    if (o.help) {
        *out = o;
        return "";
    }
    if (lossless && png) return "--lossless and --png exclude each other";
    if (png && output_given) return "--png writes into its directory; no other output is taken";
    if (!png && !output_given) return "no output file given (try --help)";
    // An empty positional argument is accepted as the output in the loop and refused here.
    if (o.output.empty()) return "the output name is empty";
    o.format = png ? ExportFormat::PNG : lossless ? ExportFormat::LOSSLESS : ExportFormat::MP4;
    // A player trusts the name: a Matroska file called .mp4 (or the reverse) plays nowhere or
    // wrongly. A name without an extension claims no container.
    if (o.format != ExportFormat::PNG) {
        std::string extension = file_name_extension(o.output);
        for (char &c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // An empty extension passes, so a name without a dot is written as MP4 without complaint.
        if (o.format == ExportFormat::MP4 && !extension.empty() && extension != ".mp4")
            return "'" + o.output +
                   "' does not fit the MP4 video it would hold: name it .mp4 (or add --lossless for .mkv)";
        if (o.format == ExportFormat::LOSSLESS && !extension.empty() && extension != ".mkv")
            return "'" + o.output + "' does not fit the Matroska video it would hold: name it .mkv";
    }
    // Both ends become frames as the exporter computes them: --from 1 --to 1.01 gives first 60 and
    // end 61, one frame, while --from 1 --to 1 gives 60 and 60 and fails.
    const int32_t first = first_frame_at(o.from);
    const int32_t end = to_given ? first_frame_at(o.to) : show_frame_count();
    if (end <= first) {
        char line[96];
        std::snprintf(line, sizeof line, "no frame lies from %g s to %g s", o.from,
                      to_given ? o.to : show_end);
        return line;
    }
    *out = o;
    return "";
}
