// The first option pass and the strict number parser for option values.
#include "shell/options.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

bool option_is(const char *argument, const char *word) {
    return strcasecmp(argument, word) == 0;
}

double parse_option_number(const char *text) {
    // Only a plain decimal: sign, digits, point, digits, exponent. strtod alone would also take
    // "nan", "inf", hexadecimal and leading blanks.
    if (!text || !*text) return 0.0;
    for (const char *c = text; *c; ++c)
        if (!std::strchr("+-0123456789.eE", *c)) return 0.0;
    char *end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v)) return 0.0;
    return v;
}

Options parse_options(int argc, const char *const *argv) {
    Options o;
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
            if (i + 1 < argc) {
                o.write_report = true;
                o.run_for = parse_option_number(argv[i + 1]);
            }
        } else if (option_is(a, "/shot") || option_is(a, "/bench") || option_is(a, "/prof"))
            o.tool_mode = true;
    }
    return o;
}
