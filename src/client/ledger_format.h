#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pelko {

// The text of a ledger of temporary documents: one line per event, each "WORD VALUE... CHECK":
//
//   endpoint URL             the service endpoint the documents are stored in
//   client ID                the client id that created them (never the secret)
//   before ID...             the documents the account held when the run began (none or more)
//   upload SEQ SHA256 SIZE   upload SEQ of this process is about to end: its body's hash and size
//   created ID [SEQ]         the service created a document and its answer, to upload SEQ when
//                            given, gave this id
//   unmade SEQ               upload SEQ made no document (the service refused it, or it was
//                            looked for and not found)
//   deleted ID               that document's deletion succeeded, or the service no longer knew it
//
// Each VALUE is percent-encoded: every byte outside '!'..'~', and '%' itself, is written %XX, so
// a value never holds a blank or a line break. CHECK is the 32-bit FNV-1a hash of everything
// before it ("WORD VALUE...") in eight lower-case hex digits. The file is appended to as things
// happen and may be cut short at any byte, or damaged by a power cut, so the reader trusts only
// what it can verify. Ledgers of earlier versions hold only the first two kinds of line and
// "created ID" and "deleted ID", and read the same.

// Whose documents a ledger lists. Two ledgers belong to the same account when both members match.
struct LedgerAccount {
  std::string endpoint;
  std::string clientId;

  bool operator==(const LedgerAccount&) const = default;
};

// The first lines of every ledger: "endpoint" and "client".
std::string LedgerHeader(const LedgerAccount& account);
// The documents the account held when the run began.
std::string LedgerBeforeLine(const std::vector<std::string>& ids);
// Upload `sequence` is about to hand its last byte over, `size` bytes whose SHA-256 is `sha256`.
std::string LedgerUploadLine(uint64_t sequence, std::string_view sha256, int64_t size);
// The line for a document created with `id` (the answer to upload `sequence`, when known), the
// line for an upload that made no document, and the line for a deletion.
std::string LedgerCreatedLine(std::string_view id, std::optional<uint64_t> sequence = std::nullopt);
std::string LedgerUnmadeLine(uint64_t sequence);
std::string LedgerDeletedLine(std::string_view id);

// An upload that may have made a document nobody was told of.
struct LedgerUpload {
  uint64_t sequence = 0;
  std::string sha256;  // lower case
  int64_t size = 0;

  bool operator==(const LedgerUpload&) const = default;
};

struct LedgerContents {
  // None unless the ledger names exactly one endpoint and one client id: a ledger that cannot
  // say whose documents it lists is nobody's to clean.
  std::optional<LedgerAccount> account;
  // The ids created and not deleted since, in the order of their creation.
  std::vector<std::string> outstanding;
  // The uploads that neither a "created ... SEQ" nor an "unmade SEQ" line settles, in order.
  std::vector<LedgerUpload> unanswered;
  // The ids held when the run began; none when the ledger does not say, and then no document
  // can be told to be the run's own.
  std::optional<std::unordered_set<std::string>> before;
  // Every id a "created" or "deleted" line names.
  std::unordered_set<std::string> named;
};

// Reads a ledger's text. Only whole lines count: the text after the last line feed is a line
// cut short and is ignored. So is every line that is not one of the kinds above, whose check
// does not match, or whose values are empty, badly encoded or too few or many. Never fails.
LedgerContents ReadLedger(std::string_view text);

}  // namespace pelko
