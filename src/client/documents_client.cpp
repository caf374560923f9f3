#include "client/documents_client.h"

#include <map>
#include <vector>

#include "base/json_decode.h"
#include "base/json_writer.h"
#include "client/request/redaction_json.h"
#include "client/request_builder.h"
#include "client/resource_response.h"
#include "client/results/results_json.h"

namespace pelko {

// Decoders of records of namespace pelko live there, where DecodeValue finds them.
static Error DecodeValue(const nlohmann::json& v, std::string_view field, DocumentTypeScore& out) {
  return ObjectDecoder(v, field, "DocumentTypeScore")
      .Member("document_type", out.DocumentType)
      .Member("score", out.Score)
      .err();
}

namespace {

// Extract and ExtractForRedaction post to the same URL, so the Accept header carrying one of these
// two types is all that tells the service which form of answer is wanted.
constexpr char kExtractMediaType[] = "application/vnd.kavlen.resultformats.extractdata+json";
constexpr char kRedactMediaType[] = "application/vnd.kavlen.requestformats.redact+json";

// The service's wire records, read only.

struct fileResponse {
  std::string FileType;
  // The initial zero is what a caller sees when the file entry has no size, since a missing member
  // is not a decoding error.
  int64_t Size = 0;
  std::string Sha256;
};

struct EmbeddedFiles {
  std::vector<fileResponse> Files;
};

struct documentResponse {
  std::string Id;
  EmbeddedFiles Embedded;
  nlohmann::json Raw;
};

struct getAllDocumentsResponse {
  std::vector<documentResponse> Documents;
};

struct ClassificationResultsObject {
  std::string DocumentType;
  bool IsConfident = false;
  double RelativeConfidence = 0;
  std::vector<DocumentTypeScore> DocumentTypeScores;
};

struct classifyDocumentResponse {
  ClassificationResultsObject ClassificationResults;
};

Error DecodeValue(const nlohmann::json& v, std::string_view field, fileResponse& out) {
  return ObjectDecoder(v, field, "file")
      .Member("file_type", out.FileType)
      .Member("size", out.Size)
      .Member("sha256", out.Sha256)
      .err();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, EmbeddedFiles& out) {
  return ObjectDecoder(v, field, "_embedded").Member("files", out.Files).err();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, documentResponse& out) {
  out.Raw = v;
  return ObjectDecoder(v, field, "documentResponse")
      .Member("id", out.Id)
      .Member("_embedded", out.Embedded)
      .err();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, getAllDocumentsResponse& out) {
  return ObjectDecoder(v, field, "getAllDocumentsResponse")
      .Member("documents", out.Documents)
      .err();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field,
                  ClassificationResultsObject& out) {
  return ObjectDecoder(v, field, "classification_results")
      .Member("document_type", out.DocumentType)
      .Member("is_confident", out.IsConfident)
      .Member("relative_confidence", out.RelativeConfidence)
      .Member("document_type_scores", out.DocumentTypeScores)
      .err();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, classifyDocumentResponse& out) {
  return ObjectDecoder(v, field, "classifyDocumentResponse")
      .Member("classification_results", out.ClassificationResults)
      .err();
}

// A document without a file entry keeps its size, hash and type empty.
Document documentFromDocResponse(const documentResponse& r) {
  Document d;
  d.Id = r.Id;
  d.Raw = r.Raw;
  if (!r.Embedded.Files.empty()) {
    const fileResponse& f = r.Embedded.Files.front();
    d.Size = f.Size;
    d.Sha256 = f.Sha256;
    d.FileType = f.FileType;
  }
  return d;
}

// Returns the whole query string including its "?", so it must be appended last and only to a URL
// without a query. The name "x y&z" gives "?read-profile=x+y%26z". With UseReadProfile off, the
// name is ignored.
std::string profileQuery(const ReadProfileArgs& profile) {
  return profile.UseReadProfile ? "?read-profile=" + QueryValue(profile.ProfileName) : "";
}

}  // namespace

DocumentsClient::DocumentsClient(std::string baseUrl, std::shared_ptr<HttpDoer> requestSender)
    : baseUrl_(std::move(baseUrl)), requestSender_(std::move(requestSender)) {}

// The id is escaped as a single segment: "a/b?c" ends the URL with "/documents/a%2Fb%3Fc". Callers
// add further path parts after it.
std::string DocumentsClient::documentUrl(const std::string& id) const {
  return baseUrl_ + "/documents/" + PathSegment(id);
}

Result<Document> DocumentsClient::Create(const Context& ctx, std::shared_ptr<ReadCloser> file) {
  Result<BodyBytes> body = ResponseBody(
      newRequest(ctx, "POST", baseUrl_ + "/documents", std::move(file)).issue(*requestSender_));
  // A failed send or a failed read of the body leaves here with its own error. Only a body that
  // arrived but did not decode gets the fixed message below, which drops the decoder's error.
  if (!body.ok()) return body.error();
  Result<documentResponse> doc = DecodeJson<documentResponse>(**body);
  if (!doc.ok()) {
    return Error::New("Could not retrieve document ID from Create Document response");
  }
  // Success does not prove there is an id: the body "{}" decodes and yields a Document with an
  // empty Id.
  return documentFromDocResponse(*doc);
}

Result<DocumentList> DocumentsClient::GetAll(const Context& ctx) {
  Result<BodyBytes> body =
      ResponseBody(newRequest(ctx, "GET", baseUrl_ + "/documents").issue(*requestSender_));
  if (!body.ok()) return body.error();
  Result<getAllDocumentsResponse> all = DecodeJson<getAllDocumentsResponse>(**body);
  // Unlike Create and Classify, this passes the decoder's own error on. One bad record fails the
  // whole list, so callers never get a partial one.
  if (!all.ok()) return all.error();
  DocumentList docs;
  docs.reserve(all->Documents.size());
  for (const documentResponse& r : all->Documents) docs.push_back(documentFromDocResponse(r));
  return docs;
}

Error DocumentsClient::Delete(const Context& ctx, const std::string& id) {
  return DiscardResponse(newRequest(ctx, "DELETE", documentUrl(id)).issue(*requestSender_));
}

Result<ClassificationResult> DocumentsClient::Classify(const Context& ctx, const std::string& id,
                                                       const std::string& classifierName,
                                                       const ReadProfileArgs& profile) {
  std::string url =
      documentUrl(id) + "/classify/" + PathSegment(classifierName) + profileQuery(profile);
  Result<BodyBytes> body = ResponseBody(newRequest(ctx, "POST", url).issue(*requestSender_));
  if (!body.ok()) return body.error();
  Result<classifyDocumentResponse> answer = DecodeJson<classifyDocumentResponse>(**body);
  if (!answer.ok()) return Error::New("Could not retrieve document type from Classify response");
  ClassificationResultsObject& r = answer->ClassificationResults;
  return ClassificationResult{std::move(r.DocumentType), r.IsConfident, r.RelativeConfidence,
                              std::move(r.DocumentTypeScores)};
}

Result<BodyBytes> DocumentsClient::extractBody(const Context& ctx, const std::string& id,
                                               const std::string& extractorName,
                                               const ReadProfileArgs& profile, const char* accept) {
  std::string url =
      documentUrl(id) + "/extract/" + PathSegment(extractorName) + profileQuery(profile);
  return ResponseBody(
      newRequest(ctx, "POST", url).withHeaders({{"Accept", accept}}).issue(*requestSender_));
}

Result<ExtractionResult> DocumentsClient::Extract(const Context& ctx, const std::string& id,
                                                  const std::string& extractorName,
                                                  const ReadProfileArgs& profile) {
  Result<BodyBytes> body = extractBody(ctx, id, extractorName, profile, kExtractMediaType);
  if (!body.ok()) return body.error();
  // Decoding errors come back as they are, here and in ExtractForRedaction, with no fixed message
  // put in their place.
  return DecodeExtractionResult(**body);
}

Result<ExtractForRedactionResult> DocumentsClient::ExtractForRedaction(
    const Context& ctx, const std::string& id, const std::string& extractorName,
    const ReadProfileArgs& profile) {
  Result<BodyBytes> body = extractBody(ctx, id, extractorName, profile, kRedactMediaType);
  if (!body.ok()) return body.error();
  return DecodeExtractForRedactionResult(**body);
}

Result<std::shared_ptr<ReadCloser>> DocumentsClient::Redact(const Context& ctx,
                                                            const std::string& id,
                                                            const RedactedPdfRequest& request) {
  // The JSON is complete in memory before the request is built, so its length is known and can be
  // sent as the content length.
  auto body = std::make_shared<BytesReader>(RedactionRequestJson(request));
  return ResponseStream(newRequest(ctx, "POST", documentUrl(id) + "/redact", std::move(body))
                            .withHeaders({{"Content-Type", "application/json"}})
                            .issue(*requestSender_));
}

// Starts a read with PUT. Here the profile travels as a JSON body, whereas ReadResult, Classify
// and the extractions put it in the query.
Error DocumentsClient::Read(const Context& ctx, const std::string& id,
                            const ReadProfileArgs& profile) {
  // Without a profile the pointer stays null and the header map empty, so the request goes out
  // with neither a body nor a Content-Type.
  std::shared_ptr<ReadCloser> body;
  std::map<std::string, std::string> headers;
  if (profile.UseReadProfile) {
    JsonWriter request(false);
    request.BeginObject();
    request.Key("read_profile");
    request.String(profile.ProfileName);
    request.EndObject();
    // Take comes after EndObject so that the body holds the closed object.
    body = std::make_shared<BytesReader>(request.Take());
    headers = {{"Content-Type", "application/json"}};
  }
  return DiscardResponse(newRequest(ctx, "PUT", documentUrl(id) + "/reads", std::move(body))
                             .withHeaders(headers)
                             .issue(*requestSender_));
}

Result<std::shared_ptr<ReadCloser>> DocumentsClient::ReadResult(const Context& ctx,
                                                                const std::string& id,
                                                                ReadMode mode,
                                                                const ReadProfileArgs& profile) {
  // The mode does not show in the URL. It only selects the Accept header, so the same address
  // serves every result format.
  std::string url = documentUrl(id) + "/reads" + profileQuery(profile);
  return ResponseStream(newRequest(ctx, "GET", url)
                            .withHeaders({{"Accept", readModeHeaders(mode)}})
                            .issue(*requestSender_));
}

}  // namespace pelko
