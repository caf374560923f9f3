#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/error.h"
#include "base/json_writer.h"
#include "base/result.h"
#include "client/results/results.h"

namespace pelko {

// JSON forms of the extraction result records, under the service's keys and in record order.

// Writes the members "field_results" and "document" into an object the caller has opened. Absent
// sequences and records are written as null, free-form values as they were parsed.
void WriteJsonMembers(JsonWriter& w, const ExtractionResult& result);

// Decodes the first JSON value of an extraction answer; whatever follows it is ignored.
Result<ExtractionResult> DecodeExtractionResult(std::string_view body);

// Decoders of the single records, for DecodeValue and ObjectDecoder (base/json_decode.h).
Error DecodeValue(const nlohmann::json& v, std::string_view field, ResultArea& out);
Error DecodeValue(const nlohmann::json& v, std::string_view field, InnerResult& out);
Error DecodeValue(const nlohmann::json& v, std::string_view field, FieldResult& out);
Error DecodeValue(const nlohmann::json& v, std::string_view field, ResultPage& out);
Error DecodeValue(const nlohmann::json& v, std::string_view field, ResultDocument& out);
Error DecodeValue(const nlohmann::json& v, std::string_view field, ExtractionResult& out);

}  // namespace pelko
