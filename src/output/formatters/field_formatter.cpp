/*
 * Joins a field's text and those of its alternatives into one string; without a result the
 * substitute text is returned at once, so alternatives never appear on their own.
 */
#include "output/formatters/field_formatter.h"

namespace pelko {

bool FieldFormatter::shouldOutputAlternatives() const {
  return !FieldResult.Rejected || FieldResult.RejectReason == "MultipleResults";
}

std::string FieldFormatter::String() const {
  if (!FieldResult.Result) return std::string(NoResultStr);
  std::string out = FieldResult.Result->Text;
  if (shouldOutputAlternatives() && FieldResult.AlternativeResults) {
    for (const auto& alternative : *FieldResult.AlternativeResults) {
      if (!alternative) continue;
      out += Separator;
      out += alternative->Text;
    }
  }
  return out;
}

}  // namespace pelko
