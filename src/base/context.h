#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "base/error.h"

namespace pelko {

// Where large incoming bytes are put (platform/spool_file.h); a context only carries it.
class SpoolPlace;

// The one cancellation error. Every cancelled context reports this very value, so it is
// recognised by identity (`err.Is(ErrCanceled())` or `SameAs`).
const Error& ErrCanceled();

// A cancellation token shared by everything working for one operation. A copy is another handle
// on the same state. Thread-safe: any thread may cancel, wait or register callbacks. Only the
// first Cancel has an effect. Children are cancelled with their parent, never the other way.
// A context may also carry where the large answers of the work done under it go (WithSpool).
class Context {
 public:
  // A context that is never cancelled (its Cancel does nothing).
  static Context Background();
  // A new live root that can be cancelled.
  static Context WithCancel();

  // A child that is cancelled when this one is, and can be cancelled on its own. It carries this
  // one's spool place.
  Context Child() const;
  // The same context (cancelled with it, and cancelling it), carrying `spool`: large answers of
  // requests made under it go there. None: the HTTP client's own default.
  Context WithSpool(std::shared_ptr<SpoolPlace> spool) const;
  SpoolPlace* Spool() const { return spool_.get(); }

  void Cancel() const;
  bool IsCanceled() const;
  // ErrCanceled() once cancelled, empty before.
  Error Err() const;
  // Waits until cancelled or until `d` has passed; true when cancelled.
  bool WaitFor(std::chrono::nanoseconds d) const;
  // Waits until cancelled.
  void Wait() const;

  // Runs `fn` once when the context is cancelled (at once, on this thread, when it already is).
  // The callback must not block. Returns an id for RemoveCallback; 0 when it already ran.
  uint64_t OnCancel(std::function<void()> fn) const;
  // After this returns, the callback will not start (it may have run already).
  void RemoveCallback(uint64_t id) const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> state, std::shared_ptr<SpoolPlace> spool = nullptr)
      : state_(std::move(state)), spool_(std::move(spool)) {}
  std::shared_ptr<State> state_;
  std::shared_ptr<SpoolPlace> spool_;
};

// Registers a cancel callback for the lifetime of a scope.
class CancelCallbackScope {
 public:
  CancelCallbackScope(const Context& ctx, std::function<void()> fn)
      : ctx_(ctx), id_(ctx.OnCancel(std::move(fn))) {}
  ~CancelCallbackScope() {
    if (id_ != 0) ctx_.RemoveCallback(id_);
  }
  CancelCallbackScope(const CancelCallbackScope&) = delete;
  CancelCallbackScope& operator=(const CancelCallbackScope&) = delete;

 private:
  Context ctx_;
  uint64_t id_;
};

// A context that is cancelled `grace` after `parent` is, and at the latest when this object goes:
// for work that a stop must not cut short at once, yet must not wait for long either (the
// deletion of a temporary document after an interrupt). A thread of its own keeps the time while
// this object lives. Not copyable; ctx() may be copied and used from any thread.
class GraceContext {
 public:
  GraceContext(const Context& parent, std::chrono::nanoseconds grace);
  ~GraceContext();
  GraceContext(const GraceContext&) = delete;
  GraceContext& operator=(const GraceContext&) = delete;

  const Context& ctx() const { return ctx_; }

 private:
  Context ctx_;
  // Cancelled with the parent, or by the destructor to end the timer's first wait.
  Context watch_;
  // Cancelled by the destructor to end the timer's grace early.
  Context ended_;
  std::jthread timer_;
};

}  // namespace pelko
