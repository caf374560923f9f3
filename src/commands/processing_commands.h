#pragma once

#include "commands/processing_command.h"

namespace pelko {

// The processing commands, one row each. A new one is a row here, its single-file operation in
// client/file_operations, and its configure step in src/main.cpp.
extern const ProcessingCommand ReadCommand;
extern const ProcessingCommand ExtractCommand;
extern const ProcessingCommand ClassifyCommand;
extern const ProcessingCommand RedactWithExtractorCommand;

}  // namespace pelko
