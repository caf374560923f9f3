#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "base/streams.h"
#include "client/request/redaction.h"
#include "client/results/results.h"

namespace pelko {

// A document stored in the service.
struct Document {
  std::string Id;
  int64_t Size = 0;
  std::string Sha256;
  std::string FileType;
  // The object as the service gave it, every member kept, for the machine-readable listings.
  nlohmann::json Raw = nullptr;
};

using DocumentList = std::vector<Document>;

enum class ReadMode { ReadPDF = 0, ReadText = 1, ReadKldoc = 2 };

inline bool IsBinary(ReadMode mode) { return mode != ReadMode::ReadText; }
// The media type asked for when fetching a read result in `mode`.
const char* readModeHeaders(ReadMode mode);

struct ReadProfileArgs {
  bool UseReadProfile = false;
  std::string ProfileName;
};

// Roles of the document resource; DocumentsClient implements all of them, fakes in tests
// implement the one under test. All are thread-safe.
class DocumentCreator {
 public:
  virtual ~DocumentCreator() = default;
  virtual Result<Document> Create(const Context& ctx, std::shared_ptr<ReadCloser> file) = 0;
};

class DocumentDeleter {
 public:
  virtual ~DocumentDeleter() = default;
  virtual Error Delete(const Context& ctx, const std::string& id) = 0;
};

class DocumentGetter {
 public:
  virtual ~DocumentGetter() = default;
  virtual Result<DocumentList> GetAll(const Context& ctx) = 0;
};

// Both roles in one, for the commands that list and delete stored documents.
class DocumentDeleterGetter : public DocumentDeleter, public DocumentGetter {};

class DocumentClassifier {
 public:
  virtual ~DocumentClassifier() = default;
  virtual Result<ClassificationResult> Classify(const Context& ctx, const std::string& id,
                                                const std::string& classifierName,
                                                const ReadProfileArgs& profile) = 0;
};

class DocumentExtractor {
 public:
  virtual ~DocumentExtractor() = default;
  virtual Result<ExtractionResult> Extract(const Context& ctx, const std::string& id,
                                           const std::string& extractorName,
                                           const ReadProfileArgs& profile) = 0;
  virtual Result<ExtractForRedactionResult> ExtractForRedaction(const Context& ctx,
                                                                const std::string& id,
                                                                const std::string& extractorName,
                                                                const ReadProfileArgs& profile) = 0;
};

class DocumentRedactor {
 public:
  virtual ~DocumentRedactor() = default;
  // The redacted PDF, in memory; the caller reads and closes it.
  virtual Result<std::shared_ptr<ReadCloser>> Redact(const Context& ctx, const std::string& id,
                                                     const RedactedPdfRequest& request) = 0;
};

class DocumentReader {
 public:
  virtual ~DocumentReader() = default;
  virtual Error Read(const Context& ctx, const std::string& id, const ReadProfileArgs& profile) = 0;
  virtual Result<std::shared_ptr<ReadCloser>> ReadResult(const Context& ctx, const std::string& id,
                                                         ReadMode mode,
                                                         const ReadProfileArgs& profile) = 0;
};

}  // namespace pelko
