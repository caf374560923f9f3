#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelko {

// The text of a ledger of temporary documents: one line per event, each "WORD VALUE CHECK":
//
//   endpoint URL    the service endpoint the documents are stored in
//   client ID       the client id that created them (never the secret)
//   created ID      the service created a document and its answer gave this id
//   deleted ID      that document's deletion succeeded, or the service no longer knew it
//
// VALUE is percent-encoded: every byte outside '!'..'~', and '%' itself, is written %XX, so a
// value never holds a blank or a line break. CHECK is the 32-bit FNV-1a hash of "WORD VALUE" in
// eight lower-case hex digits. The file is appended to as things happen and may be cut short at
// any byte, or damaged by a power cut, so the reader trusts only what it can verify.

// Whose documents a ledger lists. Two ledgers belong to the same account when both members match.
struct LedgerAccount {
  std::string endpoint;
  std::string clientId;

  bool operator==(const LedgerAccount&) const = default;
};

// The first lines of every ledger: "endpoint" and "client".
std::string LedgerHeader(const LedgerAccount& account);
// The line for a document created with `id`, and the line for its deletion.
std::string LedgerCreatedLine(std::string_view id);
std::string LedgerDeletedLine(std::string_view id);

struct LedgerContents {
  // None unless the ledger names exactly one endpoint and one client id: a ledger that cannot
  // say whose documents it lists is nobody's to clean.
  std::optional<LedgerAccount> account;
  // The ids created and not deleted since, in the order of their creation.
  std::vector<std::string> outstanding;
};

// Reads a ledger's text. Only whole lines count: the text after the last line feed is a line
// cut short and is ignored. So is every line that is not one of the four kinds, whose check
// does not match, or whose value is empty or badly encoded. Never fails.
LedgerContents ReadLedger(std::string_view text);

}  // namespace pelko
