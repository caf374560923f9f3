#pragma once

#include <memory>
#include <string>

#include "platform/spool_file.h"

namespace pelko {

// The spool place of one input's result with one file per input: a large answer arrives straight
// into a hidden, locked temporary file beside its output (a PendingFile, as its sink would make),
// which ExtensionSwappingFileSink::TakeWhole then renames into place; no copy is made anywhere
// else. With `createDirectories`, the output's missing directories are made first, as the sink
// does. A temporary file that is never taken is removed when its last user lets it go; one a
// killed run left is removed by the next run (RemoveAbandonedPendingFiles).
class OutputSpool : public SpoolPlace {
 public:
  OutputSpool(std::string destinationFilename, bool createDirectories)
      : destinationFilename_(std::move(destinationFilename)),
        createDirectories_(createDirectories) {}

  Result<std::shared_ptr<FileStream>> Open() override;

 private:
  const std::string destinationFilename_;
  const bool createDirectories_;
};

}  // namespace pelko
