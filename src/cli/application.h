#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"
#include "cli/man_page.h"

namespace pelko::cli {

// An error that asks the caller to end the process with `status`, after help, completion or a
// hook such as --version has already written what it had to say. Recognised by ExitStatusOf.
Error Exit(int status);
// The status carried by an Exit error; nothing for any other error or for success.
std::optional<int> ExitStatusOf(const Error& err);

// The root of the command tree: the program's name and help, with the built-in `help` command
// (listed first) and the hidden flags --help, --help-long, --help-man, --completion-script-bash,
// --completion-script-zsh and --completion-script-fish. A line holding --completion-bash (before
// any "--") is not run: the completions for the words around it are printed instead. Not
// thread-safe; build, then Run once.
class Application : public Command {
 public:
  Application(std::string name, std::string help);

  // Help, man page and completion are written here; standard output and standard error
  // unless tests say otherwise. The streams must outlive the application.
  void SetOutput(std::ostream& out, std::ostream& err);
  // What the manual page (--help-man) adds to the command tree.
  void SetManPage(ManPageInfo info);

  // Parses `words` (without the program name) into the bound variables, then, in this order:
  // flag and command pre-actions; the error that stopped the walk (unknown flag or command
  // word, flag without value, unusable "@" file); help if asked for; errors setting values;
  // surplus words; top-level help when no command was given; a group without its
  // sub-command; required flags and arguments; validators from the application down; the
  // selected command's action. Returns the first error met, the action's error, or Exit(0)
  // once help has been written.
  Error Run(const std::vector<std::string>& words);

 private:
  Error HelpOn(const std::vector<std::string>& words);

  std::ostream* out_ = &std::cout;
  std::ostream* err_ = &std::cerr;
  bool help_ = false;
  bool helpLong_ = false;
  bool helpMan_ = false;
  bool bashScript_ = false;
  bool zshScript_ = false;
  bool fishScript_ = false;
  std::vector<std::string> helpWords_;
  ManPageInfo manPage_;
};

}  // namespace pelko::cli
