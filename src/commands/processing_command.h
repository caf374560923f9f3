#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/result.h"
#include "cli/command.h"
#include "client/api_client.h"
#include "client/file_operations.h"
#include "commands/batch_flags.h"
#include "commands/named_resources.h"
#include "commands/output_flags.h"
#include "commands/output_formats.h"
#include "config/global_flags.h"

namespace pelko {

// What the parser fills for a processing command.
struct ProcessingArgs {
  std::string resourceName;  // the extractor or classifier named on the command line
  std::string outputFormat;  // empty for a command without a format flag (a single format)
  std::vector<std::string> filePatterns;
  std::string readProfile;
  OutputFlags output;
  BatchFlags batch;
};

// Binary results poured onto a terminal are unreadable and can upset it, so a command that
// writes them refuses to run in a binary format when standard output is a terminal and neither
// -o nor -m is given.
struct TerminalRefusal {
  enum class When { kNever, kBeforeFileSelection, kAfterCredentials };
  When when = When::kNever;
  const char* message = "";
};

// One processing command (read, extract, classify, redact with-extractor) as data; one
// implementation (ConfigureProcessingCommand) runs every row over ParallelFileService.
struct ProcessingCommand {
  // The command's words with their help: one word, or a group and its sub-command. The file
  // handling flags (-m, -o, -p) go on the first word, everything else on the last.
  std::vector<std::pair<const char*, const char*>> words;
  const char* resourceArg = nullptr;  // the name argument before the files, or none
  const char* resourceArgHelp = "";
  NamedResource resource = NamedResource::kNone;  // what that name names
  // The output formats, at least one; with more than one, -f picks one and defaults to
  // `defaultFormat`.
  std::vector<OutputFormat> formats;
  const char* defaultFormat = "";
  TerminalRefusal terminalRefusal = {};
  FileOperation (*operation)(DocumentRoles documents, const ProcessingArgs& args);
  const char* fileMessage;     // a file's error, a printf form with the file's name
  const char* commandMessage;  // what wraps the run's error
};

// Builds a run's ApiClient once its inputs are settled, from the global flags.
using ApiClientMaker = std::function<Result<ApiClient>(const GlobalFlags& flags)>;

// Registers `command` under `parent`. Its action expands the patterns and --from-list and refuses
// outputs that would destroy a file (report files in the place of an input, the -o file or a
// device; several binary results in one -o file) while every file is still untouched; then it
// opens the output (the -o file is created or emptied, so it exists whatever fails later), refuses
// an input that -m would overwrite, sets aside the inputs --skip-existing skips, finds the outputs
// that several -m inputs share and resolves the credentials, sending nothing; then it warns of the
// shared outputs, runs every file through the command's operation and returns the run's error as
// "<commandMessage>: cause". With -k, a failure that every file would meet (the credentials
// refused, the named extractor, classifier or read profile missing) still stops the run at once. A
// dry run checks that the named resources exist, stops before the first upload, prints its plan and
// fails when it finds what would stop the real run (DryRunProblems). Once the inputs are listed and
// the output opened, the failed list and the summary are written however the run ends.
//
// The run builds its ApiClient with `newClient`, or with initApiClient when it is empty (as in the
// program); tests give one over a fake service.
void ConfigureProcessingCommand(const ProcessingCommand& command, const Context& ctx,
                                cli::Command& parent, GlobalFlags& flags,
                                const ApiClientMaker& newClient = nullptr);

// The same as a configure step of the command tree (src/main.cpp).
template <const ProcessingCommand& Command>
void ConfigureProcessingCommand(const Context& ctx, cli::Command& parent, GlobalFlags& flags) {
  ConfigureProcessingCommand(Command, ctx, parent, flags);
}

}  // namespace pelko
