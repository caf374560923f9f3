#include "output/formatters/unexpected_type.h"

#include <string>

namespace pelko {

namespace {

// One name per kind: a kind added to ProcessingResult without a name here does not compile.
struct kindNames {
  std::string_view operator()(const ClassificationResult&) const { return "ClassificationResult"; }
  std::string_view operator()(const ExtractionResult&) const { return "ExtractionResult"; }
  std::string_view operator()(const std::shared_ptr<ReadCloser>&) const {
    return "std::shared_ptr<ReadCloser>";
  }
};

}  // namespace

std::string_view KindName(const ProcessingResult& result) {
  return std::visit(kindNames{}, result);
}

Error ErrUnexpectedType(const ProcessingResult& result) {
  return Error::New("Unexpected type: " + std::string(KindName(result)));
}

}  // namespace pelko
