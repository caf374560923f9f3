/*
 * Creates, deletes and lists read profiles over HTTP, and looks a name up in a fetched list.
 * Create and Delete address one resource through profileUrl and let DiscardResponse reduce the
 * answer to success or an error, while GetAll takes the whole body and decodes it. Decoding fills
 * private response records, whose DecodeValue overloads follow the service's keys, and each record
 * is then moved into a public ReadProfile.
 */
#include "client/read_profiles_client.h"

#include <algorithm>
#include <utility>

#include "base/json_decode.h"
#include "base/json_writer.h"
#include "client/request_builder.h"
#include "client/resource_response.h"
#include "client/unicode_case.h"

namespace pelko {

namespace {

struct readProfileResponse {
  std::string Name;
  std::vector<std::string> Languages;
  nlohmann::json Raw;
};

struct getAllReadProfilesResponse {
  std::vector<readProfileResponse> ReadProfiles;
};

Error DecodeValue(const nlohmann::json& v, std::string_view field, readProfileResponse& out) {
  // Copied before the members are picked out, so keys that are not decoded below still reach the
  // listings.
  out.Raw = v;
  return ObjectDecoder(v, field, "readProfileResponse")
      .Member("name", out.Name)
      .Member("languages", out.Languages)
      .err();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field,
                  getAllReadProfilesResponse& out) {
  return ObjectDecoder(v, field, "getAllReadProfilesResponse")
      .Member("read-profiles", out.ReadProfiles)
      .err();
}

// Moves out of `r`, so a record can be converted only once; copying instead would duplicate the
// JSON tree held in Raw.
ReadProfile readProfileFromReadProfileResponse(readProfileResponse& r) {
  return ReadProfile{std::move(r.Name), std::move(r.Languages), std::move(r.Raw)};
}

}  // namespace

bool ReadProfileList::Contains(std::string_view name) const {
  std::string wanted = ToLowerUnicode(name);
  return std::any_of(begin(), end(),
                     [&](const ReadProfile& p) { return ToLowerUnicode(p.Name) == wanted; });
}

std::string CreateReadProfileRequestJson(const CreateReadProfileRequest& request) {
  JsonWriter w(false);
  w.BeginObject();
  w.Key("languages");
  // Absent and empty differ on the wire: no value gives {"languages":null}, an empty vector gives
  // {"languages":[]}.
  if (request.Languages) {
    w.BeginArray();
    for (const std::string& language : *request.Languages) w.String(language);
    w.EndArray();
  } else {
    w.Null();
  }
  w.EndObject();
  return w.Take();
}

ReadProfilesClient::ReadProfilesClient(std::string baseUrl, std::shared_ptr<HttpDoer> requestSender)
    : baseUrl_(std::move(baseUrl)), requestSender_(std::move(requestSender)) {}

// The name stays one segment: `a/b` gives a URL ending in /read-profiles/a%2Fb.
std::string ReadProfilesClient::profileUrl(const std::string& name) const {
  return baseUrl_ + "/read-profiles/" + PathSegment(name);
}

Result<ReadProfile> ReadProfilesClient::Create(const Context& ctx, const std::string& name,
                                               const std::vector<std::string>& languages) {
  CreateReadProfileRequest request;
  // An empty list leaves Languages absent, so it is sent as null and not as [].
  if (!languages.empty()) request.Languages = languages;
  auto body = std::make_shared<BytesReader>(CreateReadProfileRequestJson(request));
  Error err = DiscardResponse(newRequest(ctx, "POST", profileUrl(name), std::move(body))
                                  .withHeaders({{"Content-Type", "application/json"}})
                                  .issue(*requestSender_));
  if (err) return err;
  // Raw keeps its null default here, unlike in profiles that come from GetAll.
  return ReadProfile{name, languages};
}

Error ReadProfilesClient::Delete(const Context& ctx, const std::string& name) {
  return DiscardResponse(newRequest(ctx, "DELETE", profileUrl(name)).issue(*requestSender_));
}

Result<ReadProfileList> ReadProfilesClient::GetAll(const Context& ctx) {
  Result<BodyBytes> body =
      ResponseBody(newRequest(ctx, "GET", baseUrl_ + "/read-profiles").issue(*requestSender_));
  if (!body.ok()) return body.error();
  Result<getAllReadProfilesResponse> all = DecodeJson<getAllReadProfilesResponse>(**body);
  if (!all.ok()) return all.error();
  ReadProfileList profiles;
  profiles.reserve(all->ReadProfiles.size());
  // The reference is non-const because the conversion empties each record; `all` is not used
  // afterwards.
  for (readProfileResponse& r : all->ReadProfiles) {
    profiles.push_back(readProfileFromReadProfileResponse(r));
  }
  return profiles;
}

}  // namespace pelko
