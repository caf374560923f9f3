#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/result.h"
#include "base/streams.h"
#include "net/http.h"

namespace pelko {

// Builds one service request step by step and keeps the first error met, so resource operations
// read as newRequest(...).withHeaders(...).issue(sender) and only the last step reports.
class requestBuilder {
 public:
  // Adds every entry as a header (canonical names). Does nothing when an error is held.
  requestBuilder& withHeaders(const std::map<std::string, std::string>& headers);
  // Sends through `sender` and returns its outcome; sends nothing and returns the held error
  // when building failed.
  Result<Response> issue(HttpDoer& sender);

  const Error& err() const { return err_; }

 private:
  friend requestBuilder newRequest(const Context&, const std::string&, const std::string&,
                                   std::shared_ptr<ReadCloser>);
  Request request_;
  Error err_;
};

// A request bound to `ctx`. The URL text is checked here; one that does not parse leaves the
// builder holding the parse error. The declared length comes from the body when it is a
// BytesReader; any other body (an open file) is sent without one, chunked. Null body: none.
requestBuilder newRequest(const Context& ctx, const std::string& method, const std::string& url,
                          std::shared_ptr<ReadCloser> body = nullptr);

// Percent-encodes `name` as one URL path segment, so that "/", "?", "#", "%" or ".." in a
// user-typed name can never address another resource.
std::string PathSegment(const std::string& name);
// Percent-encodes `value` for use as a query value.
std::string QueryValue(const std::string& value);

}  // namespace pelko
