#include "modules_catalog.h"

#include <algorithm>

#include "ascii_text.h"

namespace pelko::emulator {
namespace {

using ojson = nlohmann::ordered_json;

// Shared by the catalogue's "invoice" entry and InvoiceFields, so the two cannot drift apart.
const std::vector<std::string> kInvoiceFieldNames = {
    "Invoice Number", "Invoice Date", "Supplier", "Total Amount", "Line Amount", "Line Items"};

ojson Parameter(const char* id, const char* name, const char* description, bool required) {
  return {{"id", id},
          {"name", name},
          {"type", "string"},
          {"description", description},
          {"required", required}};
}

ojson BuildModules() {
  ojson invoiceFields = ojson::array();
  for (const std::string& name : kInvoiceFieldNames) {
    invoiceFields.push_back(
        {{"name", name}, {"description", "The " + Lower(name) + " of the invoice."}});
  }
  // CheckModule reads "id", "fields" and "parameters" of an entry without testing for them, so
  // each entry needs all three. It also refers to "csv-fields", "delimiter" and "header" by name;
  // rename them in both places. The fields of "csv-fields" are empty here because its header
  // argument supplies them.
  return {
      {"modules",
       {{{"id", "invoice"},
         {"name", "Invoice"},
         {"summary", "Finds the number, date, supplier, amounts and line items of an invoice."},
         {"description",
          "Reads labelled invoice fields such as \"Invoice Number: X\"; the "
          "supplier is the first line of the document."},
         {"fields", invoiceFields},
         {"parameters", {Parameter("currency", "Currency", "ISO code of the amounts.", false)}}},
        {{"id", "csv-fields"},
         {"name", "Delimited fields"},
         {"summary", "Reads the labelled fields named by a delimited header line."},
         {"description",
          "Each column of the header names a field; a line \"Name: value\" "
          "gives its value."},
         {"fields", ojson::array()},
         {"parameters",
          {Parameter("delimiter", "Delimiter", "The one character between header columns.", true),
           Parameter("header", "Header", "The field names, separated by the delimiter.", true),
           Parameter("quote", "Quote", "The quoting character of the header.", false)}}},
        {{"id", "dates"},
         {"name", "Dates"},
         {"summary", "Finds every date written as YYYY-MM-DD."},
         {"description", "One field holding the date of the document."},
         {"fields",
          {{{"name", "Date"},
            {"description", {{"text", "A date in ISO form."}, {"examples", {"2026-11-02"}}}}}}},
         {"parameters", {Parameter("format", "Format", "The output date format.", false)}}},
        {{"id", "contacts"},
         {"name", "Contacts"},
         {"summary", "Finds e-mail addresses and telephone numbers."},
         {"description", "Reads lines labelled Email and Phone."},
         {"fields",
          {{{"name", "Email"}, {"description", "An e-mail address."}},
           {{"name", "Phone"}, {"description", "A telephone number."}}}},
         {"parameters", ojson::array()}}}}};
}

// Ignores case, so "Invoice" finds "invoice"; null means unknown. The pointer refers into the
// static catalogue and stays valid while the program runs.
const ojson* FindModule(const std::string& id) {
  for (const ojson& module : ModulesJson()["modules"]) {
    if (Lower(module["id"].get<std::string>()) == Lower(id)) return &module;
  }
  return nullptr;
}

ojson Problem(const std::string& moduleId, std::vector<std::string> messages, std::string path) {
  ojson entry;
  if (!moduleId.empty()) entry["module_id"] = moduleId;
  entry["messages"] = std::move(messages);
  entry["path"] = std::move(path);
  return entry;
}

ojson ArgumentProblem(const std::string& moduleId, std::vector<std::string> messages,
                      const std::string& path, const std::string& name, std::string value) {
  // For path "modules[0]" and name "header" the reported path is "modules[0].arguments.header".
  ojson entry = Problem(moduleId, std::move(messages), path + ".arguments." + name);
  entry["argument_name"] = name;
  entry["argument_value"] = std::move(value);
  return entry;
}

std::vector<std::string> SplitHeader(const std::string& header, char delimiter) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    size_t end = header.find(delimiter, start);
    std::string name = Trim(header.substr(start, end - start), " \t");
    if (!name.empty()) names.push_back(name);
    if (end == std::string::npos) return names;
    start = end + 1;
  }
}

