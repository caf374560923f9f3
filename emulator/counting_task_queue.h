#pragma once

#include <httplib.h>

#include <functional>

namespace pelko::emulator {

// cpp-httplib's server hands each accepted TCP connection to its task queue exactly once, so a
// queue that counts what it is given counts accepted connections; the library offers no other
// hook for that. The work itself runs on a fixed pool of threads, one per open connection, so the
// pool bounds how many keep-alive connections are served at once. A connection is served from
// start to end on one worker thread, which lets FirstServiceRequestOnConnection tell connections
// apart.
class CountingTaskQueue : public httplib::TaskQueue {
 public:
  // `onConnection` runs on the accepting thread, once per connection, before it is queued.
  CountingTaskQueue(size_t threads, std::function<void()> onConnection);

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

 private:
  httplib::ThreadPool pool_;
  std::function<void()> onConnection_;
};

// True the first time it is called while serving the current connection, false after that.
// Call it only from a request handler (a worker thread of a CountingTaskQueue).
bool FirstServiceRequestOnConnection();

}  // namespace pelko::emulator
