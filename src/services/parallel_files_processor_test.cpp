#include "services/parallel_files_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <stdexcept>

#include "testing/recording_progress_handler.h"

namespace pelko {
namespace {

// A job per name: names starting with "fail" fail with "<name> failed", the others succeed with
// a classification named after them unless the run is cancelled. `before` runs first in every job,
// on its worker thread.
struct ScriptedJobs {
  // Atomic because jobs raise it on their worker threads; the tests read it after Run has
  // returned.
  std::atomic<int> started{0};
  std::function<void(const std::string& name)> before;

  ProcessorFuncFactory Factory() {
    return [this](const Context& ctx, const std::string& name) -> ProcessorFunc<ProcessingResult> {
      return [this, ctx, name]() -> Result<ProcessingResult> {
        ++started;
        if (before) before(name);
        if (name.rfind("fail", 0) == 0) return Error::New(name + " failed");
        // Like a real job: work that meets the cancellation fails with the bare cancellation
        // error, which the service wraps with the file name.
        if (ctx.IsCanceled()) return Error::Wrap(ctx.Err(), "Error processing " + name);
        ClassificationResult r;
        r.DocumentType = name;
        return ProcessingResult(std::move(r));
      };
    };
  }
};

TEST(ParallelFilesProcessor, ReportsEveryFileBetweenStartAndFinish) {
  auto handler = std::make_shared<RecordingProgressHandler>();
  ScriptedJobs jobs;
  Error err = ParallelFilesProcessor{handler}.Run(Context::Background(), {"a", "b", "c"}, 1,
                                                  jobs.Factory());
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(handler->Events(),
            (std::vector<std::string>{"start 3", "notify a", "notify b", "notify c", "finish"}));
  EXPECT_EQ(std::get<ClassificationResult>(handler->Results()["b"]).DocumentType, "b");
}

// With one worker, while the failure of one job is handled the worker may already run the next
// one, and the source may be handing over the one after; both then fail as cancelled. Nothing
// later starts.
TEST(ParallelFilesProcessor, FirstFailureStopsTheRun) {
  auto handler = std::make_shared<RecordingProgressHandler>();
  ScriptedJobs jobs;
  Error err = ParallelFilesProcessor{handler}.Run(
      Context::Background(), {"a", "fail-b", "c", "d", "e", "f"}, 1, jobs.Factory());
  EXPECT_EQ(err.Text(), "fail-b failed");
  std::vector<std::string> events = handler->Events();
  // Guards the fixed indexes below. Four is the least possible: the start, "a", "fail-b" and the
  // finish.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0], "start 6");
  EXPECT_EQ(events[1], "notify a");
  EXPECT_EQ(events[2], "err fail-b: fail-b failed");
  EXPECT_EQ(events.back(), "finish");
  // The four are "a", "fail-b" and the two that may be under way during the stop, "c" and "d".
  EXPECT_LE(jobs.started.load(), 4);
  std::map<std::string, Error> errors = handler->Errors();
  // Jobs that never start leave no event at all, not even a cancelled one.
  EXPECT_EQ(errors.count("e") + errors.count("f"), 0u);
  for (const char* late : {"c", "d"}) {
    // Uses Is instead of SameAs because the job wraps the cancellation with the file name.
    if (errors.count(late)) {
      EXPECT_TRUE(errors[late].Is(ErrCanceled())) << late;
    }
  }
}

TEST(ParallelFilesProcessor, ReturnsTheFirstErrorInHandlingOrderNotListOrder) {
  auto handler = std::make_shared<RecordingProgressHandler>();
  ScriptedJobs jobs;
  // The first file in the list finishes only after the second one's failure has been handled.
  jobs.before = [&](const std::string& name) {
    if (name == "fail-first") {
      // A fatal assertion in a lambda leaves only the lambda, so the job would still go on to fail
      // and the run would end.
      ASSERT_TRUE(handler->WaitForEvent("err fail-second"));
    }
  };
  // Two workers are needed: with one, "fail-first" would wait for a file that could not start.
  Error err = ParallelFilesProcessor{handler}.Run(Context::Background(),
                                                  {"fail-first", "fail-second"}, 2, jobs.Factory());
  EXPECT_EQ(err.Text(), "fail-second failed");
  // The later failure is still reported, behind the first; it started before the cancellation
  // and ran on regardless.
  EXPECT_EQ(handler->Events(),
            (std::vector<std::string>{"start 2", "err fail-second: fail-second failed",
                                      "err fail-first: fail-first failed", "finish"}));
}

TEST(ParallelFilesProcessor, NotifyFailureIsReturnedUnwrappedAndStopsTheRun) {
  auto handler = std::make_shared<RecordingProgressHandler>();
  const Error writeErr = Error::New("write out.json: no space left on device");
  // NOLINTNEXTLINE(performance-no-automatic-move): every call answers the same error.
  handler->notifyHook = [&](const std::string&) { return writeErr; };
  ScriptedJobs jobs;
  Error err = ParallelFilesProcessor{handler}.Run(Context::Background(), {"a", "b", "c", "d"}, 1,
                                                  jobs.Factory());
  // Compares the error's identity, so a copy of the text inside a wrapper would not pass.
  EXPECT_TRUE(err.SameAs(writeErr));
  std::vector<std::string> events = handler->Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[1], "notify a");
  EXPECT_EQ(handler->Errors().count("a"), 0u) << "NotifyErr must not be called for a";
  // The failing Notify ran while "b" may have been running and "c" on its way; "d" never starts.
  EXPECT_LE(jobs.started.load(), 3);
  EXPECT_EQ(events.back(), "finish");
}

TEST(ParallelFilesProcessor, AFailedFinishFailsTheRunUnlessItFailedBefore) {
  struct Case {
    std::string name;
    std::vector<std::string> files;
    std::string err;
  };
  // A finish error becomes the run's error only if nothing failed earlier. In the second case
  // "fail-b" has already been stored as the first error, so the finish error does not replace it.
  const std::vector<Case> cases = {
      {"every file done", {"a", "b"}, "write out: no space left on device"},
      {"a file failed first", {"a", "fail-b"}, "fail-b failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto handler = std::make_shared<RecordingProgressHandler>();
    handler->finishError = Error::New("write out: no space left on device");
    ScriptedJobs jobs;
    Error err =
        ParallelFilesProcessor{handler}.Run(Context::Background(), c.files, 1, jobs.Factory());
    EXPECT_EQ(err.Text(), c.err);
    EXPECT_EQ(handler->Events().back(), "finish");
  }
}

TEST(ParallelFilesProcessor, NotifyFinishRunsWhenAnExceptionLeavesThePool) {
  auto handler = std::make_shared<RecordingProgressHandler>();
  // The hook throws on the calling thread, from inside the pool run, so Run has to catch, finish
  // the handler and rethrow.
  handler->notifyHook = [](const std::string&) -> Error { throw std::runtime_error("bad cast"); };
  ScriptedJobs jobs;
  EXPECT_THROW((void)ParallelFilesProcessor{handler}.Run(Context::Background(), {"a", "b"}, 2,
                                                         jobs.Factory()),
               std::runtime_error);
  EXPECT_EQ(handler->Events().back(), "finish");
}

TEST(ParallelFilesProcessor, EmptyListReportsAnEmptyRun) {
  auto handler = std::make_shared<RecordingProgressHandler>();
  ScriptedJobs jobs;
  // The worker count is min(30, 0) = 0, yet the handler still gets its start and finish.
  Error err = ParallelFilesProcessor{handler}.Run(Context::Background(), {}, 30, jobs.Factory());
  EXPECT_FALSE(err);
  EXPECT_EQ(handler->Events(), (std::vector<std::string>{"start 0", "finish"}));
}

TEST(ParallelFilesProcessor, CancellingTheCallersContextStopsTheRun) {
  auto handler = std::make_shared<RecordingProgressHandler>();
  Context caller = Context::WithCancel();
  ScriptedJobs jobs;
  // The cancel happens on the worker, before the job looks at its own context. That context is a
  // child of the caller's, so "a" already sees the cancellation.
  jobs.before = [&](const std::string& name) {
    if (name == "a") caller.Cancel();
  };
  Error err = ParallelFilesProcessor{handler}.Run(caller, {"a", "b", "c"}, 1, jobs.Factory());
  // "a" was already running: it fails as cancelled, wrapped, so the error reaches the caller.
  EXPECT_TRUE(err.Is(ErrCanceled()));
  EXPECT_LE(jobs.started.load(), 2);
  EXPECT_EQ(handler->Events().back(), "finish");
}

TEST(ParallelFilesProcessor, FailureCancelsOnlyTheRunNotTheCallersContext) {
  auto handler = std::make_shared<RecordingProgressHandler>();
  Context caller = Context::WithCancel();
  ScriptedJobs jobs;
  // The failure cancels the child context made by Run, so the caller can go on using its own.
  Error err = ParallelFilesProcessor{handler}.Run(caller, {"fail"}, 1, jobs.Factory());
  EXPECT_TRUE(err);
  EXPECT_FALSE(caller.IsCanceled());
}

// A failure that ends the run cancels the other files at once, and their cancellations may be
// handled before the failure itself. The run's error is still the failure: a cancellation would
// be taken for an interrupt, which ends quietly and successfully.
TEST(ParallelFilesProcessor, TheFailureThatStopsTheRunIsItsErrorWhateverIsHandledFirst) {
  for (bool keepGoing : {false, true}) {
    SCOPED_TRACE(keepGoing ? "keep going" : "stop at the first failure");
    auto handler = std::make_shared<RecordingProgressHandler>();
    ProcessorFuncFactory factory = [&](const Context& ctx,
                                       const std::string& name) -> ProcessorFunc<ProcessingResult> {
      return [&handler, ctx, name]() -> Result<ProcessingResult> {
        if (name == "fail") {
          // Runs inside the stop, so the failure reaches the handler only after the cancelled
          // file has.
          ctx.OnCancel([&handler] { EXPECT_TRUE(handler->WaitForEvent("err wait")); });
          return Error::New("fail failed");
        }
        ctx.Wait();
        return Error::Wrap(ctx.Err(), "Error processing " + name);
      };
    };
    ParallelFilesProcessor processor{handler};
    processor.keepGoing = keepGoing;
    processor.stopsRun = [](const Error&) { return true; };
    std::vector<FileOutcome> outcomes;
    Error err = processor.Run(Context::Background(), {"wait", "fail"}, 2, factory, &outcomes);
    EXPECT_EQ(err.Text(), "fail failed");
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].status, FileOutcome::Status::kCancelled);
    EXPECT_EQ(outcomes[1].status, FileOutcome::Status::kFailed);
  }
}

