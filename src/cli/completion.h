#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace pelko::cli {

// What may follow at the end of `words`, the words typed after the program name, of which
// the last is the one being completed (possibly empty): sub-commands, flags, or the allowed
// values of the flag being given, each starting with that last word; after `help`, the commands
// that the words after it lead to. Nothing means "complete file names". Bash splits "--format=t"
// into "--format", "=", "t"; both forms are understood.
std::vector<std::string> Completions(const Command& app, std::vector<std::string> words);

// Scripts that complete the application's command lines by calling "APP --completion-bash
// WORDS..." and fall back to file names when that offers nothing. Bash's and fish's are sourced
// (fish also loads its from vendor_completions.d); zsh's is sourced or autoloaded from fpath.
std::string BashCompletionScript(const std::string& appName);
std::string ZshCompletionScript(const std::string& appName);
std::string FishCompletionScript(const std::string& appName);

}  // namespace pelko::cli
