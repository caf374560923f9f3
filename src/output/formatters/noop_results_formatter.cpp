#include "output/formatters/noop_results_formatter.h"

namespace pelko {

Error NoopResultsFormatter::Flush(Writer&) { return Error(); }

Error NoopResultsFormatter::format(Writer& out, const std::string&,
                                   const std::shared_ptr<ReadCloser>& result, FormatOption) {
  // The stream kind can hold no stream at all; nothing can be copied from that.
  if (result == nullptr) return Error::New("Unexpected type: <nil>");
  auto copied = Copy(out, *result);
  TryClose(result);
  return copied.error();
}

}  // namespace pelko