TEST(ParallelFilesProcessor, KeepGoingTriesEveryFileAndCountsTheFailures) {
  auto handler = std::make_shared<RecordingProgressHandler>();
  ScriptedJobs jobs;
  ParallelFilesProcessor processor{handler};
  processor.keepGoing = true;
  std::vector<FileOutcome> outcomes;
  Error err = processor.Run(Context::Background(), {"a", "fail-b", "c", "fail-d", "e"}, 1,
                            jobs.Factory(), &outcomes);
  // Neither failure stopped the run, so the summary replaces the individual errors, which remain
  // available in the outcomes.
  EXPECT_EQ(err.Text(), "2 of 5 files failed");
  EXPECT_EQ(jobs.started.load(), 5);
  using S = FileOutcome::Status;
  std::vector<S> statuses;
  for (const auto& o : outcomes) statuses.push_back(o.status);
  // Outcomes are stored by list index, not by handling order, so position i belongs to file i.
  EXPECT_EQ(statuses, (std::vector<S>{S::kOk, S::kFailed, S::kOk, S::kFailed, S::kOk}));
  EXPECT_EQ(outcomes[3].err.Text(), "fail-d failed");
}

TEST(ParallelFilesProcessor, KeepGoingStillStopsWhereItIsTold) {
  auto handler = std::make_shared<RecordingProgressHandler>();
  ScriptedJobs jobs;
  ParallelFilesProcessor processor{handler};
  processor.keepGoing = true;
  // "fail-a" is tolerated because its text differs; "fail-full" ends the run and is returned
  // itself, instead of a count of failures.
  processor.stopsRun = [](const Error& err) { return err.Text() == "fail-full failed"; };
  std::vector<FileOutcome> outcomes;
  Error err = processor.Run(Context::Background(), {"fail-a", "fail-full", "c", "d", "e", "f"}, 1,
                            jobs.Factory(), &outcomes);
  EXPECT_EQ(err.Text(), "fail-full failed");
  EXPECT_LE(jobs.started.load(), 4) << "at most the two being handed over after the stop";
  EXPECT_EQ(outcomes[0].status, FileOutcome::Status::kFailed);
  // The last file never reached a worker, so neither its status nor its duration was ever written.
  EXPECT_EQ(outcomes[5].status, FileOutcome::Status::kNotStarted);
  EXPECT_EQ(outcomes[5].duration.count(), 0);
}

