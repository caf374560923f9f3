#include "document_facts.h"

#include <utility>

#include "document_content.h"

namespace pelko::emulator {

std::shared_ptr<const DocumentFacts> AnalyseFile(std::string_view bytes) {
  auto facts = std::make_shared<DocumentFacts>();
  facts->size = bytes.size();
  facts->fileType = GuessFileType(bytes);
  facts->sha256 = Sha256Hex(bytes);
  facts->text = RecognisedText(bytes, facts->fileType, facts->sha256);
  return facts;
}

std::shared_ptr<const DocumentFacts> AnalyseStored(std::shared_ptr<const StoredBody> body) {
  std::string head = body->Read(0, kAnalysedBytes);
  // A character cut at the end of the head would make a text file look binary.
  size_t keep = head.size();
  for (size_t back = 1; back <= 3 && back <= head.size(); ++back) {
    auto c = static_cast<unsigned char>(head[head.size() - back]);
    if ((c & 0xC0) == 0x80) continue;          // a continuation byte: look further back
    if (c >= 0xC0) keep = head.size() - back;  // a lead byte whose sequence may be cut
    break;
  }
  if (head.size() == body->size()) keep = head.size();
  head.resize(keep);
  auto facts = std::make_shared<DocumentFacts>();
  facts->size = body->size();
  facts->fileType = GuessFileType(head);
  facts->sha256 = body->sha256();
  facts->text = RecognisedText(head, facts->fileType, facts->sha256);
  facts->content = std::move(body);
  return facts;
}

}  // namespace pelko::emulator
