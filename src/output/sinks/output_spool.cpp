/*
 * Creates the temporary file that a result arrives in, making directories first when asked, since
 * the file is created beside its destination.
 */
#include "output/sinks/output_spool.h"

#include "output/sinks/output_file_names.h"
#include "platform/pending_file.h"

namespace pelko {

Result<std::shared_ptr<FileStream>> OutputSpool::Open() {
  if (createDirectories_) {
    if (Error err = MakeOutputDirectories(destinationFilename_)) return err;
  }
  auto created = PendingFile::Create(destinationFilename_);
  if (!created.ok()) return created.error();
  return std::shared_ptr<FileStream>(std::move(*created));
}

}  // namespace pelko
