#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/error.h"
#include "cli/command.h"
#include "client/document.h"
#include "commands/output_flags.h"
#include "output/writers/results_writer.h"
#include "services/progress_handler.h"

namespace pelko {

// What the four processing commands (read, extract, classify, redact with-extractor) share:
// their output flags with the progress check, the read format table, and the small steps of
// their preparation that are alike.

inline constexpr char kProgressNeedsOutputMessage[] =
    "The --progress / -p option can only be used when redirecting stdout, or in combination with "
    "-o or -m.";

// Declares -m/--multiple-files, -o/--output-file and -p/--progress on `cmd`, bound to `flags`
// (which must outlive the parse), and makes `cmd` validate them with validateProgressFlag. A
// group gets them for all its sub-commands, wherever they stand after the group's word.
void addFileHandlingFlagsTo(OutputFlags& flags, cli::Command& cmd);

// Refuses a progress bar that would be drawn among results going to the terminal: -p needs -o,
// -m or a redirected standard output.
Error validateProgressFlag(const OutputFlags& flags);

// The read command's format names ("pdf", "txt", "kldoc") and their ReadMode. Built once; only
// read afterwards, so safe from any thread.
const std::map<std::string, ReadMode>& readModes();

// The read profile choice: none for an empty name.
ReadProfileArgs readProfileArgsFor(const std::string& readProfile);

// The progress handler of a run over `writer`, drawing its bar (when asked) on standard error,
// and printing each file's error there with `printErrors`.
std::shared_ptr<ProgressHandler> newProgressHandlerFor(std::unique_ptr<ResultsWriter> writer,
                                                       const OutputFlags& flags,
                                                       bool printErrors = false);

}  // namespace pelko
