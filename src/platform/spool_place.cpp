/*
 * Hands out spool files from one directory fixed at construction, making that directory first when
 * asked to.
 */
#include <string>

#include "platform/directory.h"
#include "platform/spool_file.h"

namespace pelko {

namespace {

class DirectorySpool : public SpoolPlace {
 public:
  DirectorySpool(std::string dir, bool makeDirectory)
      : dir_(std::move(dir)), makeDirectory_(makeDirectory) {}

  Result<std::shared_ptr<FileStream>> Open() override {
    // Done here rather than in the constructor, so a place never opened makes no directory and a
    // failure becomes Open's error.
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

std::shared_ptr<SpoolPlace> NewDirectorySpool(std::string dir, bool makeDirectory) {
  return std::make_shared<DirectorySpool>(std::move(dir), makeDirectory);
}

}  // namespace pelko
