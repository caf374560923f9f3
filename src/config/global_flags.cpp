/*
 * Progress may be drawn only when results go to files or standard output is not a terminal,
 * keeping the two apart.
 */
#include "config/global_flags.h"

#include "platform/file_stream.h"
#include "platform/terminal.h"

namespace pelko {

bool GlobalFlags::IsOutputSpecified() const { return !OutputFile.empty() || MultiFileOut; }

bool GlobalFlags::CanShowProgressBar() const { return IsOutputSpecified() || IsOutputRedirected(); }

bool IsOutputRedirected() { return !IsTerminal(FileHandle::StandardOutput()); }

}  // namespace pelko
