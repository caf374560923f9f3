#include "output/formatters/field_formatter.h"

namespace pelko {

bool FieldFormatter::shouldOutputAlternatives() const {
  return !FieldResult.Rejected || FieldResult.RejectReason == "MultipleResults";
}

std::vector<std::string_view> FieldFormatter::Results() const {
  std::vector<std::string_view> texts;
  if (!FieldResult.Result) return texts;
  texts.push_back(FieldResult.Result->Text);
  if (shouldOutputAlternatives() && FieldResult.AlternativeResults) {
    for (const auto& alternative : *FieldResult.AlternativeResults) {
      if (alternative) texts.push_back(alternative->Text);
    }
  }
  return texts;
}

std::string FieldFormatter::String() const {
  std::vector<std::string_view> texts = Results();
  if (texts.empty()) return std::string(NoResultStr);
  std::string out(texts.front());
  for (size_t i = 1; i < texts.size(); ++i) {
    out += Separator;
    out += texts[i];
  }
  return out;
}

}  // namespace pelko
