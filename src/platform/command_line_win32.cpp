/*
 * Splits the process's own UTF-16 command line and converts each word; the parameters serve only
 * as a fallback when the split fails.
 */
#include "platform/command_line.h"
#include "platform/win32_text.h"
// After windows.h, which it needs.
#include <shellapi.h>

namespace pelko {

std::vector<std::string> CommandLineWords(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> words;
  // Starts at 1 because word 0 is the program's name.
  for (int i = 1; i < count; ++i) words.push_back(Utf8(wide[i]));
  // The words and their array are one block that the caller must free, which is possible now that
  // each word has been copied.
  LocalFree(wide);
  return words;
}

}  // namespace pelko
