// File patterns: the input is one pattern, expanded in a small fixed tree made once under a
// temporary directory, which is the current directory, the home directory and the value of
// $DIR. Inputs that could climb out of that tree ("..", a root) are skipped, so a run never walks
// the machine's file system. Everything a pattern names exists.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/glob.h"
#include "fuzz_target.h"

namespace {

const char* const kTree[] = {
    "a.pdf",          "B.PDF",          "notes.txt",
    "docs/",          "docs/x.pdf",     "docs/sub/",
    "docs/sub/y.Pdf", "docs/sub/deep/", "docs/sub/deep/z.tif",
    "Straße.pdf",     "docs/ΣΟΦΙΑ.txt", "sp ace/",
    "sp ace/c.pdf",   "empty/",
};

// The tree, made on first use with the process inside it, and removed when the process ends.
class Tree {
 public:
  Tree() {
    char root[] = "/tmp/pelko-fuzz-glob-XXXXXX";
    if (mkdtemp(root) == nullptr || chdir(root) != 0) std::abort();
    root_ = root;
    for (const char* entry : kTree) {
      std::string path = entry;
      if (path.back() == '/') {
        if (mkdir(path.c_str(), 0700) != 0) std::abort();
      } else if (!std::ofstream(path)) {
        std::abort();
      }
    }
    clearenv();
    setenv("HOME", root, 1);
    setenv("DIR", "docs", 1);
  }
  ~Tree() {
    std::error_code ignored;  // a tree left behind in /tmp is harmless
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  std::string root_;
};

bool StaysInTree(const std::string& pattern) {
  return pattern.find("..") == std::string::npos && pattern.find('\0') == std::string::npos &&
         (pattern.empty() || (pattern[0] != '/' && pattern[0] != '\\'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tree tree;
  std::string pattern(reinterpret_cast<const char*>(data), size);
  if (!StaysInTree(pattern)) return 0;
  pelko::Result<std::vector<std::string>> files = pelko::Glob(pattern);
  if (!files.ok()) return 0;
  for (const std::string& f : *files) {
    struct stat st;
    FUZZ_CHECK(lstat(f.c_str(), &st) == 0);
  }
  return 0;
}
