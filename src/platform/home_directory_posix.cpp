#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/home_directory.h"

namespace pelko {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

Result<std::string> HomeDirectory() {
  if (std::string home = Env("HOME"); !home.empty()) return home;
  if (std::string profile = Env("USERPROFILE"); !profile.empty()) return profile;
  std::string drive = Env("HOMEDRIVE");
  std::string path = Env("HOMEPATH");
  if (!drive.empty() && !path.empty()) return drive + path;
  return Error::New("HOMEDRIVE, HOMEPATH, or USERPROFILE are blank");
}

std::optional<std::string> AccountHomeDirectory() {
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  // An id without an entry also gives 0, with `found` null. The entry's strings live in `buf`, so
  // the path is copied out.
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr) {
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::string> LocalStateDirectory() { return std::nullopt; }

}  // namespace pelko
