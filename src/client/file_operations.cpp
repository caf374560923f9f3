#include "client/file_operations.h"

#include <cstring>
#include <optional>
#include <utility>

namespace pelko {

namespace {

// Deletes the document when the scope ends, however it ends. The outcome of the deletion is not
// looked at: a failed deletion leaves the document stored, taking a slot, but the operation's
// result stands.
class documentDeletion {
 public:
  documentDeletion(DocumentDeleter& deleter, const std::string& id) : deleter_(deleter), id_(id) {}
  ~documentDeletion() {
    if (id_.empty()) return;
    try {
      (void)deleter_.Delete(Context::Background(), id_);
    } catch (...) {
      // Nothing may leave a destructor; the deletion's outcome is ignored anyway.
    }
  }
  documentDeletion(const documentDeletion&) = delete;
  documentDeletion& operator=(const documentDeletion&) = delete;

 private:
  DocumentDeleter& deleter_;
  const std::string& id_;
};

// A text read result with the UTF-8 byte-order mark in front. Closing closes the wrapped stream.
class utf8Wrapper : public ReadCloser {
 public:
  explicit utf8Wrapper(std::shared_ptr<ReadCloser> wrapped) : wrapped_(std::move(wrapped)) {}

  Result<size_t> Read(char* buf, size_t n) override {
    static constexpr char kBom[] = {'\xEF', '\xBB', '\xBF'};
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
  size_t bomSent_ = 0;
};

std::shared_ptr<ReadCloser> newUtf8Wrapper(std::shared_ptr<ReadCloser> wrapped) {
  return std::make_shared<utf8Wrapper>(std::move(wrapped));
}

// CreateDocumentFor for an operation that produces a value: the value when everything succeeded,
// the operation's (or the upload's) error otherwise.
template <class T, class Operation>
Result<T> withTemporaryDocument(std::shared_ptr<ReadCloser> file, DocumentCreator& creator,
                                DocumentDeleter& deleter, Operation operation) {
  std::optional<T> result;
  Error err = CreateDocumentFor(std::move(file), creator, deleter, [&](const Document& doc) {
    Result<T> r = operation(doc);
    if (!r.ok()) return r.error();
    result.emplace(std::move(*r));
    return Error();
  });
  if (err) return err;
  return std::move(*result);
}

class fileClassifier : public FileClassifier {
 public:
  fileClassifier(std::shared_ptr<DocumentCreator> docCreator,
                 std::shared_ptr<DocumentClassifier> docClassifier,
                 std::shared_ptr<DocumentDeleter> docDeleter)
      : docCreator_(std::move(docCreator)),
        docClassifier_(std::move(docClassifier)),
        docDeleter_(std::move(docDeleter)) {}

  Result<ClassificationResult> Classify(const Context& ctx, std::shared_ptr<ReadCloser> file,
                                        const std::string& classifierName,
                                        const ReadProfileArgs& profile) override {
    return withTemporaryDocument<ClassificationResult>(
        std::move(file), *docCreator_, *docDeleter_, [&](const Document& doc) {
          return docClassifier_->Classify(ctx, doc.Id, classifierName, profile);
        });
  }

 private:
  const std::shared_ptr<DocumentCreator> docCreator_;
  const std::shared_ptr<DocumentClassifier> docClassifier_;
  const std::shared_ptr<DocumentDeleter> docDeleter_;
};

class fileExtractor : public FileExtractor {
 public:
  fileExtractor(std::shared_ptr<DocumentCreator> docCreator,
                std::shared_ptr<DocumentExtractor> docExtractor,
                std::shared_ptr<DocumentDeleter> docDeleter)
      : docCreator_(std::move(docCreator)),
        docExtractor_(std::move(docExtractor)),
        docDeleter_(std::move(docDeleter)) {}

  Result<ExtractionResult> Extract(const Context& ctx, std::shared_ptr<ReadCloser> file,
                                   const std::string& extractorName,
                                   const ReadProfileArgs& profile) override {
    return withTemporaryDocument<ExtractionResult>(
        std::move(file), *docCreator_, *docDeleter_, [&](const Document& doc) {
          return docExtractor_->Extract(ctx, doc.Id, extractorName, profile);
        });
  }

 private:
  const std::shared_ptr<DocumentCreator> docCreator_;
  const std::shared_ptr<DocumentExtractor> docExtractor_;
  const std::shared_ptr<DocumentDeleter> docDeleter_;
};

class fileReader : public FileReader {
 public:
  fileReader(std::shared_ptr<DocumentCreator> docCreator, std::shared_ptr<DocumentReader> docReader,
             std::shared_ptr<DocumentDeleter> docDeleter)
      : docCreator_(std::move(docCreator)),
        docReader_(std::move(docReader)),
        docDeleter_(std::move(docDeleter)) {}

