#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "modules_catalog.h"

namespace pelko::emulator {

// The emulator's deterministic stand-ins for the service's analysis of a document's recognised
// text. Same text in, same JSON out; nothing here keeps state.

// The classify answer: "Invoice" when the text mentions "invoice" (any case), "Receipt" when it
// mentions "receipt", else a less confident "Letter"; scores for all three, highest first.
nlohmann::ordered_json ClassificationJson(const std::string& documentId, const std::string& text);

// The extraction answer ({"field_results", "document"}) for `fields`. A field found on no line is
// rejected as "NotFound", on several lines as "MultipleResults" with every candidate among the
// alternatives; "Line Items" carries its rows in "tabular_results".
nlohmann::ordered_json FieldResultsJson(const std::string& text,
                                        const std::vector<ExtractorField>& fields);

// The redaction answer ({"marks", "apply_marks", "bookmarks"}): one mark per candidate area of
// every field, one bookmark per field that was found.
nlohmann::ordered_json RedactionJson(const std::string& text,
                                     const std::vector<ExtractorField>& fields);

// The lines of `text` without their line ends, as the PDFs the emulator makes show them.
std::vector<std::string> TextLines(const std::string& text);

}  // namespace pelko::emulator
