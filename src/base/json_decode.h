#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace pelko {

// Parsing never throws: nlohmann's exceptions are caught here and turned into errors.

// Arrays and objects nested deeper than this fail to parse with "json: nested deeper than 1000
// levels"; no document the service or a user writes comes near it.
inline constexpr int kMaxJsonDepth = 1000;

// Parses the first JSON value of `text` and ignores whatever follows it ("{}garbage" is {}).
// Empty or blank input gives the error "EOF"; input that ends inside the value "unexpected EOF".
Result<nlohmann::json> ParseFirstJsonValue(std::string_view text);
// Parses `text` as one JSON value; only white space may follow it.
Result<nlohmann::json> ParseJson(std::string_view text);

// The member `key` of `object`: the one with exactly that key, else one whose key equals it when
// ASCII letter case is ignored (the first in key order). Null when there is none or when
// `object` is not an object.
const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view key);

// Decoding a JSON value into a record field, with strict types. JSON null leaves `out` as it was
// (records are decoded into fresh values, so that is the zero value); a value of another type
// fails with "json: cannot unmarshal TYPE into "FIELD" of type T", FIELD being the member's key.
// Integers accept JSON numbers with an integral value in range (2 and 2.0, not 2.5). A float32
// is the JSON number rounded to the nearest float32.
Error DecodeValue(const nlohmann::json& v, std::string_view field, std::string& out);
Error DecodeValue(const nlohmann::json& v, std::string_view field, bool& out);
Error DecodeValue(const nlohmann::json& v, std::string_view field, double& out);
Error DecodeValue(const nlohmann::json& v, std::string_view field, float& out);
Error DecodeValue(const nlohmann::json& v, std::string_view field, int64_t& out);
// A free-form value: copied as parsed, null included.
Error DecodeValue(const nlohmann::json& v, std::string_view field, nlohmann::json& out);
// An object of free-form values, by exact key.
Error DecodeValue(const nlohmann::json& v, std::string_view field,
                  std::map<std::string, nlohmann::json>& out);

// "json: cannot unmarshal TYPE into "FIELD" of type T" for `v`.
Error TypeMismatch(const nlohmann::json& v, std::string_view field, std::string_view type);

// An array, element by element; null leaves `out` empty.
template <class T>
Error DecodeValue(const nlohmann::json& v, std::string_view field, std::vector<T>& out) {
  if (v.is_null()) return Error();
  if (!v.is_array()) return TypeMismatch(v, field, "array");
  out.clear();
  out.reserve(v.size());
  for (const auto& item : v) {
    if (Error e = DecodeValue(item, field, out.emplace_back())) return e;
  }
  return Error();
}

// Absent stays absent, and so does null; any other value is decoded into a new T.
template <class T>
Error DecodeValue(const nlohmann::json& v, std::string_view field, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return Error();
  }
  return DecodeValue(v, field, out.emplace());
}

// Decodes the members of one JSON object into the fields of a record, stopping at the first
// error:
//   return ObjectDecoder(v, field, "InnerResult").Member("text", out.Text).err();
// A record's DecodeValue overload is written this way, in the record's own namespace (where
// argument-dependent lookup finds it; `static` there when private to one .cpp). Null decodes to
// nothing; a value that is not an object fails. Members that match no key are ignored.
class ObjectDecoder {
 public:
  ObjectDecoder(const nlohmann::json& v, std::string_view field, std::string_view type);

  template <class T>
  ObjectDecoder& Member(std::string_view key, T& out) {
    if (err_ || object_ == nullptr) return *this;
    if (const nlohmann::json* m = FindMember(*object_, key)) err_ = DecodeValue(*m, key, out);
    return *this;
  }

  Error err() const { return err_; }

 private:
  const nlohmann::json* object_ = nullptr;
  Error err_;
};

// Parses the first JSON value of `text` and decodes it into a new T.
template <class T>
Result<T> DecodeFirstJsonValue(std::string_view text) {
  Result<nlohmann::json> parsed = ParseFirstJsonValue(text);
  if (!parsed.ok()) return parsed.error();
  T out{};
  if (Error e = DecodeValue(*parsed, "", out)) return e;
  return out;
}

// Parses `text` as one JSON value and decodes it into a new T.
template <class T>
Result<T> DecodeJson(std::string_view text) {
  Result<nlohmann::json> parsed = ParseJson(text);
  if (!parsed.ok()) return parsed.error();
  T out{};
  if (Error e = DecodeValue(*parsed, "", out)) return e;
  return out;
}

}  // namespace pelko
