#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/directory.h"
#include "platform/spool_file.h"

namespace pelko {

namespace {

class directorySpool : public SpoolPlace {
 public:
  directorySpool(std::string dir, bool makeDirectory)
      : dir_(std::move(dir)), makeDirectory_(makeDirectory) {}

  Result<std::shared_ptr<FileStream>> Open() override {
    if (makeDirectory_) {
      if (auto made = MakePrivateDirectories(dir_); !made.ok()) return made.error();
    }
    return NewSpoolFileIn(dir_);
  }

 private:
  const std::string dir_;
  const bool makeDirectory_;
};

}  // namespace

Result<std::shared_ptr<FileStream>> NewSpoolFile() {
  const char* tmp = std::getenv("TMPDIR");
  return NewSpoolFileIn(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
}

Result<std::shared_ptr<FileStream>> NewSpoolFileIn(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string path = dir + "/.pelko-spool-XXXXXX";
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
  }
  if (fd < 0) return SystemError("open", dir, errno);
  return std::make_shared<FileStream>(fd, dir + "/(spool)");
}

std::shared_ptr<SpoolPlace> NewDirectorySpool(std::string dir, bool makeDirectory) {
  return std::make_shared<directorySpool>(std::move(dir), makeDirectory);
}

}  // namespace pelko
