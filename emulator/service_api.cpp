#include "service_api.h"

#include <algorithm>
#include <cctype>

#include "ascii_text.h"
#include "document_analysis.h"
#include "pdf_builder.h"
#include "random_id.h"
#include "request_parts.h"
#include "zip_builder.h"

namespace pelko::emulator {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

constexpr char kUnreadableMark[] = "UNREADABLE SCAN";
constexpr char kExtractDataType[] = "application/vnd.kavlen.resultformats.extractdata+json";
constexpr char kRedactMarksType[] = "application/vnd.kavlen.requestformats.redact+json";
constexpr char kReadZipType[] = "application/vnd.kavlen.resultformats.read+zip";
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

ojson DocumentJson(const std::string& id, const std::string& fileType, size_t size,
                   const std::string& sha256) {
  return {
      {"id", id},
      {"_embedded",
       {{"files",
         {{{"id", id + "-file"}, {"file_type", fileType}, {"size", size}, {"sha256", sha256}}}}}}};
}

}  // namespace

ServiceApi::ServiceApi(Credentials startup, TrafficLog& traffic)
    : tokens_(std::move(startup)), traffic_(traffic) {
  PreloadDefaults();
}

void ServiceApi::PreloadDefaults() {
  classifiers_.push_back({"doctypes", true});
  extractors_.push_back({"invoices", InvoiceFields()});
}

void ServiceApi::PublishDocumentCount() { traffic_.SetDocumentsHeld(documents_.size()); }

Answer ServiceApi::Handle(const httplib::Request& req, const PathRoute& route,
                          std::shared_ptr<const StoredBody> stored) {
  const std::vector<std::string>& s = route.segments;
  if (s.size() == 2 && s[0] == "oauth" && s[1] == "token") {
    return req.method == "POST" ? tokens_.Token(req) : MethodNotAllowed();
  }
  if (std::optional<Answer> refusal = tokens_.Authorize(req)) return *refusal;
  if (s[0] == "documents") return Documents(req, route, stored);
  if (s[0] == "classifiers") return Classifiers(req, route);
  if (s[0] == "extractors") return Extractors(req, route);
  if (s[0] == "read-profiles") return ReadProfiles(req, route);
  if (s.size() == 1 && s[0] == "modules") {
    return req.method == "GET" ? JsonAnswer(200, ModulesJson()) : MethodNotAllowed();
  }
  return NoSuchEndpoint();
}

ServiceApi::StoredDocument* ServiceApi::FindDocument(const std::string& id) {
  auto it = std::find_if(documents_.begin(), documents_.end(),
                         [&](const StoredDocument& d) { return d.id == id; });
  return it == documents_.end() ? nullptr : &*it;
}

ServiceApi::ReadProfile* ServiceApi::FindReadProfile(const std::string& name) {
  auto it = std::find_if(readProfiles_.begin(), readProfiles_.end(),
                         [&](const ReadProfile& p) { return Lower(p.name) == Lower(name); });
  return it == readProfiles_.end() ? nullptr : &*it;
}

std::optional<Answer> ServiceApi::CheckQueryProfile(const PathRoute& route) {
  auto profile = route.query.find("read-profile");
  if (profile == route.query.end() || FindReadProfile(profile->second) != nullptr) {
    return std::nullopt;
  }
  return MessageAnswer(404, "read profile '" + profile->second + "' not found");
}

