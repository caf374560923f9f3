#pragma once

#include <memory>
#include <string>

#include "platform/file_stream.h"

namespace pelko {

// The command-line settings of every command, the application's own flags: one per process,
// created by main before anything else. The parser writes it while it parses; afterwards it is
// only read, so it needs no lock. A flag that only some commands take belongs in their records.
struct GlobalFlags {
  std::string ClientId;
  std::string ClientSecret;
  // The --log-http file, opened by the parser; null when the flag was not given. Closed by
  // main once the command has run, before the process ends whichever way it ends.
  std::shared_ptr<FileStream> LogHttp;
};

}  // namespace pelko
