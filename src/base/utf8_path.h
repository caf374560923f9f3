#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pelko {

// A std::filesystem path from the program's UTF-8 text. On POSIX systems the same bytes as
// path(std::string); on Windows the right UTF-16, where path(std::string) takes each byte for a
// character of its own and so misses every name beyond ASCII.
inline std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace pelko
