#include "net/proxy_environment.h"

#include <cstdlib>
#include <string_view>

#include "base/ascii.h"

namespace pelko {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// The first of the two variables that is set and not empty.
std::string envEither(const char* lower, const char* upper) {
  std::string v = env(lower);
  return v.empty() ? env(upper) : v;
}

bool equalFold(std::string_view a, std::string_view b) { return EqualsIgnoringAsciiCase(a, b); }

// Whether `noProxy`, a list separated by commas or blanks, exempts `host`.
bool exempt(const std::string& noProxy, std::string_view host) {
  // The star counts only as the whole value; within a longer list it is compared like a host name.
  if (noProxy == "*") return true;
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  size_t at = 0;
  while (at < noProxy.size()) {
    size_t end = noProxy.find_first_of(", ", at);
    if (end == std::string::npos) end = noProxy.size();
    std::string_view token = std::string_view(noProxy).substr(at, end - at);
    at = end + 1;
    // A leading dot is optional: ".pelko.example" also exempts "pelko.example" itself.
    if (!token.empty() && token.front() == '.') token.remove_prefix(1);
    // The separator pair in "a, b" leaves an empty token between comma and blank.
    if (token.empty()) continue;
    if (equalFold(token, host)) return true;
    // The character before the matched tail must be a dot. For "api.pelko.example" (17
    // characters), "pelko.example" (13) looks at index 3, a dot, and matches; "ko.example" (10)
    // looks at index 6, an "l", and does not. The size test keeps the index from wrapping below
    // zero.
    if (token.size() < host.size() && host[host.size() - token.size() - 1] == '.' &&
        equalFold(token, host.substr(host.size() - token.size()))) {
      return true;
    }
  }
  return false;
}

// `proxy` without "user:password@".
std::string withoutUserInfo(const std::string& proxy) {
  size_t start = proxy.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t at = proxy.find('@', start);
  // An "@" after the first slash belongs to the path, not to a user name.
  if (at == std::string::npos || proxy.find('/', start) < at) return proxy;
  return proxy.substr(0, start) + proxy.substr(at + 1);
}

}  // namespace

std::string UpperCaseHttpProxy() {
  // Being set is enough here: even an empty http_proxy turns HTTP_PROXY off.
  if (std::getenv("http_proxy") != nullptr || std::getenv("REQUEST_METHOD") != nullptr) return "";
  return env("HTTP_PROXY");
}

std::string ProxyFor(const std::string& url) {
  size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return "";
  const std::string scheme = url.substr(0, schemeEnd);
  std::string_view authority = std::string_view(url).substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    // "[::1]:8080" gives "::1"; the colons inside the brackets must not be taken for the port
    // separator.
    host = host.substr(1, host.find(']') - 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (exempt(envEither("no_proxy", "NO_PROXY"), host)) return "";

  std::string proxy;
  if (equalFold(scheme, "http")) {
    proxy = env("http_proxy");
    if (proxy.empty()) proxy = UpperCaseHttpProxy();
  } else if (equalFold(scheme, "https")) {
    proxy = envEither("https_proxy", "HTTPS_PROXY");
  }
  // Also the only source for schemes other than http and https.
  if (proxy.empty()) proxy = envEither("all_proxy", "ALL_PROXY");
  return withoutUserInfo(proxy);
}

}  // namespace pelko
