/*
 * Gives the values set by build-time macros a single definition that other code can link to.
 */
#include "config/build_settings.h"

namespace pelko {

const char* const kApiUrl = PELKO_API_URL;
const char* const kDomain = PELKO_DOMAIN;
const char* const kCaBundle = PELKO_CA_BUNDLE;
const long kExchangeTimeoutMs = PELKO_EXCHANGE_TIMEOUT_MS;

}  // namespace pelko
