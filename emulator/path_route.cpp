/*
 * Turns a raw request target into path segments and query fields, and turns such segments into a
 * key for counting requests. ParseTarget cuts at "?" and "/" first and decodes each piece
 * afterwards; that order keeps an encoded separator inside its own name. Queries and token request
 * bodies share ParseForm.
 */
#include "path_route.h"

namespace pelko::emulator {
namespace {

// Gives 0 to 15, or -1 for any other character; PercentDecode uses the sign to spot a broken
// escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie inside the text. For "%4" at the end, i + 2 equals the size, so the "%"
    // is copied unchanged.
    if (c == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plusIsSpace && c == '+' ? ' ' : c);
  }
  return out;
}

std::map<std::string, std::string> ParseForm(std::string_view text) {
  std::map<std::string, std::string> fields;
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    // Without a further "&" the remainder becomes empty, which ends the loop. The empty pair in
    // "a=1&&b=2" is skipped.
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string name = PercentDecode(pair.substr(0, eq), true);
    std::string value =
        eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true);
    fields.emplace(std::move(name), std::move(value));
  }
  return fields;
}

PathRoute ParseTarget(std::string_view target) {
  PathRoute route;
  size_t question = target.find('?');
  route.rawPath = std::string(target.substr(0, question));
  if (question != std::string_view::npos) route.query = ParseForm(target.substr(question + 1));
  std::string_view rest = route.rawPath;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  for (;;) {
    size_t slash = rest.find('/');
    // Added before the loop can end, so there is at least one segment and callers may read
    // segments[0].
    route.segments.push_back(PercentDecode(rest.substr(0, slash), false));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return route;
}

std::string RouteKey(const std::string& method, const std::vector<std::string>& segments) {
  std::string key = method + " ";
  for (size_t i = 0; i < segments.size(); ++i) {
    key += "/";
    if (i == 1 && segments[0] == "documents") {
      key += "{id}";
    } else if ((i == 1 && segments[0] != "oauth") || i == 3) {
      key += "{name}";
    } else {
      key += segments[i];
    }
  }
  return key;
}

}  // namespace pelko::emulator
