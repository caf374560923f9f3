#pragma once

#include <string>
#include <variant>

#include "output/formatters/results_formatter.h"
#include "output/formatters/unexpected_type.h"

namespace pelko {

// A formatter with text for one result kind, which its `format` receives as that kind. Which
// formatter meets which kind is settled at run time (a processing command's row pairs its formats
// with its file operation), so a result of another kind can still reach WriteResult; it is
// refused with `refuse`'s error and nothing is written.
template <class Kind>
class ResultsFormatterOf : public ResultsFormatter {
 public:
  Error WriteResult(Writer& out, const std::string& fileName, const ProcessingResult& result,
                    FormatOption options) final {
    const Kind* r = std::get_if<Kind>(&result);
    if (r == nullptr) return refuse(result);
    return format(out, fileName, *r, options);
  }

 protected:
  // Writes `result` as WriteResult says.
  virtual Error format(Writer& out, const std::string& fileName, const Kind& result,
                       FormatOption options) = 0;
  // ErrUnexpectedType, unless a format words its refusal otherwise.
  virtual Error refuse(const ProcessingResult& result) const { return ErrUnexpectedType(result); }
};

}  // namespace pelko
