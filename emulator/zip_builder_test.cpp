#include "zip_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace pelko::emulator {
namespace {

// Checked by an independent reader: Python's zipfile verifies the headers, the central
// directory and every CRC, and prints the names and contents back.
TEST(BuildZip, MakesAnArchiveThatAnotherReaderAccepts) {
  std::string binary("\x00\xff\x01PK", 5);
  std::string zip =
      BuildZip({{"document.json", "{\"a\": 1}"}, {"text.txt", binary}, {"empty", ""}});
  auto path = std::filesystem::temp_directory_path() /
              ("zip_builder_test_" + std::to_string(getpid()) + ".zip");
  std::ofstream(path, std::ios::binary) << zip;
  std::string command =
      "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "assert z.testzip() is None; "
      "print(';'.join(n + '=' + z.read(n).hex() for n in z.namelist()))\" " +
      path.string();
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512] = {};
  std::string out;
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  int status = pclose(pipe);
  std::filesystem::remove(path);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "document.json=7b2261223a20317d;text.txt=00ff01504b;empty=\n");
}

}  // namespace
}  // namespace pelko::emulator
