/*
 * Runs the classification, extraction, reading and redaction services against real temporary files
 * and fake operations, and checks what they share: slots are counted first, files are opened and
 * closed around the operation, errors name the file, and slots limit the workers. AllServices
 * wraps each service in the same call shape, so one test body can loop over all four. Tests of
 * behaviour that does not depend on the operation use its first entry alone. The fakes record
 * their calls under a lock because the operations run on worker threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <semaphore>
#include <thread>

#include "services/parallel_classification_service.h"
#include "services/parallel_extraction_service.h"
#include "services/parallel_reader_service.h"
#include "services/parallel_redaction_service.h"
#include "services/recording_progress_handler.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

// Lists `stored` documents, or fails with `err`.
class FakeDocumentGetter : public DocumentGetter {
 public:
  // The tests reckon with 30 slots in total, so 0 stored documents leave 30 free, 29 leave one and
  // 30 leave none.
  explicit FakeDocumentGetter(int stored, Error err = Error()) : stored_(stored), err_(err) {}
  Result<DocumentList> GetAll(const Context&) override {
    ++calls;
    // An error wins over the stored count, so a failing listing needs no meaningful number.
    if (err_) return err_;
    return DocumentList(stored_);
  }
  std::atomic<int> calls{0};

 private:
  int stored_;
  Error err_;
};

// All four single-file operations. Each reads the file to its end (as the upload would), keeps
// the stream to check later that it was closed, and answers with the file's text: files whose
// text starts with "fail" fail with `serviceError`. `during` runs inside every call.
class FakeFileOperations : public FileClassifier,
                           public FileExtractor,
                           public FileReader,
                           public FileRedactor {
 public:
  // A single instance per fake, so a test can recognise it by identity beneath the wrapping
  // message.
  const Error serviceError = Error::New("service says no");
  // Set it before the run starts, as the workers read it without a lock. It may block or be
  // entered by several workers at once.
  std::function<void()> during;

  struct Call {
    std::string text;
    std::string argument;  // the classifier or extractor name, or the read mode's number
    ReadProfileArgs profile;
    // Shared ownership keeps the stream alive after its job, so a test can still probe it.
    std::shared_ptr<ReadCloser> file;
  };
  // Returns a copy made under the lock, so the caller can loop over it without holding the lock.
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }

  Result<ClassificationResult> Classify(const Context& ctx, std::shared_ptr<ReadCloser> file,
                                        const std::string& classifierName,
                                        const ReadProfileArgs& profile) override {
    return answer<ClassificationResult>(ctx, file, classifierName, profile, [](std::string t) {
      ClassificationResult r;
      // The file's text travels in an ordinary result field, from which TextOf takes it back.
      r.DocumentType = std::move(t);
      return r;
    });
  }
  Result<ExtractionResult> Extract(const Context& ctx, std::shared_ptr<ReadCloser> file,
                                   const std::string& extractorName,
                                   const ReadProfileArgs& profile) override {
    return answer<ExtractionResult>(ctx, file, extractorName, profile, [](std::string t) {
      ExtractionResult r;
      // The field list is optional and starts out empty, so it must be created before anything is
      // pushed into it.
      r.FieldResults.emplace();
      r.FieldResults->push_back(FieldResult{});
      r.FieldResults->back().FieldName = std::move(t);
      return r;
    });
  }
  Result<std::shared_ptr<ReadCloser>> Read(const Context& ctx, std::shared_ptr<ReadCloser> file,
                                           ReadMode mode, const ReadProfileArgs& profile) override {
    return answer<std::shared_ptr<ReadCloser>>(ctx, file, std::to_string(static_cast<int>(mode)),
                                               profile, streamOf);
  }
  Result<std::shared_ptr<ReadCloser>> Redact(const Context& ctx, std::shared_ptr<ReadCloser> file,
                                             const std::string& extractorName,
                                             const ReadProfileArgs& profile) override {
    return answer<std::shared_ptr<ReadCloser>>(ctx, file, extractorName, profile, streamOf);
  }

 private:
  static std::shared_ptr<ReadCloser> streamOf(std::string t) {
    return std::make_shared<BytesReader>(std::move(t));
  }

  // The common path of the four operations; `make` turns the text into the result type of each.
  // The steps are ordered: read, record, hook, cancellation, failure. A call is therefore on
  // record even if it then fails, but not if its file could not be read.
  template <class T, class Make>
  Result<T> answer(const Context& ctx, const std::shared_ptr<ReadCloser>& file,
                   const std::string& argument, const ReadProfileArgs& profile, Make make) {
    Result<std::string> text = ReadAll(*file);
    if (!text.ok()) return text.error();
    {
      // The lock ends with this block, before the hook. If it were held through a blocking hook,
      // the other workers would wait here and calls could never overlap.
      std::lock_guard<std::mutex> lock(mu_);
      calls_.push_back(Call{*text, argument, profile, file});
    }
    if (during) during();
    // Looked at after the hook, so a cancellation during the hook counts, and before the name
    // test, so in a cancelled run a "fail" file reports the cancellation.
    if (ctx.IsCanceled()) return ctx.Err();
    if (text->rfind("fail", 0) == 0) return serviceError;
    return make(*text);
  }

  std::mutex mu_;
  std::vector<Call> calls_;
};

// The text a service handed to Notify, whatever its type.
std::string TextOf(const std::any& value) {
  // The pointer form of any_cast gives null on another type instead of throwing, so the types can
  // be tried in turn. Reading and redacting both yield a stream and look the same here.
  if (auto* c = std::any_cast<ClassificationResult>(&value)) return c->DocumentType;
  if (auto* e = std::any_cast<ExtractionResult>(&value)) return e->FieldResults->at(0).FieldName;
  if (auto* s = std::any_cast<std::shared_ptr<ReadCloser>>(&value)) return ReadAll(**s).value();
  return "unexpected type " + std::string(value.type().name());
}

const ReadProfileArgs kProfile{true, "invoices"};

// One of the four services, built over the fakes and run with fixed arguments.
struct ServiceCase {
  const char* name;
  std::string messagePrefix;  // the message's text before the file name
  std::string argument;       // what the operation should receive as its name or mode
  // Builds a new service on each call, so runs share only the fakes and the handler passed in.
  std::function<Error(FakeFileOperations&, std::shared_ptr<DocumentGetter>,
                      std::shared_ptr<ProgressHandler>, const std::vector<std::string>&)>
      run;
};

// The lambdas capture the helper and the context by value, because the list outlives this
// function's locals.
std::vector<ServiceCase> AllServices() {
  auto ops = [](FakeFileOperations& f) {
    // The fake lives in the test; the services get a non-owning pointer to it.
    return std::shared_ptr<FakeFileOperations>(&f, [](FakeFileOperations*) {});
  };
  const Context ctx = Context::Background();
  return {
      {"classify", "Error classifying file ", "cls",
       [=](FakeFileOperations& f, auto getter, auto handler, const auto& files) {
         return NewParallelClassificationService(ops(f), getter, handler)
             ->ClassifyAll(ctx, files, "cls", kProfile);
       }},
      {"extract", "Error extracting file ", "ext",
       [=](FakeFileOperations& f, auto getter, auto handler, const auto& files) {
         return NewParallelExtractionService(ops(f), getter, handler)
             ->ExtractAll(ctx, files, "ext", kProfile);
       }},
      {"read", "Error reading file ", "1",
       [=](FakeFileOperations& f, auto getter, auto handler, const auto& files) {
         // The fake records a mode as its number, and ReadText converts to the "1" expected above.
         return NewParallelReaderService(ops(f), getter, handler)
             ->ReadAll(ctx, files, ReadMode::ReadText, kProfile);
       }},
      {"redact", "Error redacting file ", "ext",
       [=](FakeFileOperations& f, auto getter, auto handler, const auto& files) {
         return NewParallelRedactionService(ops(f), getter, handler)
             ->RedactAllWithExtractor(ctx, files, "ext", kProfile);
       }},
  };
}

class ParallelServices : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes and tests that run side by side out of
    // each other's files.
    dir_ = fs::temp_directory_path() /
           ("pelko-services-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string File(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // path is returned.
    std::ofstream(path) << text;
    return path;
  }
  // Only builds the path; nothing is created, so opening it fails.
  std::string Missing(const std::string& name) { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(ParallelServices, EachServiceHandsEveryOpenFileToItsOperationAndClosesIt) {
  const std::vector<std::string> files = {File("a.pdf", "alpha"), File("b.pdf", "beta")};
  for (const ServiceCase& c : AllServices()) {
    SCOPED_TRACE(c.name);
    FakeFileOperations ops;
    auto handler = std::make_shared<RecordingProgressHandler>();
    // Two files and 30 free slots give two workers, so either file may finish first. Results are
    // therefore looked up by path, and only the first and last events are compared.
    Error err = c.run(ops, std::make_shared<FakeDocumentGetter>(0), handler, files);
    ASSERT_FALSE(err) << err.Text();
    std::map<std::string, std::any> results = handler->Results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(TextOf(results[files[0]]), "alpha");
    EXPECT_EQ(TextOf(results[files[1]]), "beta");
    for (const auto& call : ops.Calls()) {
      EXPECT_EQ(call.argument, c.argument);
      EXPECT_TRUE(call.profile.UseReadProfile);
      EXPECT_EQ(call.profile.ProfileName, "invoices");
      char byte;
      // Probes the recorded stream after the run, when its job must already have closed it.
      EXPECT_FALSE(call.file->Read(&byte, 1).ok()) << "the file was left open";
    }
    EXPECT_EQ(handler->Events().front(), "start 2");
    EXPECT_EQ(handler->Events().back(), "finish");
  }
}

TEST_F(ParallelServices, EachServiceNamesTheFileInItsErrors) {
  const std::string missing = Missing("missing.pdf");
  const std::string failing = File("failing.pdf", "fail");
  for (const ServiceCase& c : AllServices()) {
    SCOPED_TRACE(c.name);
    FakeFileOperations ops;
    auto handler = std::make_shared<RecordingProgressHandler>();
    Error err = c.run(ops, std::make_shared<FakeDocumentGetter>(0), handler, {missing});
    EXPECT_EQ(err.Text(),
              c.messagePrefix + missing + ": open " + missing + ": no such file or directory");
    // Must be checked before the second run, which uses the same fake and does record a call.
    EXPECT_TRUE(ops.Calls().empty()) << "nothing is sent for a file that cannot be opened";

    err = c.run(ops, std::make_shared<FakeDocumentGetter>(0), handler, {failing});
    EXPECT_EQ(err.Text(), c.messagePrefix + failing + ": service says no");
    // One step down from the message with the file name lies the operation's own error, not a copy
    // of its text.
    EXPECT_TRUE(err.Cause().SameAs(ops.serviceError));
  }
}

TEST_F(ParallelServices, CountsFreeSlotsBeforeReportingAnything) {
  const Error listingErr = Error::New("Get \"/documents\": connection refused");
  struct Case {
    const char* name;
    int stored;
    Error listing;
    Error want;
  };
  // With 31 stored the subtraction gives -1, which must count as full just like 0. A listing error
  // must come back as it is.
  const std::vector<Case> cases = {
      {"full account", 30, Error(), ErrDocSlotsFull()},
      {"over-full account", 31, Error(), ErrDocSlotsFull()},
      {"listing fails", 0, listingErr, listingErr},
  };
  // The empty list shows that the slots are counted even when there is nothing to run.
  const std::vector<std::string> fileSets[] = {{File("a.pdf", "alpha")}, {}};
  for (const Case& c : cases) {
    for (const auto& files : fileSets) {
      SCOPED_TRACE(std::string(c.name) + ", files: " + std::to_string(files.size()));
      FakeFileOperations ops;
      auto handler = std::make_shared<RecordingProgressHandler>();
      auto getter = std::make_shared<FakeDocumentGetter>(c.stored, c.listing);
      Error err = AllServices()[0].run(ops, getter, handler, files);
      EXPECT_TRUE(err.SameAs(c.want)) << err.Text();
      // Exactly one listing per run: neither skipped for an empty list nor repeated after an
      // error.
      EXPECT_EQ(getter->calls.load(), 1);
      EXPECT_TRUE(handler->Events().empty());
      EXPECT_TRUE(ops.Calls().empty());
    }
  }
  EXPECT_EQ(ErrDocSlotsFull().Text(), "all document slots are full");
}

TEST_F(ParallelServices, EmptyFileListCountsSlotsAndSucceeds) {
  FakeFileOperations ops;
  auto handler = std::make_shared<RecordingProgressHandler>();
  auto getter = std::make_shared<FakeDocumentGetter>(0);
  Error err = AllServices()[0].run(ops, getter, handler, {});
  EXPECT_FALSE(err);
  EXPECT_EQ(getter->calls.load(), 1);
  EXPECT_EQ(handler->Events(), (std::vector<std::string>{"start 0", "finish"}));
}

// Every call holds its worker until the test lets one go; the next is let go only once the
// service has started as many calls as it can, so the peak is the number of workers.
TEST_F(ParallelServices, RunsOneWorkerPerFreeSlotButNoMoreThanFiles) {
  struct Case {
    int files, stored, workers;
  };
  // The expected workers are min(files, 30 - stored): min(5, 30) = 5, min(100, 10) = 10 and min(3,
  // 1) = 1.
  for (const Case& c : {Case{5, 0, 5}, Case{100, 20, 10}, Case{3, 29, 1}}) {
    SCOPED_TRACE(std::to_string(c.files) + " files, " + std::to_string(30 - c.stored) + " slots");
    std::vector<std::string> files;
    for (int i = 0; i < c.files; ++i) files.push_back(File(std::to_string(i) + ".pdf", "x"));
    FakeFileOperations ops;
    std::mutex mu;
    std::condition_variable cv;
    int started = 0, running = 0, peak = 0;
    // Starts at zero, so each call blocks in the hook until the controller releases one.
    std::counting_semaphore<> gate(0);
    ops.during = [&] {
      {
        // This lock must be released before waiting at the gate; otherwise no second call could
        // count itself and the peak would stay at 1.
        std::lock_guard<std::mutex> lock(mu);
        ++started;
        peak = std::max(peak, ++running);
        cv.notify_all();
      }
      gate.acquire();
      // The count drops before the worker can take its next file, so a worker is never counted
      // twice.
      std::lock_guard<std::mutex> lock(mu);
      --running;
    };
    std::jthread controller([&] {
      for (int done = 0; done < c.files; ++done) {
        std::unique_lock<std::mutex> lock(mu);
        // After `done` releases, the service should have started that many calls plus one for each
        // worker still busy. With 100 files and 10 workers the first wait is for 10 starts; at
        // done = 95 it is for 95 + min(10, 5) = 100.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] {
          return started >= done + std::min(c.workers, c.files - done);
        }));
        gate.release();
      }
    });
    auto handler = std::make_shared<RecordingProgressHandler>();
    Error err =
        AllServices()[0].run(ops, std::make_shared<FakeDocumentGetter>(c.stored), handler, files);
    controller.join();
    EXPECT_FALSE(err) << err.Text();
    // The controller waits for a full set of workers before each release, so the peak must reach
    // the limit as well as stay within it.
    EXPECT_EQ(peak, c.workers);
    EXPECT_EQ(handler->Results().size(), static_cast<size_t>(c.files));
  }
}

TEST_F(ParallelServices, MissingFileStopsTheRunAndIsNamed) {
  const std::string missing = Missing("missing.pdf");
  const std::vector<std::string> files = {File("a.pdf", "alpha"), missing, File("c.pdf", "gamma"),
                                          File("d.pdf", "delta"), File("e.pdf", "epsilon")};
  FakeFileOperations ops;
  auto handler = std::make_shared<RecordingProgressHandler>();
  // One free slot: files go one after another, in list order.
  Error err = AllServices()[0].run(ops, std::make_shared<FakeDocumentGetter>(29), handler, files);
  EXPECT_EQ(err.Text(), "Error classifying file " + missing + ": open " + missing +
                            ": no such file or directory");
  std::vector<std::string> events = handler->Events();
  // The least possible is start, a.pdf, the missing file and finish, which covers the indexes used
  // below.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[1], "notify " + files[0]);
  // Compares only the start of the event, since the error text follows the path.
  EXPECT_EQ(events[2].rfind("err " + missing, 0), 0u);
  EXPECT_EQ(events.back(), "finish");
  // While the failure is handled the worker may already run c.pdf and d.pdf may be on its way;
  // both then fail as cancelled. e.pdf never starts.
  for (const auto& e : events) EXPECT_EQ(e.find("e.pdf"), std::string::npos) << e;
  // The text "epsilon" identifies e.pdf, so this also rules out a call that left no event.
  for (const auto& call : ops.Calls()) EXPECT_NE(call.text, "epsilon");
  // Indexes 2 and 3 are c.pdf and d.pdf. Either may be absent, but if it was reported, the cause
  // must be the cancellation.
  for (int late : {2, 3}) {
    if (handler->Errors().count(files[late])) {
      EXPECT_TRUE(handler->Errors()[files[late]].Is(ErrCanceled()));
    }
  }
}

}  // namespace
}  // namespace pelko
