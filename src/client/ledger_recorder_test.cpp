/*
 * Runs LedgerRecorder against in-memory fakes of the service and checks the ledger files it leaves
 * in a real temporary directory. One fake hands out counted ids and ignores the body, so its tests
 * see no upload lines; the other reads the body through, which is what makes the recorder write
 * them. Expected contents are put together with the same line functions the recorder uses, so the
 * tests fix which lines are written and in what order, not how a line is spelled.
 */
#include "client/ledger_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "net/error_checker.h"
#include "platform/file_stream.h"
#include "platform/locked_file.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

const LedgerAccount kAccount{"http://127.0.0.1:1", "client-1"};

// The error the documents client returns for a response with `status`.
Error ServiceError(int status) {
  // Goes through the real ErrorChecker so that HttpStatusOf finds the status in the error, which
  // is what the recorder decides by. The JSON message becomes the error's text, "no".
  Response resp;
  resp.statusCode = status;
  resp.body = std::make_shared<BytesReader>(R"({"message":"no"})");
  return ErrorChecker().CheckForErrors(resp);
}

// Creates documents with the ids it is given, in turn, and answers deletions from a script (no
// error unless scripted). Thread-safe.
class fakeDocuments : public DocumentCreator, public DocumentDeleter {
 public:
  // The lock guards the counter, since WorkerThreadsShareOneLedger calls this from eight threads
  // at once.
  Result<Document> Create(const Context&, std::shared_ptr<ReadCloser>) override {
    std::lock_guard lock(mutex_);
    if (createError) return createError;
    // Counts up before use, so the first id is "1"; the tests script deletions and expect lines by
    // these ids. A scripted failure uses up no id.
    return Document{std::to_string(++created), 1, "", "txt"};
  }
  // Does not check that the id was ever created: an unknown one is deleted without error.
  Error Delete(const Context&, const std::string& id) override {
    std::lock_guard lock(mutex_);
    auto it = deleteErrors.find(id);
    return it == deleteErrors.end() ? Error() : it->second;
  }

  Error createError;
  int created = 0;
  std::map<std::string, Error> deleteErrors;

 private:
  std::mutex mutex_;
};

class LedgerRecorderTest : public ::testing::Test {
 protected:
  // Gives no getter, so these ledgers have no "before" line after the header.
  std::shared_ptr<LedgerRecorder> NewRecorder() {
    return std::make_shared<LedgerRecorder>(docs_, docs_, dir_.Path("state/ledger"), kAccount);
  }
  // Sends no file, so there is no upload sequence and the created line names none. A failed create
  // gives "", which no expected id equals.
  std::string Create(LedgerRecorder& recorder) {
    Result<Document> doc = recorder.Create(Context::Background(), nullptr);
    EXPECT_TRUE(doc.ok()) << doc.error().Text();
    return doc.ok() ? doc->Id : "";
  }
  // The error code keeps a missing directory from throwing: it gives an empty list. An empty
  // result therefore does not tell whether the directory is gone too, and tests that care ask
  // fs::exists.
  std::vector<fs::path> Ledgers() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_.Path("state/ledger"), ec)) {
      found.push_back(entry.path());
    }
    return found;
  }
  // Opens the file separately while the recorder may still hold its lock; the lock does not keep
  // readers out.
  static std::string Content(const fs::path& path) {
    auto file = OpenForReading(path.string());
    return file.ok() ? *ReadAll(**file) : "";
  }

  TempDir dir_;
  std::shared_ptr<fakeDocuments> docs_ = std::make_shared<fakeDocuments>();
};

