#pragma once

#include <memory>

#include "base/error.h"
#include "base/result.h"
#include "platform/handles.h"

namespace pelko {

// The console's input mode, saved so it can be put back. Platform code: console_posix.cpp.
class ConsoleMode {
 public:
  virtual ~ConsoleMode() = default;
  // Puts the saved mode back; safe to call more than once.
  virtual void Restore() = 0;
};

// Switches echo off on the console `file` is, keeping line input and interrupt keys working.
// Fails with the system's error when `file` is not a console. The returned mode restores echo.
Result<std::unique_ptr<ConsoleMode>> DisableEcho(FileHandle file);

}  // namespace pelko
