#include "base/json_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelko {

namespace {

// Room for any number's form: at most 17 significant digits, a sign, a point, up to 6 zeros
// after "0." and an exponent of up to 3 digits.
constexpr size_t kMaxNumberLength = 32;

// Writes the shortest digits that read back to `x`, laid out in fixed or exponent form, at `out`
// (kMaxNumberLength bytes) and returns the end. std::to_chars in fixed form would print the exact
// binary value of large numbers (2^64 as 18446744073709551616), so the layout is built here from
// the shortest scientific digits (18446744073709552000).
template <class F>
char* writeShortest(F x, char* out) {
  // Non-finite numbers have no JSON form; they cannot come from parsed JSON, so null stands in.
  if (!std::isfinite(x)) return std::copy_n("null", 4, out);
  // Whole numbers that F holds exactly (|x| < 2^digits) are their own shortest digits; this
  // skips the general shortest-digits search for the many integral values results carry.
  constexpr F kExactIntegers = F(uint64_t{1} << std::numeric_limits<F>::digits);
  if (std::fabs(x) < kExactIntegers && std::trunc(x) == x) {
    if (x == 0) return std::signbit(x) ? std::copy_n("-0", 2, out) : std::copy_n("0", 1, out);
    return std::to_chars(out, out + kMaxNumberLength, static_cast<int64_t>(x)).ptr;
  }
  char sci[kMaxNumberLength];
  const char* end = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific).ptr;
  // sci is "[-]d[.ddd]e(+|-)dd[d]".
  const char* p = sci;
  if (std::signbit(x)) *out++ = *p++;
  char digits[kMaxNumberLength];
  size_t n = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  const bool negativeExp = p[1] == '-';
  int exp = 0;
  for (p += 2; p < end; ++p) exp = exp * 10 + (*p - '0');
  if (negativeExp) exp = -exp;

  F magnitude = std::fabs(x);
  if (magnitude != 0 && (magnitude < F(1e-6) || magnitude >= F(1e21))) {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      out = std::copy_n(digits + 1, n - 1, out);
    }
    *out++ = 'e';
    *out++ = negativeExp ? '-' : '+';
    return std::to_chars(out, out + 4, negativeExp ? -exp : exp).ptr;
  }
  if (exp < 0) {
    out = std::copy_n("0.", 2, out);
    out = std::fill_n(out, -exp - 1, '0');
    return std::copy_n(digits, n, out);
  }
  const size_t intDigits = static_cast<size_t>(exp) + 1;
  if (intDigits >= n) {
    out = std::copy_n(digits, n, out);
    return std::fill_n(out, intDigits - n, '0');
  }
  out = std::copy_n(digits, intDigits, out);
  *out++ = '.';
  return std::copy_n(digits + intDigits, n - intDigits, out);
}

template <class F>
void appendShortest(std::string& out, F x) {
  char buf[kMaxNumberLength];
  // (pointer, length): the (first, last) form would go through the slower replace path.
  out.append(buf, static_cast<size_t>(writeShortest(x, buf) - buf));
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

// What a byte needs in a quoted string: nothing (it is copied as part of a run), an escape of
// its own, or a look at the UTF-8 sequence it starts.
enum ByteClass : unsigned char { kCopy, kEscape, kMultibyte };

constexpr std::array<ByteClass, 256> kByteClass = [] {
  std::array<ByteClass, 256> t{};
  for (size_t c = 0; c < 0x20; ++c) t[c] = kEscape;
  for (char c : {'"', '\\', '<', '>', '&'}) t[static_cast<unsigned char>(c)] = kEscape;
  for (size_t c = 0x80; c < 0x100; ++c) t[c] = kMultibyte;
  return t;
}();

void appendEscape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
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
    default: {
      const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(u, sizeof u);
    }
  }
}

