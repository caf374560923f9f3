/*
 * Maps operations on extractors to HTTP requests under the base URL's /extractors path. Each
 * operation builds a request with the caller's context and issues it through the shared sender.
 * Creation and deletion end in DiscardResponse, which reduces the answer to an Error, while the
 * listing goes through ResponseBody and DecodeJson into records. A JSON template takes the same
 * way out as a module template, because CreateFromJson parses it and hands the record to
 * CreateFromModules.
 */
#include "client/extractors_client.h"

#include <algorithm>
#include <utility>

#include "base/json_decode.h"
#include "client/request_builder.h"
#include "client/resource_response.h"

namespace pelko {

// Decoders of records of namespace pelko live there, where DecodeValue finds them.
static Error DecodeValue(const nlohmann::json& v, std::string_view field, Extractor& out) {
  // Copied before the name is decoded, so Raw holds the object even when decoding the name fails.
  out.Raw = v;
  return ObjectDecoder(v, field, "Extractor").Member("name", out.Name).err();
}

namespace {

// The service wraps the list in an object; GetAll unwraps it again.
struct ExtractorsResponse {
  ExtractorList Extractors;
};

Error DecodeValue(const nlohmann::json& v, std::string_view field, ExtractorsResponse& out) {
  return ObjectDecoder(v, field, "ExtractorList").Member("extractors", out.Extractors).err();
}

}  // namespace

// A linear scan; an empty list gives false.
bool ExtractorList::Contains(std::string_view name) const {
  return std::any_of(begin(), end(), [&](const Extractor& e) { return e.Name == name; });
}

ExtractorsClient::ExtractorsClient(std::string baseUrl, std::shared_ptr<HttpDoer> requestSender)
    : baseUrl_(std::move(baseUrl)), requestSender_(std::move(requestSender)) {}

// The slash is added here, so a base URL ending in one would give two in a row.
std::string ExtractorsClient::extractorUrl(const std::string& name) const {
  return baseUrl_ + "/extractors/" + PathSegment(name);
}

Error ExtractorsClient::Create(const Context& ctx, const std::string& name,
                               std::shared_ptr<ReadCloser> definition) {
  return DiscardResponse(
      newRequest(ctx, "POST", extractorUrl(name), std::move(definition)).issue(*requestSender_));
}

Error ExtractorsClient::CreateFromJson(const Context& ctx, const std::string& name,
                                       std::shared_ptr<ReadCloser> templateJson) {
  // Parsed completely before a request is built, so a malformed template fails without reaching
  // the service.
  Result<ExtractorTemplate> t = NewModulesTemplateFromJson(*templateJson);
  if (!t.ok()) return t.error();
  return CreateFromModules(ctx, name, *t);
}

Error ExtractorsClient::CreateFromModules(const Context& ctx, const std::string& name,
                                          const ExtractorTemplate& t) {
  auto body = std::make_shared<BytesReader>(ExtractorTemplateJson(t, false));
  return DiscardResponse(newRequest(ctx, "POST", extractorUrl(name), std::move(body))
                             .withHeaders({{"Content-Type", "application/json"}})
                             .issue(*requestSender_));
}

Error ExtractorsClient::Delete(const Context& ctx, const std::string& name) {
  return DiscardResponse(newRequest(ctx, "DELETE", extractorUrl(name)).issue(*requestSender_));
}

Result<ExtractorList> ExtractorsClient::GetAll(const Context& ctx) {
  Result<BodyBytes> body =
      ResponseBody(newRequest(ctx, "GET", baseUrl_ + "/extractors").issue(*requestSender_));
  if (!body.ok()) return body.error();
  Result<ExtractorsResponse> list = DecodeJson<ExtractorsResponse>(**body);
  if (!list.ok()) return list.error();
  // Moves the list out of the local result, which spares copying every extractor's Raw JSON.
  return std::move(list->Extractors);
}

}  // namespace pelko
