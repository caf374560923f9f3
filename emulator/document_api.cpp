/*
 * Turns a method and path under /documents into one handler call and builds the reply from the
 * account's documents. Handle picks the handler by the number of path segments and the third
 * segment. Each handler takes the account's lock itself. Those that build a PDF, ZIP or result
 * JSON first copy what they need under the lock and do the slow work after releasing it, which
 * works because a document's facts never change. Only ReadResult depends on an earlier call, since
 * StartRead must have marked the document as read.
 */
#include "document_api.h"

#include <vector>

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

Answer DocumentNotFound(const std::string& id) {
  return MessageAnswer(404, "document '" + id + "' not found");
}

Answer NoAcceptedType() {
  return MessageAnswer(406, "cannot produce any of the accepted media types");
}

// The file id is derived from the document id, so "d" gives "d-file". The extra pair of braces
// makes "files" a list holding one object, and the ordered type keeps the keys as written here.
ojson DocumentJson(const std::string& id, const DocumentFacts& facts) {
  return {{"id", id},
          {"_embedded",
           {{"files",
             {{{"id", id + "-file"},
               {"file_type", facts.fileType},
               {"size", facts.size},
               {"sha256", facts.sha256}}}}}}};
}

}  // namespace

DocumentApi::DocumentApi(Account& account) : account_(account) {}

Answer DocumentApi::Handle(const httplib::Request& req, const PathRoute& route,
                           const std::shared_ptr<const StoredBody>& stored) {
  const std::vector<std::string>& s = route.segments;
  const std::string& m = req.method;
  if (s.size() == 1) {
    if (m == "POST") return Create(req, stored);
    return m == "GET" ? List() : MethodNotAllowed();
  }
  // Needs a second segment: the caller has matched the first one and the size-one case has
  // returned above.
  const std::string& id = s[1];
  if (s.size() == 2) return m == "DELETE" ? Delete(id) : MethodNotAllowed();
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
  // Reached by paths of no known shape, such as /documents/x/other. A known shape with the wrong
  // method has already got its 405.
  return NoSuchEndpoint();
}

// The profile named in the query is only checked for existence. It does not alter any result, and
// the read manifest shows the profile stored by StartRead instead.
std::optional<Answer> DocumentApi::CheckQueryProfile(const PathRoute& route) {
  auto profile = route.query.find("read-profile");
  if (profile == route.query.end() || account_.readProfiles.Find(profile->second) != nullptr) {
    return std::nullopt;
  }
  return account_.readProfiles.NotFound(profile->second);
}

Answer DocumentApi::List() {
  ojson list = ojson::array();
  std::lock_guard lock(account_.mutex);
  for (const StoredDocument& d : account_.documents) list.push_back(DocumentJson(d.id, *d.facts));
  return JsonAnswer(200, {{"documents", list}});
}

Answer DocumentApi::Create(const httplib::Request& req,
                           const std::shared_ptr<const StoredBody>& stored) {
  // Hashing and text recognition grow with the body, so they run before the lock is taken. The
  // price is that an upload refused for want of a slot is analysed too.
  std::shared_ptr<const DocumentFacts> facts =
      stored ? AnalyseStored(stored) : AnalyseFile(req.body);
  std::string id = NewDocumentId();
  {
    std::lock_guard lock(account_.mutex);
    // The check and the insertion share one lock, or two uploads could both take the last slot. It
    // compares with >= because the account can hold more than the limit, as after a preload: with
    // 30 slots, both 30 and 32 documents refuse.
    if (account_.documents.size() >= Account::kDocumentSlots) {
      return MessageAnswer(409, "All " + std::to_string(Account::kDocumentSlots) +
                                    " document slots are in use; delete a document first");
    }
    account_.documents.push_back({id, facts, false, ""});
    account_.PublishDocumentCount();
  }
  return JsonAnswer(201, DocumentJson(id, *facts));
}

Answer DocumentApi::Delete(const std::string& id) {
  std::lock_guard lock(account_.mutex);
  StoredDocument* doc = account_.FindDocument(id);
  if (doc == nullptr) return DocumentNotFound(id);
  // FindDocument points into the vector itself, so subtracting data() gives the index: 2 for the
  // third document. The pointer must not be used after the erase.
  account_.documents.erase(account_.documents.begin() + (doc - account_.documents.data()));
  account_.PublishDocumentCount();
  return EmptyAnswer(204);
}

// A read finishes at once: it only sets a flag and remembers the profile. The body is optional but
// is checked before the document, so a malformed one gets 400 even for an unknown id.
Answer DocumentApi::StartRead(const httplib::Request& req, const std::string& id) {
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
  std::lock_guard lock(account_.mutex);
  StoredDocument* doc = account_.FindDocument(id);
  if (doc == nullptr) return DocumentNotFound(id);
  // An empty name stands for no profile and is not looked up, whether the body was empty or gave
  // "".
  if (!profile.empty() && account_.readProfiles.Find(profile) == nullptr) {
    return account_.readProfiles.NotFound(profile);
  }
  // Set only after every check has passed, so a refused request leaves an earlier read and its
  // profile as they were.
  doc->readStarted = true;
  doc->readProfile = profile;
  return EmptyAnswer(204);
}