  Result<std::shared_ptr<ReadCloser>> Read(const Context& ctx, std::shared_ptr<ReadCloser> file,
                                           ReadMode mode, const ReadProfileArgs& profile) override {
    auto result = withTemporaryDocument<std::shared_ptr<ReadCloser>>(
        std::move(file), *docCreator_, *docDeleter_,
        [&](const Document& doc) -> Result<std::shared_ptr<ReadCloser>> {
          if (Error e = docReader_->Read(ctx, doc.Id, profile)) return e;
          return docReader_->ReadResult(ctx, doc.Id, mode, profile);
        });
    if (!result.ok()) return result.error();
    if (mode == ReadMode::ReadText) return newUtf8Wrapper(std::move(*result));
    return result;
  }

 private:
  const std::shared_ptr<DocumentCreator> docCreator_;
  const std::shared_ptr<DocumentReader> docReader_;
  const std::shared_ptr<DocumentDeleter> docDeleter_;
};

class fileRedactor : public FileRedactor {
 public:
  fileRedactor(std::shared_ptr<DocumentCreator> docCreator,
               std::shared_ptr<DocumentExtractor> docExtractor,
               std::shared_ptr<DocumentRedactor> docRedactor,
               std::shared_ptr<DocumentDeleter> docDeleter)
      : docCreator_(std::move(docCreator)),
        docExtractor_(std::move(docExtractor)),
        docRedactor_(std::move(docRedactor)),
        docDeleter_(std::move(docDeleter)) {}

  Result<std::shared_ptr<ReadCloser>> Redact(const Context& ctx, std::shared_ptr<ReadCloser> file,
                                             const std::string& extractorName,
                                             const ReadProfileArgs& profile) override {
    return withTemporaryDocument<std::shared_ptr<ReadCloser>>(
        std::move(file), *docCreator_, *docDeleter_,
        [&](const Document& doc) -> Result<std::shared_ptr<ReadCloser>> {
          Result<ExtractForRedactionResult> marks =
              docExtractor_->ExtractForRedaction(ctx, doc.Id, extractorName, profile);
          if (!marks.ok()) return marks.error();
          return docRedactor_->Redact(ctx, doc.Id, *marks);
        });
  }

 private:
  const std::shared_ptr<DocumentCreator> docCreator_;
  const std::shared_ptr<DocumentExtractor> docExtractor_;
  const std::shared_ptr<DocumentRedactor> docRedactor_;
  const std::shared_ptr<DocumentDeleter> docDeleter_;
};

}  // namespace

const Error& ErrDocSlotsFull() {
  static const Error err = Error::New("all document slots are full");
  return err;
}

Error CreateDocumentFor(std::shared_ptr<ReadCloser> file, DocumentCreator& creator,
                        DocumentDeleter& deleter,
                        const std::function<Error(const Document&)>& operation) {
  Result<Document> doc = creator.Create(Context::Background(), std::move(file));
  if (!doc.ok()) return doc.error();
  documentDeletion deletion(deleter, doc->Id);
  return operation(*doc);
}

Result<int> GetFreeDocSlots(const Context& ctx, DocumentGetter& getter, int total) {
  Result<DocumentList> docs = getter.GetAll(ctx);
  if (!docs.ok()) return Result<int>(0, docs.error());
  int free = total - static_cast<int>(docs->size());
  if (free > 0) return free;
  return Result<int>(free, ErrDocSlotsFull());
}

std::shared_ptr<FileClassifier> NewFileClassifier(std::shared_ptr<DocumentCreator> docCreator,
                                                  std::shared_ptr<DocumentClassifier> docClassifier,
                                                  std::shared_ptr<DocumentDeleter> docDeleter) {
  return std::make_shared<fileClassifier>(std::move(docCreator), std::move(docClassifier),
                                          std::move(docDeleter));
}

std::shared_ptr<FileExtractor> NewFileExtractor(std::shared_ptr<DocumentCreator> docCreator,
                                                std::shared_ptr<DocumentExtractor> docExtractor,
                                                std::shared_ptr<DocumentDeleter> docDeleter) {
  return std::make_shared<fileExtractor>(std::move(docCreator), std::move(docExtractor),
                                         std::move(docDeleter));
}

std::shared_ptr<FileReader> NewFileReader(std::shared_ptr<DocumentCreator> docCreator,
                                          std::shared_ptr<DocumentReader> docReader,
                                          std::shared_ptr<DocumentDeleter> docDeleter) {
  return std::make_shared<fileReader>(std::move(docCreator), std::move(docReader),
                                      std::move(docDeleter));
}

std::shared_ptr<FileRedactor> NewFileRedactor(std::shared_ptr<DocumentCreator> docCreator,
                                              std::shared_ptr<DocumentExtractor> docExtractor,
                                              std::shared_ptr<DocumentRedactor> docRedactor,
                                              std::shared_ptr<DocumentDeleter> docDeleter) {
  return std::make_shared<fileRedactor>(std::move(docCreator), std::move(docExtractor),
                                        std::move(docRedactor), std::move(docDeleter));
}

}  // namespace pelko
