#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"
#include "client/request/redaction.h"

namespace pelko {

// The redaction request as compact JSON, members in record order, absent sequences as null and
// areas as the shortest decimals of their float32 values (a page number 2 is sent as 2).
std::string RedactionRequestJson(const RedactedPdfRequest& request);

// Decodes the first JSON value of an extraction-for-redaction answer; whatever follows it is
// ignored. Areas are rounded to the nearest float32.
Result<ExtractForRedactionResult> DecodeExtractForRedactionResult(std::string_view body);

// Decoders of the single records, for DecodeValue and ObjectDecoder (base/json_decode.h).
Error DecodeValue(const nlohmann::json& v, std::string_view field, RedactionArea& out);
Error DecodeValue(const nlohmann::json& v, std::string_view field, RedactionMark& out);
Error DecodeValue(const nlohmann::json& v, std::string_view field, RedactionBookmark& out);
Error DecodeValue(const nlohmann::json& v, std::string_view field, RedactedPdfRequest& out);

}  // namespace pelko
