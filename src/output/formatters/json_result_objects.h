#pragma once

#include <string>

#include "base/json_writer.h"
#include "client/results/results.h"

namespace pelko {

// The JSON object of one result, led by "filename", shared by the JSON array and JSON Lines
// formatters so both write the same members with the same escaping; the writer's layout
// (indented or compact) is the caller's.
template <class Kind>
using JsonResultObjectWriter = void (*)(JsonWriter& json, const std::string& fileName,
                                        const Kind& result);

// "filename" and "classification_results".
void WriteClassificationObject(JsonWriter& json, const std::string& fileName,
                               const ClassificationResult& result);
// "filename", "field_results" and "document".
void WriteExtractionObject(JsonWriter& json, const std::string& fileName,
                           const ExtractionResult& result);

}  // namespace pelko
