#include "net/request_head.h"

#include <algorithm>
#include <vector>

#include "base/ascii.h"

namespace pelko {

namespace {

void AppendLine(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ");
  // Each CR or LF becomes one blank, so "a\r\nb" is written with two blanks and the length of the
  // value is kept.
  for (char c : value) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  out.append("\r\n");
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (EqualsIgnoringAsciiCase(name, n)) return true;
  }
  return false;
}

}  // namespace

// An unknown length of -1 counts as a body; a declared length of 0 does not, even when a stream is
// present.
bool HasBody(const Request& req) { return req.body != nullptr && req.contentLength != 0; }

bool HasLengthLine(const Request& req) {
  return HasBody(req) || IsOneOf(req.method, {"POST", "PUT", "PATCH"});
}

std::string RenderRequestHead(const Request& req, std::string_view hostPort,
                              std::string_view target) {
  std::string out;
  out.reserve(256);
  out.append(req.method).append(" ").append(target).append(" HTTP/1.1\r\n");
  AppendLine(out, "Host", hostPort);
  if (auto ua = req.header.Get("User-Agent")) AppendLine(out, "User-Agent", *ua);
  if (HasBody(req) && req.contentLength > 0) {
    AppendLine(out, "Content-Length", std::to_string(req.contentLength));
  } else if (HasBody(req)) {
    AppendLine(out, "Transfer-Encoding", "chunked");
  } else if (HasLengthLine(req)) {
    AppendLine(out, "Content-Length", "0");
  }
  std::vector<const std::pair<std::string, std::string>*> rest;
  for (const auto& e : req.header.Entries()) {
    // These lines are computed above from the request itself, never taken from its headers.
    if (!IsOneOf(e.first, {"Host", "User-Agent", "Content-Length", "Transfer-Encoding"})) {
      rest.push_back(&e);
    }
  }
  std::stable_sort(rest.begin(), rest.end(), [](auto* a, auto* b) { return a->first < b->first; });
  for (const auto* e : rest) {
    // A header without a value cannot be sent by every transport; none is, so the head stays
    // exact.
    if (e->second.find_first_not_of(" \t\r\n") != std::string::npos) {
      AppendLine(out, e->first, e->second);
    }
  }
  out.append("\r\n");
  return out;
}

Result<std::string> RenderRequestHead(const Request& req) {
  auto url = ParseUrl(req.url);
  if (!url.ok()) return url.error();
  return RenderRequestHead(req, url->hostPort, url->target);
}

}  // namespace pelko
