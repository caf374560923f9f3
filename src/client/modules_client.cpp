/*
 * Fetches the list of modules with a GET of "/modules" and turns the JSON answer into records.
 * GetAll sends the request, takes the body and decodes it, and a failure at either step is
 * returned in place of a list. The DecodeValue overloads work inwards, from the wrapping object to
 * each module and on to its fields and parameters.
 */
#include "client/modules_client.h"

#include <utility>

#include "base/json_decode.h"
#include "client/request_builder.h"
#include "client/resource_response.h"
#include "client/unicode_case.h"

namespace pelko {

// Decoders of records of namespace pelko live there, where DecodeValue finds them.
static Error DecodeValue(const nlohmann::json& v, std::string_view field, ModuleField& out) {
  return ObjectDecoder(v, field, "ModuleField")
      .Member("name", out.Name)
      .Member("description", out.Description)
      .err();
}

static Error DecodeValue(const nlohmann::json& v, std::string_view field, ModuleParameter& out) {
  return ObjectDecoder(v, field, "ModuleParameter")
      .Member("id", out.ID)
      .Member("name", out.Name)
      .Member("type", out.Type)
      .Member("description", out.Description)
      .Member("required", out.Required)
      .err();
}

static Error DecodeValue(const nlohmann::json& v, std::string_view field, Module& out) {
  // Keeps the module's whole JSON, so members that are not decoded below can still be read from
  // it.
  out.Raw = v;
  return ObjectDecoder(v, field, "Module")
      .Member("id", out.ID)
      .Member("name", out.Name)
      .Member("summary", out.Summary)
      .Member("description", out.Description)
      .Member("fields", out.Fields)
      .Member("parameters", out.Parameters)
      .err();
}

namespace {

// The answer is an object with the array under "modules"; this type only unwraps it.
struct ModulesResponse {
  ModuleList Modules;
};

Error DecodeValue(const nlohmann::json& v, std::string_view field, ModulesResponse& out) {
  return ObjectDecoder(v, field, "ModuleList").Member("modules", out.Modules).err();
}

}  // namespace

// Lowers both sides, so ids match regardless of case, and the first match in list order wins. The
// pointer refers into this list and must not outlive it or a change to it; nullptr means no match.
const Module* ModuleList::Find(std::string_view id) const {
  std::string wanted = ToLowerUnicode(id);
  for (const Module& m : *this) {
    if (ToLowerUnicode(m.ID) == wanted) return &m;
  }
  return nullptr;
}

ModulesClient::ModulesClient(std::string baseUrl, std::shared_ptr<HttpDoer> requestSender)
    : baseUrl_(std::move(baseUrl)), requestSender_(std::move(requestSender)) {}

Result<ModuleList> ModulesClient::GetAll(const Context& ctx) {
  Result<BodyBytes> body =
      ResponseBody(newRequest(ctx, "GET", baseUrl_ + "/modules").issue(*requestSender_));
  if (!body.ok()) return body.error();
  Result<ModulesResponse> list = DecodeFirstJsonValue<ModulesResponse>(**body);
  if (!list.ok()) return list.error();
  return std::move(list->Modules);
}

}  // namespace pelko
