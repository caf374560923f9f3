#include "config/build_settings.h"

#ifdef PELKO_ENDPOINT_FROM_ENVIRONMENT
#include <cstdlib>
#endif

namespace pelko {

#ifdef PELKO_ENDPOINT_FROM_ENVIRONMENT
namespace {
// Test builds only: each e2e test starts its emulator on a free port and names it here.
const char* TestApiUrl() {
  const char* url = std::getenv("PELKO_TEST_API_URL");
  return url != nullptr && *url != '\0' ? url : PELKO_API_URL;
}
}  // namespace
const char* const kApiUrl = TestApiUrl();
#else
const char* const kApiUrl = PELKO_API_URL;
#endif
const char* const kDomain = PELKO_DOMAIN;
const char* const kCaBundle = PELKO_CA_BUNDLE;
const long kExchangeTimeoutMs = PELKO_EXCHANGE_TIMEOUT_MS;

}  // namespace pelko
