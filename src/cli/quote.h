#pragma once

#include <string>
#include <string_view>

namespace pelko::cli {

// `text` in double quotes with backslash escapes, so that blanks, quotes, control characters
// and invalid UTF-8 in a user's word stay visible in a message: `say "hi"` becomes
// "say \"hi\"", a line feed "\n", a stray byte "\xff". Printable UTF-8 is kept as it is.
std::string Quote(std::string_view text);

}  // namespace pelko::cli
