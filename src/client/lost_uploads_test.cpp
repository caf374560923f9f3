/*
 * Tests how unanswered uploads are matched to listed documents, first as a plan made from ledgers
 * in memory, then as a whole cleanup over real ledger files in a temporary directory and a fake
 * account. Ledger texts are put together with the program's own line functions and parsed by its
 * own reader. A cleanup test sets up the account's documents and errors, runs SettleLostUploads,
 * and then checks the calls made and the held ledger as read back from its file.
 */
#include "client/lost_uploads.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "net/error_checker.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

const LedgerAccount kAccount{"http://127.0.0.1:1", "client-1"};
const std::string kA(64, 'a'), kB(64, 'b');

// An absent `before` and an empty one mean different things. With std::nullopt the ledger does not
// say what the account held, so its uploads can claim nothing; an empty list says the account held
// nothing, so every matching document may be claimed.
LedgerContents Ledger(std::optional<std::vector<std::string>> before,
                      const std::string& lines = "") {
  std::string text = LedgerHeader(kAccount);
  if (before) text += LedgerBeforeLine(*before);
  return ReadLedger(text + lines);
}

// The default size equals that of the uploads in these tests, so a document differs in size only
// where a test says so.
Document Doc(std::string id, const std::string& sha256, int64_t size = 10) {
  return Document{std::move(id), size, sha256, "txt"};
}

using Deletions = std::vector<std::tuple<size_t, uint64_t, std::string>>;
using Unmade = std::vector<std::pair<size_t, uint64_t>>;

