#pragma once

#include <memory>
#include <string>

#include "base/streams.h"
#include "platform/file_stream.h"

namespace pelko {

// The command-line settings shared by all commands: one per process, created by main before
// anything else. The parser writes it while it parses (several commands bind the same fields);
// afterwards it is only read, so it needs no lock.
struct GlobalFlags {
  bool MultiFileOut = false;
  std::string OutputFile;
  bool ShowProgress = false;
  std::string ClientId;
  std::string ClientSecret;
  // The --log-http file, opened by the parser; null when the flag was not given. Closed by
  // main on the normal way out.
  std::shared_ptr<FileStream> LogHttp;

  // True when results go to a named file or to one file per input.
  bool IsOutputSpecified() const;
  // True when results do not go to the terminal, so a progress bar may be drawn there.
  bool CanShowProgressBar() const;
};

// True when standard output is not a terminal; a closed standard output counts as redirected.
bool IsOutputRedirected();

}  // namespace pelko
