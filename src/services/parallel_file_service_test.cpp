/*
 * Runs ParallelFileService over real files in a temporary directory, with the document listing and
 * the per-file operation replaced by fakes, and checks the error it returns, the events its
 * handler records and the calls the operation receives. The stored-document count given to the
 * fake listing sets the number of free slots out of 30, and with it the number of workers: 29
 * stored leaves one slot and so a fixed file order. The text written into a file decides how the
 * fake operation answers for it. Tests on default settings go through RunService; those that need
 * Configure, outcomes or slot-wait times build the service themselves.
 */
#include "services/parallel_file_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "testing/recording_progress_handler.h"
#include "testing/semaphore.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

// Lists `stored` documents, or fails with `err`.
class FakeDocumentGetter : public DocumentGetter {
 public:
  // A default Error tests as false, so leaving out `err` gives a listing that succeeds.
  explicit FakeDocumentGetter(size_t stored, Error err = Error())
      : stored_(stored), err_(std::move(err)) {}
  Result<DocumentList> GetAll(const Context&) override {
    // Counted before the error check, so a listing that fails is counted as well.
    ++calls;
    if (err_) return err_;
    return DocumentList(stored_);
  }
  // Atomic because the getter makes no assumption about the thread it is called on.
  std::atomic<int> calls{0};

 private:
  size_t stored_;
  Error err_;
};

// A single-file operation that reads the file to its end (as the upload would), keeps the stream
// to check later that it was closed, and answers with the file's text as a ClassificationResult:
// files whose text starts with "fail" fail with `serviceError`. `during` runs inside every call.
class FakeFileOperation {
 public:
  // Tests compare this object by identity (SameAs, Is) as well as by text, so the operation has to
  // return this very error and not a new one with the same words.
  const Error serviceError = Error::New("service says no");
  // May be left empty. It runs with `mu_` released, so it can block for long without holding up
  // other workers or Calls().
  std::function<void()> during;

  // The shared pointer keeps the stream object alive after the operation returns; without it a
  // test could not probe whether the service closed the stream.
  struct Call {
    std::string text;
    std::shared_ptr<ReadCloser> file;
  };
  // Hands out a copy taken under the lock, so callers can loop over it while workers are still
  // adding calls.
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }

  // The operation; it refers to this fake, which must outlive the runs.
  FileOperation Operation() {
    return [this](const Context& ctx,
                  const std::shared_ptr<ReadCloser>& file) -> Result<ProcessingResult> {
      // The text is read from the stream the service opened, so a file that cannot be opened never
      // gets this far and leaves no entry in `calls_`.
      Result<std::string> text = ReadAll(*file);
      if (!text.ok()) return text.error();
      {
        // Recorded ahead of the cancellation and "fail" checks, so Calls() counts files that were
        // sent and then failed, not just the successful ones. The inner scope ends the lock before
        // `during` runs.
        std::lock_guard<std::mutex> lock(mu_);
        calls_.push_back(Call{*text, file});
      }
      if (during) during();
      // Checked after `during`, so a call that was held there notices a cancellation that came
      // meanwhile. Cancellation takes precedence over a "fail" text.
      if (ctx.IsCanceled()) return ctx.Err();
      if (text->rfind("fail", 0) == 0) return serviceError;
      ClassificationResult r;
      r.DocumentType = *text;
      return ProcessingResult(std::move(r));
    };
  }

 private:
  std::mutex mu_;
  std::vector<Call> calls_;
};

// Gets back the file text that the fake operation stored in DocumentType; it fits classification
// results only.
std::string TextOf(const ProcessingResult& value) {
  return std::get<ClassificationResult>(value).DocumentType;
}

// Runs one service over the fakes with the classify command's message.
Error RunService(FakeFileOperation& op, std::shared_ptr<DocumentGetter> getter,
                 std::shared_ptr<ProgressHandler> handler, const std::vector<std::string>& files,
                 const char* message = "Error classifying file %s") {
  // Configure is not called, so these runs keep the service's default settings, under which the
  // first failing file ends the run.
  ParallelFileService service(op.Operation(), message, std::move(getter), std::move(handler));
  return service.ProcessAll(Context::Background(), files);
}

