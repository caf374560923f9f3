// The entry point: builds the command tree, starts the interrupt watcher, parses the command
// line, runs the selected command and turns the outcome into an exit status.

#include <algorithm>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/streams.h"
#include "base/text_width.h"
#include "base/version.h"
#include "cli/application.h"
#include "commands/cleanup.h"
#include "commands/create_classifier.h"
#include "commands/create_document.h"
#include "commands/create_extractor.h"
#include "commands/create_extractor_template.h"
#include "commands/create_read_profile.h"
#include "commands/credentials.h"
#include "commands/delete_classifier.h"
#include "commands/delete_document.h"
#include "commands/delete_extractor.h"
#include "commands/delete_read_profile.h"
#include "commands/doctor.h"
#include "commands/execute.h"
#include "commands/list_classifiers.h"
#include "commands/list_documents.h"
#include "commands/list_extractors.h"
#include "commands/list_modules.h"
#include "commands/list_read_profiles.h"
#include "commands/login.h"
#include "commands/manual_page.h"
#include "commands/processing_commands.h"
#include "commands/standard_output.h"
#include "commands/upload_classifier.h"
#include "commands/upload_extractor.h"
#include "config/build_settings.h"
#include "config/global_flags.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/detached_thread.h"
#include "platform/file_stream.h"
#include "platform/interrupt.h"

