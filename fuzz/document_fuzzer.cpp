// The answer to a document upload: any bytes as the body of a 200 answer to POST "/documents".

#include "answering_doer.h"
#include "base/streams.h"
#include "client/documents_client.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelko;
  DocumentsClient client(
      "https://api.test",
      fuzz::CheckedAnswer(200, std::string(reinterpret_cast<const char*>(data), size)));
  Result<Document> doc =
      client.Create(Context::Background(), std::make_shared<BytesReader>(std::string("%PDF")));
  return 0;
}
