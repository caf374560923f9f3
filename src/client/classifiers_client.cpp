#include "client/classifiers_client.h"

#include <algorithm>
#include <utility>

#include "base/json_decode.h"
#include "client/request_builder.h"
#include "client/resource_response.h"

namespace pelko {

// Decoders of records of namespace pelko live there, where DecodeValue finds them.
static Error DecodeValue(const nlohmann::json& v, std::string_view field, Classifier& out) {
  out.Raw = v;
  return ObjectDecoder(v, field, "Classifier").Member("name", out.Name).err();
}

namespace {

struct ClassifiersResponse {
  ClassifierList Classifiers;
};

Error DecodeValue(const nlohmann::json& v, std::string_view field, ClassifiersResponse& out) {
  return ObjectDecoder(v, field, "ClassifierList").Member("classifiers", out.Classifiers).err();
}

}  // namespace

bool ClassifierList::Contains(std::string_view name) const {
  return std::any_of(begin(), end(), [&](const Classifier& c) { return c.Name == name; });
}

ClassifiersClient::ClassifiersClient(std::string baseUrl, std::shared_ptr<HttpDoer> requestSender)
    : baseUrl_(std::move(baseUrl)), requestSender_(std::move(requestSender)) {}

// Escaping keeps a name within one segment: "a/../b c" becomes a%2F..%2Fb%20c, so its slashes
// cannot lead to another path.
std::string ClassifiersClient::classifierUrl(const std::string& name) const {
  return baseUrl_ + "/classifiers/" + PathSegment(name);
}

Error ClassifiersClient::Create(const Context& ctx, const std::string& name) {
  return DiscardResponse(newRequest(ctx, "POST", classifierUrl(name)).issue(*requestSender_));
}

// The move hands over this pointer, not the stream; the caller needs a pointer of its own to close
// the samples later.
Error ClassifiersClient::Train(const Context& ctx, const std::string& name,
                               std::shared_ptr<ReadCloser> samples) {
  return DiscardResponse(
      newRequest(ctx, "POST", classifierUrl(name) + "/samples", std::move(samples))
          .withHeaders({{"Content-Type", "application/zip"}})
          .issue(*requestSender_));
}

// Method and URL are the same as in Create; the body and its content type are what mark this as a
// trained classifier.
Error ClassifiersClient::Upload(const Context& ctx, const std::string& name,
                                std::shared_ptr<ReadCloser> classifier) {
  return DiscardResponse(
      newRequest(ctx, "POST", classifierUrl(name), std::move(classifier))
          .withHeaders({{"Content-Type", "application/vnd.kavlen.classifier+zip"}})
          .issue(*requestSender_));
}

Error ClassifiersClient::Delete(const Context& ctx, const std::string& name) {
  return DiscardResponse(newRequest(ctx, "DELETE", classifierUrl(name)).issue(*requestSender_));
}

Result<ClassifierList> ClassifiersClient::GetAll(const Context& ctx) {
  Result<BodyBytes> body =
      ResponseBody(newRequest(ctx, "GET", baseUrl_ + "/classifiers").issue(*requestSender_));
  if (!body.ok()) return body.error();
  Result<ClassifiersResponse> list = DecodeJson<ClassifiersResponse>(**body);
  if (!list.ok()) return list.error();
  return std::move(list->Classifiers);
}

}  // namespace pelko