Answer DocumentApi::ReadResult(const httplib::Request& req, const PathRoute& route,
                               const std::string& id) {
  std::shared_ptr<const DocumentFacts> facts;
  std::string profile;
  {
    std::lock_guard lock(account_.mutex);
    StoredDocument* doc = account_.FindDocument(id);
    if (doc == nullptr) return DocumentNotFound(id);
    if (!doc->readStarted) {
      return MessageAnswer(409, "document '" + id + "' has not been read; start a read first");
    }
    // Must stay inside this block, as the check needs the lock held.
    if (std::optional<Answer> refusal = CheckQueryProfile(route)) return *refusal;
    facts = doc->facts;
    profile = doc->readProfile;
  }
  // The branches are tried in order and the first match wins: plain text, PDF, then ZIP. A missing
  // Accept header or a wildcard gets plain text.
  std::string accept = Lower(req.get_header_value("Accept"));
  if (accept.empty() || accept.find("*/*") != std::string::npos || Accepts(req, "text/plain")) {
    // For a file kept on disk, facts->text covers only the analysed head, so a text file is
    // answered from the stored body to give all of it.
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
    // The replace handler writes U+FFFD for bytes that are not valid UTF-8, where the default
    // handler would throw.
    std::string zip =
        BuildZip({{"document.json", manifest.dump(2, ' ', false, ojson::error_handler_t::replace)},
                  {"text.txt", facts->text}});
    return {200, kReadZipType, std::move(zip), {}};
  }
  return NoAcceptedType();
}

// The classifier has to exist but does not influence the result, which is computed from the
// document's id and text.
Answer DocumentApi::Classify(const PathRoute& route, const std::string& id,
                             const std::string& classifier) {
  std::shared_ptr<const DocumentFacts> facts;
  {
    std::lock_guard lock(account_.mutex);
    StoredDocument* doc = account_.FindDocument(id);
    if (doc == nullptr) return DocumentNotFound(id);
    if (account_.classifiers.Find(classifier) == nullptr) {
      return account_.classifiers.NotFound(classifier);
    }
    if (std::optional<Answer> refusal = CheckQueryProfile(route)) return *refusal;
    facts = doc->facts;
  }
  return JsonAnswer(200, ClassificationJson(id, facts->text));
}

Answer DocumentApi::Extract(const httplib::Request& req, const PathRoute& route,
                            const std::string& id, const std::string& extractor) {
  std::shared_ptr<const DocumentFacts> facts;
  std::vector<ExtractorField> fields;
  {
    std::lock_guard lock(account_.mutex);
    StoredDocument* doc = account_.FindDocument(id);
    if (doc == nullptr) return DocumentNotFound(id);
    const Extractor* found = account_.extractors.Find(extractor);
    if (found == nullptr) return account_.extractors.NotFound(extractor);
    if (std::optional<Answer> refusal = CheckQueryProfile(route)) return *refusal;
    facts = doc->facts;
    // A copy, because `found` points into the account and another request may delete the extractor
    // once the lock is released.
    fields = found->fields;
  }
  // A document that can never be processed, for tests of runs that go on past failing files.
  if (facts->text.find(kUnreadableMark) != std::string::npos) {
    return MessageAnswer(422, "unreadable scan");
  }
  // Redact takes this form as its request body, so a client can post the answer back unchanged.
  if (Accepts(req, kRedactMarksType)) {
    Answer answer = JsonAnswer(200, RedactionJson(facts->text, fields));
    answer.contentType = kRedactMarksType;
    return answer;
  }
  // Plain application/json is accepted as well, but the answer is still labelled with the specific
  // type.
  if (Accepts(req, kExtractDataType) || Accepts(req, "application/json")) {
    Answer answer = JsonAnswer(200, FieldResultsJson(facts->text, fields));
    answer.contentType = kExtractDataType;
    return answer;
  }
  return NoAcceptedType();
}

Answer DocumentApi::Redact(const httplib::Request& req, const std::string& id) {
  std::optional<json> body = ParseJson(req.body);
  if (!body || !body->is_object() || !body->contains("marks") || !(*body)["marks"].is_array()) {
    return MessageAnswer(400, "the redaction request needs a \"marks\" list");
  }
  std::vector<PdfBox> boxes;
  for (const json& mark : (*body)["marks"]) {
    // value() throws on anything but an object, hence the test first. A missing area becomes null
    // and fails the is_object check below.
    const json area = mark.is_object() ? mark.value("area", json()) : json();
    bool sound = area.is_object();
    for (const char* key : {"top", "left", "bottom", "right"}) {
      // Once `sound` is false, && skips area[key], which must not be evaluated on a const value
      // for a missing key.
      sound = sound && area.contains(key) && area[key].is_number();
    }
    if (!sound)
      return MessageAnswer(400, "every mark needs an area with top, left, bottom and right");
    boxes.push_back({area["top"], area["left"], area["bottom"], area["right"]});
  }
  // Only a literal false drops the boxes; a missing key, 0 or "false" leaves them applied. The
  // marks have been validated by then in either case.
  if (body->contains("apply_marks") && (*body)["apply_marks"] == false) boxes.clear();
  std::shared_ptr<const DocumentFacts> facts;
  {
    std::lock_guard lock(account_.mutex);
    StoredDocument* doc = account_.FindDocument(id);
    if (doc == nullptr) return DocumentNotFound(id);
    facts = doc->facts;
  }
  // The PDF is built anew from the recognised text, whatever the type of the uploaded file.
  return {200, "application/pdf", BuildPdf(TextLines(facts->text), boxes), {}};
}

}  // namespace pelko::emulator
