#pragma once

// Test-only: a ProgressHandler that records what a run reports.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "services/progress_handler.h"

namespace pelko {

// Records every notification as a line ("start 3", "notify a.pdf", "err a.pdf: text", "stopping",
// "finish") and keeps the results and errors by file name. Notify answers from `notifyHook` when
// set, NotifyFinish with `finishError`. Thread-safe, so a test may wait from a job for a line to
// appear.
class RecordingProgressHandler : public ProgressHandler {
 public:
  std::function<Error(const std::string& fileName)> notifyHook;
  // What NotifyFinish answers (the results writer failing to finish its output).
  Error finishError;

  Error NotifyStart(int total) override {
    add("start " + std::to_string(total));
    return Error();
  }
  Error Notify(const std::string& fileName, ProcessingResult result) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      results_[fileName] = std::move(result);
    }
    add("notify " + fileName);
    return notifyHook ? notifyHook(fileName) : Error();
  }
  Error NotifyErr(const std::string& fileName, const Error& err) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      errors_[fileName] = err;
    }
    add("err " + fileName + ": " + err.Text());
    return Error();
  }
  void NotifyStopping() override { add("stopping"); }
  Error NotifyFinish() override {
    add("finish");
    return finishError;
  }

  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }
  std::map<std::string, ProcessingResult> Results() {
    std::lock_guard<std::mutex> lock(mu_);
    return results_;
  }
  std::map<std::string, Error> Errors() {
    std::lock_guard<std::mutex> lock(mu_);
    return errors_;
  }
  // Waits (at most 10 s, so a broken run fails rather than hangs) for a line starting with
  // `prefix`.
  bool WaitForEvent(const std::string& prefix) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const auto& e : events_) {
        if (e.rfind(prefix, 0) == 0) return true;
      }
      return false;
    });
  }

 private:
  void add(std::string line) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(std::move(line));
    cv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
  std::map<std::string, ProcessingResult> results_;
  std::map<std::string, Error> errors_;
};

}  // namespace pelko
