#pragma once

#include <string>
#include <vector>

#include "files/glob_matcher.h"

namespace pelko {

// Walks the tree under `root` ("" for the current directory) on several threads and returns
// every entry, directory or file, whose path below the root matches `elements`; the root never,
// nor a temporary output of a PendingFile. Symbolic links are not followed into directories, and
// directories the elements cannot match inside are not entered; unreadable ones are skipped.
// Paths are `root` joined with "/" and come in no fixed order.
std::vector<std::string> WalkMatches(std::string root, std::vector<PatternElement> elements);

}  // namespace pelko
