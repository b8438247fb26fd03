// The first option pass and the strict number parser for option values.
#include "shell/options.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// strcasecmp compares the whole strings ignoring case, so "/L" matches "/l" but "/lo" never
// matches "/l".
bool option_is(const char *argument, const char *word) {
    return strcasecmp(argument, word) == 0;
}

// Every rejection returns 0.0, so a caller cannot tell a bad value from a literal zero.
double parse_option_number(const char *text) {
    // Only a plain decimal: sign, digits, point, digits, exponent. strtod alone would also take
    // "nan", "inf", hexadecimal and leading blanks.
    if (!text || !*text) return 0.0;
    // The character filter comes before strtod: " 12" fails on its blank, "0x1f" on its x, "nan"
    // on its n.
    for (const char *c = text; *c; ++c)
        if (!std::strchr("+-0123456789.eE", *c)) return 0.0;
    char *end = nullptr;
    double v = std::strtod(text, &end);
    // Characters can pass the filter yet leave a tail, as in "1e": strtod reads "1" and stops at
    // "e", so *end is not the terminator and the result is 0. Overflow such as "1e999" gives an
    // infinity, which isfinite rejects.
    if (end == text || *end != '\0' || !std::isfinite(v)) return 0.0;
    return v;
}

void print_help() {
    std::fputs("SKALDORINE INVITATION - a real-time demo, 124.75 seconds long.\n"
               "\n"
               "Options (whole words, any case):\n"
               "  /l, -l          loop the show\n"
               "  /v, -v          wait for the vertical retrace on every frame\n"
               "  /s, -s          silent: no sound, the show runs on the timer clock\n"
               "  /fs             start fullscreen\n"
               "  /from SECONDS   start the show at this demo time\n"
               "  /nowait         write the play report PLAY.TXT at the end instead of waiting for a key\n"
               "  /hi, /lo        fix full or reduced detail (the later one wins)\n"
               "  /runfor SECONDS stop after this much play time and write PLAY.TXT\n"
               "  /shot SECONDS   write the frame of that demo time to SHOT.PPM instead of playing\n"
               "  /prof           time every effect and three pipeline stages into PROF.TXT\n"
               "  /bench          play twelve windows of the show as fast as possible into BENCH.TXT\n"
               "  /windows        the same windows, each inside its own two seconds, into WINDOWS.TXT\n"
               "  /?, -h, --help  this text\n"
               "\n"
               "Keys:\n"
               "  Esc             quit\n"
               "  Space           pause and resume\n"
               "  Left, Right     jump 5 seconds back or forward\n"
               "  Page Up, Down   jump to the previous or next scene\n"
               "  Alt+Enter, F11  switch between window and fullscreen\n"
               "  L               toggle looping\n"
               "  V               toggle waiting for the vertical retrace\n",
               stdout);
}

// Options are applied in argument order, so a later one overwrites an earlier one: "/hi /lo" ends
// with detail_override at -1.
Options parse_options(int argc, const char *const *argv) {
    Options o;
    // The loop starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (option_is(a, "/l") || option_is(a, "-l"))
            o.loop = true;
        else if (option_is(a, "/v") || option_is(a, "-v"))
            o.vsync = true;
        else if (option_is(a, "/s") || option_is(a, "-s"))
            o.sound_wanted = false;
        else if (option_is(a, "/nowait"))
            o.write_report = true;
        else if (option_is(a, "/hi"))
            o.detail_override = +1;
        else if (option_is(a, "/lo"))
            o.detail_override = -1;
        else if (option_is(a, "/runfor")) {
            // The value argument is not skipped. The next pass tests it as an option too, which a
            // plain number never matches. A "/runfor" given last is ignored whole, and
            // write_report stays unset.
            if (i + 1 < argc) {
                o.write_report = true;
                o.run_for = parse_option_number(argv[i + 1]);
            }
        } else if (option_is(a, "/from")) {
            // A missing or unreadable value leaves or sets from at 0, the show's start.
            if (i + 1 < argc) o.from = parse_option_number(argv[i + 1]);
        } else if (option_is(a, "/shot") || option_is(a, "/bench") || option_is(a, "/windows") ||
                   option_is(a, "/prof"))
            o.tool_mode = true;
        else if (option_is(a, "/fs"))
            o.fullscreen = true;
        else if (option_is(a, "/?") || option_is(a, "-h") || option_is(a, "--help"))
            o.help = true;
    }
    return o;
}