TEST(ParallelFilesProcessor, AStopInAKeepGoingRunIsAnnouncedBeforeItsFileAndOnlyOnce) {
  auto handler = std::make_shared<RecordingProgressHandler>();
  ScriptedJobs jobs;
  ParallelFilesProcessor processor{handler};
  processor.keepGoing = true;
  std::atomic<int> asked{0};
  processor.stopsRun = [&asked](const Error& err) {
    ++asked;
    return err.Text().rfind("fail-everywhere", 0) == 0;
  };
  Error err =
      processor.Run(Context::Background(), {"fail-a", "fail-everywhere-1", "fail-everywhere-2"}, 1,
                    jobs.Factory());
  EXPECT_EQ(err.Text(), "fail-everywhere-1 failed");
  std::vector<std::string> events = handler->Events();
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(events[1], "err fail-a: fail-a failed");
  EXPECT_EQ(events[2], "stopping");
  EXPECT_EQ(events[3], "err fail-everywhere-1: fail-everywhere-1 failed");
  EXPECT_EQ(std::count(events.begin(), events.end(), "stopping"), 1);
  EXPECT_EQ(asked.load(), jobs.started.load()) << "asked once per failed file, on its worker";
}

TEST(ParallelFilesProcessor, OutcomesOfAnInterruptedRunAreCancelledOrNotStarted) {
  auto handler = std::make_shared<RecordingProgressHandler>();
  Context caller = Context::WithCancel();
  ScriptedJobs jobs;
  jobs.before = [&](const std::string& name) {
    if (name == "b") caller.Cancel();
  };
  ParallelFilesProcessor processor{handler};
  processor.keepGoing = true;
  std::vector<FileOutcome> outcomes;
  Error err = processor.Run(caller, {"a", "b", "c", "d", "e"}, 1, jobs.Factory(), &outcomes);
  // Holds on both paths: the cancelled outcome of "b" is handled and stops the run, or the pool
  // drops it and Run returns the caller's context error.
  EXPECT_TRUE(err.Is(ErrCanceled())) << err.Text();
  EXPECT_EQ(outcomes[0].status, FileOutcome::Status::kOk);
  EXPECT_EQ(outcomes[1].status, FileOutcome::Status::kCancelled);
  // "c" and "d" are left unchecked, since how far they got when "b" cancelled depends on timing.
  EXPECT_EQ(outcomes[4].status, FileOutcome::Status::kNotStarted);
}

