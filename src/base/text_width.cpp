/*
 * Measures UTF-8 text in terminal columns and pads or cuts it to size, with utf8proc supplying
 * decoding, categories and base widths. Measuring skips escape sequences whole and looks up other
 * characters one code point at a time. Fitting by width measures first and walks the text again,
 * with the same lookups, only when it is too wide. The lookups share one process-wide flag for
 * ambiguous characters.
 */
#include "base/text_width.h"

#include <utf8proc.h>

#include <atomic>

#include "base/ambiguous_width.h"

namespace pelko {

namespace {

constexpr char kEscape = '\x1b';

// Written once before any thread starts; atomic so that a test changing it stays well defined.
std::atomic<bool> ambiguousWide{false};

bool InRange(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

// The columns of the code point at `pos`, advancing `pos`. A byte that begins no valid UTF-8
// counts one: it decodes as U+FFFD, which is itself of ambiguous width.
int NextWidth(std::string_view s, size_t& pos) {
  const size_t start = pos;
  const char32_t c = NextCodePoint(s, pos);
  // A byte from 0x80 up that moved `pos` by just one failed to decode, since valid multi-byte
  // sequences take at least two. A real U+FFFD takes three bytes and goes on to CharWidth, where
  // the ambiguous setting applies.
  if (pos == start + 1 && static_cast<unsigned char>(s[start]) >= 0x80) return 1;
  return CharWidth(c);
}

}  // namespace

void SetAmbiguousCharsWide(bool wide) { ambiguousWide.store(wide, std::memory_order_relaxed); }

char32_t DecodeMultiByte(std::string_view s, size_t& pos) {
  utf8proc_int32_t cp = 0;
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                                        static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
  // Only one byte is consumed on failure, so the bytes after it can still start a sequence of
  // their own.
  if (n <= 0) {
    ++pos;
    return U'\uFFFD';
  }
  pos += static_cast<size_t>(n);
  return static_cast<char32_t>(cp);
}

bool IsUnicodeSpace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  // U+0085 has the control category, so the switch below would miss it.
  if (c == 0x85) return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

int CharWidth(char32_t c) {
  if (c >= 0x20 && c < 0x7f) return 1;
  auto cp = static_cast<utf8proc_int32_t>(c);
  // These take no column whatever the ambiguous setting: the soft hyphen U+00AD is listed as
  // ambiguous, yet stays at zero.
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
      return 0;
    default:
      break;
  }
  int width = utf8proc_charwidth(cp);
  // utf8proc counts ambiguous characters one column; wide and zero-width ones keep their widths.
  if (width == 1 && ambiguousWide.load(std::memory_order_relaxed) && IsAmbiguousWidth(c)) return 2;
  return width;
}

// With ESC at `pos` the result is at least 1, even for a lone or cut-off sequence, so loops that
// advance by it cannot stall. "\x1b[31m" gives 5.
size_t EscapeSequenceLength(std::string_view s, size_t pos) {
  if (pos >= s.size() || s[pos] != kEscape) return 0;
  size_t i = pos + 1;
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  if (i < s.size() && s[i] == '[') {  // CSI: parameters, intermediates, one final byte
    ++i;
    while (i < s.size() && InRange(at(i), 0x30, 0x3f)) ++i;
    while (i < s.size() && InRange(at(i), 0x20, 0x2f)) ++i;
    if (i < s.size() && InRange(at(i), 0x40, 0x7e)) ++i;
    return i - pos;
  }
  if (i < s.size() && s[i] == ']') {  // OSC: up to BEL or ESC backslash
    for (++i; i < s.size(); ++i) {
      if (s[i] == '\a') return i + 1 - pos;
      if (s[i] == kEscape && i + 1 < s.size() && s[i + 1] == '\\') return i + 2 - pos;
    }
    // Without a terminator the sequence runs to the end of the text.
    return i - pos;
  }
  while (i < s.size() && InRange(at(i), 0x20, 0x2f)) ++i;  // ESC ( B and the like
  if (i < s.size() && InRange(at(i), 0x30, 0x7e)) ++i;
  return i - pos;
}

int DisplayWidth(std::string_view s) {
  int width = 0;
  size_t pos = 0;
  while (pos < s.size()) {
    auto c = static_cast<unsigned char>(s[pos]);
    if (c >= 0x20 && c < 0x7f) {  // most text is printable ASCII
      ++width;
      ++pos;
    } else if (c == kEscape) {
      pos += EscapeSequenceLength(s, pos);
    } else {
      width += NextWidth(s, pos);
    }
  }
  return width;
}

std::string FitToChars(std::string_view s, size_t chars) {
  size_t pos = 0;
  size_t count = 0;
  while (pos < s.size() && count < chars) {
    NextCodePoint(s, pos);
    ++count;
  }
  std::string out(s.substr(0, pos));
  // The loop stops at `chars`, so this difference cannot wrap.
  out.append(chars - count, ' ');
  return out;
}

std::string FitToWidth(std::string_view s, int width) {
  std::string out;
  AppendFitToWidth(out, s, width);
  return out;
}

void AppendFitToWidth(std::string& out, std::string_view s, int width) {
  int full = DisplayWidth(s);
  if (full <= width) {
    out += s;
    out.append(static_cast<size_t>(width - full), ' ');
    return;
  }
  constexpr std::string_view kTail = "...";
  // Below three columns the dots are cut too: width 2 gives ".." and a budget of 0.
  const int tailWidth = width < 3 ? (width < 0 ? 0 : width) : 3;
  const int budget = width - tailWidth;
  int used = 0;
  size_t pos = 0;
  while (pos < s.size()) {
    if (s[pos] == kEscape) {
      pos += EscapeSequenceLength(s, pos);
      continue;
    }
    size_t next = pos;
    int w = NextWidth(s, next);
    // Strictly greater, so a combining mark of width 0 still joins its letter when the budget is
    // used up.
    if (used + w > budget) break;
    used += w;
    pos = next;
  }
  out += s.substr(0, pos);
  out += kTail.substr(0, static_cast<size_t>(tailWidth));
  // A two-column character may leave one column over: at width 8 the budget is 5, two wide
  // characters use 4, and one space follows the dots.
  out.append(static_cast<size_t>(budget - used), ' ');
}

}  // namespace pelko
