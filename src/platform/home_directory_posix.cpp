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

}  // namespace pelko
