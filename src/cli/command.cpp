/*
 * Builds the tree of commands, flags and arguments, and stores values into the variables bound to
 * it. Setup methods return references, so declarations chain, and the `Bind` overloads and `OnSet`
 * hide a variable's type behind one setter that takes text. During a run, values arrive at
 * `Flag::Set`, which checks them before calling that setter, or at `Arg::Set`, which stores them
 * unchecked. Lookups compare exactly, in declaration order, and stay within one node.
 */
#include "cli/command.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace pelko::cli {

Flag::Flag(std::string name, std::string help) : name_(std::move(name)), help_(std::move(help)) {}

Flag& Flag::Short(char letter) {
  short_ = letter;
  return *this;
}

Flag& Flag::PlaceHolder(std::string text) {
  placeHolder_ = std::move(text);
  return *this;
}

Flag& Flag::Default(std::string value) {
  default_ = std::move(value);
  return *this;
}

Flag& Flag::Enum(std::vector<std::string> values) {
  enum_ = std::move(values);
  return *this;
}

Flag& Flag::Required() {
  required_ = true;
  return *this;
}

Flag& Flag::Hidden() {
  hidden_ = true;
  return *this;
}

Flag& Flag::Bind(bool* target) {
  // Every binding sets the kind of flag along with the setter, so the last `Bind` or `OnSet`
  // decides both.
  isBool_ = true;
  repeatable_ = false;
  // Comparing with "true" is enough, because `Set` has already reduced each accepted spelling to
  // "true" or "false".
  set_ = [target](const std::string& value) {
    *target = value == "true";
    return Error();
  };
  return *this;
}

Flag& Flag::Bind(std::string* target) {
  isBool_ = false;
  repeatable_ = false;
  set_ = [target](const std::string& value) {
    *target = value;
    return Error();
  };
  return *this;
}

Flag& Flag::Bind(std::vector<std::string>* target) {
  isBool_ = false;
  repeatable_ = true;
  // Appends without clearing, so entries already in the vector stay in front of those from the
  // line.
  set_ = [target](const std::string& value) {
    target->push_back(value);
    return Error();
  };
  return *this;
}

Flag& Flag::OnSet(Setter set) {
  isBool_ = false;
  repeatable_ = false;
  set_ = std::move(set);
  return *this;
}

Flag& Flag::PreAction(Hook hook) {
  preAction_ = std::move(hook);
  return *this;
}

std::string Flag::placeHolder() const {
  if (!placeHolder_.empty()) return placeHolder_;
  // An empty default would leave nothing to show, so the name is used instead: `log-http` becomes
  // LOG-HTTP.
  if (default_ && !default_->empty()) return *default_;
  std::string upper = name_;
  // toupper is undefined for negative values other than EOF, which a plain char may hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

namespace {

// The spellings of a boolean value accepted after "--flag=".
std::optional<bool> ParseBool(const std::string& value) {
  // Matching is exact: "True" is accepted, while "tRUE" and "yes" make `Set` return an error.
  static const char* const kTrue[] = {"1", "t", "T", "true", "True", "TRUE"};
  static const char* const kFalse[] = {"0", "f", "F", "false", "False", "FALSE"};
  for (const char* t : kTrue) {
    if (value == t) return true;
  }
  for (const char* f : kFalse) {
    if (value == f) return false;
  }
  return std::nullopt;
}

std::string Join(const std::vector<std::string>& values, const char* sep) {
  std::string out;
  for (const auto& v : values) {
    if (!out.empty()) out += sep;
    out += v;
  }
  return out;
}

}  // namespace

Error Flag::Set(const std::string& value) const {
  std::string stored = value;
  if (isBool_) {
    auto b = ParseBool(value);
    if (!b) {
      return Error::New("invalid value '" + value + "' for flag '--" + name_ +
                        "': expected true or false");
    }
    stored = *b ? "true" : "false";
  }
  // An empty list allows any value. With {"json", "xml"}, the value "csv" gives "enum value must
  // be one of json,xml, got 'csv'".
  if (!enum_.empty() && std::find(enum_.begin(), enum_.end(), value) == enum_.end()) {
    return Error::New("enum value must be one of " + Join(enum_, ",") + ", got '" + value + "'");
  }
  // A flag that was never bound still has its value checked, which is then dropped.
  return set_ ? set_(stored) : Error();
}

Arg::Arg(std::string name, std::string help) : name_(std::move(name)), help_(std::move(help)) {}

Arg& Arg::Required() {
  required_ = true;
  return *this;
}

Arg& Arg::Bind(std::string* target) {
  repeatable_ = false;
  set_ = [target](const std::string& value) { *target = value; };
  return *this;
}

Arg& Arg::Bind(std::vector<std::string>* target) {
  repeatable_ = true;
  set_ = [target](const std::string& value) { target->push_back(value); };
  return *this;
}

void Arg::Set(const std::string& value) const {
  if (set_) set_(value);
}

Command::Command(std::string name, std::string help, const Command* parent)
    : name_(std::move(name)), help_(std::move(help)), parent_(parent) {}

Command& Command::AddCommand(std::string name, std::string help) {
  // Only names are compared here, not aliases.
  for (const auto& command : commands_) {
    if (command->name() == name) return *command;
  }
  // Each node is held by pointer, so references handed out earlier survive the vector growing.
  commands_.push_back(std::make_unique<Command>(std::move(name), std::move(help), this));
  return *commands_.back();
}

Command& Command::Alias(std::string name) {
  aliases_.push_back(std::move(name));
  return *this;
}

// The type needs its `cli::` prefix because the method of the same name hides it inside `Command`.
cli::Flag& Command::Flag(std::string name, std::string help) {
  flags_.push_back(std::make_unique<cli::Flag>(std::move(name), std::move(help)));
  return *flags_.back();
}

cli::Arg& Command::Arg(std::string name, std::string help) {
  args_.push_back(std::make_unique<cli::Arg>(std::move(name), std::move(help)));
  return *args_.back();
}

Command& Command::PreAction(Hook hook) {
  preActions_.push_back(std::move(hook));
  return *this;
}

Command& Command::Validate(Hook hook) {
  validators_.push_back(std::move(hook));
  return *this;
}

Command& Command::Action(Hook hook) {
  action_ = std::move(hook);
  return *this;
}

// The recursion ends at the application, whose empty string adds neither a name nor a leading
// space: "", then "redact", then "redact with-extractor".
std::string Command::FullCommand() const {
  if (parent_ == nullptr) return std::string();
  std::string above = parent_->FullCommand();
  return above.empty() ? name_ : above + " " + name_;
}

int Command::Depth() const { return parent_ == nullptr ? 0 : parent_->Depth() + 1; }

// Children are tried in order, each by name and then by aliases, so an earlier child's alias wins
// over a later child's name.
const Command* Command::FindCommand(const std::string& word) const {
  for (const auto& c : commands_) {
    if (c->name_ == word) return c.get();
    for (const auto& alias : c->aliases_) {
      if (alias == word) return c.get();
    }
  }
  return nullptr;
}

const cli::Flag* Command::FindFlag(const std::string& name) const {
  for (const auto& f : flags_) {
    if (f->name() == name) return f.get();
  }
  return nullptr;
}

// Flags without a short name hold 0, so `letter` must not be 0.
const cli::Flag* Command::FindShort(char letter) const {
  for (const auto& f : flags_) {
    if (f->shortName() == letter) return f.get();
  }
  return nullptr;
}

}  // namespace pelko::cli
