#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace pelko::cli {

// A hook run by the parser: a pre-action, a validator or an action. Its error ends the run.
using Hook = std::function<Error()>;
// Stores one value taken from the command line; an error fails the parse.
using Setter = std::function<Error(const std::string& value)>;

// One flag of a command, declared with Command::Flag and configured by chaining. The command
// owns it. A flag is boolean until it is bound to a text or given a setter. Bound variables
// belong to the caller and must outlive the parse; several flags may bind the same variable.
class Flag {
 public:
  Flag(std::string name, std::string help);
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  Flag& Short(char letter);
  Flag& PlaceHolder(std::string text);
  // Set when the flag is absent from a line that selects its command.
  Flag& Default(std::string value);
  // The only values accepted; any other fails the parse.
  Flag& Enum(std::vector<std::string> values);
  Flag& Required();
  Flag& Hidden();
  Flag& Bind(bool* target);
  Flag& Bind(std::string* target);
  // Makes the flag repeatable: every occurrence appends its value.
  Flag& Bind(std::vector<std::string>* target);
  // A value flag whose setting can fail (it opens a file, say); its error fails the parse.
  Flag& OnSet(Setter set);
  // Runs when the flag was given, as soon as the line has been read, before help and checks.
  Flag& PreAction(Hook hook);

  const std::string& name() const { return name_; }
  const std::string& help() const { return help_; }
  char shortName() const { return short_; }
  bool isBool() const { return isBool_; }
  bool repeatable() const { return repeatable_; }
  bool required() const { return required_; }
  bool hidden() const { return hidden_; }
  const std::vector<std::string>& enumValues() const { return enum_; }
  const std::optional<std::string>& defaultValue() const { return default_; }
  const Hook& preAction() const { return preAction_; }
  // The explicit placeholder, else the default value, else the name in capitals.
  std::string placeHolder() const;

  // Checks `value` against the allowed set (booleans: true or false) and stores it.
  Error Set(const std::string& value) const;

 private:
  std::string name_;
  std::string help_;
  char short_ = 0;
  std::string placeHolder_;
  std::optional<std::string> default_;
  std::vector<std::string> enum_;
  bool required_ = false;
  bool hidden_ = false;
  bool isBool_ = true;
  bool repeatable_ = false;
  Setter set_;
  Hook preAction_;
};

// One positional argument of a command, in declaration order. Same ownership as Flag.
class Arg {
 public:
  Arg(std::string name, std::string help);
  Arg(const Arg&) = delete;
  Arg& operator=(const Arg&) = delete;

  Arg& Required();
  Arg& Bind(std::string* target);
  // Makes the argument repeatable: it takes every remaining word. Declare it last.
  Arg& Bind(std::vector<std::string>* target);

  const std::string& name() const { return name_; }
  const std::string& help() const { return help_; }
  bool required() const { return required_; }
  bool repeatable() const { return repeatable_; }

  void Set(const std::string& value) const;

 private:
  std::string name_;
  std::string help_;
  bool required_ = false;
  bool repeatable_ = false;
  std::function<void(const std::string&)> set_;
};

// A node of the command tree: the application, a group of sub-commands, or a leaf with
// arguments and an action. The tree is data: help, completion and the man page are computed
// from it. A node owns its flags, arguments and sub-commands; references handed out stay valid
// for the node's life. Built on one thread before parsing; read-only afterwards.
class Command {
 public:
  Command(std::string name, std::string help, const Command* parent);
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  virtual ~Command() = default;

  // Sub-commands are listed in the order they are added. A name already added gives that node
  // back, its help unchanged, so that commands declared apart can share one group.
  Command& AddCommand(std::string name, std::string help);
  Command& Alias(std::string name);
  cli::Flag& Flag(std::string name, std::string help);
  cli::Arg& Arg(std::string name, std::string help);
  // Runs when the line selects this command, before parse errors, help and checks are
  // reported (checks that must win over them).
  Command& PreAction(Hook hook);
  // Runs after parsing and the required checks, before the action, whenever this command is
  // on the line (also when it is a group and a sub-command is selected).
  Command& Validate(Hook hook);
  Command& Action(Hook hook);

  const std::string& name() const { return name_; }
  const std::string& help() const { return help_; }
  const Command* parent() const { return parent_; }
  const std::vector<std::string>& aliases() const { return aliases_; }
  const std::vector<std::unique_ptr<Command>>& commands() const { return commands_; }
  const std::vector<std::unique_ptr<cli::Flag>>& flags() const { return flags_; }
  const std::vector<std::unique_ptr<cli::Arg>>& args() const { return args_; }
  const std::vector<Hook>& preActions() const { return preActions_; }
  const std::vector<Hook>& validators() const { return validators_; }
  const Hook& action() const { return action_; }

  // A group selects one of its sub-commands; a node without an action is a group even before
  // any sub-command has been added.
  bool IsGroup() const { return !commands_.empty() || !action_; }
  // The words that select this command, without the application's name ("create extractor").
  std::string FullCommand() const;
  // 0 for the application, 1 for its commands, and so on.
  int Depth() const;
  // The sub-command with this name or alias, or null.
  const Command* FindCommand(const std::string& word) const;
  // This node's own flag with that long or short name, or null.
  const cli::Flag* FindFlag(const std::string& name) const;
  const cli::Flag* FindShort(char letter) const;

 private:
  std::string name_;
  std::string help_;
  const Command* parent_;
  std::vector<std::string> aliases_;
  std::vector<std::unique_ptr<Command>> commands_;
  std::vector<std::unique_ptr<cli::Flag>> flags_;
  std::vector<std::unique_ptr<cli::Arg>> args_;
  std::vector<Hook> preActions_;
  std::vector<Hook> validators_;
  Hook action_;
};

}  // namespace pelko::cli
