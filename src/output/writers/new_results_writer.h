#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "output/formatters/results_formatter.h"
#include "output/writers/results_writer.h"

namespace pelko {

// The results writers of the four processing commands. With `multiFileOut` each input gets its
// own file next to it (named by replaceFileExtension) and `outputFile` is ignored; nothing is
// touched until a result arrives. Otherwise `outputFile` is opened now (created or truncated,
// mode 0666; "" and "-" mean standard output) and every result goes there; its open error is
// returned unchanged. Format names are those the command line accepts.

// outputFormat: "table", "csv", "json" or "jsonl"; one file per input gets "." + outputFormat.
Result<std::unique_ptr<ResultsWriter>> NewExtractionResultsWriter(bool multiFileOut,
                                                                  const std::string& outputFile,
                                                                  const std::string& outputFormat);
Result<std::unique_ptr<ResultsWriter>> NewClassificationResultsWriter(
    bool multiFileOut, const std::string& outputFile, const std::string& outputFormat);
// outputFormat: "pdf", "txt" or "kldoc"; one file per input gets ".ocr." + outputFormat.
Result<std::unique_ptr<ResultsWriter>> NewReaderResultsWriter(bool multiFileOut,
                                                              const std::string& outputFile,
                                                              const std::string& outputFormat);
// One file per input gets ".redacted.pdf".
Result<std::unique_ptr<ResultsWriter>> NewRedactResultsWriter(bool multiFileOut,
                                                              const std::string& outputFile);

// What the four share: an IndividualResultsWriter for `fileExtension` with `multiFileOut`,
// otherwise a CombinedResultsWriter over the opened `outputFile`.
Result<std::unique_ptr<ResultsWriter>> newResultsWriter(
    bool multiFileOut, const std::string& outputFile, const std::string& fileExtension,
    std::unique_ptr<ResultsFormatter> formatter);

}  // namespace pelko
