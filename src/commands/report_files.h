#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "commands/batch_flags.h"
#include "commands/output_flags.h"

namespace pelko {

// The files a processing run leaves for scripts (--failed-list, --summary-json) are written at
// its end, replacing what is there, so a mistyped or forgotten name must not cost the user a file.

// Refuses, naming the flag and the path: a report path that is one of `inputs` or the -o file,
// one that exists and is not a regular file (a device, a directory, a fifo, a socket, also
// through a link), an existing file whose first bytes no report of that kind begins with (a
// document the shell put in the place of a forgotten name), both reports naming one file, and
// "-" (standard output) as the summary while the results go to standard output too. Call before
// anything is sent or created; only stats files and reads the first 64 KiB of an existing report.
Error CheckReportFiles(const BatchFlags& batch, const OutputFlags& output,
                       const std::vector<std::string>& inputs);

// Writes a report: "-" is standard output; any other path is replaced in one step, and when it is
// a symbolic link the file the link points to is replaced and the link stays.
Error WriteReportFile(const std::string& path, const std::string& text);

}  // namespace pelko
