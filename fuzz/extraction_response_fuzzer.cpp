// The answer to an extraction: any bytes as the body of a 200 answer, decoded by the documents
// client and written by each extraction formatter. The JSON output of any decoded answer must be
// JSON again.

#include <memory>
#include <string>

#include "answering_doer.h"
#include "base/json_decode.h"
#include "client/documents_client.h"
#include "format_twice.h"
#include "fuzz_target.h"
#include "output/formatters/extraction_formatters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelko;
  DocumentsClient client(
      "https://api.test",
      fuzz::CheckedAnswer(200, std::string(reinterpret_cast<const char*>(data), size)));
  Result<ExtractionResult> r =
      client.Extract(Context::Background(), "doc", "extractor", ReadProfileArgs{});
  if (!r.ok()) return 0;
  fuzz::FormatTwice(*NewTableExtractionResultsFormatter(), *r);
  fuzz::FormatTwice(*NewCSVExtractionResultsFormatter(), *r);
  std::string json = fuzz::FormatTwice(*NewJsonExtractionResultsFormatter(), *r);
  FUZZ_CHECK(ParseJson(json).ok());
  return 0;
}
