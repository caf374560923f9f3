#include "commands/output_formats.h"

#include <gtest/gtest.h>

#include "output/formatters/noop_results_formatter.h"

namespace pelko {
namespace {

std::unique_ptr<ResultsFormatter> rawBytes() { return std::make_unique<NoopResultsFormatter>(); }

const std::vector<OutputFormat> kThree = {
    {"pdf", rawBytes, ".p", true}, {"kldoc", rawBytes, ".k", true}, {"txt", rawBytes, ".t"}};

TEST(OutputFormats, HelpAndValuesFollowTheRows) {
  EXPECT_EQ(FormatFlagHelp(kThree, "txt"),
            "The output format. Allowed values: pdf, kldoc, txt [default: txt].");
  EXPECT_EQ(FormatNames(kThree), (std::vector<std::string>{"pdf", "kldoc", "txt"}));
}

TEST(OutputFormats, FindsTheRowByName) {
  const std::vector<OutputFormat> one = {{"pdf", rawBytes, ".only", true}};
  struct Case {
    const char* name;
    const std::vector<OutputFormat>* formats;
    std::string format;
    std::string extension;
  };
  const Case cases[] = {
      {"first", &kThree, "pdf", ".p"},
      {"middle", &kThree, "kldoc", ".k"},
      {"last", &kThree, "txt", ".t"},
      {"no -f flag: the only row", &one, "", ".only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindFormat(*c.formats, c.format).extension, c.extension);
  }
}

}  // namespace
}  // namespace pelko
