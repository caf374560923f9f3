#include "client/file_operations.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/spool_file.h"

namespace pelko {

namespace {

// Deletes the document when the scope ends, however it ends. The outcome of the deletion is not
// looked at: a failed deletion leaves the document stored, taking a slot, but the operation's
// result stands.
class DocumentDeletion {
 public:
  DocumentDeletion(const Context& ctx, DocumentDeleter& deleter, const std::string& id)
      : ctx_(ctx), deleter_(deleter), id_(id) {}
  ~DocumentDeletion() {
    if (id_.empty()) return;
    try {
      (void)deleter_.Delete(ctx_, id_);
    } catch (...) {
      // Nothing may leave a destructor; the deletion's outcome is ignored anyway.
    }
  }
  DocumentDeletion(const DocumentDeletion&) = delete;
  DocumentDeletion& operator=(const DocumentDeletion&) = delete;

 private:
  const Context& ctx_;
  DocumentDeleter& deleter_;
  const std::string& id_;
};

constexpr char kBom[] = {'\xEF', '\xBB', '\xBF'};

// A text read result with the UTF-8 byte-order mark in front. Closing closes the wrapped stream.
class utf8Wrapper : public ReadCloser {
 public:
  explicit utf8Wrapper(std::shared_ptr<ReadCloser> wrapped) : wrapped_(std::move(wrapped)) {}

  Result<size_t> Read(char* buf, size_t n) override {
    if (bomSent_ < sizeof kBom) {
      size_t k = std::min(n, sizeof kBom - bomSent_);
      std::memcpy(buf, kBom + bomSent_, k);
      bomSent_ += k;
      return k;
    }
    return wrapped_->Read(buf, n);
  }

  Error Close() override { return wrapped_->Close(); }

 private:
  std::shared_ptr<ReadCloser> wrapped_;
  // Bytes of the mark already served, from 0 to 3; at 3 reads go to the wrapped stream.
  size_t bomSent_ = 0;
};

std::shared_ptr<ReadCloser> newUtf8Wrapper(std::shared_ptr<ReadCloser> wrapped) {
  return std::make_shared<utf8Wrapper>(std::move(wrapped));
}

// The spool place of a text read: the files of `inner` (the context's place, or TMPDIR when it
// has none), each beginning with the byte-order mark. A large text result then arrives whole,
// mark included, and can become its output's file as it is; a wrapper would hide that file.
class bomFirstSpool : public SpoolPlace {
 public:
  explicit bomFirstSpool(SpoolPlace* inner) : inner_(inner) {}

  Result<std::shared_ptr<FileStream>> Open() override {
    auto file = inner_ != nullptr ? inner_->Open() : NewSpoolFile();
    if (!file.ok()) return file;
    if (auto written = (*file)->Write(std::string_view(kBom, sizeof kBom)); !written.ok()) {
      return written.error();
    }
    std::lock_guard<std::mutex> lock(mu_);
    last_ = *file;
    return file;
  }

  // True when `body` is the file this place made last, which holds the mark already.
  bool Made(const std::shared_ptr<ReadCloser>& body) {
    std::lock_guard<std::mutex> lock(mu_);
    auto last = last_.lock();
    return last != nullptr && last.get() == body.get();
  }

