#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/result.h"
#include "base/streams.h"
#include "client/document.h"

namespace pelko {

// The number of documents an account may hold at once.
inline constexpr int TotalDocumentSlots = 30;
// Returned by GetFreeDocSlots when no slot is free; recognised by identity.
const Error& ErrDocSlotsFull();

// Uploads `file` as a document, runs `operation` on it and deletes the document again on every
// way out (also when an exception passes through). Creation and deletion use a context that is
// never cancelled, so an interrupt cannot leave a document behind; the operation uses its own.
Error CreateDocumentFor(std::shared_ptr<ReadCloser> file, DocumentCreator& creator,
                        DocumentDeleter& deleter,
                        const std::function<Error(const Document&)>& operation);

// total minus the documents stored; ErrDocSlotsFull() when that is not positive.
Result<int> GetFreeDocSlots(const Context& ctx, DocumentGetter& getter, int total);

// One local file through one service operation, with its temporary document. Abstract so the
// parallel services can be tested with fakes; the real ones come from the New... functions below.
// The caller owns `file` and closes it after the call. Stateless and thread-safe.
class FileClassifier {
 public:
  virtual ~FileClassifier() = default;
  virtual Result<ClassificationResult> Classify(const Context& ctx,
                                                std::shared_ptr<ReadCloser> file,
                                                const std::string& classifierName,
                                                const ReadProfileArgs& profile) = 0;
};

class FileExtractor {
 public:
  virtual ~FileExtractor() = default;
  virtual Result<ExtractionResult> Extract(const Context& ctx, std::shared_ptr<ReadCloser> file,
                                           const std::string& extractorName,
                                           const ReadProfileArgs& profile) = 0;
};

class FileReader {
 public:
  virtual ~FileReader() = default;
  // A text result begins with the UTF-8 byte-order mark.
  virtual Result<std::shared_ptr<ReadCloser>> Read(const Context& ctx,
                                                   std::shared_ptr<ReadCloser> file, ReadMode mode,
                                                   const ReadProfileArgs& profile) = 0;
};

class FileRedactor {
 public:
  virtual ~FileRedactor() = default;
  virtual Result<std::shared_ptr<ReadCloser>> Redact(const Context& ctx,
                                                     std::shared_ptr<ReadCloser> file,
                                                     const std::string& extractorName,
                                                     const ReadProfileArgs& profile) = 0;
};

std::shared_ptr<FileClassifier> NewFileClassifier(std::shared_ptr<DocumentCreator> docCreator,
                                                  std::shared_ptr<DocumentClassifier> docClassifier,
                                                  std::shared_ptr<DocumentDeleter> docDeleter);
std::shared_ptr<FileExtractor> NewFileExtractor(std::shared_ptr<DocumentCreator> docCreator,
                                                std::shared_ptr<DocumentExtractor> docExtractor,
                                                std::shared_ptr<DocumentDeleter> docDeleter);
std::shared_ptr<FileReader> NewFileReader(std::shared_ptr<DocumentCreator> docCreator,
                                          std::shared_ptr<DocumentReader> docReader,
                                          std::shared_ptr<DocumentDeleter> docDeleter);
std::shared_ptr<FileRedactor> NewFileRedactor(std::shared_ptr<DocumentCreator> docCreator,
                                              std::shared_ptr<DocumentExtractor> docExtractor,
                                              std::shared_ptr<DocumentRedactor> docRedactor,
                                              std::shared_ptr<DocumentDeleter> docDeleter);

}  // namespace pelko
