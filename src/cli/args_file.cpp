/*
 * Loads an arguments file in full and cuts it into words, one for each line that is not a comment.
 * Failures to open and to read get separate messages, both naming the quoted path.
 */
#include "cli/args_file.h"

#include "base/streams.h"
#include "cli/quote.h"
#include "platform/file_stream.h"

namespace pelko::cli {

namespace {

// "a\r\n\n#x\nb" gives "a", "" and "b". A final newline adds no extra word, because `start` then
// equals the size and the loop ends.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Must come before the tests below, so that a bare "\r\n" counts as an empty line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] != '#') words.push_back(std::move(line));
    start = end + 1;
  }
  return words;
}

}  // namespace

Result<std::vector<std::string>> ReadArgsFile(const std::string& path) {
  // A system error's cause is the system's reason alone.
  auto file = OpenForReading(path);
  if (!file.ok()) {
    return Error::New("failed to open arguments file " + Quote(path) + ": " +
                      file.error().Cause().Text());
  }
  auto text = ReadAll(**file);
  if (!text.ok()) {
    return Error::New("failed to read arguments from " + Quote(path) + ": " +
                      text.error().Cause().Text());
  }
  return SplitWords(*text);
}

}  // namespace pelko::cli