TEST_F(LedgerRecorderTest, FileLivesExactlyWhileDocumentsAreOutstanding) {
  auto recorder = NewRecorder();
  EXPECT_FALSE(fs::exists(dir_.Path("state"))) << "nothing is made before the first document";

  ASSERT_EQ(Create(*recorder), "1");
  ASSERT_EQ(Ledgers().size(), 1u);
  const fs::path first = Ledgers()[0];
  EXPECT_EQ(first.extension(), ".ledger");
  EXPECT_EQ(fs::status(first).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  for (const char* made : {"state", "state/ledger"}) {
    EXPECT_EQ(fs::status(dir_.Path(made)).permissions(), fs::perms::owner_all) << made;
  }
  EXPECT_EQ(Content(first), LedgerHeader(kAccount) + LedgerCreatedLine("1"));

  ASSERT_EQ(Create(*recorder), "2");
  // An Error is true when it holds one, so EXPECT_FALSE here means that the deletion succeeded.
  EXPECT_FALSE(recorder->Delete(Context::Background(), "1"));
  // The ledger is only appended to: the created line of "1" stays and the deleted line cancels it.
  EXPECT_EQ(Content(first), LedgerHeader(kAccount) + LedgerCreatedLine("1") +
                                LedgerCreatedLine("2") + LedgerDeletedLine("1"));
  EXPECT_FALSE(recorder->Delete(Context::Background(), "2"));
  EXPECT_TRUE(Ledgers().empty()) << "removed with its last document";
  EXPECT_FALSE(fs::exists(dir_.Path("state"))) << "and so are the directories made for it";

  ASSERT_EQ(Create(*recorder), "3");
  ASSERT_EQ(Ledgers().size(), 1u);
  // The recorder dropped its file and directories with document "2", so this create goes through
  // newLedger again, with a new random name and a second header.
  EXPECT_NE(Ledgers()[0], first) << "a new file, not a new life for the old name";
  EXPECT_EQ(Content(Ledgers()[0]), LedgerHeader(kAccount) + LedgerCreatedLine("3"));
}

TEST_F(LedgerRecorderTest, FailedDeletionStaysListedAndNotFoundCountsAsDeleted) {
  // 503 leaves "1" outstanding, while 404 means "2" is gone and is written down as deleted.
  docs_->deleteErrors = {{"1", ServiceError(503)}, {"2", ServiceError(404)}};
  fs::path ledger;
  {
    // The scope ends the recorder while "1" is still outstanding. Its destruction releases the
    // lock but does not remove the file, which is read and locked afterwards.
    auto recorder = NewRecorder();
    ASSERT_EQ(Create(*recorder), "1");
    ASSERT_EQ(Create(*recorder), "2");
    ledger = Ledgers().at(0);
    EXPECT_FALSE(LockedFile::TryLock(ledger.string()).ok()) << "locked while the recorder lives";

    Error failed = recorder->Delete(Context::Background(), "1");
    EXPECT_EQ(failed.Text(), "no") << "passed on unchanged";
    Error gone = recorder->Delete(Context::Background(), "2");
    EXPECT_EQ(HttpStatusOf(gone), 404) << "passed on unchanged";
  }
  EXPECT_EQ(ReadLedger(Content(ledger)).outstanding, std::vector<std::string>{"1"});
  EXPECT_TRUE(LockedFile::TryLock(ledger.string()).ok()) << "released with the recorder";
}

TEST_F(LedgerRecorderTest, DirectoriesItDidNotMakeOrThatHoldOtherLedgersStay) {
  // Made before the recorder, so "state" is not among the directories it made and must outlive the
  // ledger; only "state/ledger" may go.
  fs::create_directories(dir_.Path("state"));
  auto recorder = NewRecorder();
  ASSERT_EQ(Create(*recorder), "1");
  EXPECT_FALSE(recorder->Delete(Context::Background(), "1"));
  EXPECT_TRUE(fs::is_directory(dir_.Path("state")));
  EXPECT_FALSE(fs::exists(dir_.Path("state/ledger")));

  ASSERT_EQ(Create(*recorder), "2");
  // With this file present the directory cannot be removed, so removeLedger stops there and keeps
  // it in madeDirectories_ for a later try.
  dir_.WriteFile("state/ledger/other.ledger", "another process's");
  EXPECT_FALSE(recorder->Delete(Context::Background(), "2"));
  EXPECT_EQ(Ledgers(), std::vector<fs::path>{dir_.Path("state/ledger/other.ledger")});

  // Once the other ledger is gone, the directory made earlier goes with this one's next ledger.
  fs::remove(dir_.Path("state/ledger/other.ledger"));
  // The directory exists already and is not made again; it can still be removed below because the
  // recorder remembers it from its first ledger.
  ASSERT_EQ(Create(*recorder), "3");
  EXPECT_FALSE(recorder->Delete(Context::Background(), "3"));
  EXPECT_FALSE(fs::exists(dir_.Path("state/ledger")));
  EXPECT_TRUE(fs::is_directory(dir_.Path("state")));
}

TEST_F(LedgerRecorderTest, NothingIsRecordedWithoutAnId) {
  auto recorder = NewRecorder();
  docs_->createError = Error::New("upload refused");
  // Without a file there is no sequence to mark unmade, so the failed create writes nothing.
  EXPECT_EQ(recorder->Create(Context::Background(), nullptr).error().Text(), "upload refused");
  // A deletion of a document this recorder never created is passed on and not written down.
  EXPECT_FALSE(recorder->Delete(Context::Background(), "7"));
  EXPECT_FALSE(fs::exists(dir_.Path("state")));
}

TEST_F(LedgerRecorderTest, UnwritableLedgerChangesNoOutcome) {
  dir_.WriteFile("state", "a file where the directory should be");
  // This recorder has no callback either, so the failure to make a ledger must pass without one
  // being called.
  auto recorder = NewRecorder();
  EXPECT_EQ(Create(*recorder), "1");
  EXPECT_FALSE(recorder->Delete(Context::Background(), "1"));
}

TEST_F(LedgerRecorderTest, UnwritableLedgerIsToldOnceWithItsReason) {
  dir_.WriteFile("state", "a file where the directory should be");
  std::vector<std::string> told;
  auto recorder =
      std::make_shared<LedgerRecorder>(docs_, docs_, dir_.Path("state/ledger"), kAccount, nullptr,
                                       [&told](const std::string& dir, const Error& reason) {
                                         // Runs under the recorder's lock, so it only stores the
                                         // text and must not call the recorder.
                                         told.push_back(dir + " | " + reason.Text());
                                       });
  // Each document after the ledger is gone tries anew; only the first failure is told.
  for (int i = 0; i < 3; ++i) {
    // Each create finds no ledger and tries to make one, so newLedger fails three times in all.
    const std::string id = Create(*recorder);
    EXPECT_FALSE(recorder->Delete(Context::Background(), id));
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], dir_.Path("state/ledger") + " | mkdir " + dir_.Path("state/ledger") +
                         ": not a directory");
}

