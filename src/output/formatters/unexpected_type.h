#pragma once

#include <string_view>

#include "base/error.h"
#include "client/processing_result.h"

namespace pelko {

// The name of the kind `result` holds, as a refusal names it: "ClassificationResult",
// "ExtractionResult" or "std::shared_ptr<ReadCloser>".
std::string_view KindName(const ProcessingResult& result);

// "Unexpected type: " and KindName(result): a formatter was handed a result of a kind it has no
// text for.
Error ErrUnexpectedType(const ProcessingResult& result);

}  // namespace pelko
