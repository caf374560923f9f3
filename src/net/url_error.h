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
};

Error NewUrlError(const std::string& method, const std::string& url, const std::string& reason,
                  bool timeout = false);
// "Op \"URL\"", the prefix of a transport error's text.
std::string UrlErrorPrefix(const std::string& method, const std::string& url);
// True when `err` or one of its causes is a UrlError for an exceeded time limit.
bool IsTimeout(const Error& err);

}  // namespace pelko