TEST(PlanLostUploads, TellsTheRunsDocumentsFromEveryOtherOne) {
  // The same content uploaded twice: only the sequence tells the two apart, and each may claim one
  // document.
  const std::string upA1 = LedgerUploadLine(1, kA, 10), upA2 = LedgerUploadLine(2, kA, 10);
  // "user", "n1" and "n2" are equal in hash and size, so only the ledgers and this order decide
  // between them. "short" differs in size alone, "other" in hash alone.
  const DocumentList listed = {Doc("user", kA), Doc("n1", kA), Doc("n2", kA), Doc("short", kA, 9),
                               Doc("other", kB)};
  // In the last case ledger 0 could claim n1 or n2. Ledger 1 lists n2 as held before its run, so
  // n2 counts 1 against 0 for n1 and is taken, although n1 is listed first. That leaves n1 for
  // ledger 1. Taking the first match would give n1 to ledger 0 and leave ledger 1 with nothing.
  const struct Case {
    const char* name;
    std::vector<LedgerContents> held;
    std::vector<LedgerContents> others;
    // Index into `held`, upload sequence and document id, in the order the plan must give them.
    Deletions deletions;
    Unmade unmade;
  } cases[] = {
      {"one upload takes the first new document of its hash and size",
       {Ledger(std::vector<std::string>{"user"}, upA1)},
       {},
       {{0, 1, "n1"}},
       {}},
      {"never more documents than uploads, nor one held before",
       {Ledger(std::vector<std::string>{"user", "n2"}, upA1 + upA2)},
       {},
       {{0, 1, "n1"}},
       {{0, 2}}},
      {"answered uploads look for nothing",
       {Ledger(std::vector<std::string>{"user"}, upA1 + LedgerCreatedLine("n1", 1))},
       {},
       {},
       {}},
      {"ids the ledger names are not taken",
       {Ledger(std::vector<std::string>{"user"},
               upA1 + upA2 + LedgerCreatedLine("n1") + LedgerDeletedLine("n2"))},
       {},
       {},
       {{0, 1}, {0, 2}}},
      {"ids another ledger names are not taken",
       {Ledger(std::vector<std::string>{"user"}, upA1)},
       {Ledger(std::nullopt, LedgerCreatedLine("n1", 5))},
       {{0, 1, "n2"}},
       {}},
      {"an upload of the same content unanswered elsewhere makes it ambiguous",
       {Ledger(std::vector<std::string>{"user"}, upA1 + LedgerUploadLine(2, kB, 10))},
       {Ledger(std::nullopt, LedgerUploadLine(9, kA, 10))},
       {{0, 2, "other"}},
       {}},
      {"without the ids held before nothing is taken",
       {Ledger(std::nullopt, upA1)},
       {},
       {},
       {{0, 1}}},
      {"held ledgers share the documents out",
       {Ledger(std::vector<std::string>{"user"}, upA1),
        Ledger(std::vector<std::string>{"user", "n1"}, LedgerUploadLine(1, kA, 10) + upA2)},
       {},
       {{0, 1, "n1"}, {1, 1, "n2"}},
       {{1, 2}}},
      {"a document another run found on its start goes to the run that can have made it",
       {Ledger(std::vector<std::string>{"user"}, upA1),
        Ledger(std::vector<std::string>{"user", "n2"}, LedgerUploadLine(1, kA, 10))},
       {},
       {{0, 1, "n2"}, {1, 1, "n1"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const LedgerContents*> held;
    // The plan takes pointers, which stay good because c.held is not changed while they are in
    // use.
    for (const LedgerContents& l : c.held) held.push_back(&l);
    LostUploadsPlan plan = PlanLostUploads(held, listed, c.others);
    Deletions deletions;
    // Copied into tuples because the plan's own structs have no equality operator.
    for (const auto& d : plan.deletions) deletions.emplace_back(d.ledger, d.sequence, d.id);
    Unmade unmade;
    for (const auto& u : plan.unmade) unmade.emplace_back(u.ledger, u.sequence);
    EXPECT_EQ(deletions, c.deletions);
    EXPECT_EQ(unmade, c.unmade);
  }
}

TEST(PlanLostUploads, ServiceHashesCompareIgnoringCase) {
  // Only the listed document's hash is lowered before comparing, so the ledger's side has to be
  // lower case already, as kA is.
  LedgerContents ledger = Ledger(std::vector<std::string>{}, LedgerUploadLine(1, kA, 10));
  LostUploadsPlan plan = PlanLostUploads({&ledger}, {Doc("d", std::string(64, 'A'))}, {});
  ASSERT_EQ(plan.deletions.size(), 1u);
  EXPECT_EQ(plan.deletions[0].id, "d");
}

// Goes through the real ErrorChecker because the cleanup reads the status back with HttpStatusOf,
// and a 404 must be told from other failures.
Error ServiceError(int status) {
  Response resp;
  resp.statusCode = status;
  resp.body = std::make_shared<BytesReader>(R"({"message":"no"})");
  return ErrorChecker().CheckForErrors(resp);
}

// Plays both the listing and the deleting side of one account. Delete leaves `docs` as it is, so a
// deleted document would be listed again until the test changes `docs`.
class fakeAccount : public DocumentGetter, public DocumentDeleter {
 public:
  Result<DocumentList> GetAll(const Context&) override {
    ++listings;
    if (listError) return listError;
    return docs;
  }
  // The id is recorded before the error is looked up, so deletedIds holds attempts, failed ones
  // included.
  Error Delete(const Context&, const std::string& id) override {
    deletedIds.push_back(id);
    auto it = deleteErrors.find(id);
    return it == deleteErrors.end() ? Error() : it->second;
  }

  DocumentList docs;
  Error listError;
  int listings = 0;
  std::vector<std::string> deletedIds;
  std::map<std::string, Error> deleteErrors;
};

class SettleLostUploadsTest : public ::testing::Test {
 protected:
  // Writes the text to a new locked file and parses the same text, so file and contents agree at
  // the start. Append returns an Error, which is false on success.
  HeldLedger Hold(const std::string& name, const std::string& lines) {
    auto file = LockedFile::CreateNew(dir_.Path(name));
    EXPECT_TRUE(file.ok());
    std::string text = LedgerHeader(kAccount) + lines;
    EXPECT_FALSE(file->Append(text));
    return HeldLedger{std::move(*file), ReadLedger(text)};
  }

  TempDir dir_;
  fakeAccount account_;
};

TEST_F(SettleLostUploadsTest, DeletesWhatTheUploadsMadeAndWritesItDown) {
  // Upload 1 gets "lost", since "user" was there before the run. Upload 2 has the same content and
  // finds nothing left, so it is unmade. Upload 3 gets "gone", whose 404 counts as already
  // deleted.
  account_.docs = {Doc("user", kA), Doc("lost", kA), Doc("gone", kB)};
  account_.deleteErrors["gone"] = ServiceError(404);
  std::vector<HeldLedger> held;
  held.push_back(Hold("a.ledger", LedgerBeforeLine({"user"}) + LedgerUploadLine(1, kA, 10) +
                                      LedgerUploadLine(2, kA, 10) + LedgerUploadLine(3, kB, 10)));
  Result<int> deleted =
      SettleLostUploads(Context::Background(), account_, account_, dir_.path(), kAccount, held);
  ASSERT_TRUE(deleted.ok()) << deleted.error().Text();
  EXPECT_EQ(*deleted, 1) << "the 404 is not counted";
  EXPECT_EQ(account_.listings, 1);
  EXPECT_EQ(account_.deletedIds, (std::vector<std::string>{"lost", "gone"}));
  // Uploads 1 and 3 are settled by their created lines, upload 2 by its unmade line.
  EXPECT_TRUE(held[0].contents.unanswered.empty());
  EXPECT_TRUE(held[0].contents.outstanding.empty());
  // Ids stay named after deletion, which keeps a later plan from claiming them again.
  EXPECT_EQ(held[0].contents.named, (std::unordered_set<std::string>{"lost", "gone"}));
}

TEST_F(SettleLostUploadsTest, LeavesWhatALiveLedgerMayStillClaim) {
  account_.docs = {Doc("maybe", kA)};
  // This ledger is not held, and its upload has the same hash and size, so "maybe" could belong to
  // either. Without it, upload 1 would claim the document.
  dir_.WriteFile("live.ledger", LedgerHeader(kAccount) + LedgerUploadLine(4, kA, 10));
  // The client id differs from kAccount's, so this ledger is left out of the plan.
  dir_.WriteFile("other-account.ledger",
                 LedgerHeader({kAccount.endpoint, "someone else"}) + LedgerUploadLine(5, kB, 10));
  std::vector<HeldLedger> held;
  held.push_back(Hold("a.ledger", LedgerBeforeLine({}) + LedgerUploadLine(1, kA, 10)));
  Result<int> deleted =
      SettleLostUploads(Context::Background(), account_, account_, dir_.path(), kAccount, held);
  ASSERT_TRUE(deleted.ok());
  EXPECT_EQ(*deleted, 0);
  EXPECT_TRUE(account_.deletedIds.empty());
  ASSERT_EQ(held[0].contents.unanswered.size(), 1u) << "kept for a later cleanup";
}

TEST_F(SettleLostUploadsTest, FailuresKeepTheUploadOrDocumentInTheLedger) {
  std::vector<HeldLedger> held;
  held.push_back(Hold("a.ledger", LedgerBeforeLine({}) + LedgerUploadLine(1, kA, 10)));
  // A failed listing returns before any line is written, so the upload stays unanswered and the
  // second run below can look for it again.
  account_.listError = Error::New("offline");
  Result<int> none =
      SettleLostUploads(Context::Background(), account_, account_, dir_.path(), kAccount, held);
  EXPECT_EQ(none.error().Text(), "Error listing documents: offline");
  EXPECT_EQ(held[0].contents.unanswered.size(), 1u);

  account_.listError = Error();
  account_.docs = {Doc("lost", kA)};
  // Unlike a 404, a 500 does not show that the document is gone. The created line is already in
  // the ledger by then, but no deleted line follows.
  account_.deleteErrors["lost"] = ServiceError(500);
  Result<int> failed =
      SettleLostUploads(Context::Background(), account_, account_, dir_.path(), kAccount, held);
  EXPECT_TRUE(failed.error().Text().starts_with("Error deleting document lost: "))
      << failed.error().Text();
  EXPECT_TRUE(held[0].contents.unanswered.empty());
  EXPECT_EQ(held[0].contents.outstanding, std::vector<std::string>{"lost"})
      << "an ordinary outstanding document now, deleted by the next cleanup";
}

TEST_F(SettleLostUploadsTest, SendsNothingWithoutUnansweredUploads) {
  std::vector<HeldLedger> held;
  // The created line carries sequence 1 and so answers the upload. "x" is still outstanding, but
  // that alone does not make this function list or delete anything.
  held.push_back(Hold(
      "a.ledger", LedgerBeforeLine({}) + LedgerUploadLine(1, kA, 10) + LedgerCreatedLine("x", 1)));
  Result<int> deleted =
      SettleLostUploads(Context::Background(), account_, account_, dir_.path(), kAccount, held);
  EXPECT_TRUE(deleted.ok());
  EXPECT_EQ(account_.listings, 0);
}

}  // namespace
}  // namespace pelko
