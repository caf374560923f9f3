#pragma once

#include <cstddef>
#include <string>

namespace pelko::emulator {

// Random identifiers, from OpenSSL's generator: bearer tokens and document ids.

// Two lower-case hex digits for each of `bytes` random bytes.
std::string RandomHex(size_t bytes);

// A random version-4 UUID, the form of the service's document ids.
std::string NewDocumentId();

}  // namespace pelko::emulator
