/*
 * Starts a detached std::thread and turns the std::system_error of a failed start into false.
 */
#include <system_error>
#include <thread>

#include "platform/detached_thread.h"

namespace pelko {

bool StartDetachedThread(std::function<void()> fn) {
  try {
    std::thread(std::move(fn)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace pelko
