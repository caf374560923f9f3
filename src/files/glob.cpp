#include "files/glob.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "base/utf8_path.h"
#include "files/glob_expansion.h"
#include "files/glob_walker.h"

namespace pelko {

const Error& ErrFileNotExist() {
  static const Error err = Error::New("file does not exist");
  return err;
}

Result<std::vector<std::string>> Glob(const std::string& pattern) {
  if (pattern.find('*') == std::string::npos) {
    // Whatever the system can report on, a dangling symbolic link included, is a file here.
    std::error_code err;
    std::filesystem::file_status status = std::filesystem::symlink_status(Utf8Path(pattern), err);
    if (err || status.type() == std::filesystem::file_type::not_found) return ErrFileNotExist();
    return std::vector<std::string>{pattern};
  }

  std::vector<std::string> mask = ExpandPattern(pattern);
  const size_t firstWild = static_cast<size_t>(
      std::find_if(mask.begin(), mask.end(),
                   [](const std::string& e) { return e.find('*') != std::string::npos; }) -
      mask.begin());
  // firstWild is a real element: starred elements are never expanded away.

  // The root as results show it: "" for the current directory, "/" for the file system's root.
  // Only the first element can be empty, and then it stands for "/".
  std::string root;
  for (size_t i = 0; i < firstWild; ++i) {
    if (!root.empty() && root.back() != '/') root += '/';
    root += mask[i].empty() ? std::string_view("/") : std::string_view(mask[i]);
  }
  std::vector<PatternElement> elements;
  for (size_t i = firstWild; i < mask.size(); ++i) {
    elements.push_back(CompileElement(mask[i], i + 1 == mask.size()));
  }
  return WalkMatches(std::move(root), std::move(elements));
}

Result<std::vector<std::string>> GlobMany(const std::vector<std::string>& patterns) {
  std::vector<std::string> files;
  for (const std::string& pattern : patterns) {
    Result<std::vector<std::string>> matched = Glob(pattern);
    if (!matched.ok()) return matched.error();
    if (files.empty()) {
      files = std::move(matched).value();  // the usual single pattern: no second list
      continue;
    }
    files.insert(files.end(), std::make_move_iterator(matched->begin()),
                 std::make_move_iterator(matched->end()));
  }
  return files;
}

}  // namespace pelko
