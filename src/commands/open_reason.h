#pragma once

#include <string>

#include "base/error.h"
#include "platform/file_stream.h"

namespace pelko {

// The operating system's reason alone ("no such file or directory") from the error of
// OpenForReading or CreateFile for `path`, whose text is "open PATH: REASON". An error of any
// other form is returned whole.
std::string OpenFailureReason(const Error& openErr, const std::string& path);

}  // namespace pelko
