#pragma once

#include <memory>

#include "base/streams.h"
#include "output/progress/progress_display.h"
#include "output/writers/results_writer.h"
#include "services/progress_handler.h"

namespace pelko::progress {

// The one ProgressHandler of the program: passes each result to the results writer, framed by
// its Start and Finish, and, when asked to, draws a bar counting finished files on `out`
// (standard error). Without the bar it never writes to `out` and starts no thread. File errors
// are only counted, never printed. The notifications come from one thread, in the order
// NotifyStart, Notify/NotifyErr per file, NotifyFinish; the redraw thread runs beside them from
// NotifyStart to NotifyFinish. Holds the writer for the length of the command.
class ProgressHandler : public pelko::ProgressHandler {
 public:
  ProgressHandler(std::shared_ptr<ResultsWriter> resultsWriter, bool showProgress,
                  std::shared_ptr<Writer> out);

  // Adds the bar (with the bar shown), then returns the writer's Start outcome.
  Error NotifyStart(int total) override;
  // Advances the bar before handing the result to the writer; returns the writer's outcome.
  Error Notify(const std::string& fileName, std::any result) override;
  // Advances the bar; never fails once started.
  Error NotifyErr(const std::string& fileName, const Error& err) override;
  // Stops the bar after its last drawing and line feed, then returns the writer's Finish.
  Error NotifyFinish() override;

 private:
  void initProgressBar(int total);
  void updateProgressBar();

  std::shared_ptr<ResultsWriter> resultsWriter;
  bool showProgress;
  ProgressDisplay progress;
  std::shared_ptr<ProgressBar> progressBar;
  bool started = false;
};

}  // namespace pelko::progress

namespace pelko {

// `out` is where the bar goes; every command passes standard error.
std::unique_ptr<progress::ProgressHandler> NewProgressHandler(
    std::shared_ptr<ResultsWriter> resultsWriter, bool showProgress, std::shared_ptr<Writer> out);

}  // namespace pelko
