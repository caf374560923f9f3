#pragma once

#include <httplib.h>

#include <memory>
#include <optional>
#include <string>

#include "account.h"
#include "answer.h"
#include "path_route.h"
#include "stored_body.h"

namespace pelko::emulator {

// The endpoints under /documents: uploads, the list and deletion, reads and their results,
// classification, extraction and redaction, over one account. Thread-safe, through the
// account's lock.
class DocumentApi {
 public:
  // `account` must outlive this.
  explicit DocumentApi(Account& account);

  // Answers one authorised request whose first path segment is "documents". `stored` holds a
  // body too large for `req.body` (see AnalyseStored).
  Answer Handle(const httplib::Request& req, const PathRoute& route,
                const std::shared_ptr<const StoredBody>& stored);

 private:
  Answer List();
  Answer Create(const httplib::Request& req, const std::shared_ptr<const StoredBody>& stored);
  Answer Delete(const std::string& id);
  Answer StartRead(const httplib::Request& req, const std::string& id);
  Answer ReadResult(const httplib::Request& req, const PathRoute& route, const std::string& id);
  Answer Classify(const PathRoute& route, const std::string& id, const std::string& classifier);
  Answer Extract(const httplib::Request& req, const PathRoute& route, const std::string& id,
                 const std::string& extractor);
  Answer Redact(const httplib::Request& req, const std::string& id);

  // Empty when `route` names no read profile or a known one; else the 404 to send. The caller
  // holds the account's lock.
  std::optional<Answer> CheckQueryProfile(const PathRoute& route);

  Account& account_;
};

}  // namespace pelko::emulator
