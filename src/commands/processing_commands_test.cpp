/*
 * Checks the command rows first as plain data, then as configured in an application. The table
 * tests look up formats by name and compare the formatter, extension and binary mark, and confirm
 * that a default names an existing format. The last test puts two rows under one group and runs
 * each with an unreadable list, so the error itself shows that the group's flag arrived.
 */
#include "commands/processing_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <typeindex>

#include "cli/application.h"
#include "output/formatters/classify_formatters.h"
#include "output/formatters/extraction_formatters.h"
#include "output/formatters/json_lines_formatter.h"
#include "output/formatters/noop_results_formatter.h"

namespace pelko {
namespace {

// Joins the words with single spaces, such as "redact with-extractor", to label a failing case.
std::string nameOf(const ProcessingCommand& command) {
  std::string name;
  for (const auto& [word, help] : command.words)
    name += (name.empty() ? "" : " ") + std::string(word);
  return name;
}

// Pins the whole format table, so a changed extension or formatter has to be changed here too.
TEST(ProcessingCommands, EachFormatHasItsFormatterExtensionAndKind) {
  struct Case {
    const ProcessingCommand* command;
    std::string format;
    std::type_index formatter;
    std::string extension;
    bool binary;
  };
  // A type_index can be copied into the cases, which a type_info cannot.
  const std::type_index noop = typeid(NoopResultsFormatter);
  const Case cases[] = {
      {&ReadCommand, "pdf", noop, ".ocr.pdf", true},
      {&ReadCommand, "kldoc", noop, ".ocr.kldoc", true},
      {&ReadCommand, "txt", noop, ".ocr.txt", false},
      {&ExtractCommand, "table", typeid(TableExtractionResultsFormatter), ".table", false},
      {&ExtractCommand, "csv", typeid(CSVExtractionResultsFormatter), ".csv", false},
      {&ExtractCommand, "json", typeid(JsonExtractionResultsFormatter), ".json", false},
      {&ExtractCommand, "jsonl", typeid(JsonLinesResultsFormatter<ExtractionResult>), ".jsonl",
       false},
      {&ClassifyCommand, "table", typeid(TableClassifyResultsFormatter), ".table", false},
      {&ClassifyCommand, "csv", typeid(CSVClassifyResultsFormatter), ".csv", false},
      {&ClassifyCommand, "json", typeid(JsonClassifyResultsFormatter), ".json", false},
      {&ClassifyCommand, "jsonl", typeid(JsonLinesResultsFormatter<ClassificationResult>), ".jsonl",
       false},
      {&RedactWithExtractorCommand, "", noop, ".redacted.pdf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf(*c.command) + " " + c.format);
    const OutputFormat& format = FindFormat(c.command->formats, c.format);
    // For redact's empty name this holds by itself; the extension and the binary mark below tell
    // which format was found.
    EXPECT_EQ(format.name, c.format.empty() ? std::string(format.name) : c.format);
    std::unique_ptr<ResultsFormatter> formatter = format.formatter();
    // Asserted, not expected, because the next line dereferences the pointer.
    ASSERT_NE(formatter, nullptr);
    const ResultsFormatter& made = *formatter;
    // typeid on a reference to a polymorphic base gives the type of the object behind it, which is
    // the formatter the factory really made.
    EXPECT_EQ(std::type_index(typeid(made)), c.formatter);
    EXPECT_EQ(format.extension, c.extension);
    EXPECT_EQ(format.binary, c.binary);
  }
}

// Redact is left out because its row sets no default format.
TEST(ProcessingCommands, DefaultFormatIsOneOfTheFormats) {
  for (const ProcessingCommand* c : {&ReadCommand, &ExtractCommand, &ClassifyCommand}) {
    SCOPED_TRACE(nameOf(*c));
    const std::vector<std::string> names = FormatNames(c->formats);
    EXPECT_NE(std::find(names.begin(), names.end(), c->defaultFormat), names.end());
  }
}

// A second row under redact joins the group of the first: one group lists both, its flags are
// declared once, and they reach whichever row the line selects.
TEST(ProcessingCommands, RowsUnderOneGroupShareIt) {
  // A copy with other words keeps the formats, resource and operation, so only the shared first
  // word can bring the two rows together.
  ProcessingCommand withTemplate = RedactWithExtractorCommand;
  withTemplate.words = {{"redact", "Another help that is not taken."},
                        {"with-template", "Use a template to define areas to redact."}};
  GlobalFlags flags;
  std::ostringstream out, err;
  cli::Application app("pelko", "pelko");
  app.SetOutput(out, err);
  ConfigureProcessingCommand(RedactWithExtractorCommand, Context::Background(), app, flags);
  ConfigureProcessingCommand(withTemplate, Context::Background(), app, flags);

  ASSERT_EQ(app.commands().size(), 2u);  // help and redact
  const cli::Command& redact = *app.commands().back();
  // The help of the row configured first stays; the second row's text for the same group is
  // dropped.
  EXPECT_EQ(redact.help(), "Perform data redaction on a file or set of files.");
  ASSERT_EQ(redact.commands().size(), 2u);
  EXPECT_EQ(redact.commands()[0]->name(), "with-extractor");
  EXPECT_EQ(redact.commands()[1]->name(), "with-template");
  EXPECT_EQ(std::count_if(redact.flags().begin(), redact.flags().end(),
                          [](const auto& f) { return f->name() == "from-list"; }),
            1);

  // The group's --from-list stands in for the files of either row, which then reads it.
  for (const char* row : {"with-extractor", "with-template"}) {
    SCOPED_TRACE(row);
    // The flag stands before the row's word, so the group parses it, while "invoices" fills the
    // extractor name and no file is given.
    Error e = app.Run({"redact", "--from-list", "/nonexistent/list", row, "invoices"});
    // rfind with position 0 matches only at the start, which leaves the reason after the path free
    // to vary.
    EXPECT_EQ(e.Text().rfind("cannot read the list '/nonexistent/list'", 0), 0u) << e.Text();
  }
}

}  // namespace
}  // namespace pelko
