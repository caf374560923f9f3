#include "client/earlier_runs_cleanup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "net/error_checker.h"
#include "platform/locked_file.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

const LedgerAccount kAccount{"http://127.0.0.1:1", "client-1"};

// Builds the error through ErrorChecker so that it carries an HTTP status, which the cleanup needs
// to tell a 404 from other failures. The message "no" becomes the error's text.
Error ServiceError(int status) {
  Response resp;
  resp.statusCode = status;
  resp.body = std::make_shared<BytesReader>(R"({"message":"no"})");
  return ErrorChecker().CheckForErrors(resp);
}

// Records the ids it is asked to delete and answers from a script (no error unless scripted).
class FakeDeleter : public DocumentDeleter {
 public:
  // The id is recorded before the outcome is decided, so asked also lists failed and interrupted
  // deletions.
  Error Delete(const Context& ctx, const std::string& id) override {
    asked.push_back(id);
    if (interruptAt == id) {
      ctx.Cancel();
      return ctx.Err();
    }
    auto it = errors.find(id);
    return it == errors.end() ? Error() : it->second;
  }
  std::vector<std::string> asked;
  std::map<std::string, Error> errors;
  // The deletion during which the user interrupts.
  std::string interruptAt;
};

// Writes the header, then all creations, then all deletions. Ids in created but not in deleted are
// the ones still outstanding.
std::string Ledger(const LedgerAccount& account, const std::vector<std::string>& created,
                   const std::vector<std::string>& deleted = {}) {
  std::string text = LedgerHeader(account);
  for (const auto& id : created) text += LedgerCreatedLine(id);
  for (const auto& id : deleted) text += LedgerDeletedLine(id);
  return text;
}

class CleanUpEarlierRunsTest : public ::testing::Test {
 protected:
  // Only Write creates this directory, so a test that writes nothing runs the cleanup on a missing
  // one.
  std::string Dir() const { return dir_.Path("ledger"); }
  void Write(const std::string& name, const std::string& text) {
    fs::create_directories(Dir());
    dir_.WriteFile("ledger/" + name, text);
  }
  bool Exists(const std::string& name) const { return dir_.Exists("ledger/" + name); }
  std::string Read(const std::string& name) const { return dir_.ReadFile("ledger/" + name); }
  Result<int> Clean(const Context& ctx = Context::Background()) {
    return CleanUpEarlierRuns(ctx, deleter_, Dir(), kAccount);
  }

  TempDir dir_;
  FakeDeleter deleter_;
};

TEST_F(CleanUpEarlierRunsTest, NoDirectoryNothingToDo) {
  Result<int> n = Clean();
  ASSERT_TRUE(n.ok()) << n.error().Text();
  EXPECT_EQ(*n, 0);
  EXPECT_TRUE(deleter_.asked.empty());
}

// Documents 2 and 5 are already marked deleted, which leaves 1, 3 and 4. Ledger c has nothing
// outstanding, yet it must be removed as well.
TEST_F(CleanUpEarlierRunsTest, DeletesWhatOwnLedgersListAndRemovesThem) {
  Write("a.ledger", Ledger(kAccount, {"1", "2", "3"}, {"2"}));
  Write("b.ledger", Ledger(kAccount, {"4"}));
  Write("c.ledger", Ledger(kAccount, {"5"}, {"5"}));
  Result<int> n = Clean();
  ASSERT_TRUE(n.ok()) << n.error().Text();
  EXPECT_EQ(*n, 3);
  EXPECT_EQ(deleter_.asked, (std::vector<std::string>{"1", "3", "4"}));
  for (const char* name : {"a.ledger", "b.ledger", "c.ledger"}) EXPECT_FALSE(Exists(name)) << name;
}

TEST_F(CleanUpEarlierRunsTest, LeavesWhatIsNotItsOwn) {
  const std::string otherClient = Ledger({kAccount.endpoint, "client-2"}, {"1"});
  const std::string otherEndpoint = Ledger({"https://elsewhere", kAccount.clientId}, {"2"});
  const std::string noHeader = LedgerCreatedLine("3");
  const std::string garbage = "endpoint x y\n\x01\x02 created\n";
  const std::string notALedger = Ledger(kAccount, {"4"});
  Write("other-client.ledger", otherClient);
  Write("other-endpoint.ledger", otherEndpoint);
  Write("no-header.ledger", noHeader);
  Write("garbage.ledger", garbage);
  Write("notes.txt", notALedger);
  // This name consists of the suffix alone. A ledger name has to be longer than the suffix, so the
  // file is passed over despite its valid content.
  Write(".ledger", notALedger);
  Write("live.ledger", Ledger(kAccount, {"5"}));
  // The lock is held until the test ends, standing in for a process that is still running.
  auto live = LockedFile::TryLock(Dir() + "/live.ledger");
  ASSERT_TRUE(live.ok());

  Result<int> n = Clean();
  ASSERT_TRUE(n.ok()) << n.error().Text();
  EXPECT_EQ(*n, 0);
  EXPECT_TRUE(deleter_.asked.empty());
  EXPECT_EQ(Read("other-client.ledger"), otherClient);
  EXPECT_EQ(Read("other-endpoint.ledger"), otherEndpoint);
  EXPECT_EQ(Read("no-header.ledger"), noHeader);
  EXPECT_EQ(Read("garbage.ledger"), garbage);
  EXPECT_EQ(Read("notes.txt"), notALedger);
  EXPECT_EQ(Read(".ledger"), notALedger);
  EXPECT_EQ(Read("live.ledger"), Ledger(kAccount, {"5"}));
}

