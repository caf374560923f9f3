#pragma once

// Helpers shared by the *_win32.cpp files only: paths are UTF-8 inside the program and UTF-16 at
// the Windows API, and Windows error codes read like the POSIX files' errno texts.

#include <windows.h>

#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/handles.h"

// The Windows headers name their functions through macros; ours keep their own names.
#undef CreateFile
#undef CreateDirectory
#undef ReplaceFile

namespace pelko {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
// The errno value closest to the Windows error `code`, so reasons read as on POSIX.
int ErrnoOf(DWORD code);
// "OP PATH: reason" for the Windows error `code`.
Error Win32Error(const std::string& op, const std::string& path, DWORD code);
// The Windows handle behind the C runtime descriptor `fd`, INVALID_HANDLE_VALUE when none.
HANDLE HandleOf(int fd);
inline HANDLE HandleOf(FileHandle file) { return HandleOf(file.native()); }
// A C runtime descriptor owning `h`, -1 (and `h` closed) on failure.
int DescriptorOf(HANDLE h);
// True for the errors a replace meets while another process (a virus scanner, an indexer) holds
// the file open for a moment: access denied and sharing violation.
bool IsTransientSharingError(DWORD code);

}  // namespace pelko
