#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"

namespace pelko::cli {

// A section of the manual page after the commands, such as FILES or EXIT STATUS: tagged
// paragraphs, each a tag (a path, a variable, a status) and its text.
struct ManSection {
  std::string title;
  std::vector<std::pair<std::string, std::string>> entries;
};

// What the manual page says beyond the command tree.
struct ManPageInfo {
  std::string description;  // the NAME line's "app \- description"; empty: the name alone
  std::vector<ManSection> sections;
};

// A manual page in roff (man macros) for the application and every command below it, then the
// sections of `info`.
void WriteManPage(std::ostream& out, const Command& app, const ManPageInfo& info = {});

}  // namespace pelko::cli
