/*
 * Prepares both sides of a name match: CompileElement folds pattern text with the same decoder
 * that folds names, so matching is plain comparison. CloseOver keeps the set of pattern positions
 * complete where a "**" may match nothing.
 */
#include "files/glob_matcher.h"

#include <utf8proc.h>

#include <algorithm>

namespace pelko {

namespace {

char32_t fold(char32_t c) {
  // Below 'A' the unsigned subtraction wraps to a large number, so one comparison tests both ends:
  // 'C' gives 2 and becomes 'c'.
  if (c < 0x80) return c + (c - U'A' < 26u ? U'a' - U'A' : 0);
  return static_cast<char32_t>(utf8proc_tolower(utf8proc_toupper(static_cast<int32_t>(c))));
}

}  // namespace

size_t DecodeFoldedFrom(std::string_view s, size_t i, char32_t* out, char32_t* w) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  while (i < s.size()) {
    // Names are mostly ASCII: fold whole runs in a tight loop.
    while (i < s.size() && p[i] < 0x80) *w++ = fold(p[i++]);
    if (i == s.size()) break;
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n > 0) {
      *w++ = fold(static_cast<char32_t>(cp));
      i += static_cast<size_t>(n);
    } else {
      *w++ = char32_t{0xDC00} + p[i++];
    }
  }
  return static_cast<size_t>(w - out);
}

PatternElement CompileElement(std::string_view text, bool last) {
  PatternElement e;
  if (text == "**" && !last) {
    e.anyDirectories = true;
    return e;
  }
  std::u32string folded(text.size(), U'\0');
  folded.resize(DecodeFolded(text, folded.data()));
  size_t start = 0;
  for (;;) {
    size_t star = folded.find(U'*', start);
    // "a*b*" gives "a", "b" and "", the last an empty suffix.
    e.pieces.push_back(folded.substr(start, star - start));
    if (star == std::u32string::npos) break;
    start = star + 1;
  }
  return e;
}

void CloseOver(MatchStates& states, const std::vector<PatternElement>& elements) {
  // Indexed, since push_back can move the vector, and rechecking the size follows runs in a row:
  // with "**", "**", "a", {0} grows to {0, 1, 2}.
  for (size_t i = 0; i < states.size(); ++i) {
    if (elements[states[i]].anyDirectories) states.push_back(states[i] + 1);
  }
  std::sort(states.begin(), states.end());
  states.erase(std::unique(states.begin(), states.end()), states.end());
}

}  // namespace pelko
