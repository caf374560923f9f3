#pragma once

#include <string>
#include <string_view>

namespace pelko {

// How formatters show the input's name. The names come from the file list unchanged.

// The last element of `fileName`, "/" and "\" both separating (for the table column).
std::string_view LastPathElement(std::string_view fileName);

// `fileName` with every "/" written "\" (for CSV and JSON, in the layout of the program's home
// platform).
std::string WithBackslashes(std::string_view fileName);

}  // namespace pelko
