#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace pelko {

// "file does not exist": a pattern without "*" that names nothing. Recognised by identity.
const Error& ErrFileNotExist();

// The files of each pattern in turn, in Glob's order, repeats kept: a file two patterns match is
// listed twice. The first pattern that fails ends the expansion with its error, unchanged.
Result<std::vector<std::string>> GlobMany(const std::vector<std::string>& patterns);

// The files and directories one pattern names. "/" and "\" both separate elements.
//
// A pattern without "*" names one path: it comes back unchanged when the system can report on
// it, else the error is ErrFileNotExist(); nothing in it is expanded.
//
// Otherwise a first element "~" becomes the home directory and an element "$NAME" or "$(NAME)"
// the variable's value; "." elements and repeated separators go. "*" matches any run of
// characters within one element, a whole element "**" followed by more elements any run of
// directories (none included); letters match regardless of case; "?" and "[" are ordinary. The
// tree under the literal part before the first wildcard is walked on several threads, without
// following symbolic links into directories and without entering directories the pattern cannot
// match inside; every entry that matches, directory or file, is a result, the root never, and
// neither is a temporary output of a PendingFile (".NAME.pelko-XXXXXX.tmp").
// Results use "/", are relative to the current directory without "./" (or absolute when the
// pattern's root is) and come in no fixed order. No match, a missing root and unreadable
// directories are not errors.
Result<std::vector<std::string>> Glob(const std::string& pattern);

}  // namespace pelko
