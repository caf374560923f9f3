// The answer to GET "/modules": any bytes as the body of a 200 answer. Every module decoded is
// found again by its id.

#include <string>

#include "answering_doer.h"
#include "client/modules_client.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelko;
  ModulesClient client(
      "https://api.test",
      fuzz::CheckedAnswer(200, std::string(reinterpret_cast<const char*>(data), size)));
  Result<ModuleList> modules = client.GetAll(Context::Background());
  if (!modules.ok()) return 0;
  for (const Module& m : *modules) FUZZ_CHECK(modules->Find(m.ID) != nullptr);
  return 0;
}
