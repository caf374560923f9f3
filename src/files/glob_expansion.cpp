/*
 * Turns a pattern into the list of elements to match, in two passes. The first splits the pattern
 * at either slash, replaces "~" and variable references, and joins what is left with "/". The
 * second splits that text again, because a value can hold several elements, and drops the empty
 * and "." ones.
 */
#include "files/glob_expansion.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/home_directory.h"

namespace pelko {

namespace {

std::vector<std::string_view> splitElements(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find_first_of(separators, start);
    // At the last element `at` is npos, so the count is huge and substr stops at the end of `s`.
    out.push_back(s.substr(start, at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// The variable named by an element "$NAME" or "$(NAME)", where NAME is a letter followed by one
// or more letters, digits or underscores.
std::optional<std::string> environmentReference(std::string_view element) {
  if (element.size() < 2 || element[0] != '$') return std::nullopt;
  std::string_view name = element.substr(1);
  if (name.front() == '(') {
    if (name.size() < 2 || name.back() != ')') return std::nullopt;
    name = name.substr(1, name.size() - 2);
  }
  // A name holding "*" fails here, so an element with a wildcard is never replaced by a value.
  if (name.size() < 2 || !isLetter(name[0]) || !std::all_of(name.begin(), name.end(), isNameChar)) {
    return std::nullopt;
  }
  return std::string(name);
}

std::string_view trimEnds(std::string_view s, std::string_view chars) {
  size_t first = s.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

}  // namespace

std::vector<std::string> ExpandPattern(std::string_view pattern) {
  std::string joined;
  // The empty first element of an absolute pattern is skipped below, so its slash is recorded
  // here.
  if (!pattern.empty() && (pattern[0] == '/' || pattern[0] == '\\')) joined = "/";
  std::vector<std::string_view> elements = splitElements(pattern, "/\\");
  for (size_t i = 0; i < elements.size(); ++i) {
    std::string expanded(elements[i]);
    if (i == 0 && expanded == "~") {
      // Without a home directory "~" stays as written and names nothing, rather than
      // turning the pattern into one relative to the current directory.
      if (Result<std::string> home = HomeDirectory(); home.ok()) {
        expanded = *home;
      } else if (std::optional<std::string> account = AccountHomeDirectory()) {
        expanded = *account;
      }
    } else if (std::optional<std::string> name = environmentReference(expanded)) {
      const char* value = std::getenv(name->c_str());
      expanded = trimEnds(value != nullptr ? value : "", "()\"");
    }
    if (expanded.empty()) continue;
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += expanded;
  }
  std::vector<std::string> mask;
  if (!joined.empty() && joined[0] == '/') mask.emplace_back();
  // Only "/" separates here, so a backslash inside a value stays part of its element. With DIR set
  // to "/abs", "a/$DIR" joins to "a//abs" and gives "a", "abs".
  for (std::string_view e : splitElements(joined, "/")) {
    if (!e.empty() && e != ".") mask.emplace_back(e);
  }
  return mask;
}

}  // namespace pelko
