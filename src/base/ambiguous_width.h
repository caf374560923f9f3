#pragma once

namespace pelko {

// Whether `c` has the East Asian Width "A" (ambiguous) of Unicode 15.0, the Unicode of the
// utf8proc pelko builds with: a character an East Asian console shows two columns wide and any
// other one. Pure, thread-safe.
bool IsAmbiguousWidth(char32_t c);

}  // namespace pelko
