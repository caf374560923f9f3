/*
 * Hands the function to CreateThread through a heap copy that the new thread owns and deletes.
 */
#include <memory>

#include "platform/detached_thread.h"
#include "platform/win32_text.h"

namespace pelko {

namespace {

DWORD WINAPI Run(void* p) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(p));
  (*fn)();
  return 0;
}

}  // namespace

bool StartDetachedThread(std::function<void()> fn) {
  auto* owned = new std::function<void()>(std::move(fn));
  HANDLE thread = CreateThread(nullptr, 0, &Run, owned, 0, nullptr);
  if (thread == nullptr) {
    // Run never starts, so the copy is still owned here.
    delete owned;
    return false;
  }
  // Closing the handle leaves the thread running.
  CloseHandle(thread);
  return true;
}

}  // namespace pelko
