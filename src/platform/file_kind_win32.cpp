#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/streams.h"
#include "base/utf8_path.h"
#include "platform/file_kind.h"
#include "platform/win32_text.h"

namespace pelko {

namespace {

std::string Utf8Of(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace

FileKind FileKindOf(const std::string& path) {
  // Opened for no access at all, which any file allows, following links; devices (NUL, CON)
  // and pipes open like files and tell their kind by the handle.
  HANDLE h =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
                   code == ERROR_DIRECTORY || code == ERROR_INVALID_NAME
               ? FileKind::kMissing
               : FileKind::kOther;
  }
  FileKind kind = FileKind::kOther;
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      if (GetFileInformationByHandle(h, &info)) {
        kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory
                                                                       : FileKind::kRegular;
      }
      break;
    }
    case FILE_TYPE_CHAR:
      kind = FileKind::kDevice;
      break;
    case FILE_TYPE_PIPE:
      kind = FileKind::kFifo;
      break;
    default:
      break;
  }
  CloseHandle(h);
  return kind;
}

Result<std::string> FollowSymlinks(const std::string& path) {
  // As many links as a POSIX kernel follows in one lookup.
  constexpr int kMaxLinks = 40;
  std::filesystem::path current = Utf8Path(path);
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::symlink_status(current, ec);
    if (st.type() == std::filesystem::file_type::not_found) return Utf8Of(current);
    if (ec) return Win32Error("lstat", Utf8Of(current), static_cast<DWORD>(ec.value()));
    if (st.type() != std::filesystem::file_type::symlink) return Utf8Of(current);
    std::filesystem::path next = std::filesystem::read_symlink(current, ec);
    if (ec) return Win32Error("readlink", Utf8Of(current), static_cast<DWORD>(ec.value()));
    if (next.is_relative()) next = current.parent_path() / next;
    current = next;
  }
  return SystemError("readlink", path, ELOOP);
}

// Windows grants creating by access lists, which only trying would settle; what can be told
// without trying is that the directory is there and is a directory.
Error CheckCanCreateIn(const std::string& dir) {
  const std::string at = dir.empty() ? "." : dir;
  const DWORD attributes = GetFileAttributesW(Wide(at).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Win32Error("access", at, GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return SystemError("access", at, ENOTDIR);
  return Error();
}

}  // namespace pelko
