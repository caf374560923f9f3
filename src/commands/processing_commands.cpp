#include "commands/processing_commands.h"

#include "commands/common_flags.h"
#include "output/formatters/noop_results_formatter.h"
#include "output/writers/new_results_writer.h"

namespace pelko {

namespace {

std::unique_ptr<ResultsFormatter> rawBytes(const std::string&) {
  return std::make_unique<NoopResultsFormatter>();
}

std::string formatAsExtension(const std::string& format) { return "." + format; }

}  // namespace

const ProcessingCommand ReadCommand{
    .words = {{"read", "Perform OCR on a file or set of files."}},
    .formats = {"pdf", "kldoc", "txt"},
    .defaultFormat = "txt",
    .formatHelp = "The output format. Allowed values: pdf, kldoc, txt [default: txt].",
    .outputExtension = [](const std::string& format) { return ".ocr." + format; },
    .binaryResult = [](const std::string& format) { return format != "txt"; },
    .terminalRefusal = {TerminalRefusal::When::kBeforeFileSelection,
                        {"pdf", "kldoc"},
                        "you must use '-o' or '-m' or redirect stdout when the output file "
                        "format is pdf or kldoc"},
    .formatter = rawBytes,
    .operation =
        [](DocumentRoles documents, const ProcessingArgs& args) {
          return NewFileReader(std::move(documents), readModes().at(args.outputFormat),
                               readProfileArgsFor(args.readProfile));
        },
    .fileMessage = "Error reading file %s",
    .commandMessage = "read failed",
};

const ProcessingCommand ExtractCommand{
    .words = {{"extract", "Perform data extraction on a file or set of files."}},
    .resourceArg = "extractor-name",
    .resourceArgHelp = "The name of the extractor to use.",
    .resource = NamedResource::kExtractor,
    .formats = {"table", "csv", "json", "jsonl"},
    .defaultFormat = "table",
    .formatHelp = "The output format. Allowed values: table, csv, json, jsonl [default: table].",
    .outputExtension = formatAsExtension,
    .formatter = NewExtractionResultsFormatter,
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
    .formats = {"table", "csv", "json", "jsonl"},
    .defaultFormat = "table",
    .formatHelp = "The output format. Allowed values: table, csv, json, jsonl [default: table].",
    .outputExtension = formatAsExtension,
    .formatter = NewClassificationResultsFormatter,
    .operation =
        [](DocumentRoles documents, const ProcessingArgs& args) {
          return NewFileClassifier(std::move(documents), args.resourceName,
                                   readProfileArgsFor(args.readProfile));
        },
    .fileMessage = "Error classifying file %s",
    .commandMessage = "classification failed",
};

const ProcessingCommand RedactWithExtractorCommand{
    .words = {{"redact", "Perform data redaction on a file or set of files."},
              {"with-extractor", "Use fields from an extractor to define areas to redact. "}},
    .resourceArg = "extractor-name",
    .resourceArgHelp = "The name of the extractor to use.",
    .resource = NamedResource::kExtractor,
    .outputExtension = [](const std::string&) { return std::string(".redacted.pdf"); },
    .binaryResult = [](const std::string&) { return true; },
    .terminalRefusal = {TerminalRefusal::When::kAfterCredentials,
                        {},
                        "you must use '-o' or '-m' or redirect stdout when redacting files"},
    .formatter = rawBytes,
    .operation =
        [](DocumentRoles documents, const ProcessingArgs& args) {
          return NewFileRedactor(std::move(documents), args.resourceName,
                                 readProfileArgsFor(args.readProfile));
        },
    .fileMessage = "Error redacting file %s",
    .commandMessage = "redaction failed",
};

}  // namespace pelko