// A result that cannot be written because its reader went away, which stops the whole run.
TEST(ParallelFilesProcessor, AResultRefusedByTheStopIsCancelledNotFailed) {
  auto handler = std::make_shared<RecordingProgressHandler>();
  Context caller = Context::WithCancel();
  handler->notifyHook = [&](const std::string& name) {
    if (name != "b") return Error();
    caller.Cancel();
    return Error::Wrap(ErrCanceled(), "write /dev/stdout: broken pipe");
  };
  ScriptedJobs jobs;
  ParallelFilesProcessor processor{handler};
  processor.keepGoing = true;
  std::vector<FileOutcome> outcomes;
  Error err = processor.Run(caller, {"a", "b", "c", "d"}, 1, jobs.Factory(), &outcomes);
  EXPECT_TRUE(err.RootCause().SameAs(ErrCanceled()))
      << "not \"1 of 4 files failed\": " << err.Text();
  EXPECT_EQ(outcomes[0].status, FileOutcome::Status::kOk);
  EXPECT_EQ(outcomes[1].status, FileOutcome::Status::kCancelled);
  for (const FileOutcome& outcome : outcomes) {
    EXPECT_NE(outcome.status, FileOutcome::Status::kFailed);
  }
}

}  // namespace
}  // namespace pelko