class ParallelServices : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = temp_.path(); }

  // The temporary stream is destroyed at the end of its statement, which flushes and closes the
  // file before the path is handed out. Reusing a name within a test overwrites the earlier file.
  std::string File(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    return path;
  }
  // Builds a path without creating anything there, so opening it fails.
  std::string Missing(const std::string& name) { return (dir_ / name).string(); }

  TempDir temp_{"pelko-services-"};
  fs::path dir_;
};

TEST_F(ParallelServices, HandsEveryOpenFileToTheOperationAndClosesIt) {
  const std::vector<std::string> files = {File("a.pdf", "alpha"), File("b.pdf", "beta")};
  FakeFileOperation op;
  auto handler = std::make_shared<RecordingProgressHandler>();
  Error err = RunService(op, std::make_shared<FakeDocumentGetter>(0), handler, files);
  ASSERT_FALSE(err) << err.Text();
  std::map<std::string, ProcessingResult> results = handler->Results();
  ASSERT_EQ(results.size(), 2u);
  // Looked up by path because two files on 30 free slots get two workers, and their results may
  // arrive in either order. For the same reason only the first and last events are checked below.
  EXPECT_EQ(TextOf(results[files[0]]), "alpha");
  EXPECT_EQ(TextOf(results[files[1]]), "beta");
  ASSERT_EQ(op.Calls().size(), 2u);
  for (const auto& call : op.Calls()) {
    char byte;
    // Reading from a closed stream must fail, so a successful read means the service never closed
    // it.
    EXPECT_FALSE(call.file->Read(&byte, 1).ok()) << "the file was left open";
  }
  EXPECT_EQ(handler->Events().front(), "start 2");
  EXPECT_EQ(handler->Events().back(), "finish");
}

TEST_F(ParallelServices, NamesTheFileInItsErrorsWithTheCommandsMessage) {
  const std::string missing = Missing("missing.pdf");
  const std::string failing = File("failing.pdf", "fail");
  for (const char* message : {"Error classifying file %s", "Error reading file %s"}) {
    SCOPED_TRACE(message);
    // This constructor takes the first n characters, here all but the trailing "%s": "Error
    // classifying file %s" has 25 characters, so the prefix is the first 23, ending in the space.
    const std::string prefix = std::string(message, std::string(message).size() - 2);
    FakeFileOperation op;
    auto handler = std::make_shared<RecordingProgressHandler>();
    Error err =
        RunService(op, std::make_shared<FakeDocumentGetter>(0), handler, {missing}, message);
    EXPECT_EQ(err.Text(), prefix + missing + ": open " + missing + ": no such file or directory");
    EXPECT_TRUE(op.Calls().empty()) << "nothing is sent for a file that cannot be opened";

    err = RunService(op, std::make_shared<FakeDocumentGetter>(0), handler, {failing}, message);
    EXPECT_EQ(err.Text(), prefix + failing + ": service says no");
    // The text alone would also match a copied message; this shows that the operation's own error
    // object is kept as the cause under the file name.
    EXPECT_TRUE(err.Cause().SameAs(op.serviceError));
  }
}

TEST_F(ParallelServices, CountsFreeSlotsBeforeReportingAnything) {
  const Error listingErr = Error::New("Get \"/documents\": connection refused");
  struct Case {
    const char* name;
    // Out of 30 slots: 30 leaves none, and 31 would leave -1, which has to count as full too and
    // not turn into a worker count.
    int stored;
    Error listing;
    Error want;
  };
  const std::vector<Case> cases = {
      {"full account", 30, Error(), ErrDocSlotsFull()},
      {"over-full account", 31, Error(), ErrDocSlotsFull()},
      {"listing fails", 0, listingErr, listingErr},
  };
  // The empty list is included to show that, by default, having nothing to process does not skip
  // the slot check.
  const std::vector<std::string> fileSets[] = {{File("a.pdf", "alpha")}, {}};
  for (const Case& c : cases) {
    for (const auto& files : fileSets) {
      SCOPED_TRACE(std::string(c.name) + ", files: " + std::to_string(files.size()));
      FakeFileOperation ops;
      auto handler = std::make_shared<RecordingProgressHandler>();
      auto getter = std::make_shared<FakeDocumentGetter>(c.stored, c.listing);
      Error err = RunService(ops, getter, handler, files);
      // SameAs demands the error itself: a failure before the first file has no file name to be
      // wrapped with.
      EXPECT_TRUE(err.SameAs(c.want)) << err.Text();
      EXPECT_EQ(getter->calls.load(), 1);
      // Not even a "start" is recorded, since the slots are counted before the handler hears of
      // the run.
      EXPECT_TRUE(handler->Events().empty());
      EXPECT_TRUE(ops.Calls().empty());
    }
  }
  EXPECT_EQ(ErrDocSlotsFull().Text(), "all document slots are full");
}