// The number of bytes at the start of p[0, n) that are ASCII and need no escape.
size_t plainPrefix(const char* p, size_t n) {
#if defined(__SSE2__)
  // Sixteen bytes at a time. Compared as signed bytes, those from 0x80 up are negative, so one
  // comparison finds both the control characters and the start of every UTF-8 sequence.
  // Returns a bit per byte that needs attention.
  auto special16 = [](const char* q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    __m128i special =
        _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
    return static_cast<unsigned>(_mm_movemask_epi8(special));
  };
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    if (unsigned mask = special16(p + i); mask != 0) {
      return i + static_cast<size_t>(std::countr_zero(mask));
    }
  }
  if (i == n) return n;
  // Fewer than 16 bytes left (most keys are that short): check a copy padded with plain bytes,
  // since reading past the end of `p` is not allowed.
  char tail[16];
  std::memset(tail, 'a', sizeof tail);
  std::memcpy(tail, p + i, n - i);
  unsigned mask = special16(tail);
  return mask != 0 ? i + static_cast<size_t>(std::countr_zero(mask)) : n;
#else
  size_t i = 0;
  while (i < n && kByteClass[static_cast<unsigned char>(p[i])] == kCopy) ++i;
  return i;
#endif
}

// Copies the runs of bytes that need no escape (ASCII and valid UTF-8 sequences) in one append
// each; only the bytes between runs are written one by one.
void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  size_t run = 0;  // start of the run not yet copied
  size_t i = 0;
  auto replace = [&](size_t n, std::string_view replacement) {
    out.append(s.data() + run, i - run).append(replacement);
    run = i += n;
  };
  for (;;) {
    i += plainPrefix(s.data() + i, s.size() - i);
    if (i == s.size()) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (kByteClass[c]) {
      case kCopy:  // plainPrefix stops only before other bytes
        break;
      case kEscape:
        out.append(s.data() + run, i - run);
        appendEscape(out, c);
        run = ++i;
        break;
      case kMultibyte:
        if (size_t n = validUtf8Length(s.substr(i)); n == 0) {
          replace(1, "\\ufffd");
        } else if (s.substr(i, n) == "\xE2\x80\xA8") {
          replace(n, "\\u2028");
        } else if (s.substr(i, n) == "\xE2\x80\xA9") {
          replace(n, "\\u2029");
        } else {
          i += n;
        }
        break;
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

}  // namespace

std::string FormatFloat64(double d) {
  std::string out;
  appendShortest(out, d);
  return out;
}

std::string FormatFloat32(float f) {
  std::string out;
  appendShortest(out, f);
  return out;
}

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
  const size_t skipComma = hasItems_.back() ? 0 : 1;
  hasItems_.back() = true;
  out_.append(separator_, skipComma);
}

void JsonWriter::open(char bracket) {
  beforeValue();
  out_ += bracket;
  hasItems_.push_back(false);
  if (indented_) separator_.append("  ");
}

void JsonWriter::close(char bracket) {
  const bool hadItems = hasItems_.back();
  hasItems_.pop_back();
  if (indented_) {
    separator_.resize(separator_.size() - 2);
    if (hadItems) out_.append(separator_, 1);
  }
  out_ += bracket;
}

void JsonWriter::BeginObject() { open('{'); }
void JsonWriter::EndObject() { close('}'); }
void JsonWriter::BeginArray() { open('['); }
void JsonWriter::EndArray() { close(']'); }

void JsonWriter::Key(std::string_view key) {
  beforeValue();
  appendQuoted(out_, key);
  out_.append(": ", indented_ ? 2 : 1);
  afterKey_ = true;
}

void JsonWriter::String(std::string_view s) {
  beforeValue();
  appendQuoted(out_, s);
}

void JsonWriter::Number(double d) {
  beforeValue();
  appendShortest(out_, d);
}

void JsonWriter::Float32(float f) {
  beforeValue();
  appendShortest(out_, f);
}

void JsonWriter::Int(int64_t i) {
  beforeValue();
  char buf[24];
  out_.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, i).ptr - buf));
}

void JsonWriter::Bool(bool b) {
  beforeValue();
  out_.append(b ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::Null() {
  beforeValue();
  out_.append("null", 4);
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
