#pragma once

#include <string>
#include <string_view>

namespace pelko::emulator {

// Facts the emulator derives from an uploaded file, once, when it is stored.

// Lower-case hex SHA-256 of `bytes`.
std::string Sha256Hex(std::string_view bytes);

// "pdf" for %PDF, "png", "jpg", "tiff", "zip" by their magic numbers, "txt" for valid UTF-8
// without control characters other than tab, CR, LF and form feed, else "bin".
std::string GuessFileType(std::string_view bytes);

bool IsValidUtf8(std::string_view text);

// What text recognition "finds" in a file: the text itself for "txt", the shown strings of an
// uncompressed PDF, else one deterministic line naming the size and the hash.
std::string RecognisedText(std::string_view bytes, std::string_view fileType,
                           std::string_view sha256);

}  // namespace pelko::emulator
