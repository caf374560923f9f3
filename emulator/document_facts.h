#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "stored_body.h"

namespace pelko::emulator {

// What the service learns of a file when it is stored, once: shared, never changed, by every
// document made from it.
struct DocumentFacts {
  size_t size = 0;
  std::string fileType;
  std::string sha256;
  std::string text;  // the recognised text
  // The whole file, for a document kept on disk.
  std::shared_ptr<const StoredBody> content;
};

// How much of a document kept on disk its type and text are found in.
constexpr size_t kAnalysedBytes = size_t{1} << 20;

// The facts of a file held in memory.
std::shared_ptr<const DocumentFacts> AnalyseFile(std::string_view bytes);
// The facts of a file kept on disk, found in its first kAnalysedBytes; the text result of such a
// text file is the whole file, streamed from `body`.
std::shared_ptr<const DocumentFacts> AnalyseStored(std::shared_ptr<const StoredBody> body);

}  // namespace pelko::emulator
