#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelko {

// Decodes `s` into case-folded characters at `out`, which has room for s.size() of them (never
// fewer bytes than characters), and returns how many it wrote. ASCII folds by arithmetic, the
// rest by Unicode's simple mappings (lower of upper, which joins forms like final sigma and the
// Kelvin sign with their letters). A byte that is not valid UTF-8 becomes a lone surrogate code,
// which no valid character decodes to, so it matches only the same byte.
// Inline for the all-ASCII names that make most of a walk; the rest goes to DecodeFoldedFrom.
size_t DecodeFoldedFrom(std::string_view s, size_t i, char32_t* out, char32_t* w);
inline size_t DecodeFolded(std::string_view s, char32_t* out) {
  char32_t* w = out;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) return DecodeFoldedFrom(s, i, out, w);
    *w++ = c + (c - U'A' < 26u ? U'a' - U'A' : 0);
  }
  return static_cast<size_t>(w - out);
}

// One element of a pattern after the walk root: a run of directories ("**" followed by more
// elements), or a name pattern where "*" stands for any run of characters, letters matching
// regardless of case.
struct PatternElement {
  bool anyDirectories = false;
  // The folded text between the stars; one piece when there is no star, else the first piece
  // is a prefix and the last a suffix (either may be empty).
  std::vector<std::u32string> pieces;

  // Whether a name, folded by DecodeFolded, matches this name pattern. Inline: the walk asks
  // it for every entry of every directory it reads.
  bool Matches(std::u32string_view name) const {
    if (pieces.size() == 1) return name == pieces[0];
    const std::u32string& prefix = pieces.front();
    const std::u32string& suffix = pieces.back();
    if (name.size() < prefix.size() + suffix.size()) return false;
    if (name.substr(0, prefix.size()) != prefix) return false;
    if (name.substr(name.size() - suffix.size()) != suffix) return false;
    // The middle pieces, leftmost first, which is enough when "*" is the only wildcard.
    std::u32string_view middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
      size_t at = middle.find(pieces[i]);
      if (at == std::u32string_view::npos) return false;
      middle.remove_prefix(at + pieces[i].size());
    }
    return true;
  }
};

// The element of `text`; "**" is a run of directories unless it is the `last` element.
PatternElement CompileElement(std::string_view text, bool last);

// Positions in the element list still to be matched, sorted. Where a position is a run of
// directories, the position after it is in the set too, since the run may be empty.
using MatchStates = std::vector<uint32_t>;

// Adds the positions that follow runs of directories, then sorts and removes repeats.
void CloseOver(MatchStates& states, const std::vector<PatternElement>& elements);

}  // namespace pelko
