#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelko {

// The redaction request, which is also what the service answers to an extraction for redaction
// (`ExtractForRedactionResult`), handed back unchanged. Areas are 32-bit floats on both ways.

struct RedactionArea {
  float Top = 0;
  float Left = 0;
  float Bottom = 0;
  float Right = 0;
  float PageNumber = 0;
};

struct RedactionMark {
  RedactionArea Area;
};

struct RedactionBookmark {
  std::string Text;
  int64_t PageNumber = 0;
};

struct RedactedPdfRequest {
  std::optional<std::vector<RedactionMark>> Marks;
  bool ApplyMarks = false;
  std::optional<std::vector<RedactionBookmark>> Bookmarks;
};

using ExtractForRedactionResult = RedactedPdfRequest;

}  // namespace pelko