TEST_F(LedgerRecorderTest, WorkerThreadsShareOneLedger) {
  auto recorder = NewRecorder();
  // Never deleted while the workers run. Without it the outstanding count could fall to zero
  // between their documents, and the ledger would be removed and begun again, losing the lines
  // counted below.
  const std::string keep = Create(*recorder);
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        Result<Document> doc = recorder->Create(Context::Background(), nullptr);
        // A fatal failure here returns from the lambda only, so it ends this worker and not the
        // test.
        ASSERT_TRUE(doc.ok());
        EXPECT_FALSE(recorder->Delete(Context::Background(), doc->Id));
      }
    });
  }
  for (auto& w : workers) w.join();
  ASSERT_EQ(Ledgers().size(), 1u) << "kept open by the first document throughout";
  std::string text = Content(Ledgers()[0]);
  // Two header lines, one created line for the kept document, and a created and a deleted line for
  // each of the 400 others: 803.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 1 + 2 * 8 * 50);
  EXPECT_EQ(ReadLedger(text).outstanding, std::vector<std::string>{keep});
  EXPECT_FALSE(recorder->Delete(Context::Background(), keep));
  EXPECT_TRUE(Ledgers().empty());
}

// Reads the upload's body through as a transport would, `attempts` times (each after a rewind),
// and answers the last attempt with `answer`; lists `listed`. The account's side of a retried
// upload whose earlier answers were lost.
class uploadingDocuments : public DocumentCreator, public DocumentDeleter, public DocumentGetter {
 public:
  Result<Document> Create(const Context&, std::shared_ptr<ReadCloser> body) override {
    auto* rewinder = dynamic_cast<Rewinder*>(body.get());
    for (int i = 0; i < attempts; ++i) {
      if (rewinder != nullptr) {
        EXPECT_FALSE(rewinder->Rewind());
      }
      // Reading to the end is what makes the body report its upload, so three attempts give
      // sequences 1, 2 and 3, and the answer belongs to the last.
      EXPECT_TRUE(ReadAll(*body).ok());
    }
    return answer;
  }
  Error Delete(const Context&, const std::string& id) override {
    deleted.push_back(id);
    return Error();
  }
  Result<DocumentList> GetAll(const Context&) override {
    // Counted so that a test can tell whether settling asked for a listing.
    ++listings;
    return listed;
  }

  int attempts = 1;
  Result<Document> answer = Document{"made", 3, "", "txt"};
  DocumentList listed;
  int listings = 0;
  std::vector<std::string> deleted;
};

class LedgerRecorderUploadTest : public LedgerRecorderTest {
 protected:
  // Hides the base fixture's function rather than overriding it, so tests of this fixture get a
  // recorder that can also list.
  std::shared_ptr<LedgerRecorder> NewRecorder() {
    return std::make_shared<LedgerRecorder>(account_, account_, dir_.Path("state/ledger"), kAccount,
                                            account_);
  }
  Result<Document> Upload(LedgerRecorder& recorder) {
    dir_.WriteFile("upload.txt", "abc");
    auto file = OpenForReading(dir_.Path("upload.txt"));
    EXPECT_TRUE(file.ok());
    return recorder.Create(Context::Background(), *file);
  }
  std::string Text() {
    EXPECT_EQ(Ledgers().size(), 1u);
    return Ledgers().empty() ? "" : Content(Ledgers()[0]);
  }

