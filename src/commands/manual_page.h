#pragma once

#include "cli/man_page.h"

namespace pelko {

// What pelko's manual page says beyond its commands: the NAME line's description, and the
// files it keeps, the environment it reads and its exit statuses.
cli::ManPageInfo PelkoManPage();

}  // namespace pelko
