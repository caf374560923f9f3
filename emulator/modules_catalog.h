#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pelko::emulator {

// One field an extractor reports: `source` is the field the analysis looks for, `name` what the
// results call it (a field alias of the template, or the source name).
struct ExtractorField {
  std::string source;
  std::string name;
};

// The fields of the preloaded "invoices" extractor and of uploaded extractor definitions, which
// the emulator cannot look inside.
std::vector<ExtractorField> InvoiceFields();

// The module list GET /modules answers, as JSON ({"modules": [...]}).
const nlohmann::ordered_json& ModulesJson();

// The outcome of checking an extractor template: either the problem entries to report (each with
// module_id, messages, path and, for an argument, argument_name and argument_value) or, when
// there are none, the fields of the extractor the template defines.
struct TemplateCheck {
  nlohmann::ordered_json errors = nlohmann::ordered_json::array();
  std::vector<ExtractorField> fields;
};

// Checks `templateJson` ({"modules": [{"id", "arguments", "field_aliases"}]}) against the
// catalogue: unknown modules, missing or empty required arguments, unknown arguments and
// malformed members are all reported, in template order.
TemplateCheck CheckTemplate(const nlohmann::json& templateJson);

}  // namespace pelko::emulator
