#pragma once

namespace pelko {

// Libraries loaded at run time, so that start-up does not pay for them. Platform code:
// shared_library_posix.cpp here (dlopen), a *_win32.cpp (LoadLibrary) on Windows. Thread-safe;
// the reason of a failure is kept per thread.

// Loads the library `name`, resolving its symbols now and keeping them out of the global
// namespace. Null on failure. A loaded library is never unloaded.
void* LoadSharedLibrary(const char* name);
// The address of `symbol` in `library`, or null when it has none.
void* FindSymbol(void* library, const char* symbol);
// The loader's reason for this thread's latest failure of either, or null when it gives none.
const char* SharedLibraryError();

}  // namespace pelko
