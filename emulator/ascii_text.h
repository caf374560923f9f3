#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace pelko::emulator {

// Small ASCII text helpers shared by the emulator's handlers and analysis.

// `text` with A-Z in lower case; other bytes as they are.
inline std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// `text` without the characters of `blanks` at either end.
inline std::string Trim(const std::string& text, const char* blanks) {
  size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(blanks);
  return text.substr(begin, end - begin + 1);
}

// Two lower-case hex digits for every byte of `bytes`.
inline std::string HexText(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 15]);
  }
  return hex;
}

}  // namespace pelko::emulator
