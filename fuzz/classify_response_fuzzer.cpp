// The answer to a classification: any bytes as the body of a 200 answer, decoded by the
// documents client and written by each classification formatter. The JSON output of any
// decoded answer must be JSON again.

#include <memory>
#include <string>

#include "answering_doer.h"
#include "base/json_decode.h"
#include "client/documents_client.h"
#include "format_twice.h"
#include "fuzz_target.h"
#include "output/formatters/classify_formatters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelko;
  DocumentsClient client(
      "https://api.test",
      fuzz::CheckedAnswer(200, std::string(reinterpret_cast<const char*>(data), size)));
  Result<ClassificationResult> r =
      client.Classify(Context::Background(), "doc", "classifier", ReadProfileArgs{true, "profile"});
  if (!r.ok()) return 0;
  fuzz::FormatTwice(*NewTableClassifyResultsFormatter(), *r);
  fuzz::FormatTwice(*NewCSVClassifyResultsFormatter(), *r);
  std::string json = fuzz::FormatTwice(*NewJsonClassifyResultsFormatter(), *r);
  FUZZ_CHECK(ParseJson(json).ok());
  return 0;
}
