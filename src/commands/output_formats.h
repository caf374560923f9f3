#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/formatters/results_formatter.h"

namespace pelko {

// One output format of a processing command: the -f value that picks it, the formatter of its
// results and what -m puts in place of an input's extension. A format's name is written once, in
// its row; the flag's values and help are computed from the rows.
struct OutputFormat {
  const char* name;
  std::function<std::unique_ptr<ResultsFormatter>()> formatter;
  const char* extension;
  // Whether its results are whole binary files (a PDF, an archive): they cannot share one -o
  // file, and a command may refuse to pour them onto a terminal.
  bool binary = false;
};

// The -f values, in the order of the rows.
std::vector<std::string> FormatNames(const std::vector<OutputFormat>& formats);

// The -f help: "The output format. Allowed values: a, b [default: b]."
std::string FormatFlagHelp(const std::vector<OutputFormat>& formats,
                           const std::string& defaultFormat);

// The row named `name`. A command with a single format has no -f flag, so that row answers any
// name; otherwise the parser has already refused a name without a row, and the first row is
// returned for one.
const OutputFormat& FindFormat(const std::vector<OutputFormat>& formats, const std::string& name);

}  // namespace pelko
