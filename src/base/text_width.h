#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelko {

// Text measured the way a terminal shows it. UTF-8 throughout; a byte that does not start a valid
// sequence counts as one character of width one and is kept as it is. Thread-safe; the one
// setting, how wide ambiguous characters are, is made once at start-up.

// Whether characters of East Asian Width "ambiguous" take two columns, as on a console working in
// an East Asian code page; one column until this is called. main sets it before any thread
// starts, from what the platform tells of the console.
void SetAmbiguousCharsWide(bool wide);

// The code point of the multi-byte sequence at `pos`, advancing `pos`; U+FFFD (one byte
// consumed) for a byte that does not begin valid UTF-8.
char32_t DecodeMultiByte(std::string_view s, size_t& pos);

// The next code point of `s` at `pos` (which must be inside `s`), advancing `pos`; U+FFFD (one
// byte consumed) for a byte that does not begin valid UTF-8.
inline char32_t NextCodePoint(std::string_view s, size_t& pos) {
  auto c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  return DecodeMultiByte(s, pos);
}

// Unicode white space: the White_Space property (tab, line feed and the other ASCII controls of
// that set, U+0085, and the separators Zs, Zl, Zp).
bool IsUnicodeSpace(char32_t c);

// Columns one code point takes: two for East Asian wide and full-width characters and emoji,
// none for combining marks, control, format and unassigned characters, two for ambiguous ones
// after SetAmbiguousCharsWide(true), one for the rest.
int CharWidth(char32_t c);

// The length in bytes of the terminal escape sequence starting at `pos` (CSI, OSC or a two-byte
// escape), or 0 when none starts there.
size_t EscapeSequenceLength(std::string_view s, size_t pos);

// Display width of `s`, escape sequences removed before measuring.
int DisplayWidth(std::string_view s);

// Exactly `chars` characters: the first `chars` code points of `s`, padded with spaces when it
// has fewer (printf's "%-N.Ns", counting characters, not bytes).
std::string FitToChars(std::string_view s, size_t chars);

// Exactly `width` columns: `s` padded with spaces when narrower; when wider, the characters that
// fit into `width` - 3 columns, then "...", then padding for a wide character that did not fit.
// Escape sequences are kept and count nothing.
std::string FitToWidth(std::string_view s, int width);
// The same, appended to `out`.
void AppendFitToWidth(std::string& out, std::string_view s, int width);

}  // namespace pelko
