#include "client/logging_doer.h"

#include <fmt/core.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "base/ascii.h"
#include "client/hashing_upload_body.h"
#include "net/body_bytes.h"
#include "net/request_head.h"
#include "platform/file_stream.h"

namespace pelko {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t SkipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
  return i;
}

// The end of the string token starting at s[i] == '"'.
size_t StringEnd(std::string_view s, size_t i) {
  for (++i; s[i] != '"'; ++i) {
    if (s[i] == '\\') ++i;
  }
  return i + 1;
}

// The end of the value starting at s[i]: a string, a nested object or array, or a literal.
size_t ValueEnd(std::string_view s, size_t i) {
  if (s[i] == '"') return StringEnd(s, i);
  if (s[i] == '{' || s[i] == '[') {
    int depth = 0;
    do {
      if (s[i] == '"') {
        i = StringEnd(s, i);
        continue;
      }
      if (s[i] == '{' || s[i] == '[') ++depth;
      if (s[i] == '}' || s[i] == ']') --depth;
      ++i;
    } while (depth > 0);
    return i;
  }
  while (i < s.size() && !IsBlank(s[i]) && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
  return i;
}

bool IsAccessTokenKey(std::string_view token) {
  auto key = nlohmann::json::parse(token, nullptr, /*allow_exceptions=*/false);
  return key.is_string() &&
         EqualsIgnoringAsciiCase(key.get_ref<const std::string&>(), "access_token");
}

void NewLine(std::string& out, int depth) {
  out.push_back('\n');
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Valid JSON re-spaced token by token (two blanks per level, one element per line, ": " after
// keys, empty objects and arrays as {} and []), with every "access_token" member's value masked.
// The tokens themselves are copied as they stand. Nothing when `s` is not valid JSON, nor when
// the indentation would make it more than 32 times larger (plus 64 KiB): indentation grows with
// the square of the depth, and a body of 100,000 nested arrays would otherwise need tens of
// gigabytes. Such a body is logged like one that is not JSON, which also keeps its tokens out.
std::optional<std::string> IndentJson(std::string_view s) {
  if (!nlohmann::json::accept(s)) return std::nullopt;
  const size_t limit = s.size() * 32 + 65536;
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  int depth = 0;
  bool opened = false;  // a '{' or '[' was just written and its first element is still to come
  bool maskNext = false;
  for (size_t i = SkipBlanks(s, 0); i < s.size(); i = SkipBlanks(s, i)) {
    if (out.size() > limit) return std::nullopt;
    char c = s[i];
    if (c == '}' || c == ']') {
      --depth;
      if (!opened) NewLine(out, depth);
      opened = false;
      out.push_back(c);
      ++i;
      continue;
    }
    if (opened) NewLine(out, depth);
    opened = false;
    if (c == '{' || c == '[') {
      out.push_back(c);
      ++depth;
      opened = true;
      ++i;
    } else if (c == ',') {
      out.push_back(',');
      NewLine(out, depth);
      ++i;
    } else if (c == ':') {
      out.append(": ");
      i = SkipBlanks(s, i + 1);
      if (maskNext) {
        out.append("\"").append(kCredentialMask).append("\"");
        i = ValueEnd(s, i);
        maskNext = false;
      }
    } else {
      size_t end = ValueEnd(s, i);
      std::string_view token = s.substr(i, end - i);
      out.append(token);
      i = end;
      size_t next = SkipBlanks(s, i);
      maskNext = c == '"' && next < s.size() && s[next] == ':' && IsAccessTokenKey(token);
    }
  }
  return out;
}

// The head with each Authorization value replaced by its scheme word and the mask.
std::string MaskAuthorization(std::string head) {
  static constexpr std::string_view kName = "\r\nAuthorization: ";
  for (size_t at = head.find(kName); at != std::string::npos; at = head.find(kName, at + 2)) {
    size_t value = at + kName.size();
    size_t end = head.find("\r\n", value);
    std::string_view v(head.data() + value, end - value);
    size_t blank = v.find(' ');
    std::string masked = blank == std::string_view::npos
                             ? std::string(kCredentialMask)
                             : std::string(v.substr(0, blank + 1)) + kCredentialMask;
    head.replace(value, end - value, masked);
  }
  return head;
}

// A file body up to this size is read whole for the log; a larger one only when its first byte
// could begin JSON.
constexpr size_t kSmallBody = 1 << 20;

// Whether `r`, from its start, could be JSON: it reads one chunk and looks at the first byte that
// is not blank. A PDF or an image fails at once, so a large upload is never read whole for this.
bool mayBeJson(Reader& r) {
  std::string chunk(kSmallBody, '\0');
  for (;;) {
    auto n = r.Read(chunk.data(), chunk.size());
    if (!n.ok() || *n == 0) return false;
    std::string_view read(chunk.data(), *n);
    size_t first = SkipBlanks(read, 0);
    if (first == read.size()) continue;
    return std::string_view("{[\"-0123456789tfn").find(read[first]) != std::string_view::npos;
  }
}

// A file body (an upload, or a large answer spooled to disk) indented as JSON, or nothing when it
// is not JSON. It is read whole only when it is small or might be JSON, and left rewound.
std::optional<std::string> fileBodyJson(FileStream& file) {
  std::optional<std::string> json;
  const bool small = file.Size() >= 0 && static_cast<size_t>(file.Size()) <= kSmallBody;
  if (small || mayBeJson(file)) {
    if (!file.Rewind()) {
      if (auto all = ReadAll(file); all.ok()) json = IndentJson(*all);
    }
  }
  // It went back to its start once already, so it does again.
  (void)file.Rewind();
  return json;
}

// The request body indented as JSON, or nothing when it is not JSON. A file body stays in place
// (fileBodyJson); other bodies are read whole and replaced by a reader over the same bytes.
std::optional<std::string> requestBodyJson(Request& req) {
  auto* file = dynamic_cast<FileStream*>(req.body.get());
  if (auto* upload = dynamic_cast<HashingUploadBody*>(req.body.get())) file = upload->File();
  if (file != nullptr && RewoundBody(req) != nullptr) return fileBodyJson(*file);
  auto body = RequestBodyBytes(req);
  return body.ok() ? IndentJson(**body) : std::nullopt;
}

}  // namespace

std::string formatRequest(Request& req, uint32_t number) {
  auto head = RenderRequestHead(req);
  if (!head.ok()) return "";
  std::string entry = fmt::format("[{:04d} -->] ", number);
  entry += MaskAuthorization(std::move(*head));
  std::optional<std::string> json = requestBodyJson(req);
  entry += json ? *json + "\n" : "<binary request body>\n";
  entry += "\n";
  return entry;
}

std::string formatResponse(Response& resp, uint32_t number) {
  std::optional<std::string> json;
  if (auto* file = dynamic_cast<FileStream*>(resp.body.get())) {
    json = fileBodyJson(*file);
  } else {
    auto body = DrainClose(resp.body);
    if (!body.ok()) return "";
    resp.body = std::make_shared<BytesReader>(*body);
    json = IndentJson(**body);
  }
  if (resp.head.empty()) return "";
  std::string entry = fmt::format("[{:04d} <--] ", number);
  entry += resp.head;
  entry += json ? *json + "\n\n" : "<binary response body>\n\n";
  return entry;
}

Result<Response> LoggingDoer::Do(Request& req) {
  uint32_t number = count_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (std::string entry = formatRequest(req, number); !entry.empty()) safeWrite(entry);
  Result<Response> r = wrappedSender_->Do(req);
  if (r.has_value()) {
    if (std::string entry = formatResponse(*r, number); !entry.empty()) safeWrite(entry);
  }
  return r;
}

void LoggingDoer::safeWrite(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  (void)out_->Write(bytes);  // a log that cannot be written must not stop the request
}

std::shared_ptr<HttpDoer> NewLoggingDoer(std::shared_ptr<HttpDoer> wrappedSender,
                                         std::shared_ptr<Writer> out) {
  return std::make_shared<LoggingDoer>(std::move(wrappedSender), std::move(out));
}

}  // namespace pelko
