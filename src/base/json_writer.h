#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace pelko {

// Writes JSON text in the one layout the program uses for everything it writes: strings escaped
// with <, >, & as \u003c, \u003e, \u0026, U+2028/U+2029 escaped, invalid UTF-8 as \ufffd, other
// control characters as \u00XX; numbers in the shortest form that reads back (exponent form below
// 1e-6 and from 1e21, written like 1e-7 and 1e+21). Compact, or indented by two spaces per level
// with ": " after keys and [] / {} for empty containers. Not thread-safe.
class JsonWriter {
 public:
  explicit JsonWriter(bool indented) : indented_(indented) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void String(std::string_view s);
  void Number(double d);  // float64, shortest form
  void Float32(float f);  // shortest form that reads back to the same float32
  void Int(int64_t i);
  void Bool(bool b);
  void Null();
  // A free-form value: numbers written as float64, object members in ascending key order.
  void Value(const nlohmann::json& v);

  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  // Writes the separator and line break due before a value or key in the current container.
  void beforeValue();
  void open(char bracket);
  void close(char bracket);

  bool indented_;
  std::string out_;
  std::vector<char> hasItems_;  // one per open container: whether it has an item yet
  // "," and, when indented, the line break and indentation of the current depth: what goes
  // between two items, and without its comma before the first item and the closing bracket.
  std::string separator_ = indented_ ? ",\n" : ",";
  bool afterKey_ = false;
};

// The number forms alone.
std::string FormatFloat64(double d);
std::string FormatFloat32(float f);
// `s` as a quoted JSON string.
std::string QuoteJson(std::string_view s);

}  // namespace pelko