Answer ServiceApi::Documents(const httplib::Request& req, const PathRoute& route,
                             const std::shared_ptr<const StoredBody>& stored) {
  const std::vector<std::string>& s = route.segments;
  const std::string& m = req.method;
  if (s.size() == 1) {
    if (m == "POST") return CreateDocument(req, stored);
    if (m != "GET") return MethodNotAllowed();
    ojson list = ojson::array();
    std::lock_guard lock(mutex_);
    for (const StoredDocument& d : documents_) {
      list.push_back(DocumentJson(d.id, d.facts->fileType, d.facts->size, d.facts->sha256));
    }
    return JsonAnswer(200, {{"documents", list}});
  }
  const std::string& id = s[1];
  if (s.size() == 2) {
    if (m != "DELETE") return MethodNotAllowed();
    std::lock_guard lock(mutex_);
    StoredDocument* doc = FindDocument(id);
    if (doc == nullptr) return MessageAnswer(404, "document '" + id + "' not found");
    documents_.erase(documents_.begin() + (doc - documents_.data()));
    PublishDocumentCount();
    return EmptyAnswer(204);
  }
  if (s.size() == 3 && s[2] == "reads") {
    if (m == "PUT") return StartRead(req, id);
    if (m == "GET") return ReadResult(req, route, id);
    return MethodNotAllowed();
  }
  if (s.size() == 3 && s[2] == "redact") return m == "POST" ? Redact(req, id) : MethodNotAllowed();
  if (s.size() == 4 && s[2] == "classify") {
    return m == "POST" ? Classify(route, id, s[3]) : MethodNotAllowed();
  }
  if (s.size() == 4 && s[2] == "extract") {
    return m == "POST" ? Extract(req, route, id, s[3]) : MethodNotAllowed();
  }
  return NoSuchEndpoint();
}

Answer ServiceApi::CreateDocument(const httplib::Request& req,
                                  const std::shared_ptr<const StoredBody>& stored) {
  std::shared_ptr<const DocumentFacts> facts =
      stored ? AnalyseStored(stored) : AnalyseFile(req.body);
  std::string id = NewDocumentId();
  {
    std::lock_guard lock(mutex_);
    if (documents_.size() >= kDocumentSlots) {
      return MessageAnswer(409, "All " + std::to_string(kDocumentSlots) +
                                    " document slots are in use; delete a document first");
    }
    documents_.push_back({id, facts, false, ""});
    PublishDocumentCount();
  }
  return JsonAnswer(201, DocumentJson(id, facts->fileType, facts->size, facts->sha256));
}

Answer ServiceApi::StartRead(const httplib::Request& req, const std::string& id) {
  std::string profile;
  if (!req.body.empty()) {
    std::optional<json> body = ParseJson(req.body);
    if (!body || !body->is_object())
      return MessageAnswer(400, "the read request is not a JSON object");
    if (body->contains("read_profile")) {
      if (!(*body)["read_profile"].is_string())
        return MessageAnswer(400, "read_profile must be a text");
      profile = (*body)["read_profile"].get<std::string>();
    }
  }
  std::lock_guard lock(mutex_);
  StoredDocument* doc = FindDocument(id);
  if (doc == nullptr) return MessageAnswer(404, "document '" + id + "' not found");
  if (!profile.empty() && FindReadProfile(profile) == nullptr) {
    return MessageAnswer(404, "read profile '" + profile + "' not found");
  }
  doc->readStarted = true;
  doc->readProfile = profile;
  return EmptyAnswer(204);
}

