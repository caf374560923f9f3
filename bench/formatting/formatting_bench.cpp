// Formatting throughput: 10,000 extraction results of 20 fields through each extraction
// formatter (and as many classification results through each classification formatter), one
// formatter instance and one output for the whole run, as a combined output works. Prints
// results per second for a counting in-memory writer and for /dev/null. An argument picks the
// formatters whose name contains it (for profiling one of them).

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/streams.h"
#include "client/results/results.h"
#include "output/formatters/classify_formatters.h"
#include "output/formatters/extraction_formatters.h"
#include "platform/file_stream.h"

namespace pelko {
namespace {

// Both counts are fixed at compile time, so runs of different builds can be compared directly.
constexpr int kResults = 10000;
constexpr int kFields = 20;

// Reports every write as fully accepted and keeps only the byte total, so the time measured
// against it is almost all formatting work.
class CountingWriter : public Writer {
 public:
  Result<size_t> Write(std::string_view bytes) override {
    bytes_ += bytes.size();
    return bytes.size();
  }
  size_t bytes() const { return bytes_; }

 private:
  size_t bytes_ = 0;
};

// Derives the scores from one number so that they differ within a row: a score of 0.4 gives
// MatchScore 0.2 and TextScore 0.9.
InnerResult inner(std::string text, double score) {
  InnerResult r;
  r.Text = std::move(text);
  r.Value = score;
  r.ProximityScore = score;
  r.MatchScore = score / 2;
  r.TextScore = 1 - score / 4;
  r.Areas = std::vector<ResultArea>{{0.1, 0.2, 0.15, 0.6, 1}};
  return r;
}

// A mix of what an extractor returns: short values, long names that wrap, wide text, rejected
// fields with alternatives, fields without a result.
ExtractionResult makeResult(int i) {
  static const char* const kTexts[] = {
      "INV-0042",
      "100.00",
      "Northwind Office Supplies and Furniture Ltd, Building 7, Industrial Estate",
      "株式会社ノースウィンド 東京都千代田区",
      "2020-10-01",
      "Payment due within 30 days of the invoice date, \"net\" terms",
  };
  ExtractionResult r;
  // FieldResults holds no list until emplace creates an empty one, and the push_back below needs
  // it.
  r.FieldResults.emplace();
  for (int f = 0; f < kFields; ++f) {
    FieldResult field;
    field.FieldName = "Field number " + std::to_string(f);
    // Kinds repeat every 7 fields and texts every 6, so their pairings repeat only after 42 steps.
    // For i = 0, fields 6 and 13 get no result and fields 3, 10 and 17 are rejected.
    int kind = (i + f) % 7;
    if (kind != 6) field.Result = inner(kTexts[(i + f) % 6], 0.1 * kind);
    // A rejected field keeps the main result set above and gains one alternative, so formatters
    // meet both in the same field.
    if (kind == 3) {
      field.Rejected = true;
      field.RejectReason = "MultipleResults";
      field.AlternativeResults = std::vector<std::optional<InnerResult>>{inner("110.00", 0.4)};
    }
    r.FieldResults->push_back(std::move(field));
  }
  r.Document.PageCount = 1;
  r.Document.Pages = std::vector<ResultPage>{{1, 8.5, 11}};
  return r;
}

// The clock covers building the names and the final Flush as well as the writes, so output a
// formatter holds back until the end is still counted.
double run(ResultsFormatter& formatter, Writer& out, const std::vector<ProcessingResult>& results) {
  auto start = std::chrono::steady_clock::now();
  // Only the first result asks for a header, which gives one header for the whole run.
  for (size_t i = 0; i < results.size(); ++i) {
    std::string name = "docs/invoice-" + std::to_string(i) + ".pdf";
    (void)formatter.WriteResult(out, name, results[i], i == 0 ? IncludeHeader : 0);
  }
  (void)formatter.Flush(out);
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // 10,000 results in 0.25 s give 40,000 results per second.
  return static_cast<double>(results.size()) / elapsed.count();
}

// Points into argv when an argument is given. It is set before the first call of measure and not
// changed afterwards.
const char* gFilter = "";

void measure(const char* name, const std::function<std::unique_ptr<ResultsFormatter>()>& make,
             const std::vector<ProcessingResult>& results) {
  // The match is case-sensitive and may fall anywhere in the name: "csv" picks both csv
  // formatters, "extraction" the three extraction ones.
  if (std::string_view(name).find(gFilter) == std::string_view::npos) return;
  CountingWriter memory;
  // make() is called anew for each run, so nothing a formatter remembers from the first run
  // reaches the second. The temporary lives until run returns.
  double inMemory = run(*make(), memory, results);
  int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  FileStream devNull(FileHandle::FromNative(fd), "/dev/null");
  double toDevNull = run(*make(), devNull, results);
  // The megabytes are millions of bytes and come from the in-memory run alone.
  std::printf("%-22s %10.0f results/s in memory  %10.0f results/s to /dev/null  %6.1f MB out\n",
              name, inMemory, toDevNull, static_cast<double>(memory.bytes()) / 1e6);
}

}  // namespace
}  // namespace pelko

int main(int argc, char** argv) {
  using namespace pelko;
  if (argc > 1) gFilter = argv[1];
  std::vector<ProcessingResult> extractions;
  std::vector<ProcessingResult> classifications;
  extractions.reserve(kResults);
  classifications.reserve(kResults);
  // All input is built before the first measurement, so its cost stays out of the timings.
  for (int i = 0; i < kResults; ++i) {
    extractions.emplace_back(makeResult(i));
    // The varying number starts at 1.0 and reaches about 11.03 at i = 9999, so the formatted
    // digits change from row to row.
    classifications.emplace_back(ClassificationResult{i % 2 ? "Invoice" : "Letter",
                                                      i % 3 == 0,
                                                      1.0 + i / 997.0,
                                                      {{"Invoice", 12.25}, {"Letter", 3}}});
  }
  std::printf("%d results, %d fields each\n", kResults, kFields);
  measure(
      "extraction table", [] { return NewTableExtractionResultsFormatter(); }, extractions);
  measure(
      "extraction csv", [] { return NewCSVExtractionResultsFormatter(); }, extractions);
  measure(
      "extraction json", [] { return NewJsonExtractionResultsFormatter(); }, extractions);
  measure(
      "classification table", [] { return NewTableClassifyResultsFormatter(); }, classifications);
  measure(
      "classification csv", [] { return NewCSVClassifyResultsFormatter(); }, classifications);
  measure(
      "classification json", [] { return NewJsonClassifyResultsFormatter(); }, classifications);
  return 0;
}
