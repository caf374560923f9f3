#pragma once

#include <optional>

namespace pelko {

// Terminal detection. Platform code: terminal_posix.cpp here, a *_win32.cpp on Windows.
// Thread-safe.

// True when `fd` is an open terminal.
bool IsTerminal(int fd);
// The width in columns of the terminal on `fd`; nothing when `fd` is not a terminal or the
// terminal does not report a width.
std::optional<int> TerminalWidth(int fd);

}  // namespace pelko
