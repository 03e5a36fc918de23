// velqor-cli's argument parsing: every option, their combinations and the usage errors.
#include "options.hpp"

#include <gtest/gtest.h>

namespace velqor::cli {
namespace {

using Args = std::vector<std::string>;

TEST(ParseOptions, DefaultsResolveAsText) {
  const auto options = parse_options({"@a", "b"});
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->action, Action::Resolve);
  EXPECT_EQ(options->format, Format::Text);
  EXPECT_FALSE(options->fallback);
  EXPECT_EQ(options->delay_seconds, 0);
  EXPECT_EQ(options->inputs, (Args{"@a", "b"}));
}

TEST(ParseOptions, OptionsAnywhereAndBothValueForms) {
  const auto options =
      parse_options({"--format", "csv", "x", "--delay=0.25", "--fallback", "-", "--format=json"});
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->format, Format::Json);
  EXPECT_DOUBLE_EQ(options->delay_seconds, 0.25);
  EXPECT_TRUE(options->fallback);
  EXPECT_EQ(options->inputs, (Args{"x", "-"}));
}

TEST(ParseOptions, DoubleDashLetsInputsStartWithDash) {
  const auto options = parse_options({"--", "--format", "-abcdefghij"});
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->inputs, (Args{"--format", "-abcdefghij"}));
}

TEST(ParseOptions, HelpAndVersionNeedNoInput) {
  EXPECT_EQ(parse_options({"--help"})->action, Action::Help);
  EXPECT_EQ(parse_options({"-h"})->action, Action::Help);
  EXPECT_EQ(parse_options({"--version"})->action, Action::Version);
}

TEST(ParseOptions, Explain) {
  const auto options = parse_options({"--explain", "@a"});
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->action, Action::Explain);
}

struct UsageCase {
  Args args;
  std::string error;
};

class UsageErrors : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, AreRefusedWithOneLine) {
  const auto options = parse_options(GetParam().args);
  ASSERT_FALSE(options.ok());
  EXPECT_EQ(options.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    testing::Values(UsageCase{{}, "no input given"}, UsageCase{{"--fallback"}, "no input given"},
                    UsageCase{{"--bogus", "x"}, "unknown option --bogus"},
                    UsageCase{{"-x", "x"}, "unknown option -x"},
                    UsageCase{{"x", "--format"}, "--format needs a value: text, csv or json"},
                    UsageCase{{"--format", "xml", "x"},
                              "unknown format 'xml': use text, csv or json"},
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
                              "--explain has its own output and takes no --format"}));

}  // namespace
}  // namespace velqor::cli
