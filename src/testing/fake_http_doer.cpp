/*
 * Do reads the request body, picks an answer and records the request, then returns the answer's
 * error or a response built from it. The count of recorded requests is also the position in the
 * script, so one mutex guards both.
 */
#include "testing/fake_http_doer.h"

#include <cassert>

namespace pelko {

namespace {
std::vector<FakeAnswer> FromStatuses(std::initializer_list<int> statuses) {
  std::vector<FakeAnswer> script;
  for (int s : statuses) script.push_back(FakeAnswer{s, "", {}, {}});
  return script;
}
}  // namespace

FakeHttpDoer::FakeHttpDoer(std::vector<FakeAnswer> script) : script_(std::move(script)) {
  // Do uses size() - 1 as an index, which would wrap round on an empty script.
  assert(!script_.empty());
}

FakeHttpDoer::FakeHttpDoer(std::initializer_list<int> statuses)
    : FakeHttpDoer(FromStatuses(statuses)) {}

FakeHttpDoer::FakeHttpDoer(std::function<FakeAnswer(const RecordedRequest&)> service)
    : service_(std::move(service)) {
  assert(service_);
}

Result<Response> FakeHttpDoer::Do(Request& req) {
  RecordedRequest rec{req.method, req.url, req.header, "", req.contentLength};
  if (req.body) {
    auto all = ReadAll(*req.body);
    // A failed read is not recorded and uses up no answer.
    if (!all.ok()) return all.error();
    rec.body = std::move(*all);
  }
  FakeAnswer a;
  if (service_) {
    // Runs without the lock, so it may itself call Calls(), which does not count this request yet.
    a = service_(rec);
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(std::move(rec));
  } else {
    std::lock_guard<std::mutex> lock(mu_);
    // With two answers, calls 1, 2 and 3 take indexes 0, 1 and 1.
    a = script_[std::min(requests_.size(), script_.size() - 1)];
    requests_.push_back(std::move(rec));
  }
  if (a.err) return a.err;
  Response resp;
  resp.statusCode = a.status;
  resp.header = a.header;
  resp.head = "HTTP/1.1 " + std::to_string(a.status) + "\r\n";
  for (const auto& [name, value] : a.header.Entries()) resp.head += name + ": " + value + "\r\n";
  // This length goes only into the head text, not into resp.header.
  resp.head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n\r\n";
  resp.body = std::make_shared<BytesReader>(a.body);
  return resp;
}

std::vector<RecordedRequest> FakeHttpDoer::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

size_t FakeHttpDoer::Calls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_.size();
}

}  // namespace pelko
