// The answer to an extraction: any bytes as the body of a 200 answer, decoded by the documents
// client and written by each extraction formatter. The JSON output of any decoded answer must be
// JSON again.

#include <memory>
#include <string>

#include "answering_doer.h"
#include "base/json_decode.h"
#include "client/documents_client.h"
#include "fuzz_target.h"
#include "output/formatters/extraction_formatters.h"
#include "output/test_writers.h"

namespace {

std::string Format(pelko::ResultsFormatter& formatter, const pelko::ExtractionResult& r) {
  pelko::StringWriter out;
  std::any result = r;
  (void)formatter.WriteResult(out, "in.pdf", result, pelko::IncludeHeader);
  (void)formatter.WriteResult(out, "second.pdf", result, 0);
  (void)formatter.Flush(out);
  return out.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelko;
  DocumentsClient client(
      "https://api.test",
      fuzz::CheckedAnswer(200, std::string(reinterpret_cast<const char*>(data), size)));
  Result<ExtractionResult> r =
      client.Extract(Context::Background(), "doc", "extractor", ReadProfileArgs{});
  if (!r.ok()) return 0;
  Format(*NewTableExtractionResultsFormatter(), *r);
  Format(*NewCSVExtractionResultsFormatter(), *r);
  std::string json = Format(*NewJsonExtractionResultsFormatter(), *r);
  FUZZ_CHECK(ParseJson(json).ok());
  return 0;
}
