#pragma once

namespace pelko {

// The number of columns of the terminal behind `fd`, or 0 when `fd` is no terminal or its size
// is unknown. Thread-safe.
int ScreenColumns(int fd);

}  // namespace pelko
