#include "random_id.h"

#include <openssl/rand.h>

#include <vector>

#include "ascii_text.h"

namespace pelko::emulator {

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  RAND_bytes(raw.data(), static_cast<int>(raw.size()));
  return HexText({reinterpret_cast<const char*>(raw.data()), raw.size()});
}

std::string NewDocumentId() {
  std::string hex = RandomHex(16);
  hex[12] = '4';
  hex[16] = "89ab"[hex[16] % 4];
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

}  // namespace pelko::emulator
