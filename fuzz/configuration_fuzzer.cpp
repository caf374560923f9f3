// The configuration file's content: any bytes read as YAML. Whatever decodes must survive the
// way login stores it: written back and read again it gives the same entries.

#include <string>

#include "config/configuration.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelko;
  Result<Configuration> config =
      DeserialiseConfiguration(std::string(reinterpret_cast<const char*>(data), size));
  if (!config.ok()) return 0;
  Result<std::string> text = config->Serialise();
  if (!text.ok()) return 0;  // text that is not UTF-8, which YAML cannot hold
  Result<Configuration> again = DeserialiseConfiguration(*text);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again->Credentials == config->Credentials);
  return 0;
}
