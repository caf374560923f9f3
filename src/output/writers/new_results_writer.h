#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "output/formatters/results_formatter.h"
#include "output/writers/results_writer.h"

namespace pelko {

// The results writer of a processing command. With `multiFileOut` each input gets its own file,
// named by OutputFileFor with `fileExtension` and `outputDir` (empty: next to the input), and
// `outputFile` is ignored; nothing is touched until a result arrives. Otherwise `outputFile` is
// opened now (created or truncated, mode 0666; "" and "-" mean standard output) and every result
// goes there; its open error is returned unchanged.
Result<std::unique_ptr<ResultsWriter>> NewResultsWriter(bool multiFileOut,
                                                        const std::string& outputFile,
                                                        const std::string& fileExtension,
                                                        std::unique_ptr<ResultsFormatter> formatter,
                                                        const std::string& outputDir = "");

}  // namespace pelko
