// velqor-cli's argument parsing: every option, their combinations and the usage errors.
#include "options.hpp"

#include <gtest/gtest.h>

namespace velqor::cli {
namespace {

using Args = std::vector<std::string>;

// Plain inputs with no options give the defaults: resolve action, text format, no fallback, zero
// delay, and the inputs kept in the order given.
TEST(ParseOptions, DefaultsResolveAsText) {
  const auto options = parse_options({"@a", "b"});
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->action, Action::Resolve);
  EXPECT_EQ(options->format, Format::Text);
  EXPECT_FALSE(options->fallback);
  EXPECT_EQ(options->delay_seconds, 0);
  EXPECT_EQ(options->inputs, (Args{"@a", "b"}));
}

// Options may sit between inputs, and a later --format overrides an earlier one (csv, then json,
// gives json). Both the separate-value and "=" forms parse, and "-" stays among the inputs.
TEST(ParseOptions, OptionsAnywhereAndBothValueForms) {
  const auto options =
      parse_options({"--format", "csv", "x", "--delay=0.25", "--fallback", "-", "--format=json"});
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->format, Format::Json);
  EXPECT_DOUBLE_EQ(options->delay_seconds, 0.25);
  EXPECT_TRUE(options->fallback);
  EXPECT_EQ(options->inputs, (Args{"x", "-"}));
}

// After "--", even "--format" and a dash-led word are taken as inputs rather than options.
TEST(ParseOptions, DoubleDashLetsInputsStartWithDash) {
  const auto options = parse_options({"--", "--format", "-abcdefghij"});
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->inputs, (Args{"--format", "-abcdefghij"}));
}

// Help and version parse with no input at all, whereas an empty list or options alone fail with
// "no input" in the usage cases below.
TEST(ParseOptions, HelpAndVersionNeedNoInput) {
  EXPECT_EQ(parse_options({"--help"})->action, Action::Help);
  EXPECT_EQ(parse_options({"-h"})->action, Action::Help);
  EXPECT_EQ(parse_options({"--version"})->action, Action::Version);
}

// --names is accepted before or after an input and beside an explicit --format=text, and the
// format stays text.
TEST(ParseOptions, NamesWithTheTextFormat) {
  EXPECT_FALSE(parse_options({"@a"})->names);
  for (const Args& args : {Args{"--names", "@a"}, Args{"@a", "--format=text", "--names"}}) {
    const auto options = parse_options(args);
    ASSERT_TRUE(options.ok()) << options.error();
    EXPECT_TRUE(options->names);
    EXPECT_EQ(options->format, Format::Text);
  }
}

// Only checks that each option's name appears somewhere in the usage text, not what it says about
// it.
TEST(ParseOptions, HelpNamesEveryOption) {
  const std::string help = usage_text();
  for (const char* option : {"--format", "--explain", "--fallback", "--names", "--delay", "--jobs",
                             "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

// --explain replaces the Resolve action with Explain.
TEST(ParseOptions, Explain) {
  const auto options = parse_options({"--explain", "@a"});
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->action, Action::Explain);
}

// One refused command line: the arguments and the exact one-line message parse_options must
// return.
struct UsageCase {
  Args args;
  std::string error;
};

class UsageErrors : public testing::TestWithParam<UsageCase> {};

// Each case must fail and its error text must match exactly, so rewording a message breaks this
// test.
TEST_P(UsageErrors, AreRefusedWithOneLine) {
  const auto options = parse_options(GetParam().args);
  ASSERT_FALSE(options.ok());
  EXPECT_EQ(options.error(), GetParam().error);
}

// A trailing --format or --delay reports a missing value, while a bad value reports the value
// itself; -1, 1s and nan all get the same 0 to 86400 message; the --explain and --names conflicts
// are refused whichever option comes first.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    testing::Values(
        UsageCase{{}, "no input"}, UsageCase{{"--fallback"}, "no input"},
        UsageCase{{"--bogus", "x"}, "unknown option --bogus"},
        UsageCase{{"-x", "x"}, "unknown option -x"},
        UsageCase{{"x", "--format"}, "--format needs a value: text, csv or json"},
        UsageCase{{"--format", "xml", "x"}, "unknown format 'xml': use text, csv or json"},
        UsageCase{{"--delay", "-1", "x"},
                  "--delay takes a number of seconds from 0 to 86400, not '-1'"},
        UsageCase{{"--delay", "1s", "x"},
                  "--delay takes a number of seconds from 0 to 86400, not '1s'"},
        UsageCase{{"--delay", "nan", "x"},
                  "--delay takes a number of seconds from 0 to 86400, not 'nan'"},
        UsageCase{{"x", "--delay"}, "--delay needs a number of seconds"},
        UsageCase{{"--explain=yes", "x"}, "--explain takes no value"},
        UsageCase{{"-", "-"}, "standard input ('-') may be given only once"},
        UsageCase{{"--explain", "--format", "csv", "x"},
                  "--explain has its own output and takes no --format or --names"},
        UsageCase{{"--names", "--explain", "x"},
                  "--explain has its own output and takes no --format or --names"},
        UsageCase{{"--names=1", "x"}, "--names takes no value"},
        UsageCase{{"--names", "--format", "csv", "x"},
                  "--names is for the text format: csv and json always carry the names"},
        UsageCase{{"--format=json", "x", "--names"},
                  "--names is for the text format: csv and json always carry the names"}));

}  // namespace
}  // namespace velqor::cli
