#pragma once

#include <memory>

#include "base/result.h"
#include "base/streams.h"

namespace pelko {

// Whether the program's console shows text in an East Asian code page (932, 936, 949, 950 or
// 51932), where characters of ambiguous width take two columns. Windows asks the console
// (GetConsoleOutputCP); elsewhere false, as terminals there work in UTF-8.
bool ConsoleUsesEastAsianCodePage();

// The console behind standard input with echo switched off, for typing a secret; line input and
// the interrupt keys keep working. Platform code: console_posix.cpp, console_win32.cpp.
class SecretConsole : public Reader {
 public:
  // Switches echo off. Fails with the system's error when standard input is not a console.
  static Result<std::shared_ptr<SecretConsole>> Open();
  ~SecretConsole() override = default;

  // The typed text as UTF-8, never more than the current line, so that what follows it stays
  // for the next reader; 0 at the end of input. On Windows the console is read as UTF-16
  // (ReadConsoleW), so any character the user can type arrives as the same UTF-8 as on Linux,
  // whatever the console's code page. One thread at a time.
  Result<size_t> Read(char* buf, size_t n) override = 0;
  // Puts the saved mode back (echo on); safe to call more than once and while another thread is
  // blocked in Read.
  virtual void Restore() = 0;
};

}  // namespace pelko
