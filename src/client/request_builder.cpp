/*
 * Assembles a Request from its parts and escapes text for use in URLs. A URL that does not parse
 * is remembered in err_, after which withHeaders changes nothing and issue returns the error
 * without calling the sender. PathSegment and QueryValue work byte by byte over the same
 * unreserved set, but treat spaces and dot names differently.
 */
#include "client/request_builder.h"

#include "net/url.h"

namespace pelko {

requestBuilder newRequest(const Context& ctx, const std::string& method, const std::string& url,
                          std::shared_ptr<ReadCloser> body) {
  requestBuilder b;
  if (auto parsed = ParseUrl(url); !parsed.ok()) {
    b.err_ = parsed.error();
    return b;
  }
  b.request_.method = method;
  b.request_.url = url;
  b.request_.ctx = ctx;
  // Looks at `body`, so it must run before the move below. Only unread bytes count: ten bytes with
  // four already read declare 6. A null body takes neither branch.
  if (auto* bytes = dynamic_cast<BytesReader*>(body.get())) {
    b.request_.contentLength = static_cast<int64_t>(bytes->Unread().size());
  } else if (body) {
    b.request_.contentLength = -1;
  }
  b.request_.body = std::move(body);
  return b;
}

requestBuilder& requestBuilder::withHeaders(const std::map<std::string, std::string>& headers) {
  if (err_) return *this;
  for (const auto& [name, value] : headers) request_.header.Add(name, value);
  return *this;
}

Result<Response> requestBuilder::issue(HttpDoer& sender) {
  if (err_) return err_;
  return sender.Do(request_);
}

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Takes an unsigned byte because a negative value would index outside kHex. For "/" (0x2F) the
// shift gives 2 and the mask 15, so "%2F" is appended.
void AppendEscaped(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

}  // namespace

std::string PathSegment(const std::string& name) {
  // "." and ".." would be removed or climb a level when the path is resolved.
  if (name == "." || name == "..") return name == "." ? "%2E" : "%2E%2E";
  std::string out;
  out.reserve(name.size());
  for (char byte : name) {
    const auto c = static_cast<unsigned char>(byte);
    if (IsUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

std::string QueryValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char byte : value) {
    const auto c = static_cast<unsigned char>(byte);
    if (IsUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      // "a b" becomes "a+b", while a literal "+" is escaped to "%2B", which keeps the two
      // distinct.
      out.push_back('+');
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace pelko
