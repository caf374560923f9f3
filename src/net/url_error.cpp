#include "net/url_error.h"

namespace pelko {

namespace {
std::string Op(const std::string& method) {
  std::string op = method;
  // Starts at the second letter, so "GET" becomes "Get"; an empty method stays empty. Only ASCII
  // letters change, whatever the locale.
  for (size_t i = 1; i < op.size(); ++i) {
    if (op[i] >= 'A' && op[i] <= 'Z') op[i] = static_cast<char>(op[i] - 'A' + 'a');
  }
  return op;
}
}  // namespace

std::string UrlErrorPrefix(const std::string& method, const std::string& url) {
  return Op(method) + " \"" + url + "\"";
}

Error NewUrlError(const std::string& method, const std::string& url, const std::string& reason,
                  bool timeout) {
  return Error::Typed(UrlErrorPrefix(method, url) + ": " + reason,
                      UrlError{Op(method), url, timeout, Error()});
}

Error NewUrlError(const std::string& method, const std::string& url, const Error& cause) {
  return Error::Typed(UrlErrorPrefix(method, url) + ": " + cause.Text(),
                      UrlError{Op(method), url, false, cause});
}

bool UrlErrorIs(const Error& err, const Error& target) {
  for (const Error* e = &err; *e; e = &e->Cause()) {
    if (const auto* u = e->As<UrlError>(); u != nullptr && u->cause.Is(target)) return true;
  }
  return false;
}

bool IsTimeout(const Error& err) {
  // Follows the chain of causes until an empty error ends it, so a timeout is still found after
  // other layers have wrapped it.
  for (const Error* e = &err; *e; e = &e->Cause()) {
    if (const auto* u = e->As<UrlError>(); u != nullptr && u->timeout) return true;
  }
  return false;
}

}  // namespace pelko
