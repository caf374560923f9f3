#include "output/formatters/file_name_forms.h"

#include <algorithm>
#include <filesystem>

namespace pelko {

std::string_view LastPathElement(std::string_view fileName) {
  // The size check keeps a lone "/"; "docs/a/" becomes "docs/a" and then "a".
  while (fileName.size() > 1 && (fileName.back() == '/' || fileName.back() == '\\')) {
    fileName.remove_suffix(1);
  }
  if (fileName.empty()) return ".";
  size_t sep = fileName.find_last_of("/\\");
  if (sep == std::string_view::npos || fileName.size() == 1) return fileName;
  return fileName.substr(sep + 1);
}

std::string WithPlatformSeparators(std::string_view fileName) {
  std::string out(fileName);
  std::replace(out.begin(), out.end(), '/',
               static_cast<char>(std::filesystem::path::preferred_separator));
  return out;
}

}  // namespace pelko
