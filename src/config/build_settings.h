#pragma once

namespace pelko {

// Fixed when the executable is built (see CMakeLists.txt); the product has no runtime switch.
// The service endpoint, an absolute URL without a trailing slash. (Test builds alone may take it
// from PELKO_TEST_API_URL at start-up.)
extern const char* const kApiUrl;
// The service's public domain name, for the help text.
extern const char* const kDomain;
// A CA file for TLS verification; empty means the system's roots.
extern const char* const kCaBundle;
// The limit on one whole HTTP exchange, in milliseconds.
extern const long kExchangeTimeoutMs;

}  // namespace pelko
