#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cli/command.h"
#include "client/document.h"
#include "config/global_flags.h"
#include "services/parallel_reader_service.h"

namespace pelko {

// What the parser fills for `pelko read`.
struct ReadArgs {
  std::string readProfile;
  std::string outputFormat;
  std::vector<std::string> filePatterns;
};

// `pelko read`: text recognition of many files, written as text, PDF or kldoc. Used on the main
// thread only: initFromArgs settles the inputs and builds the service, then Execute runs it.
struct ReadCmd {
  std::vector<std::string> FilePaths;
  std::shared_ptr<pelko::ReaderService> ReaderService;
  pelko::ReadMode ReadMode = pelko::ReadMode::ReadText;
  pelko::ReadProfileArgs ReadProfileArgs;

  // Opens the output (the -o file is created or emptied first, so it exists whatever fails
  // later), refuses pdf and kldoc for a terminal, expands the patterns, refuses an input that -m
  // would overwrite, then resolves the credentials. Nothing is sent. The first failure is
  // returned unchanged.
  Error initFromArgs(const ReadArgs& args, const GlobalFlags& flags);
  // Reads every file; the run's error comes back as "read failed: cause".
  Error Execute(const Context& ctx);
};

void ConfigureReadCommand(const Context& ctx, cli::Command& app, GlobalFlags& flags);

}  // namespace pelko
