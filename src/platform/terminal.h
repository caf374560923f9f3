#pragma once

#include <optional>

#include "platform/handles.h"

namespace pelko {

// Terminal detection. Platform code: terminal_posix.cpp here, a *_win32.cpp on Windows.
// Thread-safe.

// True when `file` is an open terminal.
bool IsTerminal(FileHandle file);
// The width in columns of the terminal `file` is; nothing when it is not a terminal or the
// terminal does not report a width.
std::optional<int> TerminalWidth(FileHandle file);

}  // namespace pelko
