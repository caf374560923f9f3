#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "client/document.h"
#include "client/ledger_format.h"
#include "platform/locked_file.h"

namespace pelko {

// Finding the documents of uploads whose create answer was lost (a dropped connection, a time
// limit, a kill), which no ledger can name by id: the ledger has only the upload's SHA-256 and
// size (LedgerUploadLine).

// A ledger this process holds under its lock, with what it said when read.
struct HeldLedger {
  LockedFile file;
  LedgerContents contents;
};

// What to do about the unanswered uploads of held ledgers.
struct LostUploadsPlan {
  struct Deletion {
    size_t ledger;  // index into the held ledgers
    uint64_t sequence;
    std::string id;
  };
  struct Unmade {
    size_t ledger;
    uint64_t sequence;
  };
  // Uploads whose document was found, with that document.
  std::vector<Deletion> deletions;
  // Uploads that made no document that can be told to be theirs.
  std::vector<Unmade> unmade;
};

// Decides, from the documents `listed` in the account and the ledgers of other processes (`others`,
// read without their lock, of the same account), which document each unanswered upload of `held`
// made. A document is the upload's only when its SHA-256 (compared ignoring case) and size are the
// upload's, it is not among those the upload's ledger says the account held when its run began, and
// no ledger, held or other, names it. Each document goes to one upload at most, in the order of
// `held` and of their uploads; of several such documents the one that the most other held ledgers
// list as held before their run (so that only this upload can have made it) is taken, the first in
// `listed` order among equals. An upload of the same hash and size still unanswered in another
// ledger makes every such document ambiguous: those uploads are in neither list and wait for a
// later cleanup. An upload whose ledger does not say what the account held, or for which no
// document is left, is unmade.
LostUploadsPlan PlanLostUploads(const std::vector<const LedgerContents*>& held,
                                const DocumentList& listed,
                                const std::vector<LedgerContents>& others);

// Lists the documents once through `getter`, reads the other ledgers of `account` in `directory`
// (every file there but those held, without taking their locks), makes the plan above and carries
// it out: for each document found, a "created ID SEQ" line in its ledger, then one DELETE through
// `deleter` (which must not be a LedgerRecorder) and, on success or 404, a "deleted ID" line; for
// each upload that made none, an "unmade SEQ" line. The held ledgers' contents are read again
// afterwards. Returns the number of documents deleted with the first error: the listing's, as
// "Error listing documents: cause", or a deletion's, as "Error deleting document ID: cause".
// Sends nothing when no held ledger has an unanswered upload.
Result<int> SettleLostUploads(const Context& ctx, DocumentGetter& getter, DocumentDeleter& deleter,
                              const std::string& directory, const LedgerAccount& account,
                              std::vector<HeldLedger>& held);

}  // namespace pelko
