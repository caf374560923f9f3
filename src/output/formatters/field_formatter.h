#pragma once

#include <string>
#include <string_view>

#include "client/results/results.h"

namespace pelko {

// One field's values as one text, for the table and CSV formats. Refers to the field result and
// the two texts, which must outlive it (it lives for one call of a formatter).
class FieldFormatter {
 public:
  FieldFormatter(const pelko::FieldResult& fieldResult, std::string_view separator,
                 std::string_view noResultStr)
      : FieldResult(fieldResult), Separator(separator), NoResultStr(noResultStr) {}

  // The chosen value's text, then, when alternatives are shown, each alternative's text in
  // order (null alternatives left out), joined with Separator; NoResultStr when the field has
  // no result. An empty text still counts as a value.
  std::string String() const;

 private:
  // Alternatives are shown unless the field was rejected for a reason other than
  // "MultipleResults".
  bool shouldOutputAlternatives() const;

  const pelko::FieldResult& FieldResult;
  std::string_view Separator;
  std::string_view NoResultStr;
};

inline FieldFormatter NewFieldFormatter(const FieldResult& fieldResult, std::string_view separator,
                                        std::string_view noResultStr) {
  return FieldFormatter(fieldResult, separator, noResultStr);
}

}  // namespace pelko
