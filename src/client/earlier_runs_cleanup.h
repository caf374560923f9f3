#pragma once

#include <string>

#include "base/context.h"
#include "base/result.h"
#include "client/document.h"
#include "client/ledger_format.h"

namespace pelko {

// Deletes the temporary documents that earlier runs left in the service, going by the ledgers
// that LedgerRecorder keeps in `directory`. Only ledgers whose lock is free (their process has
// ended) and whose endpoint and client id are `account`'s are cleaned, each one under its lock,
// so two cleanups never work on the same ledger and a running process's documents are never
// touched. Every document a ledger lists without a deletion gets one DELETE through `deleter`
// (which must not be a LedgerRecorder); 404 counts as deleted, and each deletion is written to
// the ledger at once. A ledger is removed once all of its documents are gone, and so is one that
// holds no whole line at all; one with a failed deletion is kept for the next time, and the
// cleanup goes on with the other documents.
//
// With a `getter`, the uploads that a cleaned ledger lists without an answer are then settled for
// all those ledgers at once (SettleLostUploads): the documents are listed once, and those that the
// uploads made are deleted too. Without one, such a ledger is kept as it is.
//
// Returns the number of documents deleted (those already gone are not counted) together with the
// first error: a deletion's, as "Error deleting document ID: cause", the listing's, or the
// directory's. Stops early when `ctx` is cancelled, with its error. Sends nothing when no ledger
// is to be cleaned.
Result<int> CleanUpEarlierRuns(const Context& ctx, DocumentDeleter& deleter,
                               const std::string& directory, const LedgerAccount& account,
                               DocumentGetter* getter = nullptr);

}  // namespace pelko
