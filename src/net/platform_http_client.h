#pragma once

#include <memory>

#include "net/http.h"

namespace pelko {

// The process-wide platform client with the build's settings, the one place where the transport
// is chosen: each transport's file defines these two and the build compiles one transport
// (net/CMakeLists.txt). Never destroyed, because worker threads may still be sending while the
// process exits.
std::shared_ptr<HttpDoer> DefaultHttpClient();

// A new platform client with the build's settings but `silenceLimitMs` as its limit on silence,
// for tests that need a real transport with a limit of their own.
std::shared_ptr<HttpDoer> NewPlatformHttpClient(long silenceLimitMs);

}  // namespace pelko
