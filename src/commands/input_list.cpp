/*
 * Reads a whole list of file names from a file or standard input into memory, then splits it into
 * names. ReadInputList handles the stream and its errors, and SplitInputList works on text alone.
 */
#include "commands/input_list.h"

#include <memory>
#include <string_view>

#include "base/streams.h"
#include "platform/file_stream.h"

namespace pelko {

Result<std::vector<std::string>> ReadInputList(const std::string& path, bool nullSeparated) {
  auto fail = [&path](const Error& cause) {
    return Error::Wrap(cause, "cannot read the list '" + path + "'");
  };
  std::shared_ptr<FileStream> file;
  if (path == "-") {
    // Not owned: standard input stays open for the process.
    file = std::make_shared<FileStream>(FileHandle::StandardInput(), "/dev/stdin", false);
  } else {
    auto opened = OpenForReading(path);
    if (!opened.ok()) return fail(opened.error());
    file = std::move(*opened);
  }
  Result<std::string> text = ReadAll(*file);
  // Closing comes before the check of the read result, so a failed read passes through it as well.
  TryClose(file);
  if (!text.ok()) return fail(text.error());
  return SplitInputList(*text, nullSeparated);
}

std::vector<std::string> SplitInputList(const std::string& text, bool nullSeparated) {
  const char separator = nullSeparated ? '\0' : '\n';
  std::vector<std::string> names;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find(separator);
    std::string_view name = rest.substr(0, end);
    // The last entry needs no separator after it: when none is found, the rest becomes empty and
    // the loop ends.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // "a\r\n\nb" gives "a" and "b". In NUL-separated mode a trailing carriage return stays part of
    // the name.
    if (!nullSeparated && !name.empty() && name.back() == '\r') name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

}  // namespace pelko
