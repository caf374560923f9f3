#pragma once

#include <memory>
#include <string>

#include "client/document.h"
#include "net/body_bytes.h"
#include "net/http.h"

namespace pelko {

// The typed face of the service's document resource: every role of client/document.h. Holds the
// base URL (no trailing slash) and the top of the sender stack, nothing else, so one instance
// serves all worker threads at once. Ids and names enter URLs as escaped path segments and the
// read-profile name as an escaped query value, so no name can address another resource. Send
// failures (transport, service or cancellation errors) come back unchanged.
class DocumentsClient : public DocumentCreator,
                        public DocumentDeleterGetter,
                        public DocumentClassifier,
                        public DocumentExtractor,
                        public DocumentRedactor,
                        public DocumentReader {
 public:
  DocumentsClient(std::string baseUrl, std::shared_ptr<HttpDoer> requestSender);

  // Uploads `file` as it is. A body that is not a JSON document record fails with
  // "Could not retrieve document ID from Create Document response".
  Result<Document> Create(const Context& ctx, std::shared_ptr<ReadCloser> file) override;
  Result<DocumentList> GetAll(const Context& ctx) override;
  Error Delete(const Context& ctx, const std::string& id) override;
  // A body that is not a JSON classification fails with
  // "Could not retrieve document type from Classify response".
  Result<ClassificationResult> Classify(const Context& ctx, const std::string& id,
                                        const std::string& classifierName,
                                        const ReadProfileArgs& profile) override;
  Result<ExtractionResult> Extract(const Context& ctx, const std::string& id,
                                   const std::string& extractorName,
                                   const ReadProfileArgs& profile) override;
  Result<ExtractForRedactionResult> ExtractForRedaction(const Context& ctx, const std::string& id,
                                                        const std::string& extractorName,
                                                        const ReadProfileArgs& profile) override;
  Result<std::shared_ptr<ReadCloser>> Redact(const Context& ctx, const std::string& id,
                                             const RedactedPdfRequest& request) override;
  Error Read(const Context& ctx, const std::string& id, const ReadProfileArgs& profile) override;
  Result<std::shared_ptr<ReadCloser>> ReadResult(const Context& ctx, const std::string& id,
                                                 ReadMode mode,
                                                 const ReadProfileArgs& profile) override;

 private:
  std::string documentUrl(const std::string& id) const;
  // The body of an extraction in `accept`'s media type; the response body is closed either way.
  Result<BodyBytes> extractBody(const Context& ctx, const std::string& id,
                                const std::string& extractorName, const ReadProfileArgs& profile,
                                const char* accept);

  const std::string baseUrl_;
  const std::shared_ptr<HttpDoer> requestSender_;
};

}  // namespace pelko