TEST_F(ParallelServices, EmptyFileListCountsSlotsAndSucceeds) {
  FakeFileOperation ops;
  auto handler = std::make_shared<RecordingProgressHandler>();
  auto getter = std::make_shared<FakeDocumentGetter>(0);
  Error err = RunService(ops, getter, handler, {});
  EXPECT_FALSE(err);
  EXPECT_EQ(getter->calls.load(), 1);
  // With free slots an empty run is still announced and finished, unlike a run refused by the slot
  // count, which records no events.
  EXPECT_EQ(handler->Events(), (std::vector<std::string>{"start 0", "finish"}));
}

// Every call holds its worker until the test lets one go; the next is let go only once the
// service has started as many calls as it can, so the peak is the number of workers.
TEST_F(ParallelServices, RunsOneWorkerPerFreeSlotButNoMoreThanFiles) {
  struct Case {
    int files, stored, workers;
  };
  // Workers are min(files, 30 - stored): 5 files on 30 slots give 5, 100 files on 10 slots give
  // 10, and 3 files on 1 slot give 1. The cases cover both sides of the minimum.
  for (const Case& c : {Case{5, 0, 5}, Case{100, 20, 10}, Case{3, 29, 1}}) {
    SCOPED_TRACE(std::to_string(c.files) + " files, " + std::to_string(30 - c.stored) + " slots");
    std::vector<std::string> files;
    for (int i = 0; i < c.files; ++i) files.push_back(File(std::to_string(i) + ".pdf", "x"));
    FakeFileOperation ops;
    std::mutex mu;
    std::condition_variable cv;
    int started = 0, running = 0, peak = 0;
    // Starts at zero, so a call blocks in `during` until the controller releases it.
    Semaphore gate(0);
    ops.during = [&] {
      {
        std::lock_guard<std::mutex> lock(mu);
        ++started;
        peak = std::max(peak, ++running);
        cv.notify_all();
      }
      // Must be taken without `mu` held; otherwise a blocked call would keep other calls from
      // registering and the controller from checking `started`. `running` drops before the call
      // returns, so a worker is never counted twice when it moves on to its next file.
      gate.acquire();
      std::lock_guard<std::mutex> lock(mu);
      --running;
    };
    // Needs its own thread, started before the run, because ProcessAll keeps this thread busy
    // until the held calls have been let go.
    std::jthread controller([&] {
      for (int done = 0; done < c.files; ++done) {
        std::unique_lock<std::mutex> lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] {
          // `done` calls have been released, and the free workers must have picked up as many new
          // files as remain. With 100 files and 10 workers, done = 0 waits for 10 starts, while
          // done = 95 waits for 95 + min(10, 5) = 100. Without the inner minimum the last rounds
          // would wait for calls that cannot come.
          return started >= done + std::min(c.workers, c.files - done);
        }));
        gate.release();
      }
    });
    auto handler = std::make_shared<RecordingProgressHandler>();
    Error err = RunService(ops, std::make_shared<FakeDocumentGetter>(c.stored), handler, files);
    controller.join();
    EXPECT_FALSE(err) << err.Text();
    EXPECT_EQ(peak, c.workers);
    EXPECT_EQ(handler->Results().size(), static_cast<size_t>(c.files));
  }
}

