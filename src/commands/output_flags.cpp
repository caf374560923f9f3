#include "commands/output_flags.h"

#include "platform/file_stream.h"
#include "platform/terminal.h"

namespace pelko {

bool OutputFlags::IsOutputSpecified() const { return !OutputFile.empty() || MultiFileOut; }

bool OutputFlags::CanShowProgressBar() const { return IsOutputSpecified() || IsOutputRedirected(); }

bool IsOutputRedirected() { return !IsTerminal(FileHandle::StandardOutput()); }

}  // namespace pelko
