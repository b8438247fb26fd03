// The first option pass and the option number parser.
#include "shell/options.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// Puts the program name in front as argv[0], the way main receives it, so an empty list reaches
// parse_options with argc 1.
Options parse(std::vector<const char *> args) {
    args.insert(args.begin(), "skaldo");
    return parse_options(static_cast<int>(args.size()), args.data());
}

TEST(Options, DefaultsWithNoArguments) {
    Options o = parse({});
    EXPECT_FALSE(o.loop);
    EXPECT_FALSE(o.vsync);
    EXPECT_TRUE(o.sound_wanted);
    EXPECT_FALSE(o.write_report);
    EXPECT_EQ(o.detail_override, 0);
    EXPECT_EQ(o.run_for, 0.0);
    EXPECT_FALSE(o.tool_mode);
}

TEST(Options, WholeWordsInAnyCase) {
    // Prefixes '/' and '-' both work, in any case; loop is expected on here whether or not the
    // bare "l" counts, since "/L" and "/loop" already set it.
    Options o = parse({"/L", "-v", "-S", "/NoWait", "/loop", "l", "/vsync"});
    EXPECT_TRUE(o.loop);
    EXPECT_TRUE(o.vsync);
    EXPECT_FALSE(o.sound_wanted);
    EXPECT_TRUE(o.write_report);
    EXPECT_FALSE(o.tool_mode);
}

// Each row gives the arguments and the write_report, run_for and loop they must produce.
TEST(Options, RunFor) {
    struct Case {
        std::vector<const char *> args;
        bool report;
        double run_for;
        bool loop;
    } cases[] = {
        {{"/RUNFOR", "2.5"}, true, 2.5, false},
        {{"/runfor"}, false, 0.0, false}, // the last argument: nothing follows
        {{"/runfor", "0"}, true, 0.0, false},
        {{"/runfor", "-3"}, true, -3.0, false},
        {{"/runfor", "soon"}, true, 0.0, false},
        {{"/runfor", "/l"}, true, 0.0, true}, // the value is examined as an option too
        {{"/runfor", "1", "/runfor", "7"}, true, 7.0, false},
    };
    // A present value sets write_report even when it parses to 0, as with "soon"; a missing value
    // leaves it false. With two /runfor options the later one wins, so 7.
    for (const Case &c : cases) {
        Options o = parse(c.args);
        EXPECT_EQ(o.write_report, c.report) << c.args[0] << " " << c.args.size();
        EXPECT_EQ(o.run_for, c.run_for) << c.args.size();
        EXPECT_EQ(o.loop, c.loop);
    }
}

TEST(Options, FullscreenStartTimeAndHelp) {
    EXPECT_TRUE(parse({"/FS"}).fullscreen);
    EXPECT_EQ(parse({"/from", "35.5"}).from, 35.5);
    EXPECT_EQ(parse({"/from", "soon"}).from, 0.0);
    EXPECT_EQ(parse({"/from"}).from, 0.0);
    // Help is found after another option too.
    for (const char *h : {"/?", "-h", "--HELP"}) EXPECT_TRUE(parse({"/l", h}).help) << h;
    // Only whole words count, so "/help" and "-?" do not ask for help.
    EXPECT_FALSE(parse({"/help", "-?"}).help);
}

TEST(Options, TheLaterDetailOptionWins) {
    // The later of /hi and /lo decides: /lo gives -1 and /hi gives +1.
    EXPECT_EQ(parse({"/hi", "/lo"}).detail_override, -1);
    EXPECT_EQ(parse({"/lo", "/hi"}).detail_override, +1);
    EXPECT_EQ(parse({"/HI"}).detail_override, +1);
}

TEST(Options, ToolsSelectToolMode) {
    for (const char *tool : {"/shot", "/SHOT", "/bench", "/Windows", "/Prof"})
        EXPECT_TRUE(parse({tool}).tool_mode) << tool;
    EXPECT_TRUE(parse({"/shot", "12"}).tool_mode);
    // Without a prefix, or as part of a longer word, "shot" is not a tool.
    EXPECT_FALSE(parse({"shot", "-shot", "/screenshot"}).tool_mode);
}

TEST(OptionNumber, OnlyPlainFiniteDecimals) {
    struct Case {
        const char *text;
        double value;
    } cases[] = {
        {"12", 12.0},   {"0.25", 0.25}, {"-1.5", -1.5}, {"+3", 3.0},       {".5", 0.5},
        {"1e2", 100.0}, {"", 0.0},      {"abc", 0.0},   {"12abc", 0.0},    {" 12", 0.0},
        {"nan", 0.0},   {"NAN", 0.0},   {"inf", 0.0},   {"-inf", 0.0},     {"1e999", 0.0},
        {"0x10", 0.0},  {"-", 0.0},     {"1.2.3", 0.0}, {"infinity", 0.0},
    };
    // Only a whole, finite decimal is accepted; leading spaces, trailing text, hex, nan, inf and
    // overflow such as 1e999 all give 0.
    for (const Case &c : cases) EXPECT_EQ(parse_option_number(c.text), c.value) << "'" << c.text << "'";
    // A null text gives 0 as well.
    EXPECT_EQ(parse_option_number(nullptr), 0.0);
}

} // namespace
