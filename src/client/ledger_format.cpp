/*
 * Turns ledger events into checked text lines and rebuilds from such text the account and the ids
 * still outstanding. The public writers go through Line, which encodes the value first and then
 * hashes the encoded text. ReadLedger takes the way back: it cuts the text at line feeds, and
 * Parse compares the check before it decodes the value. Writer and reader must change together, or
 * ledgers already on disk stop being read.
 */
#include "client/ledger_format.h"

#include <fmt/core.h>

#include <cstdint>
#include <unordered_set>

namespace pelko {

namespace {

constexpr std::string_view kEndpoint = "endpoint";
constexpr std::string_view kClient = "client";
constexpr std::string_view kCreated = "created";
constexpr std::string_view kDeleted = "deleted";

// Xor and multiplication by an odd number can both be undone modulo 2^32, so two texts of equal
// length that differ in one byte get different hashes. The unsigned loop variable keeps bytes
// above 0x7F from being sign-extended into the upper bits.
uint32_t Fnv1a(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

std::string Check(std::string_view body) { return fmt::format("{:08x}", Fnv1a(body)); }

std::string Encode(std::string_view value) {
  std::string out;
  for (unsigned char c : value) {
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
      // Both digits must lie inside the text: for "%4", i + 2 and the size are both 2, so it is
      // refused; "%41" has size 3 and passes.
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

std::string Line(std::string_view word, std::string_view value) {
  std::string body = std::string(word) + " " + Encode(value);
  return body + " " + Check(body) + "\n";
}

// `word` points into the text given to Parse and is valid only as long as that text; `value` is
// decoded and owns its bytes.
struct ParsedLine {
  std::string_view word;
  std::string value;
};

std::optional<ParsedLine> Parse(std::string_view line) {
  size_t second = line.rfind(' ');
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view body = line.substr(0, second);
  if (line.substr(second + 1) != Check(body)) return std::nullopt;
  size_t first = body.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  std::optional<std::string> value = Decode(body.substr(first + 1));
  if (!value || value->empty()) return std::nullopt;
  return ParsedLine{body.substr(0, first), std::move(*value)};
}

// Keeps the one value a header word may have; a second, different one makes it unknown.
void Settle(std::optional<std::string>& slot, bool& conflict, std::string value) {
  // The flag is not cleared again: values A, B, B leave a conflict although the last two agree.
  if (slot && *slot != value) conflict = true;
  slot = std::move(value);
}

}  // namespace

std::string LedgerHeader(const LedgerAccount& account) {
  return Line(kEndpoint, account.endpoint) + Line(kClient, account.clientId);
}

std::string LedgerCreatedLine(std::string_view id) { return Line(kCreated, id); }

std::string LedgerDeletedLine(std::string_view id) { return Line(kDeleted, id); }

LedgerContents ReadLedger(std::string_view text) {
  std::optional<std::string> endpoint, clientId;
  bool conflict = false;
  std::vector<std::string> created;
  std::unordered_set<std::string> live;
  for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
    std::optional<ParsedLine> line = Parse(text.substr(0, end));
    if (!line) continue;
    if (line->word == kEndpoint) {
      Settle(endpoint, conflict, std::move(line->value));
    } else if (line->word == kClient) {
      Settle(clientId, conflict, std::move(line->value));
    } else if (line->word == kCreated) {
      // The id is copied into `live` before it is moved away; a repeat while it is live adds
      // nothing to `created`.
      if (live.insert(line->value).second) created.push_back(std::move(line->value));
    } else if (line->word == kDeleted) {
      live.erase(line->value);
    }
  }
  LedgerContents contents;
  if (endpoint && clientId && !conflict) contents.account = LedgerAccount{*endpoint, *clientId};
  // Created a, deleted a, created b, created a gives `created` = a, b, a and `live` = {a, b}. The
  // first a takes the id out of `live`, so the result is a, b.
  for (std::string& id : created) {
    // An id created again after its deletion appears twice in `created`; list it once.
    if (live.erase(id) != 0) contents.outstanding.push_back(std::move(id));
  }
  return contents;
}

}  // namespace pelko
