#include "counting_task_queue.h"

#include <utility>

namespace pelko::emulator {
namespace {

// Whether the connection this worker thread is serving has carried a service request yet.
thread_local bool tServiceRequestSeen = false;

}  // namespace

bool FirstServiceRequestOnConnection() { return !std::exchange(tServiceRequestSeen, true); }

CountingTaskQueue::CountingTaskQueue(size_t threads, std::function<void()> onConnection)
    : pool_(threads), onConnection_(std::move(onConnection)) {}

void CountingTaskQueue::enqueue(std::function<void()> fn) {
  onConnection_();
  pool_.enqueue([serve = std::move(fn)] {
    tServiceRequestSeen = false;
    serve();
  });
}

void CountingTaskQueue::shutdown() { pool_.shutdown(); }

}  // namespace pelko::emulator
