#pragma once

#include <ostream>

#include "cli/command.h"

namespace pelko::cli {

// A manual page in roff (man macros) for the application and every command below it.
void WriteManPage(std::ostream& out, const Command& app);

}  // namespace pelko::cli