Answer ServiceApi::ReadResult(const httplib::Request& req, const PathRoute& route,
                              const std::string& id) {
  std::shared_ptr<const DocumentFacts> facts;
  std::string profile;
  {
    std::lock_guard lock(mutex_);
    StoredDocument* doc = FindDocument(id);
    if (doc == nullptr) return MessageAnswer(404, "document '" + id + "' not found");
    if (!doc->readStarted) {
      return MessageAnswer(409, "document '" + id + "' has not been read; start a read first");
    }
    if (std::optional<Answer> refusal = CheckQueryProfile(route)) return *refusal;
    facts = doc->facts;
    profile = doc->readProfile;
  }
  std::string accept = Lower(req.get_header_value("Accept"));
  if (accept.empty() || accept.find("*/*") != std::string::npos || Accepts(req, "text/plain")) {
    if (facts->content && facts->fileType == "txt") {
      return {200, "text/plain; charset=utf-8", "", {}, facts->content};
    }
    return {200, "text/plain; charset=utf-8", facts->text, {}};
  }
  if (Accepts(req, "application/pdf")) {
    return {200, "application/pdf", BuildPdf(TextLines(facts->text)), {}};
  }
  if (Accepts(req, kReadZipType)) {
    ojson manifest = {{"id", id},
                      {"file_type", facts->fileType},
                      {"size", facts->size},
                      {"sha256", facts->sha256},
                      {"read_profile", profile},
                      {"pages", {{{"page_number", 1}, {"lines", TextLines(facts->text)}}}}};
    std::string zip =
        BuildZip({{"document.json", manifest.dump(2, ' ', false, ojson::error_handler_t::replace)},
                  {"text.txt", facts->text}});
    return {200, kReadZipType, std::move(zip), {}};
  }
  return MessageAnswer(406, "cannot produce any of the accepted media types");
}

Answer ServiceApi::Classify(const PathRoute& route, const std::string& id,
                            const std::string& classifier) {
  std::shared_ptr<const DocumentFacts> facts;
  {
    std::lock_guard lock(mutex_);
    StoredDocument* doc = FindDocument(id);
    if (doc == nullptr) return MessageAnswer(404, "document '" + id + "' not found");
    bool known = std::any_of(classifiers_.begin(), classifiers_.end(),
                             [&](const Classifier& c) { return c.name == classifier; });
    if (!known) return MessageAnswer(404, "classifier '" + classifier + "' not found");
    if (std::optional<Answer> refusal = CheckQueryProfile(route)) return *refusal;
    facts = doc->facts;
  }
  return JsonAnswer(200, ClassificationJson(id, facts->text));
}

Answer ServiceApi::Extract(const httplib::Request& req, const PathRoute& route,
                           const std::string& id, const std::string& extractor) {
  std::shared_ptr<const DocumentFacts> facts;
  std::vector<ExtractorField> fields;
  {
    std::lock_guard lock(mutex_);
    StoredDocument* doc = FindDocument(id);
    if (doc == nullptr) return MessageAnswer(404, "document '" + id + "' not found");
    auto found = std::find_if(extractors_.begin(), extractors_.end(),
                              [&](const Extractor& e) { return e.name == extractor; });
    if (found == extractors_.end())
      return MessageAnswer(404, "extractor '" + extractor + "' not found");
    if (std::optional<Answer> refusal = CheckQueryProfile(route)) return *refusal;
    facts = doc->facts;
    fields = found->fields;
  }
  // A document that can never be processed, for tests of runs that go on past failing files.
  if (facts->text.find(kUnreadableMark) != std::string::npos) {
    return MessageAnswer(422, "unreadable scan");
  }
  if (Accepts(req, kRedactMarksType)) {
    Answer answer = JsonAnswer(200, RedactionJson(facts->text, fields));
    answer.contentType = kRedactMarksType;
    return answer;
  }
  if (Accepts(req, kExtractDataType) || Accepts(req, "application/json")) {
    Answer answer = JsonAnswer(200, FieldResultsJson(facts->text, fields));
    answer.contentType = kExtractDataType;
    return answer;
  }
  return MessageAnswer(406, "cannot produce any of the accepted media types");
}

