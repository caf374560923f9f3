/*
 * Splits an http or https URL into the parts an exchange connects with and requests. ParseUrl cuts
 * the text from left to right (scheme, authority, path and query) and returns a ParseError at the
 * first part it refuses. The accepted parts are put together again in one normal form.
 */
#include <fmt/core.h>

#include <charconv>

#include "base/ascii.h"
#include "net/url.h"

namespace pelko {

namespace {

Error ParseError(const std::string& text, const char* reason) {
  return Error::New(fmt::format("parse \"{}\": {}", text, reason));
}

// The path's bytes that cannot stand in a request line (blanks, controls, bytes beyond ASCII)
// percent-encoded, the others as given, as the Linux transport sends them.
std::string EncodePath(std::string_view path) {
  // '%' itself passes unchanged, so "a%2Fb" is not encoded twice, while the byte 0xC3 becomes
  // "%c3".
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : path) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7f) {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// Windows has no URL library to share with its transport; this parser takes the absolute http and
// https URLs that pelko builds and that services redirect to, and refuses everything else.
Result<Url> ParseUrl(const std::string& text) {
  Url url;
  const size_t colon = text.find("://");
  if (colon == std::string::npos) return ParseError(text, "No scheme part in the URL");
  std::string_view scheme = std::string_view(text).substr(0, colon);
  if (EqualsIgnoringAsciiCase(scheme, "http")) {
    url.scheme = "http";
    url.port = 80;
  } else if (EqualsIgnoringAsciiCase(scheme, "https")) {
    url.scheme = "https";
    url.port = 443;
  } else {
    return ParseError(text, "Unsupported URL scheme");
  }
  std::string_view rest = std::string_view(text).substr(colon + 3);
  if (rest.find_first_of(" \t\r\n") != std::string_view::npos) {
    return ParseError(text, "Malformed input to a URL function");
  }
  const size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view tail = authorityEnd == std::string_view::npos ? "" : rest.substr(authorityEnd);
  // User information is dropped before the port is looked for; otherwise "user:pw@host" would
  // split at its colon into host "user" and port "pw@host".
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  // A bracketed IPv6 address has colons of its own, so the port is sought only after the bracket:
  // "[::1]:8080" gives host "::1" and port "8080".
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return ParseError(text, "Bad IPv6 address");
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return ParseError(text, "Bad IPv6 address");
    if (!after.empty()) port = after.substr(1);
  } else if (size_t c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  if (host.empty()) return ParseError(text, "No host part in the URL");
  bool explicitPort = false;
  if (!port.empty()) {
    int value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit, so the end check is what refuses
    // "80x"; 99999 fits an int and falls to the range check.
    if (ec != std::errc() || end != port.data() + port.size() || value <= 0 || value > 65535) {
      return ParseError(text, "Port number was not a decimal number between 0 and 65535");
    }
    explicitPort = value != url.port;
    url.port = value;
  }
  url.host = std::string(host);
  // The brackets were cut from `host` above, so a colon in it tells that they must go back.
  const bool ipv6 = host.find(':') != std::string_view::npos;
  url.hostPort = ipv6 ? "[" + url.host + "]" : url.host;
  if (explicitPort) url.hostPort += ":" + std::to_string(url.port);

  std::string_view path = tail.substr(0, tail.find_first_of("?#"));
  std::string_view query;
  if (size_t q = tail.find('?'); q != std::string_view::npos) {
    query = tail.substr(q + 1);
    query = query.substr(0, query.find('#'));
  }
  url.target = path.empty() ? "/" : EncodePath(path);
  if (!query.empty()) url.target.append("?").append(query);
  url.text = url.scheme + "://" + url.hostPort + url.target;
  return url;
}

}  // namespace pelko
