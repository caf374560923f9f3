#include "base/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace pelko {

const Error& ErrCanceled() {
  static const Error canceled = Error::New("context canceled");
  return canceled;
}

struct Context::State {
  bool cancellable = true;
  std::mutex mu;
  std::condition_variable cv;
  bool canceled = false;
  uint64_t nextId = 1;
  std::map<uint64_t, std::function<void()>> callbacks;
  // The callback currently running, so RemoveCallback can wait for it to end.
  uint64_t running = 0;
  std::thread::id runningOn;
  std::condition_variable runningDone;
  // Link to the parent, removed when this state goes away.
  std::shared_ptr<State> parent;
  uint64_t parentCallback = 0;

  ~State() {
    if (parent && parentCallback != 0) Context(parent).RemoveCallback(parentCallback);
  }
};

Context Context::Background() {
  static const std::shared_ptr<State> background = [] {
    auto s = std::make_shared<State>();
    s->cancellable = false;
    return s;
  }();
  return Context(background);
}

Context Context::WithCancel() { return Context(std::make_shared<State>()); }

Context Context::WithSpool(std::shared_ptr<SpoolPlace> spool) const {
  return Context(state_, std::move(spool));
}

Context Context::Child() const {
  auto child = std::make_shared<State>();
  if (!state_->cancellable) return Context(child, spool_);
  std::weak_ptr<State> weak = child;
  uint64_t id = OnCancel([weak] {
    if (auto s = weak.lock()) Context(s).Cancel();
  });
  if (id != 0) {
    child->parent = state_;
    child->parentCallback = id;
  }
  return Context(child, spool_);
}

void Context::Cancel() const {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (!state_->cancellable || state_->canceled) return;
    state_->canceled = true;
  }
  state_->cv.notify_all();
  // Callbacks are taken out one at a time, so one removed while an earlier one runs is never
  // run: its owner may already have freed what it uses.
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(state_->mu);
      if (state_->callbacks.empty()) break;
      auto next = state_->callbacks.begin();
      state_->running = next->first;
      state_->runningOn = std::this_thread::get_id();
      fn = std::move(next->second);
      state_->callbacks.erase(next);
    }
    fn();
    {
      std::lock_guard<std::mutex> lock(state_->mu);
      state_->running = 0;
    }
    state_->runningDone.notify_all();
  }
}

bool Context::IsCanceled() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->canceled;
}

Error Context::Err() const { return IsCanceled() ? ErrCanceled() : Error(); }

bool Context::WaitFor(std::chrono::nanoseconds d) const {
  std::unique_lock<std::mutex> lock(state_->mu);
  return state_->cv.wait_for(lock, d, [&] { return state_->canceled; });
}

void Context::Wait() const {
  std::unique_lock<std::mutex> lock(state_->mu);
  state_->cv.wait(lock, [&] { return state_->canceled; });
}

uint64_t Context::OnCancel(std::function<void()> fn) const {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (!state_->cancellable) return 0;
    if (!state_->canceled) {
      uint64_t id = state_->nextId++;
      state_->callbacks.emplace(id, std::move(fn));
      return id;
    }
  }
  fn();
  return 0;
}

void Context::RemoveCallback(uint64_t id) const {
  std::unique_lock<std::mutex> lock(state_->mu);
  state_->callbacks.erase(id);
  // A callback that is running on another thread may still use what the caller is about to
  // free; wait for it. On the same thread (a callback removing itself) waiting would deadlock.
  state_->runningDone.wait(lock, [&] {
    return state_->running != id || state_->runningOn == std::this_thread::get_id();
  });
}

GraceContext::GraceContext(const Context& parent, std::chrono::nanoseconds grace)
    : ctx_(Context::WithCancel()), watch_(parent.Child()), ended_(Context::WithCancel()) {
  timer_ = std::jthread([parent, grace, ctx = ctx_, watch = watch_, ended = ended_] {
    watch.Wait();
    if (parent.IsCanceled()) ended.WaitFor(grace);
    ctx.Cancel();
  });
}

GraceContext::~GraceContext() {
  ended_.Cancel();
  watch_.Cancel();
}

}  // namespace pelko
