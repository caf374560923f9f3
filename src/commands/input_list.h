#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace pelko {

// The file names in a list file (`path`, or standard input for "-"), in order: one per line with
// a trailing carriage return removed, or with `nullSeparated` one per NUL-terminated entry; empty
// entries are skipped and nothing is expanded. Fails with "cannot read the list 'PATH': cause".
Result<std::vector<std::string>> ReadInputList(const std::string& path, bool nullSeparated);

// The names split as ReadInputList splits the text of a list.
std::vector<std::string> SplitInputList(const std::string& text, bool nullSeparated);

}  // namespace pelko
