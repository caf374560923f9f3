/*
 * Checks the command records as plain data, without running a command: the output suffix built
 * from a format name, and that a default format is among the allowed ones.
 */
#include "commands/processing_commands.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

TEST(ProcessingCommands, MultipleFilesNameEachOutputByTheCommandAndFormat) {
  struct Case {
    const ProcessingCommand* command;
    std::string format;
    std::string extension;
  };
  const Case cases[] = {
      {&ReadCommand, "pdf", ".ocr.pdf"},
      {&ReadCommand, "kldoc", ".ocr.kldoc"},
      {&ReadCommand, "txt", ".ocr.txt"},
      {&ExtractCommand, "table", ".table"},
      {&ExtractCommand, "json", ".json"},
      {&ClassifyCommand, "csv", ".csv"},
      {&RedactWithExtractorCommand, "", ".redacted.pdf"},
  };
  for (const Case& c : cases) {
    // The last word tells the commands apart in a failure message: redact shows as with-extractor.
    SCOPED_TRACE(std::string(c.command->words.back().first) + " " + c.format);
    EXPECT_EQ(c.command->outputExtension(c.format), c.extension);
  }
}

// Redact is left out because its record lists no formats, so the search would find nothing.
TEST(ProcessingCommands, DefaultFormatIsOneOfTheFormats) {
  for (const ProcessingCommand* c : {&ReadCommand, &ExtractCommand, &ClassifyCommand}) {
    SCOPED_TRACE(c->words.front().first);
    EXPECT_NE(std::find(c->formats.begin(), c->formats.end(), c->defaultFormat), c->formats.end());
  }
}

}  // namespace
}  // namespace pelko