namespace pelko {
namespace {

// Where a configure step registers its command: the application itself or one of its groups.
enum class Parent { App, List, Upload, Delete, Create };

// Registers one command (or a group of them) under its parent, with its flags, arguments and
// action. Declared by each command in src/commands/<command>.h.
using ConfigureFn = void (*)(const Context& ctx, cli::Command& parent, GlobalFlags& flags);

// Whether a command warns, before it runs (and so before any progress line), when group or others
// may read or write the configuration file. Every command that reads the credentials from it does
// when no credentials flag is given; login replaces the file owner-only, and doctor reports the
// mode on a line of its own.
enum class ModeWarning { kBeforeRun, kNone };

struct ConfigureStep {
  Parent parent;
  ConfigureFn configure;
  ModeWarning modeWarning = ModeWarning::kBeforeRun;
};

// Every command, in registration order, which is also the order of the help listing.
// Adding a command is one line here, e.g. {Parent::Delete, ConfigureDeleteExtractorCmd}.
const std::vector<ConfigureStep>& ConfigureSteps() {
  static const std::vector<ConfigureStep> steps = {
      {Parent::App, ConfigureLoginCommand, ModeWarning::kNone},
      {Parent::List, ConfigureListModulesCommand},
      {Parent::List, ConfigureListClassifiersCmd},
      {Parent::List, ConfigureListExtractorsCmd},
      {Parent::List, ConfigureListDocumentsCmd},
      {Parent::List, ConfigureListReadProfilesCmd},
      {Parent::Upload, ConfigureUploadExtractorCommand},
      {Parent::Delete, ConfigureDeleteExtractorCmd},
      {Parent::Delete, ConfigureDeleteClassifierCmd},
      {Parent::Delete, ConfigureDeleteDocumentCmd},
      {Parent::Delete, ConfigureDeleteReadProfileCmd},
      {Parent::Create, ConfigureCreateClassifierCmd},
      {Parent::Create, ConfigureCreateExtractorCmd},
      {Parent::Create, ConfigureCreateExtractorTemplateCmd},
      {Parent::Create, ConfigureCreateDocumentCmd},
      {Parent::Create, ConfigureCreateReadProfileCmd},
      {Parent::App, ConfigureProcessingCommand<ReadCommand>},
      {Parent::App, ConfigureProcessingCommand<ExtractCommand>},
      {Parent::App, ConfigureProcessingCommand<ClassifyCommand>},
      {Parent::Upload, ConfigureUploadClassifierCommand},
      {Parent::App, ConfigureProcessingCommand<RedactWithExtractorCommand>},
      {Parent::App, ConfigureDoctorCommand, ModeWarning::kNone},
      {Parent::App, ConfigureCleanupCommand},
  };
  return steps;
}

// Runs every configure step under its parent (parents[0] is the application) and makes each
// command that warns of an open configuration file do so. The warning is the last validator of the
// command's first word (its group's, for a command in a group), so a line that the word's own
// checks refuse gets none.
void ConfigureCommands(const Context& ctx, std::span<cli::Command* const> parents,
                       GlobalFlags& flags) {
  cli::Command& app = *parents[0];
  std::vector<cli::Command*> warned;  // first words whose commands warn, each once
  auto warnOn = [&warned](cli::Command* word) {
    if (std::find(warned.begin(), warned.end(), word) == warned.end()) warned.push_back(word);
  };
  for (const ConfigureStep& step : ConfigureSteps()) {
    cli::Command& parent = *parents[static_cast<size_t>(step.parent)];
    const size_t before = app.commands().size();
    step.configure(ctx, parent, flags);
    if (step.modeWarning == ModeWarning::kNone) continue;
    if (&parent != &app) {
      warnOn(&parent);
      continue;
    }
    for (size_t i = before; i < app.commands().size(); ++i) warnOn(app.commands()[i].get());
  }
  for (cli::Command* word : warned) {
    word->Validate([&flags] {
      WarnIfConfigurationIsOpen(flags, std::cerr);
      return Error();
    });
  }
}

// Writes what the parser produced (help, the manual page, completions, the version): a failed
// write is reported like that of every other output.
Error WriteParserOutput(const std::string& out, const std::string& err) {
  if (!out.empty()) {
    if (auto written = StandardOutput()->Write(out); !written.ok()) return written.error();
  }
  if (!err.empty()) {
    if (auto written = StandardError()->Write(err); !written.ok()) return written.error();
  }
  return Error();
}

void RegisterGlobalFlags(cli::Application& app, GlobalFlags& flags, bool& showVersion,
                         std::ostream& out) {
  app.Flag("client-id", "Client ID").Short('i').PlaceHolder("id").Bind(&flags.ClientId);
  app.Flag("client-secret", "Client secret")
      .Short('s')
      .PlaceHolder("secret")
      .Bind(&flags.ClientSecret);
  app.Flag("log-http", "Log HTTP requests and responses as they happen, to a file.")
      .PlaceHolder("file")
      .OnSet([&flags](const std::string& path) -> Error {
        auto file = CreateFile(path, 0666);
        if (!file.ok()) return file.error();
        flags.LogHttp = *file;
        return Error();
      });
  app.Flag("version", "Show the application version.")
      .Bind(&showVersion)
      .PreAction([&showVersion, &out] {
        if (!showVersion) return Error();
        out << Version << '\n';
        return cli::Exit(0);
      });
}

// Builds the command tree in `flags`, parses `words` and runs the selected command; returns its
// error, or the Exit of help and --version once their text is written (or the failure to write
// it). The tree, and with it every command's API client, is gone when this returns.
Error RunCommandLine(GlobalFlags& flags, const std::vector<std::string>& words) {
  cli::Application app(
      "pelko", std::string("pelko - the official command line client for ") + kDomain + ".");
  cli::Command* parents[] = {
      &app,
      &app.AddCommand("list", "List pelko resources."),
      &app.AddCommand("upload", "Upload pelko resources."),
      &app.AddCommand("delete", "Delete pelko resources."),
      &app.AddCommand("create", "Create pelko resources."),
  };

  // Help, the manual page, completions and the version are written once the parser is done, so
  // that a failed write can be reported.
  std::ostringstream parserOut;
  std::ostringstream parserErr;
  app.SetOutput(parserOut, parserErr);

  Context ctx = Context::WithCancel();
  // Detached: it waits in sigwait, which nothing can interrupt, for the whole process. It
  // holds its own handle on the context, so it stays valid whenever a signal comes.
  (void)StartDetachedThread([ctx] { handleInterrupt([ctx] { ctx.Cancel(); }); });
  // A reader of the results that goes away stops the run like Ctrl+C, and as quietly.
  OnStandardOutputClosed([ctx] { ctx.Cancel(); });

  ConfigureCommands(ctx, parents, flags);
  bool showVersion = false;
  RegisterGlobalFlags(app, flags, showVersion, parserOut);
  app.SetManPage(PelkoManPage());

  Error err = app.Run(words);
  if (cli::ExitStatusOf(err)) {
    if (Error written = WriteParserOutput(parserOut.str(), parserErr.str())) return written;
  }
  return err;
}

int Main(const std::vector<std::string>& words) {
  GlobalFlags flags;
  // The commands' clients are gone before the traffic log is closed: a token request that a
  // stopped command gave up waiting for goes on, and writes to the log, until its client goes.
  Error err = RunCommandLine(flags, words);
  // Closed before any way out, the error exit's std::exit included, so that the log of a failed
  // run is whole, its last exchange too, when the process has ended. Every entry went to the file
  // in one write as it happened, so there is nothing left to flush.
  TryClose(flags.LogHttp);
  if (auto status = cli::ExitStatusOf(err)) return *status;
  if (!err) err = FlushStandardOutput();
  exitOnErr(err);
  return StopExitStatus();
}

}  // namespace
}  // namespace pelko

int main(int argc, char** argv) {
  // Before any thread starts, so that only the interrupt watcher ever receives the stop signals.
  pelko::BlockInterrupts();
  pelko::SetAmbiguousCharsWide(pelko::ConsoleUsesEastAsianCodePage());
  return pelko::Main(pelko::CommandLineWords(argc, argv));
}
