#include "pool/pool.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "base/channel.h"

namespace pelko {

namespace {

// What `process` returned, or the exception it threw, which is rethrown on the calling thread.
struct jobResult {
  Error Err;
  std::any Value;
  std::exception_ptr thrown;
};

// A finished job on its way from a worker to the calling thread.
struct jobAndResult {
  const Job* job = nullptr;
  jobResult result;
};

jobResult runProcess(const Job& job) {
  jobResult out;
  try {
    Result<std::any> r = job.process();
    out.Err = r.error();
    if (r.has_value()) out.Value = std::move(*r);
  } catch (...) {
    out.thrown = std::current_exception();
  }
  return out;
}

// Closes both queues when Run ends. On the normal way out they are closed already; when an
// exception leaves Run, closing them releases the source and the workers, so the threads, which
// are destroyed (joined) before this guard's queues, can end.
struct CloseQueues {
  Channel<const Job*>& jobQueue;
  Channel<jobAndResult>& resultQueue;
  ~CloseQueues() {
    jobQueue.Close();
    resultQueue.Close();
  }
};

}  // namespace

void Pool::Run(const Context& ctx) const {
  if (jobs.empty()) return;

  Channel<const Job*> jobQueue;
  Channel<jobAndResult> resultQueue;
  // Declared before the guard so that they are joined after it has closed the queues.
  std::jthread source;
  std::vector<std::jthread> workerThreads;
  std::jthread closer;
  CloseQueues guard{jobQueue, resultQueue};

  source = std::jthread([&] {
    for (const Job& job : jobs) {
      if (ctx.IsCanceled()) break;
      if (!jobQueue.Send(&job)) break;  // closed because Run is unwinding
    }
    jobQueue.Close();
  });

  const int count = std::max(workers, 1);
  workerThreads.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    workerThreads.emplace_back([&] {
      while (std::optional<const Job*> job = jobQueue.Receive()) {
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
    if (out->result.Err.SameAs(ErrCanceled())) continue;
    out->job->handle(std::move(out->result.Value), out->result.Err);
  }
}

}  // namespace pelko
