#pragma once

#include "commands/processing_command.h"

namespace pelko {

// The processing commands, one row each. A new one is a row here, its single-file operation in
// client/file_operations, and its configure step in src/main.cpp. A new output format is a row of
// its command's format table here, beside its formatter in output/formatters.
extern const ProcessingCommand ReadCommand;
extern const ProcessingCommand ExtractCommand;
extern const ProcessingCommand ClassifyCommand;
extern const ProcessingCommand RedactWithExtractorCommand;

}  // namespace pelko
