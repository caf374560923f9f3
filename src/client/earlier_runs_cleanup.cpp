#include "client/earlier_runs_cleanup.h"

#include <algorithm>

#include "client/lost_uploads.h"
#include "net/error_checker.h"
#include "platform/directory.h"
#include "platform/locked_file.h"

namespace pelko {

namespace {

constexpr int kHttpNotFound = 404;
constexpr std::string_view kLedgerSuffix = ".ledger";

bool IsLedgerName(const std::string& name) {
  return name.size() > kLedgerSuffix.size() && name.ends_with(kLedgerSuffix);
}

}  // namespace

Result<int> CleanUpEarlierRuns(const Context& ctx, DocumentDeleter& deleter,
                               const std::string& directory, const LedgerAccount& account,
                               DocumentGetter* getter) {
  Result<std::vector<std::string>> names = ListDirectory(directory);
  if (!names.ok()) return Result<int>(0, names.error());
  std::sort(names->begin(), names->end());
  int deleted = 0;
  Error first;
  // Ledgers with unanswered uploads, held until those are settled together.
  std::vector<HeldLedger> held;
  for (const std::string& name : *names) {
    if (ctx.IsCanceled()) return Result<int>(deleted, first ? first : ctx.Err());
    if (!IsLedgerName(name)) continue;
    // Refused while its process lives; also when it vanished since the listing.
    Result<LockedFile> ledger = LockedFile::TryLock(directory + "/" + name);
    if (!ledger.ok()) continue;
    Result<std::string> text = ledger->ReadAll();
    if (!text.ok()) continue;
    if (text->find('\n') == std::string::npos) {
      // Killed before its first line was whole: it names no document and never will.
      (void)ledger->Remove();
      continue;
    }
    LedgerContents contents = ReadLedger(*text);
    if (contents.account != account) continue;
    bool allGone = true;
    for (const std::string& id : contents.outstanding) {
      Error err = deleter.Delete(ctx, id);
      if (err && HttpStatusOf(err) != kHttpNotFound) {
        allGone = false;
        if (!first) first = Error::Wrap(err, "Error deleting document " + id);
        if (ctx.IsCanceled()) break;
        continue;
      }
      if (!err) ++deleted;
      // Should this write fail, the next cleanup asks again and gets 404.
      (void)ledger->Append(LedgerDeletedLine(id));
    }
    if (!contents.unanswered.empty()) {
      if (getter != nullptr) held.push_back({std::move(*ledger), std::move(contents)});
      continue;
    }
    if (allGone) (void)ledger->Remove();
  }
  if (held.empty()) return Result<int>(deleted, first);
  if (ctx.IsCanceled()) return Result<int>(deleted, first ? first : ctx.Err());
  Result<int> settled = SettleLostUploads(ctx, *getter, deleter, directory, account, held);
  deleted += settled.has_value() ? *settled : 0;
  if (!first) first = settled.error();
  for (HeldLedger& h : held) {
    if (h.contents.outstanding.empty() && h.contents.unanswered.empty()) (void)h.file.Remove();
  }
  return Result<int>(deleted, first);
}

}  // namespace pelko
