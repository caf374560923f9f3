#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "base/streams.h"
#include "platform/file_stream.h"

namespace pelko {

// A temporary file without a name (under TMPDIR, else /tmp), open for reading and writing: it
// holds bytes too large for memory and vanishes with its last descriptor, however the process
// ends. Platform code: spool_file_posix.cpp. Errors read "open DIR: reason".
Result<std::shared_ptr<FileStream>> NewSpoolFile();
// The same in `dir`.
Result<std::shared_ptr<FileStream>> NewSpoolFileIn(const std::string& dir);

// Where bytes too large for memory are written as they arrive, to be read back from the start.
// Chosen by whoever starts a piece of work (a run puts large answers beside its output rather
// than in TMPDIR, which may be memory) and carried by its Context to the code that receives the
// bytes (the HTTP client). Abstract because a place may be a directory or one output's own file;
// the real ones are NewDirectorySpool's and OutputSpool (output/sinks). Thread-safe.
class SpoolPlace {
 public:
  SpoolPlace() = default;
  SpoolPlace(const SpoolPlace&) = delete;
  SpoolPlace& operator=(const SpoolPlace&) = delete;
  virtual ~SpoolPlace() = default;

  // A new, empty file open for writing and reading; every call makes another.
  virtual Result<std::shared_ptr<FileStream>> Open() = 0;
};

// Unnamed files (NewSpoolFileIn) in `dir`; with `makeDirectory`, `dir` is first made private
// (0700) with any missing parents, for a directory of the program's own.
std::shared_ptr<SpoolPlace> NewDirectorySpool(std::string dir, bool makeDirectory = false);

}  // namespace pelko
