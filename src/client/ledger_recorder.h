#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/document.h"
#include "client/ledger_format.h"
#include "platform/locked_file.h"

namespace pelko {

// Keeps this process's ledger of the temporary documents it holds in the service, as a decorator
// over the documents client's create, delete and list roles (ledger_format.h):
// - the first listing of the account (the free-slot count before a run) is kept as the ids held
//   before the run, and heads every ledger file as a "before" line;
// - an upload's body is hashed as it is sent (HashingUploadBody), and each attempt, just before
//   its last byte goes out, adds an "upload" line with its own sequence number;
// - a create whose answer gives an id adds a "created" line naming that number, and one that the
//   service refused (a 4xx status other than 408) an "unmade" line; an attempt that got no answer
//   (or a 5xx, or 408, whose document may exist) leaves its upload unanswered;
// - a deletion that succeeds or answers 404 adds a "deleted" line.
// Calls and their outcomes pass through unchanged; without a getter no listing is kept, and then
// no document of an unanswered upload can ever be told to be this run's.
//
// The ledger is a file of its own in `directory`, made (the directory too, mode 0700) with the
// first line that names an upload or a document and locked as long as it exists, so that the
// cleanups of other processes leave it alone (CleanUpEarlierRuns). Whenever no document is
// outstanding and no upload unanswered the file is removed, and with it the directories this
// object made while they are empty: a run that deleted everything leaves the home directory as it
// found it, and one whose deletion failed, or that was killed, leaves its ledger for the next run.
//
// The ledger is a safety net: when it cannot be written, documents are created and deleted just
// as without it, and `unavailable`, when given, is told the directory and the reason the first
// time (on the calling worker's thread, under the recorder's lock). Thread-safe; one instance
// serves every worker thread of a run.
class LedgerRecorder : public DocumentCreator, public DocumentDeleter, public DocumentGetter {
 public:
  using UnavailableFunc = std::function<void(const std::string& directory, const Error& reason)>;
  LedgerRecorder(std::shared_ptr<DocumentCreator> creator, std::shared_ptr<DocumentDeleter> deleter,
                 std::string directory, LedgerAccount account,
                 std::shared_ptr<DocumentGetter> getter = nullptr,
                 UnavailableFunc unavailable = {});

  Result<Document> Create(const Context& ctx, std::shared_ptr<ReadCloser> file) override;
  Error Delete(const Context& ctx, const std::string& id) override;
  Result<DocumentList> GetAll(const Context& ctx) override;

  // For the end of a run, once no upload or deletion is under way: when an upload's answer was
  // lost, lists the documents once and deletes those of the unanswered uploads
  // (SettleLostUploads), then removes the ledger if nothing is left in it. Sends nothing when no
  // answer was lost. Returns the number deleted and the first error; a ledger that could not be
  // settled is kept for the next run.
  Result<int> SettleLostUploads(const Context& ctx);

 private:
  uint64_t recordUpload(const std::string& sha256, int64_t size);
  void recordCreated(const std::string& id, std::optional<uint64_t> sequence);
  void recordUnmade(uint64_t sequence);
  void recordDeleted(const std::string& id);
  // Appends `line`, making the ledger first when there is none. Called with the mutex held.
  void append(const std::string& line);
  // A new ledger file holding the header and `firstLine`, or why it cannot be made.
  Result<LockedFile> newLedger(const std::string& firstLine);
  void removeLedgerIfSettled();
  void removeLedger();

  const std::shared_ptr<DocumentCreator> creator_;
  const std::shared_ptr<DocumentDeleter> deleter_;
  const std::string directory_;
  const LedgerAccount account_;
  const std::shared_ptr<DocumentGetter> getter_;
  const UnavailableFunc unavailable_;

  std::mutex mutex_;
  std::optional<LockedFile> ledger_;
  bool toldUnavailable_ = false;
  // The directories made for the ledger and not yet taken away again, parents first.
  std::vector<std::string> madeDirectories_;
  // The documents created and not yet deleted, with how often the service gave each id.
  std::unordered_map<std::string, int> outstanding_;
  // The uploads that got no answer yet.
  std::unordered_set<uint64_t> unanswered_;
  uint64_t lastSequence_ = 0;
  // The ids of the first listing, when it was taken and fits a ledger line.
  bool listed_ = false;
  std::optional<std::vector<std::string>> before_;
};

}  // namespace pelko
