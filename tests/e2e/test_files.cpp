/*
 * Copies whole files to and from strings in binary mode, and reads permission bits.
 */
#include "test_files.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace pelko::e2e {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes as this statement ends, so a read that follows sees the bytes.
  std::ofstream(path, std::ios::binary) << bytes;
}

int FileMode(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  // The mask drops the file type: 0100600 becomes 0600.
  return static_cast<int>(st.st_mode & 07777);
}

}  // namespace pelko::e2e
