#pragma once

#include <string>
#include <string_view>

namespace pelko {

// `s` with every code point lower-cased (full Unicode simple case mapping). Bytes that are not
// valid UTF-8 are kept as they are.
std::string ToLowerUnicode(std::string_view s);

}  // namespace pelko
