/*
 * Thin wrappers over dlopen, dlsym and dlerror; reading the error also clears it in dlerror.
 */
#include <dlfcn.h>

#include "platform/shared_library.h"

namespace pelko {

void* LoadSharedLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* FindSymbol(void* library, const char* symbol) { return dlsym(library, symbol); }

const char* SharedLibraryError() { return dlerror(); }

}  // namespace pelko
