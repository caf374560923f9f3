#pragma once

#include <httplib.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "answer.h"
#include "document_facts.h"
#include "modules_catalog.h"
#include "path_route.h"
#include "stored_body.h"
#include "token_api.h"
#include "traffic_log.h"

namespace pelko::emulator {

// The service contract, in memory: tokens, one account's documents (at most kDocumentSlots),
// classifiers, extractors and read profiles, and the operations on them. Thread-safe: one lock
// around the account; files are analysed and results rendered outside it.
class ServiceApi {
 public:
  static constexpr size_t kDocumentSlots = 30;

  // `startup` are the credentials after start-up and after a reset that does not keep them;
  // `traffic` receives the number of documents held after every change and must outlive this.
  ServiceApi(Credentials startup, TrafficLog& traffic);

  // Answers one service request; `route` is the request's parsed raw target. `stored` holds a
  // body too large for `req.body`: a document kept on disk (see AnalyseStored).
  Answer Handle(const httplib::Request& req, const PathRoute& route,
                std::shared_ptr<const StoredBody> stored = nullptr);

  // Control operations (see emulator/README.md).
  // Back to the start-up account: no documents, the "invoices" extractor and the "doctypes"
  // classifier unless `empty`; with `keepCredentials` the credentials and issued tokens stay.
  void Reset(bool keepCredentials, bool empty);
  // See TokenApi.
  std::string SetCredentials(const nlohmann::json& credentials);
  std::string SetTokenPolicy(const nlohmann::json& policy);
  // Adds documents, classifiers, extractors and read profiles; documents ignore the slot limit.
  // Answers {"documents": [ids]} or a 400 with the reason.
  Answer Preload(const nlohmann::json& preload);
  // Everything the account holds, for tests to inspect.
  nlohmann::ordered_json StateJson() const;

 private:
  struct StoredDocument {
    std::string id;
    std::shared_ptr<const DocumentFacts> facts;
    bool readStarted = false;
    std::string readProfile;
  };
  struct Classifier {
    std::string name;
    bool trained = false;
  };
  struct Extractor {
    std::string name;
    std::vector<ExtractorField> fields;
  };
  struct ReadProfile {
    std::string name;
    std::vector<std::string> languages;
  };
  Answer Documents(const httplib::Request& req, const PathRoute& route,
                   const std::shared_ptr<const StoredBody>& stored);
  Answer CreateDocument(const httplib::Request& req,
                        const std::shared_ptr<const StoredBody>& stored);
  Answer StartRead(const httplib::Request& req, const std::string& id);
  Answer ReadResult(const httplib::Request& req, const PathRoute& route, const std::string& id);
  Answer Classify(const PathRoute& route, const std::string& id, const std::string& classifier);
  Answer Extract(const httplib::Request& req, const PathRoute& route, const std::string& id,
                 const std::string& extractor);
  Answer Redact(const httplib::Request& req, const std::string& id);
  Answer Classifiers(const httplib::Request& req, const PathRoute& route);
  Answer Extractors(const httplib::Request& req, const PathRoute& route);
  Answer ReadProfiles(const httplib::Request& req, const PathRoute& route);

  // Lookups; the caller holds mutex_.
  StoredDocument* FindDocument(const std::string& id);
  ReadProfile* FindReadProfile(const std::string& name);
  // Empty when `route` names no read profile or a known one; else the 404 to send.
  std::optional<Answer> CheckQueryProfile(const PathRoute& route);
  void PreloadDefaults();
  void PublishDocumentCount();

  TokenApi tokens_;
  TrafficLog& traffic_;
  mutable std::mutex mutex_;
  std::vector<StoredDocument> documents_;
  std::vector<Classifier> classifiers_;
  std::vector<Extractor> extractors_;
  std::vector<ReadProfile> readProfiles_;
};

}  // namespace pelko::emulator
