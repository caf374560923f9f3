#pragma once

#include <string>
#include <vector>

namespace pelko {

// The words of the command line after the program's name, in UTF-8. Platform code:
// command_line_posix.cpp takes `argv` as it is; command_line_win32.cpp reads the UTF-16
// command line, since `argv` holds the words in the ANSI code page, which loses characters.
std::vector<std::string> CommandLineWords(int argc, char** argv);

}  // namespace pelko
