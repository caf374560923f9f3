#pragma once

#include <functional>

namespace pelko {

// Runs `fn` on a new thread that nobody joins, for waits that may outlast their caller (the
// interrupt thread, a console read an interrupt abandons). Platform code: a std::thread detached
// here; on Windows the system's own thread, as a std::thread detached at once is not safe with
// winpthreads (its new thread now and then starts without its argument). Fails only when no
// thread can be made: then `fn` is not run and false comes back.
bool StartDetachedThread(std::function<void()> fn);

}  // namespace pelko
