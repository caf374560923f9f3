#include <shlobj.h>

#include <cstdlib>

#include "platform/home_directory.h"
#include "platform/win32_text.h"

namespace pelko {

namespace {

std::string Env(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value == nullptr ? std::string() : Utf8(value);
}

}  // namespace

Result<std::string> HomeDirectory() {
  if (std::string home = Env(L"HOME"); !home.empty()) return home;
  if (std::string profile = Env(L"USERPROFILE"); !profile.empty()) return profile;
  std::string drive = Env(L"HOMEDRIVE");
  std::string path = Env(L"HOMEPATH");
  if (!drive.empty() && !path.empty()) return drive + path;
  return Error::New("HOMEDRIVE, HOMEPATH, or USERPROFILE are blank");
}

std::optional<std::string> AccountHomeDirectory() {
  PWSTR path = nullptr;
  std::optional<std::string> home;
  if (SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path) == S_OK) home = Utf8(path);
  CoTaskMemFree(path);
  return home;
}

std::optional<std::string> LocalStateDirectory() {
  if (std::string local = Env(L"LOCALAPPDATA"); !local.empty()) return local;
  return std::nullopt;
}

}  // namespace pelko