Answer ServiceApi::Redact(const httplib::Request& req, const std::string& id) {
  std::optional<json> body = ParseJson(req.body);
  if (!body || !body->is_object() || !body->contains("marks") || !(*body)["marks"].is_array()) {
    return MessageAnswer(400, "the redaction request needs a \"marks\" list");
  }
  std::vector<PdfBox> boxes;
  for (const json& mark : (*body)["marks"]) {
    const json area = mark.is_object() ? mark.value("area", json()) : json();
    bool sound = area.is_object();
    for (const char* key : {"top", "left", "bottom", "right"}) {
      sound = sound && area.contains(key) && area[key].is_number();
    }
    if (!sound)
      return MessageAnswer(400, "every mark needs an area with top, left, bottom and right");
    boxes.push_back({area["top"], area["left"], area["bottom"], area["right"]});
  }
  if (body->contains("apply_marks") && (*body)["apply_marks"] == false) boxes.clear();
  std::shared_ptr<const DocumentFacts> facts;
  {
    std::lock_guard lock(mutex_);
    StoredDocument* doc = FindDocument(id);
    if (doc == nullptr) return MessageAnswer(404, "document '" + id + "' not found");
    facts = doc->facts;
  }
  return {200, "application/pdf", BuildPdf(TextLines(facts->text), boxes), {}};
}

Answer ServiceApi::Classifiers(const httplib::Request& req, const PathRoute& route) {
  const std::vector<std::string>& s = route.segments;
  const std::string& m = req.method;
  std::lock_guard lock(mutex_);
  if (s.size() == 1) {
    if (m != "GET") return MethodNotAllowed();
    ojson list = ojson::array();
    for (const Classifier& c : classifiers_) list.push_back({{"name", c.name}});
    return JsonAnswer(200, {{"classifiers", list}});
  }
  const std::string& name = s[1];
  auto found = std::find_if(classifiers_.begin(), classifiers_.end(),
                            [&](const Classifier& c) { return c.name == name; });
  if (s.size() == 3 && s[2] == "samples") {
    if (m != "POST") return MethodNotAllowed();
    if (found == classifiers_.end())
      return MessageAnswer(404, "classifier '" + name + "' not found");
    if (MediaType(req) != "application/zip") {
      return MessageAnswer(415, "training samples must be sent as application/zip");
    }
    if (!StartsWithPk(req.body)) {
      return ProblemAnswer(400, "/problems/invalid-samples", "Invalid training samples",
                           "The samples archive is not a ZIP file.", route.rawPath);
    }
    found->trained = true;
    return EmptyAnswer(204);
  }
  if (s.size() != 2) return NoSuchEndpoint();
  if (m == "DELETE") {
    if (found == classifiers_.end())
      return MessageAnswer(404, "classifier '" + name + "' not found");
    classifiers_.erase(found);
    return EmptyAnswer(204);
  }
  if (m != "POST") return MethodNotAllowed();
  if (name.empty()) return MessageAnswer(400, "a classifier needs a name");
  bool upload = MediaType(req) == kClassifierZipType;
  if (upload && !StartsWithPk(req.body)) {
    return MessageAnswer(400, "the classifier file is not a ZIP archive");
  }
  if (found != classifiers_.end())
    return MessageAnswer(409, "classifier '" + name + "' already exists");
  classifiers_.push_back({name, upload});
  return EmptyAnswer(201);
}

Answer ServiceApi::Extractors(const httplib::Request& req, const PathRoute& route) {
  const std::vector<std::string>& s = route.segments;
  const std::string& m = req.method;
  if (s.size() == 1) {
    if (m != "GET") return MethodNotAllowed();
    ojson list = ojson::array();
    std::lock_guard lock(mutex_);
    for (const Extractor& e : extractors_) list.push_back({{"name", e.name}});
    return JsonAnswer(200, {{"extractors", list}});
  }
  if (s.size() != 2) return NoSuchEndpoint();
  const std::string& name = s[1];
  if (m == "DELETE") {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(extractors_.begin(), extractors_.end(),
                              [&](const Extractor& e) { return e.name == name; });
    if (found == extractors_.end()) return MessageAnswer(404, "extractor '" + name + "' not found");
    extractors_.erase(found);
    return EmptyAnswer(204);
  }
  if (m != "POST") return MethodNotAllowed();
  if (name.empty()) return MessageAnswer(400, "an extractor needs a name");
  std::vector<ExtractorField> fields;
  if (MediaType(req) == "application/json") {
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
    fields = std::move(check.fields);
  } else {
    if (req.body.empty()) return MessageAnswer(400, "the extractor definition is empty");
    fields = InvoiceFields();
  }
  std::lock_guard lock(mutex_);
  bool exists = std::any_of(extractors_.begin(), extractors_.end(),
                            [&](const Extractor& e) { return e.name == name; });
  if (exists) return MessageAnswer(409, "extractor '" + name + "' already exists");
  extractors_.push_back({name, std::move(fields)});
  return EmptyAnswer(201);
}

