// The answers to GET "/extractors", "/classifiers" and "/read-profiles": the same bytes as the
// body of a 200 answer to each, since the three lists share that shape of entry.

#include <string>

#include "answering_doer.h"
#include "client/classifiers_client.h"
#include "client/extractors_client.h"
#include "client/read_profiles_client.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelko;
  auto sender = fuzz::CheckedAnswer(200, std::string(reinterpret_cast<const char*>(data), size));
  const Context ctx = Context::Background();
  // Each listed name is found again by the lookups that the create and delete commands make.
  if (auto extractors = ExtractorsClient("https://api.test", sender).GetAll(ctx); extractors.ok()) {
    for (const Extractor& e : *extractors) FUZZ_CHECK(extractors->Contains(e.Name));
  }
  if (auto classifiers = ClassifiersClient("https://api.test", sender).GetAll(ctx);
      classifiers.ok()) {
    for (const Classifier& c : *classifiers) FUZZ_CHECK(classifiers->Contains(c.Name));
  }
  if (auto profiles = ReadProfilesClient("https://api.test", sender).GetAll(ctx); profiles.ok()) {
    for (const ReadProfile& p : *profiles) FUZZ_CHECK(profiles->Contains(p.Name));
  }
  return 0;
}
