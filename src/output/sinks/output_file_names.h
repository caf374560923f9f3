#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace pelko {

// The output file for one input when each input gets its own: the input's name with its
// extension (from the last "." of the file name on) replaced by `extension`, in the input's own
// directory. POSIX path rules: "/" separates, the directory part is cleaned lexically, and a
// directory of "." leaves the bare file name ("docs/invoice.pdf" + ".json" gives
// "docs/invoice.json", "scan.pdf" + ".ocr.txt" gives "scan.ocr.txt").
std::string replaceFileExtension(const std::string& path, const std::string& extension);

// The output file of one input when each input gets its own: replaceFileExtension's name, or
// with an `outputDir` that name placed under the directory at the input's cleaned relative path
// ("a/./b/x.pdf" + ".json" under "out" gives "out/a/b/x.json"). Check the inputs with
// CheckInputsBelowCurrentDirectory before placing them under a directory.
std::string OutputFileFor(const std::string& input, const std::string& extension,
                          const std::string& outputDir);

// Refuses an input whose cleaned path is absolute or climbs above the current directory, since
// its place under an output directory would be outside it.
Error CheckInputsBelowCurrentDirectory(const std::vector<std::string>& inputs);

// True when `output` is a regular, non-empty file modified no earlier than `input`, so running
// `input` again would write the same. False when either cannot be looked at.
bool IsOutputUpToDate(const std::string& input, const std::string& output);

// Refuses a run with one output per input in which an output file (OutputFileFor) would
// overwrite one of the inputs (data.csv extracted to CSV maps onto itself). Compares cleaned
// paths and, where both files exist, their device and inode, so links and "./" spellings are
// caught too. Call while preparing, before anything is uploaded. Touches nothing; only stats
// files.
Error CheckOutputsDoNotReplaceInputs(const std::vector<std::string>& inputs,
                                     const std::string& extension,
                                     const std::string& outputDir = "");

// Refuses a combined output file (-o) that is one of the files named without a wildcard among
// `patterns`: the output is created, and so emptied, before anything is read, so it would destroy
// that input. Compares device and inode of existing files; "" and "-" (standard output) and
// `multiFileOut` (which ignores -o) always pass. Touches nothing; only stats files.
Error CheckOutputFileIsNotAnInput(const std::string& outputFile, bool multiFileOut,
                                  const std::vector<std::string>& patterns);

// Makes the missing directories of the output file `path` (mode 0777 before the umask). Errors
// read "mkdir DIR: reason".
Error MakeOutputDirectories(const std::string& path);

// Removes, from every directory that one of `outputs` goes into, the temporary output files that
// a killed run left there; those of a run still writing stay. Best effort: what cannot be looked
// at or removed is left, silently.
void RemoveAbandonedOutputs(const std::vector<std::string>& outputs);

}  // namespace pelko
