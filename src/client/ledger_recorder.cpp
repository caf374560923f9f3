#include "client/ledger_recorder.h"

#include <fmt/core.h>

#include <random>
#include <utility>

#include "net/error_checker.h"
#include "platform/directory.h"

namespace pelko {

namespace {

constexpr int kHttpNotFound = 404;
// Random names make a clash with another process's ledger unlikely; a few tries make it moot.
constexpr int kNameTries = 4;

std::string RandomLedgerName() {
  std::random_device random;
  uint64_t n = (static_cast<uint64_t>(random()) << 32) | random();
  return fmt::format("{:016x}.ledger", n);
}

}  // namespace

LedgerRecorder::LedgerRecorder(std::shared_ptr<DocumentCreator> creator,
                               std::shared_ptr<DocumentDeleter> deleter, std::string directory,
                               LedgerAccount account, UnavailableFunc unavailable)
    : creator_(std::move(creator)),
      deleter_(std::move(deleter)),
      directory_(std::move(directory)),
      account_(std::move(account)),
      unavailable_(std::move(unavailable)) {}

Result<Document> LedgerRecorder::Create(const Context& ctx, std::shared_ptr<ReadCloser> file) {
  Result<Document> doc = creator_->Create(ctx, std::move(file));
  // Without an id the document cannot be deleted by anyone, so there is nothing to record.
  if (doc.ok() && !doc->Id.empty()) recordCreated(doc->Id);
  return doc;
}

Error LedgerRecorder::Delete(const Context& ctx, const std::string& id) {
  Error err = deleter_->Delete(ctx, id);
  if (!err || HttpStatusOf(err) == kHttpNotFound) recordDeleted(id);
  return err;
}

void LedgerRecorder::recordCreated(const std::string& id) {
  std::lock_guard lock(mutex_);
  ++outstanding_[id];
  const std::string line = LedgerCreatedLine(id);
  if (ledger_) {
    // A failed write leaves this document out of the ledger; it is still deleted as usual.
    (void)ledger_->Append(line);
    return;
  }
  Result<LockedFile> made = newLedger(line);
  if (made.ok()) {
    ledger_ = std::move(*made);
  } else if (!toldUnavailable_ && unavailable_) {
    toldUnavailable_ = true;
    unavailable_(directory_, made.error());
  }
}

void LedgerRecorder::recordDeleted(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = outstanding_.find(id);
  if (it == outstanding_.end()) return;
  if (--it->second == 0) outstanding_.erase(it);
  if (!ledger_) return;
  (void)ledger_->Append(LedgerDeletedLine(id));
  if (outstanding_.empty()) removeLedger();
}

Result<LockedFile> LedgerRecorder::newLedger(const std::string& firstLine) {
  Error last;
  for (int i = 0; i < kNameTries; ++i) {
    Result<std::vector<std::string>> made = MakePrivateDirectories(directory_);
    if (made.has_value()) {
      madeDirectories_.insert(madeDirectories_.end(), made->begin(), made->end());
    }
    if (!made.ok()) return made.error();
    // Fails when the name is taken, or when the process that made the directory has just taken
    // it away again; the next try makes it anew.
    Result<LockedFile> file = LockedFile::CreateNew(directory_ + "/" + RandomLedgerName());
    if (!file.ok()) {
      last = file.error();
      continue;
    }
    // One write, so that no ledger ever holds a document without saying whose it is.
    if (Error err = file->Append(LedgerHeader(account_) + firstLine)) {
      (void)file->Remove();
      return err;
    }
    return std::move(*file);
  }
  return last;
}

void LedgerRecorder::removeLedger() {
  // Should the removal fail, the next cleanup finds every document deleted and removes it.
  (void)ledger_->Remove();
  ledger_.reset();
  // Deepest first; one that holds another process's ledger stays, and so do its parents.
  while (!madeDirectories_.empty() && !RemoveEmptyDirectory(madeDirectories_.back())) {
    madeDirectories_.pop_back();
  }
}

}  // namespace pelko
