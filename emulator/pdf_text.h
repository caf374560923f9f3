#pragma once

#include <string>
#include <string_view>

namespace pelko::emulator {

// The text an uncompressed PDF shows: every literal string painted by Tj, ', " or TJ, one line
// per operator, each line ending in "\n". Compressed streams, hex strings and font encodings are
// beyond this stand-in; such files give an empty text.
std::string ExtractPdfText(std::string_view pdf);

}  // namespace pelko::emulator
