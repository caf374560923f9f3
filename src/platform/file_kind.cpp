/*
 * Maps a kind to its phrase for messages; kRegular, kMissing and kOther share the default one.
 */
#include "platform/file_kind.h"

namespace pelko {

const char* FileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::kDirectory:
      return "a directory";
    case FileKind::kDevice:
      return "a device";
    case FileKind::kFifo:
      return "a fifo";
    case FileKind::kSocket:
      return "a socket";
    default:
      return "not a regular file";
  }
}

}  // namespace pelko
