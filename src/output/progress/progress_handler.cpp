/*
 * Turns the events of a run into calls on a results writer and, beside them, into a progress
 * display. NotifyStart sets `started`, without which Notify, NotifyErr and NotifyFinish return an
 * error and touch neither side. A waiting notice does not need it and may come earlier. The
 * writer's errors go back to the caller unchanged.
 */
#include "output/progress/progress_handler.h"

#include "base/context.h"
#include "platform/file_stream.h"

namespace pelko::progress {

namespace {

// A stream that is null or no FileStream gives a default handle, and the display then counts each
// bar as one screen line.
FileHandle screenOf(const std::shared_ptr<Writer>& out) {
  const auto* file = dynamic_cast<const FileStream*>(out.get());
  return file != nullptr ? file->handle() : FileHandle();
}

}  // namespace

ProgressHandler::ProgressHandler(std::shared_ptr<ResultsWriter> writer, bool show,
                                 const std::shared_ptr<Writer>& out, bool printErrorLines)
    : resultsWriter(std::move(writer)),
      showProgress(show),
      printErrors(printErrorLines),
      progress(out, screenOf(out)) {}

void ProgressHandler::initProgressBar(int total) {
  progressBar = progress.AddBar(total);
  progress.Start();
}

void ProgressHandler::updateProgressBar() { progressBar->Increment(); }

Error ProgressHandler::NotifyStart(int total) {
  if (showProgress) initProgressBar(total);
  started = true;
  return resultsWriter->Start();
}

Error ProgressHandler::Notify(const std::string& fileName, ProcessingResult result) {
  if (!started) return Error::New("NotifyStart must be called before Notify");
  if (showProgress) updateProgressBar();
  return resultsWriter->WriteResult(fileName, result);
}

Error ProgressHandler::NotifyErr(const std::string& fileName, const Error& err) {
  if (!started) return Error::New("NotifyStart must be called before NotifyErr");
  if (showProgress) updateProgressBar();
  if (printErrors && !err.RootCause().SameAs(ErrCanceled())) progress.PrintAbove(err.Text() + "\n");
  if (Error skipErr = resultsWriter->Skip(fileName)) return skipErr;
  return Error();
}

void ProgressHandler::NotifyStopping() { printErrors = false; }

Error ProgressHandler::NotifyFinish() {
  if (!started) return Error::New("NotifyStart must be called before NotifyFinish");
  // Stop joins the redraw thread, so the bar's last drawing is out before the writer finishes.
  if (showProgress) progress.Stop();
  return resultsWriter->Finish();
}

void ProgressHandler::NotifyWaiting(bool waiting) {
  // A call with false ends at the first test and leaves the flag alone; of the calls with true,
  // just the first finds it unset and prints.
  if (waiting && !waitingShown.exchange(true)) {
    progress.PrintAbove("Waiting for free document slots...\n");
  }
  if (showProgress && progressBar) progressBar->SetWaiting(waiting);
}

}  // namespace pelko::progress

namespace pelko {

std::unique_ptr<progress::ProgressHandler> NewProgressHandler(
    std::shared_ptr<ResultsWriter> resultsWriter, bool showProgress,
    const std::shared_ptr<Writer>& out, bool printErrors) {
  return std::make_unique<progress::ProgressHandler>(std::move(resultsWriter), showProgress, out,
                                                     printErrors);
}

}  // namespace pelko
