/*
 * Turns JSON text into values and checks those values against the types that records expect, with
 * the library's exceptions turned into Error values. Text enters through parse, which refuses
 * blank input and runs the library's event parser into a builder that counts nesting;
 * ParseFirstJsonValue and ParseJson differ only in whether other text may follow the value. The
 * DecodeValue overloads then fill typed targets and send mismatches to TypeMismatch, which gives
 * the messages one shape. ObjectDecoder pairs record fields with members through FindMember.
 */
#include "base/json_decode.h"

#include <cmath>
#include <limits>
#include <string>

namespace pelko {

namespace {

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// nlohmann's message without its "[json.exception.parse_error.101] " tag; running out of input
// reads "unexpected EOF".
Error parseError(const nlohmann::json::parse_error& e, std::string_view text) {
  // The parser counts the end of input as one more byte read: "[1,2" has 4 bytes and fails at byte
  // 5, which tells a value cut short from a wrong character.
  if (e.byte > text.size()) return Error::New("unexpected EOF");
  std::string what = e.what();
  size_t tagEnd = what.find("] ");
  // The first "] " closes the tag, so the text kept starts 2 characters after it.
  return Error::New(tagEnd == std::string::npos ? what : what.substr(tagEnd + 2));
}

// nlohmann's DOM builder with a cap on nesting. Copying, writing and destroying a value recurse
// once per level, and a re-indented copy grows with the square of the depth, so a hostile body of
// "[[[[..." must be refused here, before anything downstream sees it.
class DepthLimitedBuilder {
 public:
  using json = nlohmann::json;
  // `true` makes the DOM builder throw on errors; parse depends on that for its catch blocks.
  explicit DepthLimitedBuilder(json& value) : dom_(value, true) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return dom_.number_float(v, s);
  }
  bool string(json::string_t& v) { return dom_.string(v); }
  bool binary(json::binary_t& v) { return dom_.binary(v); }
  bool key(json::string_t& v) { return dom_.key(v); }
  // enter() comes first, so a container over the limit is not added to the DOM. Returning false
  // stops the parser.
  bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  // A template, so the builder throws the concrete exception type and parseError sees it.
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& last, const Exception& e) {
    return dom_.parse_error(position, last, e);
  }

  // Still true after parsing stops: the refused container raised the count to 1001 and no end
  // event follows to lower it.
  bool tooDeep() const { return depth_ > kMaxJsonDepth; }

 private:
  bool enter() { return ++depth_ <= kMaxJsonDepth; }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  int depth_ = 0;
};

Result<nlohmann::json> parse(std::string_view text, bool strict) {
  if (isBlank(text)) return Error::New("EOF");
  nlohmann::json value;
  try {
    DepthLimitedBuilder builder(value);
    // The returned bool is not needed: syntax errors arrive as exceptions, and a refusal for depth
    // is read from the builder below.
    nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                              nlohmann::json::input_format_t::json, strict);
    if (builder.tooDeep()) {
      return Error::New("json: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
  } catch (const nlohmann::json::parse_error& e) {
    return parseError(e, text);
  } catch (const nlohmann::json::exception& e) {
    // Takes the library's other errors, such as a number too large for a double (1e999). It has to
    // come after the parse_error handler, whose type derives from this one.
    return Error::New(e.what());
  }
  return value;
}

// Only A to Z are folded; other bytes, including those of UTF-8 letters, must match exactly.
bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const char* jsonTypeName(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::boolean:
      return "bool";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return "number";
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::object:
      return "object";
    default:
      return "null";
  }
}

}  // namespace

Result<nlohmann::json> ParseFirstJsonValue(std::string_view text) { return parse(text, false); }

Result<nlohmann::json> ParseJson(std::string_view text) { return parse(text, true); }

// The result points into `object`, so it is valid only while that value lives unchanged. Without
// an exact match for "name", "NAME" wins over "Name", because upper case sorts first.
const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto exact = object.find(key);
  if (exact != object.end()) return &*exact;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (equalFoldAscii(it.key(), key)) return &*it;
  }
  return nullptr;
}

Error TypeMismatch(const nlohmann::json& v, std::string_view field, std::string_view type) {
  std::string into = field.empty() ? "value" : "\"" + std::string(field) + "\"";
  std::string what = jsonTypeName(v);
  // Numbers are shown with their value, since the type alone would not explain why 2.5 does not
  // fit an int64.
  if (v.is_number()) what += " " + v.dump();
  return Error::New("json: cannot unmarshal " + what + " into " + into + " of type " +
                    std::string(type));
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, std::string& out) {
  if (v.is_null()) return Error();
  if (!v.is_string()) return TypeMismatch(v, field, "string");
  out = v.get_ref<const std::string&>();
  return Error();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, bool& out) {
  if (v.is_null()) return Error();
  if (!v.is_boolean()) return TypeMismatch(v, field, "bool");
  out = v.get<bool>();
  return Error();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, double& out) {
  if (v.is_null()) return Error();
  if (!v.is_number()) return TypeMismatch(v, field, "float64");
  out = v.get<double>();
  return Error();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, float& out) {
  if (v.is_null()) return Error();
  if (!v.is_number()) return TypeMismatch(v, field, "float32");
  double d = v.get<double>();
  // Checked before the cast, because converting a double outside float's range is undefined
  // behaviour. 1e300 stops here.
  if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
    return TypeMismatch(v, field, "float32");
  }
  out = static_cast<float>(d);
  return Error();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, int64_t& out) {
  if (v.is_null()) return Error();
  // is_number_integer() is also true for unsigned values. The parser stores "-2" as signed and "2"
  // as unsigned, so this branch takes the negative ones.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<int64_t>();
    return Error();
  }
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    // 9223372036854775807 passes; one more would not fit and is refused instead of wrapping to a
    // negative number.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return TypeMismatch(v, field, "int64");
    }
    out = static_cast<int64_t>(u);
    return Error();
  }
  // Numbers written with a point or an exponent arrive here: 2e3 gives 2000, while 2.5 differs
  // from its truncation and falls through to the mismatch.
  if (v.is_number_float()) {
    double d = v.get<double>();
    // 2^63 itself is out of range; every double below it converts exactly.
    if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
      out = static_cast<int64_t>(d);
      return Error();
    }
  }
  return TypeMismatch(v, field, "int64");
}

Error DecodeValue(const nlohmann::json& v, std::string_view, nlohmann::json& out) {
  out = v;
  return Error();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field,
                  std::map<std::string, nlohmann::json>& out) {
  if (v.is_null()) return Error();
  if (!v.is_object()) return TypeMismatch(v, field, "map");
  // Adds to what `out` already holds, replacing equal keys; unlike the vector overload it does not
  // clear first.
  for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = it.value();
  return Error();
}

// Leaves one of three states: an object to read, an error, or neither for null, in which case
// Member does nothing and err() reports success. Only a pointer to `v` is kept, so `v` must
// outlive the decoder.
ObjectDecoder::ObjectDecoder(const nlohmann::json& v, std::string_view field,
                             std::string_view type) {
  if (v.is_object()) {
    object_ = &v;
  } else if (!v.is_null()) {
    err_ = TypeMismatch(v, field, type);
  }
}

}  // namespace pelko
