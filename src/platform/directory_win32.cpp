#include <algorithm>
#include <random>

#include "platform/directory.h"
#include "platform/win32_text.h"

namespace pelko {

namespace {

// Rounds of MakePrivateDirectories; only a parent taken away while it works starts another.
// Generous, since runs that end at the same moment can take the parents away again and again;
// the bound is for a parent that never appears.
constexpr int kMakeRounds = 1000;

constexpr unsigned char kDirectoryType = 1;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Calls `visit` with each name in `dir` and whether it is a directory (a junction or symbolic
// link counts as none, as lstat would tell); false when the directory cannot be read.
template <class Visit>
DWORD ForEachEntry(const std::string& dir, Visit visit) {
  std::wstring pattern = Wide(dir.empty() ? "." : dir);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  do {
    std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    const bool isDir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                       (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    visit(Utf8(name), isDir);
  } while (FindNextFileW(h, &found));
  DWORD code = GetLastError();
  FindClose(h);
  return code == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : code;
}

// Whether the directory part of `path` names a file, which makes creating `path` fail with "not
// a directory" as on POSIX rather than Windows' "path not found".
bool ParentIsFile(const std::string& path) {
  size_t end = path.find_last_of("/\\");
  if (end == std::string::npos || end == 0) return false;
  DWORD attributes = GetFileAttributesW(Wide(path.substr(0, end)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

Result<std::vector<std::string>> MakePrivateDirectories(const std::string& path) {
  std::vector<std::string> made;
  for (int round = 1;; ++round) {
    // Each prefix ending before a separator, then the whole path; a drive ("C:"), the root and
    // a share's name need no creating. A directory under the user's profile is the user's alone.
    for (size_t end = 1;; ++end) {
      while (end < path.size() && !IsSeparator(path[end])) ++end;
      std::string prefix = path.substr(0, end);
      const bool drive = prefix.size() == 2 && prefix[1] == ':';
      const bool share = prefix.size() >= 2 && IsSeparator(prefix[0]) && IsSeparator(prefix[1]) &&
                         std::count_if(prefix.begin() + 2, prefix.end(), IsSeparator) < 2;
      if (!prefix.empty() && !drive && !share && !IsSeparator(prefix.back())) {
        if (CreateDirectoryW(Wide(prefix).c_str(), nullptr)) {
          if (std::find(made.begin(), made.end(), prefix) == made.end()) made.push_back(prefix);
        } else if (DWORD code = GetLastError();
                   code == ERROR_PATH_NOT_FOUND && round < kMakeRounds && !ParentIsFile(prefix)) {
          // Another run of the program removes the directories it made once it is done with
          // them: a parent found a moment ago may be gone, and is made again from the top.
          break;
        } else if (code != ERROR_ALREADY_EXISTS) {
          return {made, Win32Error("mkdir", prefix, ParentIsFile(prefix) ? ERROR_DIRECTORY : code)};
        }
      }
      if (end >= path.size()) return made;
    }
  }
}

Error RemoveEmptyDirectory(const std::string& path) {
  if (!RemoveDirectoryW(Wide(path).c_str())) return Win32Error("remove", path, GetLastError());
  return Error();
}

Result<std::vector<std::string>> ListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  DWORD code = ForEachEntry(dir, [&](std::string name, bool) { names.push_back(std::move(name)); });
  if (code == ERROR_SUCCESS) return names;
  // A file in the place of the directory reads as on POSIX; a missing one has no entries.
  DWORD attributes = GetFileAttributesW(Wide(dir.empty() ? "." : dir).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Win32Error("open", dir, ERROR_DIRECTORY);
  }
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return names;
  return Win32Error("open", dir, code);
}

Result<std::string> MakeTemporaryDirectory(const std::string& prefix) {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  std::string dir = Utf8(std::wstring_view(buf, n));
  constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = dir + prefix;
    for (int i = 0; i < 6; ++i) path += kAlphabet[generator() % kAlphabet.size()];
    if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      return Win32Error("mkdtemp", path, GetLastError());
    }
  }
  return Win32Error("mkdtemp", dir + prefix, ERROR_ALREADY_EXISTS);
}

bool DirectoryEntry::IsDirectory() const { return type_ == kDirectoryType; }

// FindFirstFileExW with large fetches gives each entry's kind in the listing itself, so no
// entry costs a lookup of its own; the caller's buffer is not needed here.
void ReadDirectory(const std::string& path, char*, size_t,
                   const std::function<void(const DirectoryEntry&)>& visit) {
  (void)ForEachEntry(path, [&](const std::string& name, bool isDir) {
    visit(DirectoryEntry(-1, isDir ? kDirectoryType : 0, name.c_str()));
  });
}

}  // namespace pelko