Answer ServiceApi::ReadProfiles(const httplib::Request& req, const PathRoute& route) {
  const std::vector<std::string>& s = route.segments;
  const std::string& m = req.method;
  if (s.size() == 1) {
    if (m != "GET") return MethodNotAllowed();
    ojson list = ojson::array();
    std::lock_guard lock(mutex_);
    for (const ReadProfile& p : readProfiles_) {
      list.push_back({{"name", p.name}, {"languages", p.languages}});
    }
    return JsonAnswer(200, {{"read-profiles", list}});
  }
  if (s.size() != 2) return NoSuchEndpoint();
  const std::string& name = s[1];
  if (m == "DELETE") {
    std::lock_guard lock(mutex_);
    ReadProfile* found = FindReadProfile(name);
    if (found == nullptr) return MessageAnswer(404, "read profile '" + name + "' not found");
    readProfiles_.erase(readProfiles_.begin() + (found - readProfiles_.data()));
    return EmptyAnswer(204);
  }
  if (m != "POST") return MethodNotAllowed();
  if (name.empty()) return MessageAnswer(400, "a read profile needs a name");
  std::optional<json> body = ParseJson(req.body);
  if (!body || !body->is_object())
    return MessageAnswer(400, "the read profile is not a JSON object");
  json languages = body->value("languages", json());
  if (std::optional<std::string> problem = StringArrayProblem(languages, "languages")) {
    return MessageAnswer(400, *problem);
  }
  std::lock_guard lock(mutex_);
  if (FindReadProfile(name) != nullptr) {
    return MessageAnswer(409, "read profile '" + name + "' already exists");
  }
  readProfiles_.push_back({name, languages.get<std::vector<std::string>>()});
  return EmptyAnswer(201);
}

void ServiceApi::Reset(bool keepCredentials, bool empty) {
  if (!keepCredentials) tokens_.Reset();
  std::lock_guard lock(mutex_);
  documents_.clear();
  classifiers_.clear();
  extractors_.clear();
  readProfiles_.clear();
  if (!empty) PreloadDefaults();
  PublishDocumentCount();
}

std::string ServiceApi::SetCredentials(const json& credentials) {
  return tokens_.SetCredentials(credentials);
}

std::string ServiceApi::SetTokenPolicy(const json& policy) {
  return tokens_.SetTokenPolicy(policy);
}

