#pragma once

#include <string>

#include "base/error.h"

namespace pelko {

// A transport failure of one request, recognised by kind (`Error::As<UrlError>()`). Its text is
// `Op "URL": reason`, Op being the method with only its first letter upper case ("Post").
struct UrlError {
  std::string op;
  std::string url;
  bool timeout = false;
  // The failure of our own that ended the exchange (a body that could not be read, an answer too
  // large), kept so it is recognised by identity; empty when the transport itself failed.
  Error cause;
};

Error NewUrlError(const std::string& method, const std::string& url, const std::string& reason,
                  bool timeout = false);
// The same for a failure of our own during the exchange: the text ends with the cause's text,
// and the cause stays recognisable (UrlErrorIs).
Error NewUrlError(const std::string& method, const std::string& url, const Error& cause);
// True when `err` or one of its causes is a UrlError whose own cause is `target` or wraps it.
bool UrlErrorIs(const Error& err, const Error& target);
// "Op \"URL\"", the prefix of a transport error's text.
std::string UrlErrorPrefix(const std::string& method, const std::string& url);
// True when `err` or one of its causes is a UrlError for an exceeded time limit.
bool IsTimeout(const Error& err);

}  // namespace pelko
