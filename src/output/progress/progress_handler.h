#pragma once

#include <atomic>
#include <memory>

#include "base/streams.h"
#include "output/progress/progress_display.h"
#include "output/writers/results_writer.h"
#include "services/progress_handler.h"

namespace pelko::progress {

// The one ProgressHandler of the program: passes each result to the results writer, framed by
// its Start and Finish, and, when asked to, draws a bar counting finished files on `out`
// (standard error). Without the bar it starts no thread. File errors are counted, and printed on
// `out` only when asked (above the bar, when there is one); otherwise it never writes to `out`
// without the bar. The notifications come from one thread, in the order
// NotifyStart, Notify/NotifyErr per file, NotifyFinish; the redraw thread runs beside them from
// NotifyStart to NotifyFinish. Holds the writer for the length of the command.
class ProgressHandler : public pelko::ProgressHandler {
 public:
  ProgressHandler(std::shared_ptr<ResultsWriter> resultsWriter, bool showProgress,
                  const std::shared_ptr<Writer>& out, bool printErrors = false);

  // Adds the bar (with the bar shown), then returns the writer's Start outcome.
  Error NotifyStart(int total) override;
  // Advances the bar before handing the result to the writer; returns the writer's outcome.
  Error Notify(const std::string& fileName, ProcessingResult result) override;
  // Advances the bar, and with printErrors writes the error's text as one line (an interrupt's
  // errors excepted); then tells the writer the file has no result and returns its outcome.
  Error NotifyErr(const std::string& fileName, const Error& err) override;
  // Prints no further file error (the run's own error will say why it stopped).
  void NotifyStopping() override;
  // Stops the bar after its last drawing and line feed, then returns the writer's Finish.
  Error NotifyFinish() override;
  // The first time the run waits, writes "Waiting for free document slots..." as one line (above
  // the bar, when there is one); with the bar, marks it while the run waits. Thread-safe against
  // the other notifications; the bar, if any, was made by NotifyStart before any worker ran.
  void NotifyWaiting(bool waiting) override;

 private:
  void initProgressBar(int total);
  void updateProgressBar();

  std::shared_ptr<ResultsWriter> resultsWriter;
  bool showProgress;
  bool printErrors;
  ProgressDisplay progress;
  std::shared_ptr<ProgressBar> progressBar;
  bool started = false;
  std::atomic<bool> waitingShown{false};
};

}  // namespace pelko::progress

namespace pelko {

// `out` is where the bar goes; every command passes standard error.
std::unique_ptr<progress::ProgressHandler> NewProgressHandler(
    std::shared_ptr<ResultsWriter> resultsWriter, bool showProgress,
    const std::shared_ptr<Writer>& out, bool printErrors = false);

}  // namespace pelko
