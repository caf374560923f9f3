#include "cli/args_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/streams.h"
#include "cli/quote.h"

namespace pelko::cli {

namespace {

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] != '#') words.push_back(std::move(line));
    start = end + 1;
  }
  return words;
}

}  // namespace

Result<std::vector<std::string>> ReadArgsFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return Error::New("failed to open arguments file " + Quote(path) + ": " + SystemReason(errno));
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Error::New("failed to read arguments from " + Quote(path) + ": " + SystemReason(err));
    }
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return SplitWords(text);
}

}  // namespace pelko::cli
