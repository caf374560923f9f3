#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/streams.h"
#include "platform/directory.h"
#include "platform/file_stream.h"

namespace pelko {

// A fresh directory for one test, removed with everything in it afterwards. Its name starts with
// `prefix`, so a directory left by a crashed test tells which test made it.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "pelko-test-") {
    auto made = MakeTemporaryDirectory(prefix);
    if (!made.ok()) {
      // Nothing a test could do without its directory would mean anything.
      std::fprintf(stderr, "%s\n", made.error().Text().c_str());
      std::abort();
    }
    path_ = *made;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

  void WriteFile(const std::string& name, const std::string& bytes) const {
    auto file = CreateFile(Path(name));
    (void)(*file)->Write(bytes);
  }
  std::string ReadFile(const std::string& name) const {
    auto file = OpenForReading(Path(name));
    if (!file.ok()) return "<" + file.error().Text() + ">";
    auto bytes = ReadAll(**file);
    return *bytes;
  }
  bool Exists(const std::string& name) const {
    std::error_code ignored;
    return std::filesystem::exists(Path(name), ignored);
  }

 private:
  std::string path_;
};

// Runs the body with the current directory changed to `dir`, restoring it afterwards.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ChangeDir() { std::filesystem::current_path(old_); }
  ChangeDir(const ChangeDir&) = delete;
  ChangeDir& operator=(const ChangeDir&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace pelko
