/*
 * Passes a result's stream through to the output. The cast needs exactly
 * std::shared_ptr<ReadCloser>, so a pointer to a derived stream must be converted before it goes
 * into the std::any.
 */
#include "output/formatters/noop_results_formatter.h"

#include <memory>

#include "output/formatters/unexpected_type.h"

namespace pelko {

Error NoopResultsFormatter::Flush(Writer&) { return Error(); }

Error NoopResultsFormatter::WriteResult(Writer& out, const std::string&, const std::any& result,
                                        FormatOption) {
  const auto* stream = std::any_cast<std::shared_ptr<ReadCloser>>(&result);
  if (stream == nullptr) return ErrUnexpectedType(result);
  if (*stream == nullptr) return ErrUnexpectedType(std::any());  // no stream at all
  auto copied = Copy(out, **stream);
  // Only the copy's outcome is returned; closing does not change it.
  TryClose(*stream);
  return copied.error();
}

}  // namespace pelko
