#include "client/lost_uploads.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_set>
#include <utility>

#include "net/error_checker.h"
#include "platform/directory.h"
#include "platform/file_utils.h"

namespace pelko {

namespace {

constexpr int kHttpNotFound = 404;
constexpr std::string_view kLedgerSuffix = ".ledger";
// A ledger lists at most a few thousand events; a larger file is none of ours.
constexpr size_t kLedgerLimit = size_t{64} << 20;

using Key = std::pair<std::string, int64_t>;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string FileName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The other ledgers of `account` in `directory`, as they read now.
std::vector<LedgerContents> ReadOtherLedgers(const std::string& directory,
                                             const LedgerAccount& account,
                                             const std::vector<HeldLedger>& held) {
  std::vector<LedgerContents> others;
  Result<std::vector<std::string>> names = ListDirectory(directory);
  if (!names.ok()) return others;
  for (const std::string& name : *names) {
    if (name.size() <= kLedgerSuffix.size() || !name.ends_with(kLedgerSuffix)) continue;
    if (std::any_of(held.begin(), held.end(),
                    [&](const HeldLedger& h) { return FileName(h.file.path()) == name; })) {
      continue;
    }
    // One that vanished meanwhile was removed by a process that had settled it.
    Result<std::string> text = ReadWholeFile(directory + "/" + name, kLedgerLimit);
    if (!text.ok()) continue;
    LedgerContents contents = ReadLedger(*text);
    if (contents.account == account) others.push_back(std::move(contents));
  }
  return others;
}

}  // namespace

LostUploadsPlan PlanLostUploads(const std::vector<const LedgerContents*>& held,
                                const DocumentList& listed,
                                const std::vector<LedgerContents>& others) {
  std::unordered_set<std::string> named;
  std::set<Key> ambiguous;
  for (const LedgerContents* ledger : held)
    named.insert(ledger->named.begin(), ledger->named.end());
  for (const LedgerContents& ledger : others) {
    named.insert(ledger.named.begin(), ledger.named.end());
    for (const LedgerUpload& upload : ledger.unanswered) {
      ambiguous.emplace(upload.sha256, upload.size);
    }
  }
  LostUploadsPlan plan;
  std::unordered_set<std::string> taken;
  for (size_t i = 0; i < held.size(); ++i) {
    const LedgerContents& ledger = *held[i];
    for (const LedgerUpload& upload : ledger.unanswered) {
      if (ambiguous.count({upload.sha256, upload.size})) continue;
      const Document* found = nullptr;
      int foundOlder = -1;
      if (ledger.before) {
        for (const Document& doc : listed) {
          if (doc.Size != upload.size || Lower(doc.Sha256) != upload.sha256 ||
              ledger.before->count(doc.Id) || named.count(doc.Id) || taken.count(doc.Id)) {
            continue;
          }
          // A document that another held ledger's run found on its start is older than that run,
          // so that run's uploads cannot have made it: it goes first to the one that can.
          int older = static_cast<int>(std::count_if(held.begin(), held.end(), [&](auto* other) {
            return other->before && other->before->count(doc.Id);
          }));
          if (older > foundOlder) {
            found = &doc;
            foundOlder = older;
          }
        }
      }
      if (found == nullptr) {
        plan.unmade.push_back({i, upload.sequence});
        continue;
      }
      taken.insert(found->Id);
      plan.deletions.push_back({i, upload.sequence, found->Id});
    }
  }
  return plan;
}

Result<int> SettleLostUploads(const Context& ctx, DocumentGetter& getter, DocumentDeleter& deleter,
                              const std::string& directory, const LedgerAccount& account,
                              std::vector<HeldLedger>& held) {
  if (std::none_of(held.begin(), held.end(),
                   [](const HeldLedger& h) { return !h.contents.unanswered.empty(); })) {
    return 0;
  }
  // Listed before the other ledgers are read: a document in the list was made after its upload
  // line was written, so its ledger then shows it, as unanswered or by its id.
  Result<DocumentList> listed = getter.GetAll(ctx);
  if (!listed.ok()) return Result<int>(0, Error::Wrap(listed.error(), "Error listing documents"));
  std::vector<LedgerContents> others = ReadOtherLedgers(directory, account, held);
  std::vector<const LedgerContents*> contents;
  for (const HeldLedger& h : held) contents.push_back(&h.contents);
  LostUploadsPlan plan = PlanLostUploads(contents, *listed, others);

  int deleted = 0;
  Error first;
  // A failed write leaves the upload unanswered, and the next cleanup looks for it again.
  for (const LostUploadsPlan::Unmade& u : plan.unmade) {
    (void)held[u.ledger].file.Append(LedgerUnmadeLine(u.sequence));
  }
  for (const LostUploadsPlan::Deletion& d : plan.deletions) {
    if (ctx.IsCanceled()) {
      if (!first) first = ctx.Err();
      break;
    }
    LockedFile& file = held[d.ledger].file;
    // Named first, so that no other cleanup takes it for one of its own uploads meanwhile.
    if (file.Append(LedgerCreatedLine(d.id, d.sequence))) continue;
    Error err = deleter.Delete(ctx, d.id);
    if (err && HttpStatusOf(err) != kHttpNotFound) {
      if (!first) first = Error::Wrap(err, "Error deleting document " + d.id);
      continue;
    }
    if (!err) ++deleted;
    (void)file.Append(LedgerDeletedLine(d.id));
  }
  for (HeldLedger& h : held) {
    if (Result<std::string> text = h.file.ReadAll(); text.ok()) h.contents = ReadLedger(*text);
  }
  return Result<int>(deleted, first);
}

}  // namespace pelko
