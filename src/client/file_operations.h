#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/result.h"
#include "base/streams.h"
#include "client/document.h"
#include "client/processing_result.h"

namespace pelko {

// The number of documents an account may hold at once.
inline constexpr int TotalDocumentSlots = 30;
// Returned by GetFreeDocSlots when no slot is free; recognised by identity.
const Error& ErrDocSlotsFull();

// How long an upload or a deletion of a temporary document may go on after the run was stopped
// (Ctrl+C, SIGTERM): long enough for one on its way to end normally, so that no document is left,
// short enough that a stop ends the run at once whatever hangs. One cut short is left to the
// ledger, whose next-run cleanup deletes the document.
inline constexpr std::chrono::seconds kDocumentGrace{1};

// Uploads `file` as a document, runs `operation` on it and deletes the document again on every
// way out (also when an exception passes through). Creation and deletion use `documentCtx`, one
// that outlives the operation's (see DocumentRoles::documentCtx), so an interrupt does not leave
// a document behind; the operation uses its own.
Error CreateDocumentFor(const Context& documentCtx, std::shared_ptr<ReadCloser> file,
                        DocumentCreator& creator, DocumentDeleter& deleter,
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
  // The context of the temporary document's upload and deletion, in place of the calls' own: a
  // stop must not cut them short at once, or documents would stay in the account, nor hold up a
  // stopped run for long (a GraceContext of kDocumentGrace). Never cancelled unless set.
  Context documentCtx = Context::Background();
};

// Every role played by one object that implements them all.
template <class Documents>
DocumentRoles AllRolesOf(const std::shared_ptr<Documents>& documents) {
  return DocumentRoles{
      documents, documents, documents, documents, documents, documents, Context::Background()};
}

// One local file through a processing command's service calls, with its temporary document:
// uploads `file`, runs the calls under `ctx`, deletes the document on every way out, and returns
// the result the command's results writer takes (see the New... functions for its kind). The
// caller owns `file` and closes it after the call. Thread-safe; the roles it uses must be too.
using FileOperation =
    std::function<Result<ProcessingResult>(const Context& ctx, std::shared_ptr<ReadCloser> file)>;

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
