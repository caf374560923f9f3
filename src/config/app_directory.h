#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "config/configuration.h"

namespace pelko {

// Reads the stored configuration. Abstract so credentials resolution can be tested without a
// home directory; the real one is AppDirectory.
class ConfigurationReader {
 public:
  ConfigurationReader() = default;
  ConfigurationReader(const ConfigurationReader&) = delete;
  ConfigurationReader& operator=(const ConfigurationReader&) = delete;
  virtual ~ConfigurationReader() = default;

  // The decoded file, with the decoder's error if any. A missing file gives an error for which
  // IsNotExist (config/file_utils.h) is true; other read errors are the system's.
  virtual Result<Configuration> ReadConfiguration() = 0;
};

// Stores the configuration. Abstract so login can be tested without a home directory; the
// real one is AppDirectory.
class ConfigurationWriter {
 public:
  ConfigurationWriter() = default;
  ConfigurationWriter(const ConfigurationWriter&) = delete;
  ConfigurationWriter& operator=(const ConfigurationWriter&) = delete;
  virtual ~ConfigurationWriter() = default;

  virtual Error WriteConfiguration(const Configuration& config) = 0;
};

// The program's directory ".pelko" under a home directory, holding "config.yaml".
class AppDirectory : public ConfigurationReader, public ConfigurationWriter {
 public:
  explicit AppDirectory(std::string homeDirectory);

  std::string getPath() const;
  std::string configFilePath() const;

  Result<Configuration> ReadConfiguration() override;
  // Encodes first (an encoding error touches nothing), creates the program's directory with
  // mode 0700 when missing (not its parents), then replaces the file with mode 0600 through a
  // temporary file, so a failed write leaves the previous file intact.
  Error WriteConfiguration(const Configuration& config) override;

 private:
  std::string homeDirectory;
};

// An AppDirectory under the user's home directory (HomeDirectory), or "Could not determine
// home directory. Details: " and the lookup's error.
Result<std::shared_ptr<AppDirectory>> NewAppDirectory();
// An AppDirectory under `dir`, without any lookup.
std::shared_ptr<AppDirectory> NewAppDirectoryInDir(std::string dir);

}  // namespace pelko