TEST_F(CleanUpEarlierRunsTest, LedgerWithoutAWholeLineIsRemoved) {
  Write("empty.ledger", "");
  // The cut has to fall before the header's newline. The endpoint and client id alone take 26
  // characters, so 20 end inside the first line.
  Write("torn.ledger", Ledger(kAccount, {}).substr(0, 20));
  Result<int> n = Clean();
  ASSERT_TRUE(n.ok());
  EXPECT_FALSE(Exists("empty.ledger"));
  EXPECT_FALSE(Exists("torn.ledger"));
  EXPECT_TRUE(deleter_.asked.empty());
}

// Document 2 fails with 503 and keeps its ledger. Document 3 answers 404, so it is marked as
// deleted but not counted, and the run still goes on to ledger b.
TEST_F(CleanUpEarlierRunsTest, FailedDeletionKeepsItsLedgerAndTheRestGoesOn) {
  Write("a.ledger", Ledger(kAccount, {"1", "2", "3"}));
  Write("b.ledger", Ledger(kAccount, {"4"}));
  deleter_.errors = {{"2", ServiceError(503)}, {"3", ServiceError(404)}};
  Result<int> n = Clean();
  EXPECT_EQ(n.error().Text(), "Error deleting document 2: no");
  // The result holds a count and an error together, so has_value() is checked here where ok()
  // would not do.
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 2) << "1 and 4; 3 was gone already";
  EXPECT_EQ(deleter_.asked, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_FALSE(Exists("b.ledger"));
  ASSERT_TRUE(Exists("a.ledger"));
  EXPECT_EQ(ReadLedger(Read("a.ledger")).outstanding, std::vector<std::string>{"2"});

  // The next cleanup asks only for what is still outstanding.
  deleter_.asked.clear();
  deleter_.errors.clear();
  n = Clean();
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 1);
  EXPECT_EQ(deleter_.asked, std::vector<std::string>{"2"});
  EXPECT_FALSE(Exists("a.ledger"));
}

// The cancelled deletion of 1 ends the work on ledger a, and the next pass of the outer loop
// returns before b is opened. Document 1 was not confirmed as deleted, so it stays outstanding
// along with 2.
TEST_F(CleanUpEarlierRunsTest, InterruptStopsBeforeTheNextDeletion) {
  Write("a.ledger", Ledger(kAccount, {"1", "2"}));
  Write("b.ledger", Ledger(kAccount, {"3"}));
  deleter_.interruptAt = "1";
  Result<int> n = Clean(Context::WithCancel());
  // The cleanup wraps the deletion's error, so the test looks for the cancellation with Is instead
  // of comparing text.
  EXPECT_TRUE(n.error().Is(ErrCanceled())) << n.error().Text();
  EXPECT_EQ(deleter_.asked, std::vector<std::string>{"1"});
  EXPECT_EQ(ReadLedger(Read("a.ledger")).outstanding, (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(Exists("b.ledger"));
}

// Lists the documents it is given.
class fakeGetter : public DocumentGetter {
 public:
  Result<DocumentList> GetAll(const Context&) override {
    ++listings;
    return listed;
  }
  DocumentList listed;
  int listings = 0;
};

TEST_F(CleanUpEarlierRunsTest, LostAnswersOfDeadLedgersAreSettledTogetherWithOneListing) {
  const std::string hash(64, 'a');
  // Two dead runs of the same file: "a" held "copy" before it began; "b" began after "a" died.
  Write("a.ledger", Ledger(kAccount, {"1"}) + LedgerBeforeLine({"copy"}) +
                        LedgerUploadLine(1, hash, 5) + LedgerUploadLine(2, hash, 5));
  Write("b.ledger",
        Ledger(kAccount, {}) + LedgerBeforeLine({"copy", "lost-a"}) + LedgerUploadLine(1, hash, 5));
  fakeGetter getter;
  getter.listed = {Document{"copy", 5, hash, "txt"}, Document{"lost-a", 5, hash, "txt"},
                   Document{"lost-b", 5, hash, "txt"}};

  Result<int> kept = Clean();
  EXPECT_EQ(*kept, 1) << "without a getter only the ids are deleted";
  EXPECT_TRUE(Exists("a.ledger"));
  EXPECT_TRUE(Exists("b.ledger"));

  deleter_.asked.clear();
  Result<int> n = CleanUpEarlierRuns(Context::Background(), deleter_, Dir(), kAccount, &getter);
  ASSERT_TRUE(n.ok()) << n.error().Text();
  EXPECT_EQ(getter.listings, 1);
  // One document per upload at most, none that a run's ledger says was there before it began.
  EXPECT_EQ(deleter_.asked, (std::vector<std::string>{"lost-a", "lost-b"}));
  EXPECT_EQ(*n, 2);
  EXPECT_FALSE(Exists("a.ledger"));
  EXPECT_FALSE(Exists("b.ledger"));
}

}  // namespace
}  // namespace pelko
