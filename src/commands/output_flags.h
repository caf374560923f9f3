#pragma once

#include <string>

namespace pelko {

// Where a processing command writes its results and whether it draws a progress bar: the values
// of -m, -o and -p (addFileHandlingFlagsTo). One per command record; the parser writes it while it
// parses and the command only reads it afterwards.
struct OutputFlags {
  bool MultiFileOut = false;  // one output file per input, next to the input
  std::string OutputFile;     // all results to this file; empty or "-" is standard output
  bool ShowProgress = false;

  // True when results go to a named file (also "-") or to one file per input.
  bool IsOutputSpecified() const;
  // True when results do not go to the terminal, so a progress bar may be drawn there.
  bool CanShowProgressBar() const;
};

// True when standard output is not a terminal; a closed standard output counts as redirected.
bool IsOutputRedirected();

}  // namespace pelko
