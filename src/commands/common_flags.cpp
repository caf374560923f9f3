/*
 * Holds the set-up steps the processing commands have in common: declaring and checking the output
 * flags, looking up read formats, and building the progress handler. The flags record ties them
 * together: the parser fills it, the validator checks it, and newProgressHandlerFor reads from it
 * whether to show the bar.
 */
#include "commands/common_flags.h"

#include "base/streams.h"
#include "output/progress/progress_handler.h"
#include "platform/file_stream.h"

namespace pelko {

void addFileHandlingFlagsTo(OutputFlags& flags, cli::Command& cmd) {
  cmd.Flag("multiple-files",
           "Write results output to multiple files with the same basename as the input")
      .Short('m')
      .Bind(&flags.MultiFileOut);
  cmd.Flag("output-file", "Write all results to the specified file")
      .Short('o')
      .PlaceHolder("file")
      .Bind(&flags.OutputFile);
  cmd.Flag("progress", "Show a progress bar (only for use with -o or -m).")
      .Short('p')
      .Bind(&flags.ShowProgress);
  // Runs after the values are bound; checking here directly would see only the defaults.
  cmd.Validate([&flags] { return validateProgressFlag(flags); });
}

Error validateProgressFlag(const OutputFlags& flags) {
  // Without -p the check ends at once, and where the output goes does not matter.
  if (!flags.ShowProgress || flags.CanShowProgressBar()) return Error();
  return Error::New(kProgressNeedsOutputMessage);
}

const std::map<std::string, ReadMode>& readModes() {
  static const std::map<std::string, ReadMode> modes = {
      {"pdf", ReadMode::ReadPDF},
      {"txt", ReadMode::ReadText},
      {"kldoc", ReadMode::ReadKldoc},
  };
  return modes;
}

ReadProfileArgs readProfileArgsFor(const std::string& readProfile) {
  return ReadProfileArgs{!readProfile.empty(), readProfile};
}

std::shared_ptr<ProgressHandler> newProgressHandlerFor(std::unique_ptr<ResultsWriter> writer,
                                                       const OutputFlags& flags, bool printErrors) {
  // Not owned: closing it would close the process's standard error.
  auto standardError =
      std::make_shared<FileStream>(FileHandle::StandardError(), "/dev/stderr", false);
  // The handler takes over the writer, which is empty in the caller's hands afterwards.
  return NewProgressHandler(std::move(writer), flags.ShowProgress, std::move(standardError),
                            printErrors);
}

}  // namespace pelko
