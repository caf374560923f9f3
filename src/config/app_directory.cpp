#include "config/app_directory.h"

#include <filesystem>

#include "platform/file_utils.h"
#include "platform/home_directory.h"

namespace pelko {

AppDirectory::AppDirectory(std::string home) : homeDirectory(std::move(home)) {}

// Normalising works on the text alone and follows no links: "/home//u/" gives "/home/u/.pelko".
std::string AppDirectory::getPath() const {
  return (std::filesystem::path(homeDirectory) / ".pelko").lexically_normal().string();
}

std::string AppDirectory::configFilePath() const {
  return (std::filesystem::path(getPath()) / "config.yaml").string();
}

// Login writes a few lines. The cap makes a stray huge file fail at once: the YAML reader needs
// some 45 s and 2 GB for 10 MB of "[".
constexpr size_t kMaxConfigurationBytes = 1 << 20;

Result<Configuration> AppDirectory::ReadConfiguration() {
  auto bytes = ReadWholeFile(configFilePath(), kMaxConfigurationBytes);
  if (!bytes.ok()) return bytes.error();
  return DeserialiseConfiguration(*bytes);
}

Error AppDirectory::WriteConfiguration(const Configuration& config) {
  auto bytes = config.Serialise();
  if (!bytes.ok()) return bytes.error();
  // A directory that already exists keeps its mode; 0700 applies only to one created here.
  if (Error err = CreateDirectoryIfNotExists(getPath(), 0700)) return err;
  return ReplaceFile(configFilePath(), *bytes, 0600);
}

Result<std::shared_ptr<AppDirectory>> NewAppDirectory() {
  auto home = HomeDirectory();
  if (!home.ok()) {
    return Error::New("Could not determine home directory. Details: " + home.error().Text());
  }
  return std::make_shared<AppDirectory>(*home);
}

// The directory is not checked here; if it is missing, the first read or write reports it.
std::shared_ptr<AppDirectory> NewAppDirectoryInDir(std::string dir) {
  return std::make_shared<AppDirectory>(std::move(dir));
}

}  // namespace pelko
