/*
 * Copies the bytes of each word unchanged, without checking or converting their encoding.
 */
#include "platform/command_line.h"

namespace pelko {

std::vector<std::string> CommandLineWords(int argc, char** argv) {
  // With argc 3 the range runs from argv[1] to argv[2] and gives two words; with argc 1 it is
  // empty.
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace pelko
