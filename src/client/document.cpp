/*
 * Maps each read mode to a fixed media type string.
 */
#include "client/document.h"

namespace pelko {

const char* readModeHeaders(ReadMode mode) {
  switch (mode) {
    case ReadMode::ReadPDF:
      return "application/pdf";
    case ReadMode::ReadText:
      return "text/plain";
    case ReadMode::ReadKldoc:
      return "application/vnd.kavlen.resultformats.read+zip";
  }
  // Reached when `mode` holds a value outside the enumerators.
  return "application/pdf";
}

}  // namespace pelko
