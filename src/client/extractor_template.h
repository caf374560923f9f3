#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/streams.h"

namespace pelko {

// An extractor definition built from modules: what create extractor sends to the service and
// what the extractor template file holds.

struct FieldAliasTemplate {
  std::string Field;
  std::string Alias;
};

struct ModuleTemplate {
  std::string ID;
  // Parameter id to any JSON value; written with keys ascending, left out when empty.
  std::map<std::string, nlohmann::json> Arguments;
  // Left out when empty.
  std::vector<FieldAliasTemplate> FieldAliases;
};

struct ExtractorTemplate {
  std::vector<ModuleTemplate> Modules;
};

// Reads the first JSON value of `r` as a template; members the record does not know are dropped.
// Empty input fails with "EOF"; a member of the wrong type fails with a decoding error.
Result<ExtractorTemplate> NewModulesTemplateFromJson(Reader& r);

// The template as JSON: compact for the service, or indented by two spaces for the template file
// (no line feed after the closing brace). Members come in record order.
std::string ExtractorTemplateJson(const ExtractorTemplate& t, bool indented);

}  // namespace pelko
