#include "resource_kinds.h"

#include <optional>
#include <utility>

#include "request_parts.h"

namespace pelko::emulator {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

constexpr char kClassifierZipType[] = "application/vnd.kavlen.classifier+zip";

bool StartsWithPk(const std::string& body) { return body.rfind("PK", 0) == 0; }

std::optional<std::string> StringArrayProblem(const json& value, const char* what) {
  if (!value.is_array() || value.empty()) return std::string(what) + " must be a non-empty list";
  for (const json& item : value) {
    if (!item.is_string() || item.get<std::string>().empty()) {
      return std::string(what) + " must hold non-empty texts";
    }
  }
  return std::nullopt;
}

ojson NameJson(const std::string& name) { return {{"name", name}}; }

std::variant<Classifier, Answer> ClassifierFromRequest(const httplib::Request& req,
                                                       const PathRoute&, const std::string& name) {
  bool upload = MediaType(req) == kClassifierZipType;
  if (upload && !StartsWithPk(req.body)) {
    return MessageAnswer(400, "the classifier file is not a ZIP archive");
  }
  return Classifier{name, upload};
}

std::variant<Classifier, std::string> ClassifierFromPreload(const json& entry) {
  if (!entry.is_string()) return std::string("classifiers take names");
  return Classifier{entry.get<std::string>(), true};
}

std::variant<Extractor, Answer> ExtractorFromRequest(const httplib::Request& req,
                                                     const PathRoute& route,
                                                     const std::string& name) {
  if (MediaType(req) != "application/json") {
    if (req.body.empty()) return MessageAnswer(400, "the extractor definition is empty");
    return Extractor{name, InvoiceFields()};
  }
  std::optional<json> definition = ParseJson(req.body);
  if (!definition) {
    return ProblemAnswer(400, "/problems/invalid-extractor-definition",
                         "Invalid extractor definition", "The template is not valid JSON.",
                         route.rawPath);
  }
  TemplateCheck check = CheckTemplate(*definition);
  if (!check.errors.empty()) {
    // Counted first: the errors are moved into the answer in the same call.
    std::string detail =
        "The extractor definition has " + std::to_string(check.errors.size()) + " error(s).";
    return ProblemAnswer(400, "/problems/invalid-extractor-definition",
                         "Invalid extractor definition", detail, route.rawPath,
                         std::move(check.errors));
  }
  return Extractor{name, std::move(check.fields)};
}

std::variant<Extractor, std::string> ExtractorFromPreload(const json& entry) {
  if (entry.is_string()) return Extractor{entry.get<std::string>(), InvoiceFields()};
  if (!entry.is_object() || !entry.value("name", json()).is_string()) {
    return std::string("extractors take names or {\"name\", \"template\"}");
  }
  std::vector<ExtractorField> fields = InvoiceFields();
  if (entry.contains("template")) {
    TemplateCheck check = CheckTemplate(entry["template"]);
    if (!check.errors.empty()) return "template: " + check.errors.dump();
    fields = std::move(check.fields);
  }
  return Extractor{entry["name"].get<std::string>(), std::move(fields)};
}

std::variant<ReadProfile, Answer> ReadProfileFromRequest(const httplib::Request& req,
                                                         const PathRoute&,
                                                         const std::string& name) {
  std::optional<json> body = ParseJson(req.body);
  if (!body || !body->is_object()) {
    return MessageAnswer(400, "the read profile is not a JSON object");
  }
  json languages = body->value("languages", json());
  if (std::optional<std::string> problem = StringArrayProblem(languages, "languages")) {
    return MessageAnswer(400, *problem);
  }
  return ReadProfile{name, languages.get<std::vector<std::string>>()};
}

std::variant<ReadProfile, std::string> ReadProfileFromPreload(const json& entry) {
  if (!entry.is_object() || !entry.value("name", json()).is_string() ||
      StringArrayProblem(entry.value("languages", json()), "languages")) {
    return std::string("read_profiles take {\"name\", \"languages\": [texts]}");
  }
  return ReadProfile{entry["name"].get<std::string>(),
                     entry["languages"].get<std::vector<std::string>>()};
}

ojson ReadProfileJson(const ReadProfile& p) {
  return {{"name", p.name}, {"languages", p.languages}};
}

}  // namespace

const ResourceKind<Classifier> kClassifiers = {
    .collection = "classifiers",
    .stateKey = "classifiers",
    .noun = "classifier",
    .article = "a",
    .namesIgnoreCase = false,
    .listJson = [](const Classifier& c) { return NameJson(c.name); },
    .stateJson =
        [](const Classifier& c) {
          return ojson{{"name", c.name}, {"trained", c.trained}};
        },
    .fromRequest = ClassifierFromRequest,
    .fromPreload = ClassifierFromPreload,
};

const ResourceKind<Extractor> kExtractors = {
    .collection = "extractors",
    .stateKey = "extractors",
    .noun = "extractor",
    .article = "an",
    .namesIgnoreCase = false,
    .listJson = [](const Extractor& e) { return NameJson(e.name); },
    .stateJson =
        [](const Extractor& e) {
          ojson fields = ojson::array();
          for (const ExtractorField& f : e.fields) fields.push_back(f.name);
          return ojson{{"name", e.name}, {"fields", fields}};
        },
    .fromRequest = ExtractorFromRequest,
    .fromPreload = ExtractorFromPreload,
};

const ResourceKind<ReadProfile> kReadProfiles = {
    .collection = "read-profiles",
    .stateKey = "read_profiles",
    .noun = "read profile",
    .article = "a",
    .namesIgnoreCase = true,
    .listJson = ReadProfileJson,
    .stateJson = ReadProfileJson,
    .fromRequest = ReadProfileFromRequest,
    .fromPreload = ReadProfileFromPreload,
};

Answer AddTrainingSamples(const httplib::Request& req, const PathRoute& route, std::mutex& mutex,
                          NamedResources<Classifier>& classifiers) {
  if (req.method != "POST") return MethodNotAllowed();
  std::lock_guard lock(mutex);
  Classifier* classifier = classifiers.Find(route.segments[1]);
  if (classifier == nullptr) return classifiers.NotFound(route.segments[1]);
  if (MediaType(req) != "application/zip") {
    return MessageAnswer(415, "training samples must be sent as application/zip");
  }
  if (!StartsWithPk(req.body)) {
    return ProblemAnswer(400, "/problems/invalid-samples", "Invalid training samples",
                         "The samples archive is not a ZIP file.", route.rawPath);
  }
  classifier->trained = true;
  return EmptyAnswer(204);
}

}  // namespace pelko::emulator
