// The answer to GET "/documents": any bytes as the body of a 200 answer. The list counts the
// free document slots, so every decoded entry stands for one stored document.

#include "answering_doer.h"
#include "client/documents_client.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelko;
  DocumentsClient client(
      "https://api.test",
      fuzz::CheckedAnswer(200, std::string(reinterpret_cast<const char*>(data), size)));
  Result<DocumentList> docs = client.GetAll(Context::Background());
  return 0;
}