// Checks one module entry; appends problems and, when it is sound, the module's fields.
void CheckModule(const nlohmann::json& entry, const std::string& path, TemplateCheck& check) {
  if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) {
    check.errors.push_back(Problem("", {"Each module needs an \"id\" text."}, path));
    return;
  }
  std::string id = entry["id"];
  const ojson* module = FindModule(id);
  if (module == nullptr) {
    check.errors.push_back(Problem(id, {"Module not found."}, path + ".id"));
    return;
  }
  size_t problemsBefore = check.errors.size();
  nlohmann::json arguments = entry.value("arguments", nlohmann::json::object());
  if (arguments.is_null()) arguments = nlohmann::json::object();
  if (!arguments.is_object()) {
    check.errors.push_back(Problem(id, {"\"arguments\" must be an object."}, path + ".arguments"));
    return;
  }
  for (const ojson& parameter : (*module)["parameters"]) {
    std::string name = parameter["id"];
    if (!arguments.contains(name)) {
      if (parameter["required"]) {
        check.errors.push_back(ArgumentProblem(id, {"Argument is required."}, path, name, ""));
      }
      continue;
    }
    const nlohmann::json& value = arguments[name];
    if (!value.is_string()) {
      check.errors.push_back(
          ArgumentProblem(id, {"Argument must be a text."}, path, name, value.dump()));
    } else if (parameter["required"] && value.get<std::string>().empty()) {
      check.errors.push_back(ArgumentProblem(id, {"Argument must not be empty."}, path, name, ""));
    } else if (name == "delimiter" && value.get<std::string>().size() != 1) {
      check.errors.push_back(ArgumentProblem(
          id, {"Delimiter must be a single character.", "Use for example \",\" or \";\"."}, path,
          name, value.get<std::string>()));
    }
  }
  for (const auto& [name, value] : arguments.items()) {
    // clang 14 lets a lambda capture a structured binding only through an initialiser.
    bool known = std::any_of((*module)["parameters"].begin(), (*module)["parameters"].end(),
                             [&argument = name](const ojson& p) { return p["id"] == argument; });
    if (!known) {
      check.errors.push_back(
          ArgumentProblem(id, {"Unknown argument."}, path, name,
                          value.is_string() ? value.get<std::string>() : value.dump()));
    }
  }
  nlohmann::json aliases = entry.value("field_aliases", nlohmann::json::array());
  if (aliases.is_null()) aliases = nlohmann::json::array();
  bool aliasesSound = aliases.is_array() &&
                      std::all_of(aliases.begin(), aliases.end(), [](const nlohmann::json& a) {
                        return a.is_object() && a.value("field", nlohmann::json()).is_string() &&
                               a.value("alias", nlohmann::json()).is_string();
                      });
  if (!aliasesSound) {
    check.errors.push_back(
        Problem(id, {"\"field_aliases\" must be a list of {\"field\", \"alias\"} objects."},
                path + ".field_aliases"));
  }
  if (check.errors.size() != problemsBefore) return;

  std::vector<std::string> names;
  if ((*module)["id"] == "csv-fields") {
    names = SplitHeader(arguments["header"].get<std::string>(),
                        arguments["delimiter"].get<std::string>()[0]);
  } else {
    for (const ojson& field : (*module)["fields"])
      names.push_back(field["name"].get<std::string>());
  }
  for (const std::string& name : names) {
    ExtractorField field{name, name};
    for (const nlohmann::json& alias : aliases) {
      if (alias["field"] == name) field.name = alias["alias"].get<std::string>();
    }
    check.fields.push_back(std::move(field));
  }
}

}  // namespace

std::vector<ExtractorField> InvoiceFields() {
  std::vector<ExtractorField> fields;
  for (const std::string& name : kInvoiceFieldNames) fields.push_back({name, name});
  return fields;
}

const ojson& ModulesJson() {
  // Built on the first call; C++ guarantees that concurrent first calls initialise a local static
  // once. Later calls return the same object, which FindModule's pointers depend on.
  static const ojson modules = BuildModules();
  return modules;
}

TemplateCheck CheckTemplate(const nlohmann::json& templateJson) {
  TemplateCheck check;
  if (!templateJson.is_object() || !templateJson.contains("modules") ||
      !templateJson["modules"].is_array()) {
    check.errors.push_back(
        Problem("", {"The template must be an object with a \"modules\" list."}, "modules"));
    return check;
  }
  const nlohmann::json& modules = templateJson["modules"];
  if (modules.empty()) {
    check.errors.push_back(Problem("", {"The template names no module."}, "modules"));
  }
  for (size_t i = 0; i < modules.size(); ++i) {
    CheckModule(modules[i], "modules[" + std::to_string(i) + "]", check);
  }
  // Sound modules have added their fields even when another one failed. Clearing them keeps the
  // result to either problems or fields.
  if (!check.errors.empty()) check.fields.clear();
  return check;
}

}  // namespace pelko::emulator
