// An "@file" argument: the input is the file's content, expanded and parsed by the test
// application of the command-line parser (help and errors go to its string streams).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_target.h"
#include "testing/test_application.h"

namespace {

// One file for the whole run, rewritten for each input; removed when the process ends.
class ArgsFile {
 public:
  ArgsFile() {
    char name[] = "/tmp/pelko-fuzz-args-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    path_ = name;
  }
  ~ArgsFile() { std::remove(path_.c_str()); }

  const std::string& Write(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
      std::abort();
    }
    return path_;
  }

 private:
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ArgsFile file;
  const std::string& path = file.Write(data, size);
  pelko::cli::TestApplication app;
  (void)app.Run({"@" + path});
  return 0;
}