TEST_F(ParallelServices, MissingFileStopsTheRunAndIsNamed) {
  const std::string missing = Missing("missing.pdf");
  const std::vector<std::string> files = {File("a.pdf", "alpha"), missing, File("c.pdf", "gamma"),
                                          File("d.pdf", "delta"), File("e.pdf", "epsilon")};
  FakeFileOperation ops;
  auto handler = std::make_shared<RecordingProgressHandler>();
  // One free slot: files go one after another, in list order.
  Error err = RunService(ops, std::make_shared<FakeDocumentGetter>(29), handler, files);
  EXPECT_EQ(err.Text(), "Error classifying file " + missing + ": open " + missing +
                            ": no such file or directory");
  std::vector<std::string> events = handler->Events();
  // The least a run can record here is start, the result of a.pdf, the error of missing.pdf and
  // finish.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[1], "notify " + files[0]);
  // Only the beginning is compared, since the event goes on with the error text.
  EXPECT_EQ(events[2].rfind("err " + missing, 0), 0u);
  EXPECT_EQ(events.back(), "finish");
  // While the failure is handled the worker may already run c.pdf and d.pdf may be on its way;
  // both then fail as cancelled. e.pdf never starts.
  for (const auto& e : events) EXPECT_EQ(e.find("e.pdf"), std::string::npos) << e;
  for (const auto& call : ops.Calls()) EXPECT_NE(call.text, "epsilon");
  // How far these two get depends on timing, so an error for them is optional, but if there is one
  // it must be a cancellation.
  for (size_t late : {2u, 3u}) {
    if (handler->Errors().count(files[late])) {
      EXPECT_TRUE(handler->Errors()[files[late]].Is(ErrCanceled()));
    }
  }
}

TEST_F(ParallelServices, AFailureOfEveryFileStopsAKeepGoingRunBeforeTheNextUpload) {
  std::vector<std::string> files = {File("a.pdf", "alpha"), File("b.pdf", "fail"),
                                    File("c.pdf", "gamma"), File("d.pdf", "delta")};
  FakeFileOperation op;
  auto handler = std::make_shared<RecordingProgressHandler>();
  ParallelFileService service(op.Operation(), "Error classifying file %s",
                              std::make_shared<FakeDocumentGetter>(29), handler);
  // The service's answer for b.pdf matches by identity through Is, so that single failure ends a
  // run that otherwise tolerates failures. `op` is captured by reference and is declared before
  // the service, so it outlives it.
  service.Configure({.keepGoing = true, .failsEveryFile = [&op](const Error& err) {
                       return err.Is(op.serviceError);
                     }});
  std::vector<FileOutcome> outcomes;
  Error err = service.ProcessAll(Context::Background(), files, &outcomes);
  // The error names the file that caused the stop, not a count such as "1 of 4 files failed".
  EXPECT_EQ(err.Text(), "Error classifying file " + files[1] + ": service says no");
  // One slot: files go one by one, and the one handed over at the stop is never sent.
  EXPECT_EQ(op.Calls().size(), 2u);
  using S = FileOutcome::Status;
  // Outcomes are in list order, so their indexes match those of `files`.
  EXPECT_EQ(outcomes[0].status, S::kOk);
  EXPECT_EQ(outcomes[1].status, S::kFailed);
  for (size_t i : {2u, 3u}) {
    // Both are possible, depending on whether the file had been handed to the worker when the stop
    // came.
    EXPECT_TRUE(outcomes[i].status == S::kCancelled || outcomes[i].status == S::kNotStarted);
  }
  std::vector<std::string> events = handler->Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "stopping"), events.end());
}

TEST_F(ParallelServices, WithKeepGoingOtherFailuresDoNotStopTheRun) {
  std::vector<std::string> files = {File("a.pdf", "fail"), File("b.pdf", "beta")};
  FakeFileOperation op;
  auto handler = std::make_shared<RecordingProgressHandler>();
  ParallelFileService service(op.Operation(), "Error classifying file %s",
                              std::make_shared<FakeDocumentGetter>(29), handler);
  // The predicate turns every failure down, so the failure of a.pdf concerns that file alone and
  // b.pdf is still sent.
  service.Configure({.keepGoing = true, .failsEveryFile = [](const Error&) { return false; }});
  Error err = service.ProcessAll(Context::Background(), files);
  EXPECT_EQ(err.Text(), "1 of 2 files failed");
  EXPECT_EQ(op.Calls().size(), 2u);
}

