#pragma once

#include <any>
#include <string>

#include "base/error.h"
#include "base/json_writer.h"

namespace pelko {

// The JSON object of one result, led by "filename", shared by the JSON array and JSON Lines
// formatters so both write the same members with the same escaping; the writer's layout
// (indented or compact) is the caller's. A result of another kind is refused with
// ErrUnexpectedType and nothing is written.
using JsonResultObjectWriter = Error (*)(JsonWriter& json, const std::string& fileName,
                                         const std::any& result);

// Takes a ClassificationResult: "filename" and "classification_results".
Error WriteClassificationObject(JsonWriter& json, const std::string& fileName,
                                const std::any& result);
// Takes an ExtractionResult: "filename", "field_results" and "document".
Error WriteExtractionObject(JsonWriter& json, const std::string& fileName, const std::any& result);

}  // namespace pelko
