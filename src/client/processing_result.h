#pragma once

#include <memory>
#include <variant>

#include "base/streams.h"
#include "client/results/results.h"

namespace pelko {

// What one file gives through a processing command, as it travels from its file operation through
// the parallel service and the progress handler to the results writer: classify gives a
// ClassificationResult, extract an ExtractionResult, read and redact a byte stream (the read
// result, the redacted PDF) that the receiver reads and closes. A closed set, so every place that
// takes a result is checked by the compiler against these kinds.
using ProcessingResult =
    std::variant<ClassificationResult, ExtractionResult, std::shared_ptr<ReadCloser>>;

}  // namespace pelko
