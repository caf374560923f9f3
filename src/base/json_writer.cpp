#include "base/json_writer.h"

#include <charconv>
#include <cmath>

namespace pelko {

namespace {

// The shortest digits that read back to `x`, laid out in fixed or exponent form. std::to_chars in
// fixed form would print the exact binary value of large numbers (2^64 as 18446744073709551616),
// so the layout is built here from the shortest scientific digits (18446744073709552000).
template <class F>
std::string formatShortest(F x) {
  // Non-finite numbers have no JSON form; they cannot come from parsed JSON, so null stands in.
  if (!std::isfinite(x)) return "null";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  std::string out = std::signbit(x) ? "-" : "";
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(out.size(), e - out.size())) {
    if (c != '.') digits += c;
  }
  int exp = 0;
  size_t expStart = e + 1 + (sci[e + 1] == '+');
  std::from_chars(sci.data() + expStart, sci.data() + sci.size(), exp);
  F magnitude = std::fabs(x);
  if (magnitude != 0 && (magnitude < F(1e-6) || magnitude >= F(1e21))) {
    out += digits[0];
    if (digits.size() > 1) out.append(".").append(digits, 1);
    out += exp < 0 ? "e-" : "e+";
    out += std::to_string(exp < 0 ? -exp : exp);
  } else if (exp < 0) {
    out.append("0.").append(static_cast<size_t>(-exp - 1), '0').append(digits);
  } else if (static_cast<size_t>(exp) + 1 >= digits.size()) {
    out.append(digits).append(static_cast<size_t>(exp) + 1 - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(exp) + 1).append(".").append(digits, exp + 1);
  }
  return out;
}

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one. Overlong
// forms, surrogates and code points above U+10FFFF are invalid.
size_t validUtf8Length(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  unsigned char b = byte(0);
  if (b < 0x80) return 1;
  if (b < 0xC2) return 0;
  if (b < 0xE0) return cont(1) ? 2 : 0;
  if (b < 0xF0) {
    if (s.size() < 2) return 0;
    unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    return byte(1) >= lo && byte(1) <= hi && cont(2) ? 3 : 0;
  }
  if (b < 0xF5) {
    if (s.size() < 2) return 0;
    unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    return byte(1) >= lo && byte(1) <= hi && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

void appendQuoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    size_t n = validUtf8Length(s.substr(i));
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    std::string_view seq = s.substr(i, n);
    if (seq == "\xE2\x80\xA8") {
      out += "\\u2028";
    } else if (seq == "\xE2\x80\xA9") {
      out += "\\u2029";
    } else {
      out += seq;
    }
    i += n;
  }
  out += '"';
}

}  // namespace

std::string FormatFloat64(double d) { return formatShortest(d); }

std::string FormatFloat32(float f) { return formatShortest(f); }

std::string QuoteJson(std::string_view s) {
  std::string out;
  appendQuoted(out, s);
  return out;
}

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (hasItems_.empty()) return;
  if (hasItems_.back()) out_ += ',';
  hasItems_.back() = true;
  newLine();
}

void JsonWriter::newLine() {
  if (!indented_) return;
  out_ += '\n';
  out_.append(2 * hasItems_.size(), ' ');
}

void JsonWriter::open(char bracket) {
  beforeValue();
  out_ += bracket;
  hasItems_.push_back(false);
}

void JsonWriter::close(char bracket) {
  bool hadItems = hasItems_.back();
  hasItems_.pop_back();
  if (hadItems) newLine();
  out_ += bracket;
}

void JsonWriter::BeginObject() { open('{'); }
void JsonWriter::EndObject() { close('}'); }
void JsonWriter::BeginArray() { open('['); }
void JsonWriter::EndArray() { close(']'); }

void JsonWriter::Key(std::string_view key) {
  beforeValue();
  appendQuoted(out_, key);
  out_ += indented_ ? ": " : ":";
  afterKey_ = true;
}

void JsonWriter::String(std::string_view s) {
  beforeValue();
  appendQuoted(out_, s);
}

void JsonWriter::Number(double d) {
  beforeValue();
  out_ += FormatFloat64(d);
}

void JsonWriter::Float32(float f) {
  beforeValue();
  out_ += FormatFloat32(f);
}

void JsonWriter::Int(int64_t i) {
  beforeValue();
  out_ += std::to_string(i);
}

void JsonWriter::Bool(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
}

void JsonWriter::Null() {
  beforeValue();
  out_ += "null";
}

void JsonWriter::Value(const nlohmann::json& v) {
  using Type = nlohmann::json::value_t;
  switch (v.type()) {
    case Type::boolean:
      Bool(v.get<bool>());
      break;
    case Type::number_integer:
    case Type::number_unsigned:
    case Type::number_float:
      Number(v.get<double>());
      break;
    case Type::string:
      String(v.get_ref<const std::string&>());
      break;
    case Type::array:
      BeginArray();
      for (const auto& item : v) Value(item);
      EndArray();
      break;
    case Type::object:
      // nlohmann keeps members in a std::map, so they come out in ascending key order.
      BeginObject();
      for (auto it = v.begin(); it != v.end(); ++it) {
        Key(it.key());
        Value(it.value());
      }
      EndObject();
      break;
    default:
      Null();
      break;  // null, and binary values, which parsed JSON never holds
  }
}

}  // namespace pelko
