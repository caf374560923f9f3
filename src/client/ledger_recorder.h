#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/document.h"
#include "client/ledger_format.h"
#include "platform/locked_file.h"

namespace pelko {

// Keeps this process's ledger of the temporary documents it holds in the service, as a decorator
// over the documents client's create and delete roles: a create whose answer gives an id adds a
// "created" line, a deletion that succeeds or answers 404 a "deleted" line (ledger_format.h).
// Calls and their outcomes pass through unchanged.
//
// The ledger is a file of its own in `directory`, made (the directory too, mode 0700) when the
// first document is created and locked as long as it exists, so that the cleanups of other
// processes leave it alone (CleanUpEarlierRuns). Whenever no document is outstanding the file is
// removed, and with it the directories this object made while they are empty: a run that deleted
// everything leaves the home directory as it found it, and one whose deletion failed, or that was
// killed, leaves its ledger for the next run to clean.
//
// The ledger is a safety net: when it cannot be written, documents are created and deleted just
// as without it, and `unavailable`, when given, is told the directory and the reason the first
// time (on the calling worker's thread, under the recorder's lock). Thread-safe; one instance
// serves every worker thread of a run.
class LedgerRecorder : public DocumentCreator, public DocumentDeleter {
 public:
  using UnavailableFunc = std::function<void(const std::string& directory, const Error& reason)>;
  LedgerRecorder(std::shared_ptr<DocumentCreator> creator, std::shared_ptr<DocumentDeleter> deleter,
                 std::string directory, LedgerAccount account, UnavailableFunc unavailable = {});

  Result<Document> Create(const Context& ctx, std::shared_ptr<ReadCloser> file) override;
  Error Delete(const Context& ctx, const std::string& id) override;

 private:
  void recordCreated(const std::string& id);
  void recordDeleted(const std::string& id);
  // A new ledger file holding the header and `firstLine`, or why it cannot be made.
  Result<LockedFile> newLedger(const std::string& firstLine);
  void removeLedger();

  const std::shared_ptr<DocumentCreator> creator_;
  const std::shared_ptr<DocumentDeleter> deleter_;
  const std::string directory_;
  const LedgerAccount account_;
  const UnavailableFunc unavailable_;

  std::mutex mutex_;
  std::optional<LockedFile> ledger_;
  bool toldUnavailable_ = false;
  // The directories made for the ledger and not yet taken away again, parents first.
  std::vector<std::string> madeDirectories_;
  // The documents created and not yet deleted, with how often the service gave each id.
  std::unordered_map<std::string, int> outstanding_;
};

}  // namespace pelko
