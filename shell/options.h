// The command line: the first option pass and the number parser for option values.
#pragma once

struct Options {
    bool loop = false;
    bool vsync = false;
    bool sound_wanted = true;
    bool write_report = false;
    int detail_override = 0; // +1 full detail, -1 reduced, 0 adaptive
    double run_for = 0.0;    // seconds of play; <= 0 means no limit
    bool tool_mode = false;
    bool fullscreen = false; // "/fs": start fullscreen
    double from = 0.0;       // "/from": demo seconds to start at (clamped to the show)
    bool help = false;       // "/?", "-h", "--help": print the options and keys, run nothing
};

// The first pass over argv[1..argc-1]: whole arguments, case-insensitive; unknown ones ignored.
Options parse_options(int argc, const char *const *argv);

// A plain decimal number ("12", "-0.5", "3.25", "1e2"); anything else, including "nan", "inf"
// and trailing garbage, reads as 0.
double parse_option_number(const char *text);

// Prints the options and keys on stdout.
void print_help();

// Case-insensitive whole-word comparison.
bool option_is(const char *argument, const char *word);
