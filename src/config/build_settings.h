#pragma once

namespace pelko {

// Fixed when the executable is built (see CMakeLists.txt); there is no runtime switch.
// The service endpoint, an absolute URL without a trailing slash.
extern const char* const kApiUrl;
// The service's public domain name, for the help text.
extern const char* const kDomain;
// A CA file for TLS verification; empty means the system's roots.
extern const char* const kCaBundle;
// The limit on one whole HTTP exchange, in milliseconds.
extern const long kExchangeTimeoutMs;

}  // namespace pelko
