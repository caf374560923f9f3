#pragma once

#include <memory>

#include "base/result.h"
#include "base/streams.h"
#include "platform/file_stream.h"

namespace pelko {

// A temporary file without a name (under TMPDIR, else /tmp), open for reading and writing: it
// holds bytes too large for memory and vanishes with its last descriptor, however the process
// ends. Platform code: spool_file_posix.cpp. Errors read "open DIR: reason".
Result<std::shared_ptr<FileStream>> NewSpoolFile();

}  // namespace pelko
