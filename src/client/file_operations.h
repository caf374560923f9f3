#pragma once

#include <any>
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

// The document service's roles as the single-file operations use them. DocumentsClient plays
// every role; tests fake them, and a wrapper may stand in for creation and deletion alone.
struct DocumentRoles {
  std::shared_ptr<DocumentCreator> creator;
  std::shared_ptr<DocumentDeleter> deleter;
  std::shared_ptr<DocumentClassifier> classifier;
  std::shared_ptr<DocumentExtractor> extractor;
  std::shared_ptr<DocumentReader> reader;
  std::shared_ptr<DocumentRedactor> redactor;
};

// Every role played by one object that implements them all.
template <class Documents>
DocumentRoles AllRolesOf(const std::shared_ptr<Documents>& documents) {
  return DocumentRoles{documents, documents, documents, documents, documents, documents};
}

// One local file through a processing command's service calls, with its temporary document:
// uploads `file`, runs the calls under `ctx`, deletes the document on every way out, and returns
// the value the command's results writer takes (see the New... functions). The caller owns
// `file` and closes it after the call. Thread-safe; the roles it uses must be too.
using FileOperation =
    std::function<Result<std::any>(const Context& ctx, std::shared_ptr<ReadCloser> file)>;

// A ClassificationResult.
FileOperation NewFileClassifier(DocumentRoles documents, std::string classifierName,
                                ReadProfileArgs profile);
// An ExtractionResult.
FileOperation NewFileExtractor(DocumentRoles documents, std::string extractorName,
                               ReadProfileArgs profile);
// A std::shared_ptr<ReadCloser> that the receiver reads and closes; a text result begins with the
// UTF-8 byte-order mark.
FileOperation NewFileReader(DocumentRoles documents, ReadMode mode, ReadProfileArgs profile);
// The redacted PDF as a std::shared_ptr<ReadCloser> that the receiver reads and closes.
FileOperation NewFileRedactor(DocumentRoles documents, std::string extractorName,
                              ReadProfileArgs profile);

}  // namespace pelko
