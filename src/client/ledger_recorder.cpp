#include "client/ledger_recorder.h"

#include <fmt/core.h>

#include <random>
#include <utility>

#include "client/file_operations.h"
#include "client/hashing_upload_body.h"
#include "client/lost_uploads.h"
#include "net/error_checker.h"
#include "platform/directory.h"

namespace pelko {

namespace {

constexpr int kHttpNotFound = 404;
constexpr int kHttpRequestTimeout = 408;
// Random names make a clash with another process's ledger unlikely; a few tries make it moot.
constexpr int kNameTries = 4;

std::string RandomLedgerName() {
  std::random_device random;
  uint64_t n = (static_cast<uint64_t>(random()) << 32) | random();
  return fmt::format("{:016x}.ledger", n);
}

// An answer that says the service made no document. 408 and 5xx do not: a proxy may give them
// after the service made it.
bool IsRefusal(const Error& err) {
  int status = HttpStatusOf(err);
  return status >= 400 && status < 500 && status != kHttpRequestTimeout;
}

}  // namespace

LedgerRecorder::LedgerRecorder(std::shared_ptr<DocumentCreator> creator,
                               std::shared_ptr<DocumentDeleter> deleter, std::string directory,
                               LedgerAccount account, std::shared_ptr<DocumentGetter> getter,
                               UnavailableFunc unavailable)
    : creator_(std::move(creator)),
      deleter_(std::move(deleter)),
      directory_(std::move(directory)),
      account_(std::move(account)),
      getter_(std::move(getter)),
      unavailable_(std::move(unavailable)) {}

Result<Document> LedgerRecorder::Create(const Context& ctx, std::shared_ptr<ReadCloser> file) {
  std::shared_ptr<HashingUploadBody> body;
  if (file) {
    body = std::make_shared<HashingUploadBody>(
        std::move(file),
        [this](const std::string& sha256, int64_t size) { return recordUpload(sha256, size); });
  }
  Result<Document> doc = creator_->Create(ctx, body);
  std::optional<uint64_t> sequence = body ? body->Sequence() : std::nullopt;
  // Without an id the document cannot be deleted by anyone, so there is nothing to record; its
  // upload stays unanswered and is looked for at the end of the run.
  if (doc.ok() && !doc->Id.empty()) {
    recordCreated(doc->Id, sequence);
  } else if (!doc.ok() && sequence && IsRefusal(doc.error())) {
    recordUnmade(*sequence);
  }
  return doc;
}

Error LedgerRecorder::Delete(const Context& ctx, const std::string& id) {
  Error err = deleter_->Delete(ctx, id);
  if (!err || HttpStatusOf(err) == kHttpNotFound) recordDeleted(id);
  return err;
}

Result<DocumentList> LedgerRecorder::GetAll(const Context& ctx) {
  if (!getter_) return Error::New("this ledger was given no way to list documents");
  Result<DocumentList> docs = getter_->GetAll(ctx);
  if (!docs.ok()) return docs;
  std::lock_guard lock(mutex_);
  // Only the first: a later listing may hold this run's own documents.
  if (listed_) return docs;
  listed_ = true;
  // An account holding more than its slots runs nothing; a list that long is not kept.
  if (docs->size() <= static_cast<size_t>(TotalDocumentSlots)) {
    before_.emplace();
    for (const Document& doc : *docs) before_->push_back(doc.Id);
  }
  return docs;
}

Result<int> LedgerRecorder::SettleLostUploads(const Context& ctx) {
  std::lock_guard lock(mutex_);
  if (unanswered_.empty() || !ledger_ || !getter_) return 0;
  Result<std::string> text = ledger_->ReadAll();
  if (!text.ok()) return Result<int>(0, text.error());
  std::vector<HeldLedger> held;
  held.push_back({std::move(*ledger_), ReadLedger(*text)});
  Result<int> deleted =
      pelko::SettleLostUploads(ctx, *getter_, *deleter_, directory_, account_, held);
  ledger_ = std::move(held.front().file);
  unanswered_.clear();
  for (const LedgerUpload& upload : held.front().contents.unanswered) {
    unanswered_.insert(upload.sequence);
  }
  if (held.front().contents.outstanding.empty()) removeLedgerIfSettled();
  return deleted;
}

uint64_t LedgerRecorder::recordUpload(const std::string& sha256, int64_t size) {
  std::lock_guard lock(mutex_);
  const uint64_t sequence = ++lastSequence_;
  unanswered_.insert(sequence);
  append(LedgerUploadLine(sequence, sha256, size));
  return sequence;
}

void LedgerRecorder::recordCreated(const std::string& id, std::optional<uint64_t> sequence) {
  std::lock_guard lock(mutex_);
  ++outstanding_[id];
  if (sequence) unanswered_.erase(*sequence);
  append(LedgerCreatedLine(id, sequence));
}

void LedgerRecorder::recordUnmade(uint64_t sequence) {
  std::lock_guard lock(mutex_);
  unanswered_.erase(sequence);
  if (!ledger_) return;
  (void)ledger_->Append(LedgerUnmadeLine(sequence));
  removeLedgerIfSettled();
}

void LedgerRecorder::recordDeleted(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = outstanding_.find(id);
  if (it == outstanding_.end()) return;
  if (--it->second == 0) outstanding_.erase(it);
  if (!ledger_) return;
  (void)ledger_->Append(LedgerDeletedLine(id));
  removeLedgerIfSettled();
}

void LedgerRecorder::append(const std::string& line) {
  if (ledger_) {
    // A failed write leaves this event out of the ledger; documents are still deleted as usual.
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
    // One write, so that no ledger ever holds a document without saying whose it is, nor an
    // upload without what the account held before it.
    std::string head = LedgerHeader(account_);
    if (before_) head += LedgerBeforeLine(*before_);
    if (Error err = file->Append(head + firstLine)) {
      (void)file->Remove();
      return err;
    }
    return std::move(*file);
  }
  return last;
}

void LedgerRecorder::removeLedgerIfSettled() {
  if (ledger_ && outstanding_.empty() && unanswered_.empty()) removeLedger();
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
