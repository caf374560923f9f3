/*
 * Describes each processing command as a constant row of data: its words on the command line, its
 * output formats, its messages and a lambda that builds the operation. Each format pairs a name
 * with a formatter factory, a file extension and, for pdf and kldoc, a mark for binary output. The
 * lambdas take over the documents and pass on values from the parsed arguments, so the commands
 * differ in data rather than in control flow.
 */
#include "commands/processing_commands.h"

#include "commands/common_flags.h"
#include "output/formatters/classify_formatters.h"
#include "output/formatters/extraction_formatters.h"
#include "output/formatters/json_lines_formatter.h"
#include "output/formatters/noop_results_formatter.h"

namespace pelko {

namespace {

// Returns the base pointer type so that it fits the same column as the extraction and
// classification factories. It serves txt as well as pdf and kldoc, so the binary mark is set per
// format and does not follow from the formatter.
std::unique_ptr<ResultsFormatter> rawBytes() { return std::make_unique<NoopResultsFormatter>(); }

}  // namespace

// The format name also picks the read mode, so each name listed has to be a key of readModes():
// at() has no fallback for an unknown one.
const ProcessingCommand ReadCommand{
    .words = {{"read", "Perform OCR on a file or set of files."}},
    .formats = {{"pdf", rawBytes, ".ocr.pdf", true},
                {"kldoc", rawBytes, ".ocr.kldoc", true},
                {"txt", rawBytes, ".ocr.txt"}},
    .defaultFormat = "txt",
    .terminalRefusal = {TerminalRefusal::When::kBeforeFileSelection,
                        "you must use '-o' or '-m' or redirect stdout when the output file "
                        "format is pdf or kldoc"},
    .operation =
        [](DocumentRoles documents, const ProcessingArgs& args) {
          return NewFileReader(std::move(documents), readModes().at(args.outputFormat),
                               readProfileArgsFor(args.readProfile));
        },
    .fileMessage = "Error reading file %s",
    .commandMessage = "read failed",
};

// The chosen format changes only the formatter and the extension; the operation gets the same
// arguments for csv as for table.
const ProcessingCommand ExtractCommand{
    .words = {{"extract", "Perform data extraction on a file or set of files."}},
    .resourceArg = "extractor-name",
    .resourceArgHelp = "The name of the extractor to use.",
    .resource = NamedResource::kExtractor,
    .formats = {{"table", NewTableExtractionResultsFormatter, ".table"},
                {"csv", NewCSVExtractionResultsFormatter, ".csv"},
                {"json", NewJsonExtractionResultsFormatter, ".json"},
                {"jsonl", NewJsonLinesExtractionResultsFormatter, ".jsonl"}},
    .defaultFormat = "table",
    .operation =
        [](DocumentRoles documents, const ProcessingArgs& args) {
          return NewFileExtractor(std::move(documents), args.resourceName,
                                  readProfileArgsFor(args.readProfile));
        },
    .fileMessage = "Error extracting file %s",
    .commandMessage = "extraction failed",
};

const ProcessingCommand ClassifyCommand{
    .words = {{"classify", "Perform content classification on a file or set of files."}},
    .resourceArg = "classifier-name",
    .resourceArgHelp = "The name of the classifier to use.",
    .resource = NamedResource::kClassifier,
    .formats = {{"table", NewTableClassifyResultsFormatter, ".table"},
                {"csv", NewCSVClassifyResultsFormatter, ".csv"},
                {"json", NewJsonClassifyResultsFormatter, ".json"},
                {"jsonl", NewJsonLinesClassifyResultsFormatter, ".jsonl"}},
    .defaultFormat = "table",
    .operation =
        [](DocumentRoles documents, const ProcessingArgs& args) {
          return NewFileClassifier(std::move(documents), args.resourceName,
                                   readProfileArgsFor(args.readProfile));
        },
    .fileMessage = "Error classifying file %s",
    .commandMessage = "classification failed",
};

// Sets no default format: pdf is the one choice, and an empty format name finds it. The terminal
// refusal comes after the credentials, where read has it before file selection, so a credentials
// error is reported first.
const ProcessingCommand RedactWithExtractorCommand{
    .words = {{"redact", "Perform data redaction on a file or set of files."},
              {"with-extractor", "Use fields from an extractor to define areas to redact. "}},
    .resourceArg = "extractor-name",
    .resourceArgHelp = "The name of the extractor to use.",
    .resource = NamedResource::kExtractor,
    .formats = {{"pdf", rawBytes, ".redacted.pdf", true}},
    .terminalRefusal = {TerminalRefusal::When::kAfterCredentials,
                        "you must use '-o' or '-m' or redirect stdout when redacting files"},
    .operation =
        [](DocumentRoles documents, const ProcessingArgs& args) {
          return NewFileRedactor(std::move(documents), args.resourceName,
                                 readProfileArgsFor(args.readProfile));
        },
    .fileMessage = "Error redacting file %s",
    .commandMessage = "redaction failed",
};

}  // namespace pelko
