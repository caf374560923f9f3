#pragma once

#include <string>
#include <string_view>

namespace pelko {

// How formatters show the input's name. The names come from the file list unchanged.

// The last element of `fileName`, "/" and "\" both separating (for the table column).
std::string_view LastPathElement(std::string_view fileName);

// `fileName` with every "/" written as the platform's preferred separator (for CSV and JSON), so
// a script reading the results back can open the input: unchanged on POSIX, "\" on Windows.
std::string WithPlatformSeparators(std::string_view fileName);

}  // namespace pelko