 private:
  SpoolPlace* const inner_;  // the context's, which outlives this
  std::mutex mu_;
  std::weak_ptr<FileStream> last_;  // weak: an abandoned attempt's file goes at once
};

// CreateDocumentFor for service calls that produce a value: the value when everything
// succeeded, the calls' (or the upload's) error otherwise.
template <class T, class Calls>
Result<T> withTemporaryDocument(std::shared_ptr<ReadCloser> file, const DocumentRoles& documents,
                                Calls calls) {
  std::optional<T> result;
  Error err = CreateDocumentFor(documents.documentCtx, std::move(file), *documents.creator,
                                *documents.deleter, [&](const Document& doc) {
                                  Result<T> r = calls(doc);
                                  if (!r.ok()) return r.error();
                                  result = std::move(*r);
                                  return Error();
                                });
  if (err) return err;
  return std::move(*result);
}

// A result of one kind as the results writers take it.
template <class T>
Result<ProcessingResult> asProcessingResult(Result<T> r) {
  if (!r.ok()) return r.error();
  return ProcessingResult(std::move(*r));
}

}  // namespace

const Error& ErrDocSlotsFull() {
  // A single static object, made on first use, gives each caller the same error, which recognition
  // by identity depends on.
  static const Error err = Error::New("all document slots are full");
  return err;
}

Error CreateDocumentFor(const Context& documentCtx, std::shared_ptr<ReadCloser> file,
                        DocumentCreator& creator, DocumentDeleter& deleter,
                        const std::function<Error(const Document&)>& operation) {
  Result<Document> doc = creator.Create(documentCtx, std::move(file));
  if (!doc.ok()) return doc.error();
  DocumentDeletion deletion(documentCtx, deleter, doc->Id);
  return operation(*doc);
}

Result<int> GetFreeDocSlots(const Context& ctx, DocumentGetter& getter, int total) {
  Result<DocumentList> docs = getter.GetAll(ctx);
  if (!docs.ok()) return Result<int>(0, docs.error());
  // The size is cast to int first; in unsigned arithmetic 30 - 31 would wrap round instead of
  // giving -1.
  int free = total - static_cast<int>(docs->size());
  if (free > 0) return free;
  // Carries both the number and the error, so a caller can still see how far the account is over:
  // 31 stored of 30 gives -1.
  return Result<int>(free, ErrDocSlotsFull());
}

FileOperation NewFileClassifier(DocumentRoles documents, std::string classifierName,
                                ReadProfileArgs profile) {
  return [documents = std::move(documents), classifierName = std::move(classifierName),
          profile = std::move(profile)](const Context& ctx, std::shared_ptr<ReadCloser> file) {
    return asProcessingResult(withTemporaryDocument<ClassificationResult>(
        std::move(file), documents, [&](const Document& doc) {
          return documents.classifier->Classify(ctx, doc.Id, classifierName, profile);
        }));
  };
}

FileOperation NewFileExtractor(DocumentRoles documents, std::string extractorName,
                               ReadProfileArgs profile) {
  return [documents = std::move(documents), extractorName = std::move(extractorName),
          profile = std::move(profile)](const Context& ctx, std::shared_ptr<ReadCloser> file) {
    return asProcessingResult(withTemporaryDocument<ExtractionResult>(
        std::move(file), documents, [&](const Document& doc) {
          return documents.extractor->Extract(ctx, doc.Id, extractorName, profile);
        }));
  };
}

FileOperation NewFileReader(DocumentRoles documents, ReadMode mode, ReadProfileArgs profile) {
  return [documents = std::move(documents), mode, profile = std::move(profile)](
             const Context& ctx, std::shared_ptr<ReadCloser> file) -> Result<ProcessingResult> {
    const bool text = mode == ReadMode::ReadText;
    auto spool = text ? std::make_shared<bomFirstSpool>(ctx.Spool()) : nullptr;
    const Context resultCtx = text ? ctx.WithSpool(spool) : ctx;
    Result<std::shared_ptr<ReadCloser>> body = withTemporaryDocument<std::shared_ptr<ReadCloser>>(
        std::move(file), documents,
        [&](const Document& doc) -> Result<std::shared_ptr<ReadCloser>> {
          if (Error e = documents.reader->Read(ctx, doc.Id, profile)) return e;
          return documents.reader->ReadResult(resultCtx, doc.Id, mode, profile);
        });
    if (!body.ok()) return body.error();
    if (!text || spool->Made(*body)) return ProcessingResult(std::move(*body));
    return ProcessingResult(newUtf8Wrapper(std::move(*body)));
  };
}

FileOperation NewFileRedactor(DocumentRoles documents, std::string extractorName,
                              ReadProfileArgs profile) {
  return [documents = std::move(documents), extractorName = std::move(extractorName),
          profile = std::move(profile)](const Context& ctx, std::shared_ptr<ReadCloser> file) {
    return asProcessingResult(withTemporaryDocument<std::shared_ptr<ReadCloser>>(
        std::move(file), documents,
        [&](const Document& doc) -> Result<std::shared_ptr<ReadCloser>> {
          Result<ExtractForRedactionResult> marks =
              documents.extractor->ExtractForRedaction(ctx, doc.Id, extractorName, profile);
          if (!marks.ok()) return marks.error();
          return documents.redactor->Redact(ctx, doc.Id, *marks);
        }));
  };
}

}  // namespace pelko
