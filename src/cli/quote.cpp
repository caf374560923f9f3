/*
 * Walks the text once from left to right: ASCII bytes go through a switch, while anything else is
 * decoded by utf8proc and then copied whole or written as an escape. Each turn moves on by the
 * bytes it used, at least one, so bad input cannot stall the loop.
 */
#include "cli/quote.h"

#include <utf8proc.h>

#include <cstdio>

namespace pelko::cli {

namespace {

// The longest result here, \U with eight hex digits, takes 11 bytes with its terminator and so
// fits the buffer.
std::string Hex(const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

bool Printable(utf8proc_int32_t cp) {
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return false;
    case UTF8PROC_CATEGORY_ZS:
      return cp == ' ';
    default:
      return true;
  }
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    // Where char is signed, byte 0xff would be negative and pass the ASCII test below without this
    // cast.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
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
        case '\v':
          out += "\\v";
          break;
        default:
          if (c < 0x20 || c == 0x7f) {
            out += Hex("\\x%02x", c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    utf8proc_int32_t cp;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                              static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    // Only the first byte of a bad sequence is escaped; decoding resumes at the next, so 0xff
    // before "a" gives \xffa.
    if (n <= 0) {
      out += Hex("\\x%02x", c);
      ++i;
      continue;
    }
    if (Printable(cp)) {
      out.append(text.substr(i, static_cast<size_t>(n)));
    } else if (cp <= 0xffff) {
      out += Hex("\\u%04x", static_cast<unsigned>(cp));
    } else {
      out += Hex("\\U%08x", static_cast<unsigned>(cp));
    }
    i += static_cast<size_t>(n);
  }
  out += '"';
  return out;
}

}  // namespace pelko::cli