// An upload turned away as full is tried again with the flag, and stops the run without it
// (even when failing files are tolerated).
TEST_F(ParallelServices, WaitingForSlotsTriesTurnedAwayUploadsAgain) {
  const std::vector<std::string> files = {File("a.pdf", "alpha"), File("b.pdf", "beta"),
                                          File("c.pdf", "gamma")};
  for (bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "waiting for slots" : "not waiting");
    std::mutex mu;
    // Counts the uploads of b.pdf alone, because the text is compared before the increment.
    std::map<std::string, int> attempts;
    // b.pdf is turned away twice, as the service answers a full account; the others go through.
    FileOperation op = [&](const Context&,
                           const std::shared_ptr<ReadCloser>& file) -> Result<ProcessingResult> {
      Result<std::string> text = ReadAll(*file);
      if (!text.ok()) return text.error();
      std::lock_guard<std::mutex> lock(mu);
      // The first and second attempts are refused and the third goes through. Wrapping keeps
      // ErrDocSlotsFull recognisable beneath the "409" text, which is what the service has to act
      // on.
      if (*text == "beta" && ++attempts[*text] <= 2) return Error::Wrap(ErrDocSlotsFull(), "409");
      ClassificationResult r;
      r.DocumentType = *text;
      return ProcessingResult(std::move(r));
    };
    auto handler = std::make_shared<RecordingProgressHandler>();
    auto getter = std::make_shared<FakeDocumentGetter>(0);
    ParallelFileService service(op, "Error classifying file %s", getter, handler);
    ParallelFileService::Settings settings;
    settings.keepGoing = true;
    settings.maxWorkers = 1;  // one at a time: b.pdf's waits hold up c.pdf
    settings.waitForSlots = wait;
    // One-millisecond retries keep the two waits short.
    settings.polling = SlotPolling{.firstRetry = std::chrono::milliseconds(1),
                                   .maxRetry = std::chrono::milliseconds(1),
                                   .reportAfter = std::chrono::hours(1)};
    service.Configure(settings);
    std::vector<FileOutcome> outcomes;
    Error err = service.ProcessAll(Context::Background(), files, &outcomes);
    ASSERT_EQ(outcomes.size(), 3u);
    if (wait) {
      EXPECT_FALSE(err) << err.Text();
      EXPECT_EQ(handler->Results().size(), 3u);
      // An attempt reads its stream to the end, so a retry must start again from the first byte;
      // continuing on the used stream would yield an empty text.
      EXPECT_EQ(TextOf(handler->Results()[files[1]]), "beta") << "read whole on its last try";
      EXPECT_EQ(outcomes[0].slotWaits, 0);
      // One wait for each of the two refusals; the neighbouring files were never refused and have
      // none.
      EXPECT_EQ(outcomes[1].slotWaits, 2);
      EXPECT_EQ(outcomes[2].slotWaits, 0);
      for (const auto& outcome : outcomes) EXPECT_EQ(outcome.status, FileOutcome::Status::kOk);
      // With one worker nothing else was in flight: each turned-away upload stalled the run
      // briefly, which sends no listing.
      EXPECT_EQ(getter->calls.load(), 1);
      EXPECT_GT(service.SlotWaitTime(), std::chrono::milliseconds(0));
    } else {
      // Although keepGoing is set, the first refusal becomes the run's error under its file name,
      // and not "1 of 3 files failed".
      EXPECT_EQ(err.Text(),
                "Error classifying file " + files[1] + ": 409: all document slots are full");
      EXPECT_EQ(outcomes[1].status, FileOutcome::Status::kFailed);
      EXPECT_EQ(getter->calls.load(), 1);
    }
  }
}

TEST_F(ParallelServices, WaitingForSlotsWithNoFilesDoesNotWait) {
  FakeFileOperation ops;
  auto handler = std::make_shared<RecordingProgressHandler>();
  // Since this count never changes, a service that waited for a slot before noticing the empty
  // list would not return.
  auto getter = std::make_shared<FakeDocumentGetter>(30);  // full, and stays so
  ParallelFileService service(ops.Operation(), "Error classifying file %s", getter, handler);
  ParallelFileService::Settings settings;
  settings.waitForSlots = true;
  service.Configure(settings);
  // The same full account and empty list give ErrDocSlotsFull when waitForSlots is off; with it
  // on, the run succeeds because no file needs a slot.
  EXPECT_FALSE(service.ProcessAll(Context::Background(), {}));
  EXPECT_EQ(handler->Events(), (std::vector<std::string>{"start 0", "finish"}));
  EXPECT_EQ(service.SlotWaitTime(), std::chrono::milliseconds(0));
}

}  // namespace
}  // namespace pelko