Answer ServiceApi::Preload(const json& preload) {
  if (!preload.is_object()) return MessageAnswer(400, "the preload must be a JSON object");
  // Check and analyse everything first, so that a refused preload changes nothing.
  struct NewDocument {
    std::string id;
    std::shared_ptr<const DocumentFacts> facts;
  };
  std::vector<NewDocument> documents;
  for (const json& d : preload.value("documents", json::array())) {
    if (!d.is_object() || !d.value("content", json("")).is_string() ||
        !d.value("count", json(1)).is_number_integer() || !d.value("id", json("")).is_string()) {
      return MessageAnswer(400, "documents take {\"id\", \"content\", \"count\"}");
    }
    auto facts = AnalyseFile(d.value("content", ""));
    int count = d.value("count", 1);
    for (int i = 0; i < count; ++i) {
      std::string id = d.value("id", "");
      if (id.empty() || count > 1)
        id = id.empty() ? NewDocumentId() : id + "-" + std::to_string(i + 1);
      documents.push_back({id, facts});
    }
  }
  std::vector<Extractor> extractors;
  for (const json& e : preload.value("extractors", json::array())) {
    if (e.is_string()) {
      extractors.push_back({e.get<std::string>(), InvoiceFields()});
      continue;
    }
    if (!e.is_object() || !e.value("name", json()).is_string()) {
      return MessageAnswer(400, "extractors take names or {\"name\", \"template\"}");
    }
    std::vector<ExtractorField> fields = InvoiceFields();
    if (e.contains("template")) {
      TemplateCheck check = CheckTemplate(e["template"]);
      if (!check.errors.empty()) return MessageAnswer(400, "template: " + check.errors.dump());
      fields = std::move(check.fields);
    }
    extractors.push_back({e["name"].get<std::string>(), std::move(fields)});
  }
  std::vector<ReadProfile> profiles;
  for (const json& p : preload.value("read_profiles", json::array())) {
    if (!p.is_object() || !p.value("name", json()).is_string() ||
        StringArrayProblem(p.value("languages", json()), "languages")) {
      return MessageAnswer(400, "read_profiles take {\"name\", \"languages\": [texts]}");
    }
    profiles.push_back(
        {p["name"].get<std::string>(), p["languages"].get<std::vector<std::string>>()});
  }
  std::vector<std::string> classifiers;
  for (const json& c : preload.value("classifiers", json::array())) {
    if (!c.is_string()) return MessageAnswer(400, "classifiers take names");
    classifiers.push_back(c.get<std::string>());
  }

  std::lock_guard lock(mutex_);
  for (const NewDocument& d : documents) {
    if (FindDocument(d.id) != nullptr) return MessageAnswer(409, "document '" + d.id + "' exists");
  }
  ojson ids = ojson::array();
  for (NewDocument& d : documents) {
    ids.push_back(d.id);
    documents_.push_back({std::move(d.id), std::move(d.facts), false, ""});
  }
  PublishDocumentCount();
  // Names already present stay as they are, so a preload can be repeated.
  for (Extractor& e : extractors) {
    if (std::none_of(extractors_.begin(), extractors_.end(),
                     [&](const Extractor& x) { return x.name == e.name; })) {
      extractors_.push_back(std::move(e));
    }
  }
  for (std::string& name : classifiers) {
    if (std::none_of(classifiers_.begin(), classifiers_.end(),
                     [&](const Classifier& x) { return x.name == name; })) {
      classifiers_.push_back({std::move(name), true});
    }
  }
  for (ReadProfile& p : profiles) {
    if (FindReadProfile(p.name) == nullptr) readProfiles_.push_back(std::move(p));
  }
  return JsonAnswer(200, {{"documents", ids}});
}

ojson ServiceApi::StateJson() const {
  std::lock_guard lock(mutex_);
  ojson documents = ojson::array();
  for (const StoredDocument& d : documents_) {
    documents.push_back({{"id", d.id},
                         {"file_type", d.facts->fileType},
                         {"size", d.facts->size},
                         {"sha256", d.facts->sha256},
                         {"read_started", d.readStarted},
                         {"read_profile", d.readProfile}});
  }
  ojson classifiers = ojson::array();
  for (const Classifier& c : classifiers_)
    classifiers.push_back({{"name", c.name}, {"trained", c.trained}});
  ojson extractors = ojson::array();
  for (const Extractor& e : extractors_) {
    ojson fields = ojson::array();
    for (const ExtractorField& f : e.fields) fields.push_back(f.name);
    extractors.push_back({{"name", e.name}, {"fields", fields}});
  }
  ojson profiles = ojson::array();
  for (const ReadProfile& p : readProfiles_)
    profiles.push_back({{"name", p.name}, {"languages", p.languages}});
  ojson state = {{"documents", documents},
                 {"classifiers", classifiers},
                 {"extractors", extractors},
                 {"read_profiles", profiles}};
  tokens_.AddState(state);
  return state;
}

}  // namespace pelko::emulator
