#pragma once

#include <any>
#include <functional>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/result.h"

namespace pelko {

// The work of one job: a value and an error, either may be empty. Runs on a worker thread,
// concurrently with the other jobs' work, so it must be thread-safe. It is expected to watch the
// run's context; the pool never stops a running job.
using ProcessorFunc = std::function<Result<std::any>()>;
// Receives the outcome of one job on the thread that called Run, never concurrently with
// another handler, so handlers may share state without locking.
using HandlerFunc = std::function<void(std::any value, const Error& err)>;

struct Job {
  ProcessorFunc process;
  HandlerFunc handle;
};

// Runs a fixed list of jobs on `workers` threads and hands each outcome to its job's handler.
// Jobs start in list order, each as soon as a worker is free; outcomes are handled in the order
// the jobs finish. Jobs and workers hand over through unbuffered channels, so the source never
// runs ahead of a free worker and a finished worker waits until its outcome is taken: a slow
// handler holds the workers back, and no more than one outcome per worker waits in memory.
//
// Cancellation stops the handing out: a job already being handed over when the context is
// cancelled still runs, no later one does. An outcome whose error is the bare cancellation error
// (ErrCanceled() itself, by identity) is dropped; an error that wraps it reaches the handler.
//
// One Pool serves one run. The jobs and what they capture belong to the caller and must outlive
// Run. `workers` must be at least 1 when there are jobs; fewer is taken as 1.
struct Pool {
  std::vector<Job> jobs;
  int workers = 0;

  // Returns once every job that was started has finished and its outcome has been dealt with;
  // all pool threads have ended by then. An exception thrown by a handler, or by a job's
  // `process` (carried over to this thread), stops the handing out, lets the running jobs end
  // without handling their outcomes, and then leaves Run.
  void Run(const Context& ctx) const;
};

}  // namespace pelko
