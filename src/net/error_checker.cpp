/*
 * Sorts an HTTP response into no error or one of three typed errors. A status of 300 or more has
 * its body read whole, then parsed once and offered to two decoders in turn, the message form
 * before the problem form, with the bare status as the last resort. Each typed error carries the
 * response's status, which HttpStatusOf reads back by probing the same three types.
 */
#include "net/error_checker.h"

#include <fmt/core.h>

#include <optional>

#include "base/json_decode.h"
#include "net/body_bytes.h"

namespace pelko {

namespace {

using nlohmann::json;

// Each decoding step fails on a value that is not an object or on a member of the wrong type.
std::optional<basicErrorResponse> DecodeBasic(const json& body) {
  basicErrorResponse r;
  if (!body.is_object() ||
      ObjectDecoder(body, "", "basicErrorResponse").Member("message", r.Message).err()) {
    return std::nullopt;
  }
  return r;
}

std::optional<DetailedErrorResponse> DecodeDetailed(const json& body) {
  DetailedErrorResponse r;
  if (!body.is_object() || ObjectDecoder(body, "", "DetailedErrorResponse")
                               .Member("errors", r.Errors)
                               .Member("type", r.Type)
                               .Member("title", r.Title)
                               .Member("status", r.Status)
                               .Member("instance", r.Instance)
                               .Member("detail", r.Detail)
                               .err()) {
    return std::nullopt;
  }
  for (json& e : r.Errors) {
    // A null entry counts as an empty object: [null, {"a": 1}] becomes [{}, {"a": 1}], while [1]
    // rejects the whole body.
    if (e.is_null()) e = json::object();
    if (!e.is_object()) return std::nullopt;
  }
  return r;
}

}  // namespace

Error ErrorChecker::CheckForErrors(Response& resp) const {
  // A successful body is left to its reader: a result may be far too large for memory.
  if (resp.statusCode < 300) return Error();
  auto bytes = DrainClose(resp.body);
  if (!bytes.ok()) return Error::Wrap(bytes.error(), "Unable to read from HTTP response body");
  // Replaced before parsing, so every error built below leaves the caller a body that can still be
  // read.
  resp.body = std::make_shared<BytesReader>(*bytes);

  if (Result<json> body = ParseJson(**bytes); body.ok()) {
    if (auto basic = DecodeBasic(*body); basic && !basic->Message.empty()) {
      basic->HttpStatus = resp.statusCode;
      // Copied, not moved, because Message must stay filled in the struct that becomes the error's
      // value.
      std::string text = basic->Message;
      return Error::Typed(std::move(text), std::move(*basic));
    }
    // A missing status stays 0, so {"detail": "x"} skips this branch and ends as the
    // unexpected-response error.
    if (auto detailed = DecodeDetailed(*body); detailed && detailed->Status != 0) {
      detailed->HttpStatus = resp.statusCode;
      std::string text = detailed->Text();
      return Error::Typed(std::move(text), std::move(*detailed));
    }
  }
  return Error::Typed(
      fmt::format("Received unexpected response with HTTP code {}", resp.statusCode),
      unexpectedStatusResponse{resp.statusCode});
}

int HttpStatusOf(const Error& err) {
  if (const auto* basic = err.As<basicErrorResponse>()) return basic->HttpStatus;
  if (const auto* detailed = err.As<DetailedErrorResponse>()) return detailed->HttpStatus;
  if (const auto* unexpected = err.As<unexpectedStatusResponse>()) return unexpected->HttpStatus;
  return 0;
}

}  // namespace pelko
