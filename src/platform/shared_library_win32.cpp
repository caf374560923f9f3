/*
 * Loads DLLs and looks up their functions, keeping the text of a failure in a per-thread string.
 */
#include "platform/shared_library.h"
#include "platform/win32_text.h"

namespace pelko {

namespace {
thread_local std::string lastError;
}

void* LoadSharedLibrary(const char* name) {
  // A bare name is looked for in System32 alone, not beside the program or in the working
  // directory.
  HMODULE h = LoadLibraryExW(Wide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (h == nullptr) lastError = std::string(name) + ": cannot be loaded";
  return reinterpret_cast<void*>(h);
}

void* FindSymbol(void* library, const char* symbol) {
  FARPROC p = GetProcAddress(static_cast<HMODULE>(library), symbol);
  if (p == nullptr) lastError = std::string(symbol) + ": not found";
  return reinterpret_cast<void*>(p);
}

const char* SharedLibraryError() { return lastError.empty() ? nullptr : lastError.c_str(); }

}  // namespace pelko
