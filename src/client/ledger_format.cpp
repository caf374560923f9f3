/*
 * Writes ledger events as lines that carry their own check, and reads them back by dropping
 * whatever does not verify. The writers all go through Line, which encodes the values, joins them
 * with blanks and appends the hash; Parse checks the hash first and then undoes the other steps.
 * ReadLedger collects facts from the lines in one pass and draws its conclusions after the last,
 * so an answer may stand before the upload it settles. Encode and Decode, and the order of values
 * in each line, must change together.
 */
#include "client/ledger_format.h"

#include <fmt/core.h>

#include <charconv>
#include <cstdint>
#include <unordered_set>

namespace pelko {

namespace {

constexpr std::string_view kEndpoint = "endpoint";
constexpr std::string_view kClient = "client";
constexpr std::string_view kCreated = "created";
constexpr std::string_view kDeleted = "deleted";
constexpr std::string_view kBefore = "before";
constexpr std::string_view kUpload = "upload";
constexpr std::string_view kUnmade = "unmade";

uint32_t Fnv1a(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (char byte : text) {
    // Without the cast a negative char would sign-extend and change the upper 24 bits too, so the
    // check would depend on whether the platform's char is signed.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 16777619u;
  }
  return hash;
}

std::string Check(std::string_view body) { return fmt::format("{:08x}", Fnv1a(body)); }

std::string Encode(std::string_view value) {
  std::string out;
  for (char byte : value) {
    const auto c = static_cast<unsigned char>(byte);
    // A blank separates values and a line feed ends a line, so neither may appear raw; '%' becomes
    // "%25" so that it cannot be read as an escape. An empty value encodes to nothing, and Parse
    // refuses its line.
    if (c > ' ' && c <= '~' && c != '%') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The decoded value, or none when `encoded` holds a byte the encoder never writes or a '%'
// without two hex digits.
std::optional<std::string> Decode(std::string_view encoded) {
  std::string out;
  for (size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '%') {
      // Both digits must exist: in "%4", i + 2 is 2 and equals the size, so the value is refused;
      // in "%41" it is below the size of 3 and gives 'A'.
      if (i + 2 >= encoded.size()) return std::nullopt;
      int high = HexDigit(encoded[i + 1]), low = HexDigit(encoded[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (c > ' ' && c <= '~') {
      out.push_back(c);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::string Line(std::string_view word, const std::vector<std::string>& values) {
  std::string body(word);
  for (const std::string& value : values) body += " " + Encode(value);
  return body + " " + Check(body) + "\n";
}

std::string Line(std::string_view word, std::string_view value) {
  return Line(word, std::vector<std::string>{std::string(value)});
}

struct ParsedLine {
  std::string_view word;
  std::vector<std::string> values;
};

std::optional<ParsedLine> Parse(std::string_view line) {
  size_t last = line.rfind(' ');
  if (last == std::string_view::npos) return std::nullopt;
  std::string_view body = line.substr(0, last);
  if (line.substr(last + 1) != Check(body)) return std::nullopt;
  size_t first = body.find(' ');
  // With no blank in the body `first` is npos and the word is all of it, so "before 3845ff3e"
  // gives "before" without values. The word is a view into the caller's text; the values are
  // copies.
  ParsedLine parsed{body.substr(0, first), {}};
  if (parsed.word.empty()) return std::nullopt;
  while (first != std::string_view::npos) {
    body.remove_prefix(first + 1);
    first = body.find(' ');
    std::optional<std::string> value = Decode(body.substr(0, first));
    if (!value || value->empty()) return std::nullopt;
    parsed.values.push_back(std::move(*value));
  }
  return parsed;
}

// The whole of `text` as a number of the type asked for, or none.
template <class Number>
std::optional<Number> Integer(const std::string& text) {
  Number n{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first byte that is no digit, so "12x" gives 12 and only the end test
  // refuses it. Too large a number sets `ec`, and "-1" is caught by n < 0 for a signed type.
  if (ec != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
  return n;
}

bool IsSha256(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Keeps the one value a header word may have; a second, different one makes it unknown.
void Settle(std::optional<std::string>& slot, bool& conflict, std::string value) {
  // A conflict is never taken back: after A, B, A the account stays unknown.
  if (slot && *slot != value) conflict = true;
  slot = std::move(value);
}

}  // namespace

std::string LedgerHeader(const LedgerAccount& account) {
  return Line(kEndpoint, account.endpoint) + Line(kClient, account.clientId);
}

std::string LedgerBeforeLine(const std::vector<std::string>& ids) { return Line(kBefore, ids); }

std::string LedgerUploadLine(uint64_t sequence, std::string_view sha256, int64_t size) {
  return Line(kUpload, {std::to_string(sequence), std::string(sha256), std::to_string(size)});
}

std::string LedgerCreatedLine(std::string_view id, std::optional<uint64_t> sequence) {
  if (!sequence) return Line(kCreated, id);
  return Line(kCreated, {std::string(id), std::to_string(*sequence)});
}

std::string LedgerUnmadeLine(uint64_t sequence) { return Line(kUnmade, std::to_string(sequence)); }

std::string LedgerDeletedLine(std::string_view id) { return Line(kDeleted, id); }

LedgerContents ReadLedger(std::string_view text) {
  std::optional<std::string> endpoint, clientId;
  bool conflict = false;
  LedgerContents contents;
  std::vector<std::string> created;
  std::unordered_set<std::string> live;
  std::vector<LedgerUpload> uploads;
  std::unordered_set<uint64_t> uploaded, settled;
  for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
    std::optional<ParsedLine> line = Parse(text.substr(0, end));
    if (!line) continue;
    std::vector<std::string>& values = line->values;
    if (line->word == kBefore) {
      if (!contents.before) contents.before.emplace();
      contents.before->insert(values.begin(), values.end());
      continue;
    }
    if (line->word == kUpload) {
      std::optional<uint64_t> sequence;
      std::optional<int64_t> size;
      // The insert comes last, so a line refused for its hash or size does not use up its number.
      // Of two valid lines with the same number the first counts.
      if (values.size() == 3 && (sequence = Integer<uint64_t>(values[0])) && IsSha256(values[1]) &&
          (size = Integer<int64_t>(values[2])) && uploaded.insert(*sequence).second) {
        uploads.push_back({*sequence, values[1], *size});
      }
      continue;
    }
    // "created x 2" settles upload 2, then loses its number and goes on below as "created x". A
    // bad number drops the line together with its id.
    if (line->word == kCreated && values.size() == 2) {
      std::optional<uint64_t> sequence = Integer<uint64_t>(values[1]);
      if (!sequence) continue;
      settled.insert(*sequence);
      values.pop_back();
    }
    if (line->word == kUnmade) {
      if (values.size() != 1) continue;
      if (std::optional<uint64_t> sequence = Integer<uint64_t>(values[0]))
        settled.insert(*sequence);
      continue;
    }
    if (values.size() != 1) continue;
    std::string& value = values[0];
    if (line->word == kEndpoint) {
      Settle(endpoint, conflict, std::move(value));
    } else if (line->word == kClient) {
      Settle(clientId, conflict, std::move(value));
    } else if (line->word == kCreated) {
      // Must come before the move below, which may leave `value` empty.
      contents.named.insert(value);
      if (live.insert(value).second) created.push_back(std::move(value));
    } else if (line->word == kDeleted) {
      contents.named.insert(value);
      live.erase(value);
    }
  }
  if (endpoint && clientId && !conflict) contents.account = LedgerAccount{*endpoint, *clientId};
  // `created` keeps the order and `live` says what still exists. Created a, deleted a, created b,
  // created a leaves a, b, a in `created` and a, b in `live`, so the result is a, b.
  for (std::string& id : created) {
    // An id created again after its deletion appears twice in `created`; list it once.
    if (live.erase(id) != 0) contents.outstanding.push_back(std::move(id));
  }
  for (LedgerUpload& upload : uploads) {
    if (!settled.count(upload.sequence)) contents.unanswered.push_back(std::move(upload));
  }
  return contents;
}

}  // namespace pelko
