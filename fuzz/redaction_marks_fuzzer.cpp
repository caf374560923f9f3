// The answer to an extraction for redaction: any bytes as the body of a 200 answer. The decoded
// marks are sent back unchanged as the redaction request, so writing them and decoding what was
// written must give the same marks.

#include <string>

#include "answering_doer.h"
#include "client/documents_client.h"
#include "client/request/redaction_json.h"
#include "fuzz_target.h"

namespace {

bool SameArea(const pelko::RedactionArea& a, const pelko::RedactionArea& b) {
  return a.Top == b.Top && a.Left == b.Left && a.Bottom == b.Bottom && a.Right == b.Right &&
         a.PageNumber == b.PageNumber;
}

bool SameRequest(const pelko::RedactedPdfRequest& a, const pelko::RedactedPdfRequest& b) {
  if (a.ApplyMarks != b.ApplyMarks || a.Marks.has_value() != b.Marks.has_value() ||
      a.Bookmarks.has_value() != b.Bookmarks.has_value()) {
    return false;
  }
  if (a.Marks) {
    if (a.Marks->size() != b.Marks->size()) return false;
    for (size_t i = 0; i < a.Marks->size(); ++i) {
      if (!SameArea((*a.Marks)[i].Area, (*b.Marks)[i].Area)) return false;
    }
  }
  if (a.Bookmarks) {
    if (a.Bookmarks->size() != b.Bookmarks->size()) return false;
    for (size_t i = 0; i < a.Bookmarks->size(); ++i) {
      if ((*a.Bookmarks)[i].Text != (*b.Bookmarks)[i].Text ||
          (*a.Bookmarks)[i].PageNumber != (*b.Bookmarks)[i].PageNumber) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelko;
  DocumentsClient client(
      "https://api.test",
      fuzz::CheckedAnswer(200, std::string(reinterpret_cast<const char*>(data), size)));
  Result<ExtractForRedactionResult> marks =
      client.ExtractForRedaction(Context::Background(), "doc", "extractor", ReadProfileArgs{});
  if (!marks.ok()) return 0;
  Result<ExtractForRedactionResult> again =
      DecodeExtractForRedactionResult(RedactionRequestJson(*marks));
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(SameRequest(*marks, *again));
  return 0;
}
