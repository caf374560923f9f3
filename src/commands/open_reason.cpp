/*
 * Compares the start of the error text with the prefix built from the given path and erases it
 * only on an exact match.
 */
#include "commands/open_reason.h"

namespace pelko {

std::string OpenFailureReason(const Error& openErr, const std::string& path) {
  std::string text = openErr.Text();
  const std::string prefix = "open " + path + ": ";
  if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
  return text;
}

}  // namespace pelko
