#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/channel.h"
#include "base/context.h"
#include "base/error.h"
#include "base/result.h"

namespace pelko {

// The work of one job: a value and an error, either may be empty. Runs on a worker thread,
// concurrently with the other jobs' work, so it must be thread-safe. It is expected to watch the
// run's context; the pool never stops a running job.
template <class Value>
using ProcessorFunc = std::function<Result<Value>()>;
// Receives the outcome of one job, as its ProcessorFunc returned it, on the thread that called
// Run, never concurrently with another handler, so handlers may share state without locking.
template <class Value>
using HandlerFunc = std::function<void(Result<Value> outcome)>;

template <class Value>
struct Job {
  ProcessorFunc<Value> process;
  HandlerFunc<Value> handle;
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
// Run. `workers` must be at least 1 when there are jobs; fewer is taken as 1. Generic over the
// value so that it knows nothing of what the jobs compute.
template <class Value>
struct Pool {
  std::vector<Job<Value>> jobs;
  int workers = 0;

  // Returns once every job that was started has finished and its outcome has been dealt with;
  // all pool threads have ended by then. An exception thrown by a handler, or by a job's
  // `process` (carried over to this thread), stops the handing out, lets the running jobs end
  // without handling their outcomes, and then leaves Run.
  void Run(const Context& ctx) const;

 private:
  // What `process` returned, or the exception it threw, which is rethrown on the calling thread.
  struct jobResult {
    std::optional<Result<Value>> outcome;
    std::exception_ptr thrown;
  };

  // A finished job on its way from a worker to the calling thread.
  struct jobAndResult {
    const Job<Value>* job = nullptr;
    jobResult result;
  };

  static jobResult runProcess(const Job<Value>& job) {
    jobResult out;
    try {
      out.outcome.emplace(job.process());
    } catch (...) {
      out.thrown = std::current_exception();
    }
    return out;
  }

  // Closes both queues when Run ends. On the normal way out they are closed already; when an
  // exception leaves Run, closing them releases the source and the workers, so the threads, which
  // are destroyed (joined) before this guard's queues, can end.
  struct CloseQueues {
    Channel<const Job<Value>*>& jobQueue;
    Channel<jobAndResult>& resultQueue;
    ~CloseQueues() {
      jobQueue.Close();
      resultQueue.Close();
    }
  };
};

template <class Value>
void Pool<Value>::Run(const Context& ctx) const {
  if (jobs.empty()) return;

  Channel<const Job<Value>*> jobQueue;
  Channel<jobAndResult> resultQueue;
  // Declared before the guard so that they are joined after it has closed the queues.
  std::jthread source;
  std::vector<std::jthread> workerThreads;
  std::jthread closer;
  CloseQueues guard{jobQueue, resultQueue};

  source = std::jthread([&] {
    for (const Job<Value>& job : jobs) {
      if (ctx.IsCanceled()) break;
      if (!jobQueue.Send(&job)) break;  // closed because Run is unwinding
    }
    jobQueue.Close();
  });

  const int count = std::max(workers, 1);
  workerThreads.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    workerThreads.emplace_back([&] {
      while (std::optional<const Job<Value>*> job = jobQueue.Receive()) {
        // A failed send means Run is unwinding; the outcome is dropped and the worker goes on
        // to find the job queue closed.
        (void)resultQueue.Send(jobAndResult{*job, runProcess(**job)});
      }
    });
  }

  // Joins the workers here rather than counting them, which waits for the same thing.
  closer = std::jthread([&] {
    for (std::jthread& w : workerThreads) w.join();
    resultQueue.Close();
  });

  while (std::optional<jobAndResult> out = resultQueue.Receive()) {
    if (out->result.thrown) std::rethrow_exception(out->result.thrown);
    if (out->result.outcome->error().SameAs(ErrCanceled())) continue;
    out->job->handle(std::move(*out->result.outcome));
  }
}

}  // namespace pelko