  // The hash expected, with size 3, for the bytes that Upload sends.
  const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  std::shared_ptr<uploadingDocuments> account_ = std::make_shared<uploadingDocuments>();
};

TEST_F(LedgerRecorderUploadTest, UploadLineComesFirstAndTheAnswerNamesIt) {
  account_->listed = {Document{"kept", 3, kAbc, "txt"}};
  auto recorder = NewRecorder();
  ASSERT_TRUE(recorder->GetAll(Context::Background()).ok());
  account_->listed.push_back(Document{"later", 1, "", "txt"});
  ASSERT_TRUE(recorder->GetAll(Context::Background()).ok());
  ASSERT_TRUE(Upload(*recorder).ok());
  EXPECT_EQ(Text(), LedgerHeader(kAccount) + LedgerBeforeLine({"kept"}) +
                        LedgerUploadLine(1, kAbc, 3) + LedgerCreatedLine("made", 1))
      << "only the first listing is what the account held before";
  EXPECT_FALSE(recorder->Delete(Context::Background(), "made"));
  EXPECT_TRUE(Ledgers().empty());
  // Nothing was lost, so nothing is looked for.
  EXPECT_TRUE(recorder->SettleLostUploads(Context::Background()).ok());
  // Both are the listings made above; settling returned before asking for a third.
  EXPECT_EQ(account_->listings, 2);
}

TEST_F(LedgerRecorderUploadTest, LostAnswersKeepTheLedgerUntilSettled) {
  auto recorder = NewRecorder();
  // Taken while the account is empty, so the ledger says it held nothing before, and documents
  // found later can be told to be this run's.
  ASSERT_TRUE(recorder->GetAll(Context::Background()).ok());
  account_->attempts = 3;
  ASSERT_TRUE(Upload(*recorder).ok());
  // No document is outstanding after this, but uploads 1 and 2 are still unanswered, and they
  // alone keep the file.
  EXPECT_FALSE(recorder->Delete(Context::Background(), "made"));
  LedgerContents contents = ReadLedger(Text());
  EXPECT_EQ(contents.unanswered, (std::vector<LedgerUpload>{{1, kAbc, 3}, {2, kAbc, 3}}))
      << "the third attempt was answered";

  // At the end of the run: the two documents the lost answers made are found and deleted.
  account_->listed = {Document{"lost-1", 3, kAbc, "txt"}, Document{"other", 3, "", "txt"},
                      Document{"lost-2", 3, kAbc, "txt"}};
  // Forgets the deletion of "made", so that the list below holds only what settling deletes.
  account_->deleted.clear();
  Result<int> settled = recorder->SettleLostUploads(Context::Background());
  ASSERT_TRUE(settled.ok()) << settled.error().Text();
  // "other" does not carry the uploaded hash, so it is left alone.
  EXPECT_EQ(*settled, 2);
  EXPECT_EQ(account_->deleted, (std::vector<std::string>{"lost-1", "lost-2"}));
  EXPECT_TRUE(Ledgers().empty());
  EXPECT_FALSE(fs::exists(dir_.Path("state")));
}

TEST_F(LedgerRecorderUploadTest, AnAnswerThatMayHaveBeenAProxysLeavesTheUploadUnanswered) {
  // Only a 4xx other than 408 proves that no document was made. The last case has no HTTP status
  // at all and so counts as unanswered too.
  const struct Case {
    const char* name;
    Error answer;
    bool unanswered;
  } cases[] = {
      {"refused", ServiceError(400), false},
      {"slots full", ServiceError(409), false},
      {"request timeout", ServiceError(408), true},
      {"gateway", ServiceError(502), true},
      {"connection reset", Error::New("connection reset"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An unanswered case leaves its ledger behind, and Text expects exactly one.
    fs::remove_all(dir_.Path("state"));
    auto recorder = NewRecorder();
    ASSERT_TRUE(recorder->GetAll(Context::Background()).ok());
    account_->answer = c.answer;
    EXPECT_FALSE(Upload(*recorder).ok());
    if (c.unanswered) {
      EXPECT_EQ(ReadLedger(Text()).unanswered.size(), 1u);
    } else {
      // The unmade line settles the only upload, so the file is removed right after it is written.
      EXPECT_TRUE(Ledgers().empty()) << "unmade: nothing to look for";
    }
  }
}

}  // namespace
}  // namespace pelko
