#pragma once

#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "account.h"
#include "answer.h"
#include "document_api.h"
#include "path_route.h"
#include "stored_body.h"
#include "token_api.h"
#include "traffic_log.h"

namespace pelko::emulator {

// The service contract, in memory: the token endpoint in front of one account's documents,
// classifiers, extractors and read profiles, and the control operations on them. Routes each
// request to the part that answers it. Thread-safe, as the parts are.
class ServiceApi {
 public:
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
  // See Preload in preload.h.
  Answer Preload(const nlohmann::json& preload);
  // Everything the account holds, and the tokens' state, for tests to inspect.
  nlohmann::ordered_json StateJson() const;

 private:
  TokenApi tokens_;
  Account account_;
  DocumentApi documents_;
};

}  // namespace pelko::emulator
