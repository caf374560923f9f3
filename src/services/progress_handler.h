#pragma once

#include <string>

#include "base/error.h"
#include "client/processing_result.h"

namespace pelko {

// How a parallel run reports. All calls come from the thread that runs the service, one at a
// time. A stream result handed to Notify (read and redact) is the receiver's to read and close.
// Abstract so the services can be tested with a recording fake; the real one is in
// output/progress.
class ProgressHandler {
 public:
  virtual ~ProgressHandler() = default;
  virtual Error NotifyStart(int total) = 0;
  virtual Error Notify(const std::string& fileName, ProcessingResult result) = 0;
  virtual Error NotifyErr(const std::string& fileName, const Error& err) = 0;
  // Once, before the NotifyErr of the failure that ends a run which tolerated failing files
  // (one that every other file would meet too): the run's error reports it, so from here on
  // file errors are not reported one by one.
  virtual void NotifyStopping() = 0;
  virtual Error NotifyFinish() = 0;
  // A run that waits for document slots could upload nothing for a while (true), or goes on
  // again (false). Unlike the others it may come from any thread of the run, before NotifyStart
  // too, though never from two at once. Ignored unless overridden.
  virtual void NotifyWaiting(bool /*waiting*/) {}
};

}  // namespace pelko
