// The option table read from the usage text, and the parser it gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sys/options.h"

namespace {

// Builds an option table out of a usage text and runs argument lists through the parser it gives:
// first lists that must parse, read back through given, value and positional, then lists that must
// be refused with an exact message. One CommandLine serves all the calls, so a parse has to start
// from an empty result: --sweep comes in the first, third and fifth good call and is not told as
// given twice.
TEST(Options, OneTableGivesTheParser) {
    const preview::OptionTable t(
        "usage: x\n"
        "  --scale S           picture scale\n"
        "                      (a continuation line)\n"
        "  --sweep [N]         frames\n"
        "  --sheet             a flag\n"
        "  -V, --version       a flag with a letter\n");
    ASSERT_EQ(t.options().size(), 4u);
    EXPECT_EQ(t.names(), "--scale, --sweep, --sheet, --version");
    preview::CommandLine cl;
    // RPM is no number, so it becomes a positional instead of the optional N of --sweep. After a
    // bare -- even --sweep is a positional.
    ASSERT_EQ(preview::parse_command_line(t, {"m.gau", "--scale=2", "--sweep", "RPM", "--sheet", "--", "--sweep"}, cl), "");
    EXPECT_EQ(cl.value("--scale").value_or(""), "2");
    EXPECT_TRUE(cl.given("--sweep"));
    EXPECT_FALSE(cl.value("--sweep").has_value()) << "RPM is not a frame count";
    EXPECT_EQ(cl.positional, (std::vector<std::string>{"m.gau", "RPM", "--sweep"}));
    ASSERT_EQ(preview::parse_command_line(t, {"RPM", "-V"}, cl), "");
    EXPECT_TRUE(cl.given("--version")) << "-V is --version";
    ASSERT_EQ(preview::parse_command_line(t, {"--sweep", "24"}, cl), "");
    EXPECT_EQ(cl.value("--sweep").value_or(""), "24");
    ASSERT_EQ(preview::parse_command_line(t, {"--scale=--sheet"}, cl), "");
    EXPECT_EQ(cl.value("--scale").value_or(""), "--sheet") << "a value that starts with -- given with =";
    ASSERT_EQ(preview::parse_command_line(t, {"--sweep", "-3"}, cl), "");
    EXPECT_EQ(cl.value("--sweep").value_or(""), "-3") << "a negative count is the value, refused by its range check";
    // A required value is not taken from a following argument that is itself an option, so --scale
    // --sheet is refused, while --scale=--sheet passes above.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } bad[] = {
        {{"--zoom"}, "unknown option --zoom; options: --scale, --sweep, --sheet, --version"},
        {{"-V", "--version"}, "--version is given twice; give it once"},
        {{"--scale"}, "--scale needs a value: --scale S"},
        {{"--sheet=yes"}, "--sheet takes no value (got --sheet=yes)"},
        {{"RPM", "-s"}, "unknown option -s; options: --scale, --sweep, --sheet, --version"},
        {{"--scale", "2", "--scale=3"}, "--scale is given twice (2, then 3); give it once"},
        {{"--sheet", "--sheet"}, "--sheet is given twice; give it once"},
        {{"--scale", "--sheet", "RPM"}, "--scale needs a value: --scale S (--sheet is an option)"},
        {{"--scale", "--sweep=3"}, "--scale needs a value: --scale S (--sweep=3 is an option)"},
    };
    for (const auto& b : bad) EXPECT_EQ(preview::parse_command_line(t, b.args, cl), b.error) << b.args[0];
}

}  // namespace
