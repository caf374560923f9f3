#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelko {

// The elements of `pattern` ("/" and "\" both separate them) with a first element "~" turned
// into the home directory and every element "$NAME" or "$(NAME)" into the variable's value
// (NAME: a letter, then one or more letters, digits or underscores; the value's enclosing
// parentheses and quotes dropped), joined with "/" and cleaned: empty and "." elements dropped.
// A leading "" stands for the root of an absolute pattern. Without a home directory "~" stays.
std::vector<std::string> ExpandPattern(std::string_view pattern);

}  // namespace pelko
