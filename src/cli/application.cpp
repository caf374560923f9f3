/*
 * Takes one command line from words to a result: `Run` either answers a completion request or
 * parses the words, stores the values, and passes through an ordered series of gates until one
 * returns. Help, scripts and failures all leave as an `Error`; a wish to end the process is such
 * an error with an `ExitRequest` inside. `Apply` has to come before the hooks and checks, because
 * hooks may read the bound variables and `CheckRequired` reads the counts it fills in.
 */
#include "cli/application.h"

#include <algorithm>
#include <map>

#include "cli/completion.h"
#include "cli/help.h"
#include "cli/man_page.h"
#include "cli/parse.h"
#include "cli/quote.h"

namespace pelko::cli {

namespace {

// Payload that marks an error as a request to exit; `ExitStatusOf` goes by this type and not by
// the message text.
struct ExitRequest {
  int status;
};

constexpr const char* kCompletionFlag = "--completion-bash";

// Stores every value of `line`, then the defaults of the flags the line did not give.
// Returns the first value that could not be set; later values are still stored.
Error Apply(const ParsedLine& line, std::map<const Flag*, int>& counts) {
  Error first;
  for (const Element& e : line.elements) {
    if (e.arg != nullptr) {
      e.arg->Set(e.value);
      continue;
    }
    Error err;
    // The count goes up before the test, so a second occurrence of a single-value flag is refused
    // and the first value stays. A flag counts as given even when its value fails, which also
    // keeps its default from being stored.
    if (++counts[e.flag] > 1 && !e.flag->repeatable()) {
      err = Error::New("flag '" + e.flag->name() + "' cannot be repeated");
    } else {
      err = e.flag->Set(e.value);
    }
    if (err && !first) first = err;
  }
  // Defaults come only from nodes on the path, so the flags of commands not selected leave their
  // variables untouched.
  for (const Command* node : line.path) {
    for (const auto& f : node->flags()) {
      if (counts.count(f.get()) || !f->defaultValue()) continue;
      Error err = f->Set(*f->defaultValue());
      if (err && !first) first = err;
    }
  }
  return first;
}

// A flag's hook runs once however often the flag occurs, in order of first appearance; command
// hooks follow from the application down. The first error ends it, an `Exit` included.
Error RunPreActions(const ParsedLine& line) {
  std::vector<const Flag*> given;
  for (const Element& e : line.elements) {
    if (e.flag != nullptr && std::find(given.begin(), given.end(), e.flag) == given.end()) {
      given.push_back(e.flag);
    }
  }
  for (const Flag* f : given) {
    if (!f->preAction()) continue;
    if (Error err = f->preAction()()) return err;
  }
  for (const Command* node : line.path) {
    for (const auto& hook : node->preActions()) {
      if (Error err = hook()) return err;
    }
  }
  return Error();
}

Error CheckRequired(const ParsedLine& line, const std::map<const Flag*, int>& counts) {
  for (const Command* node : line.path) {
    for (const auto& f : node->flags()) {
      // Only occurrences on the line count, so a default does not satisfy a required flag.
      if (f->required() && !counts.count(f.get())) {
        return Error::New("required flag --" + f->name() + " not provided");
      }
    }
  }
  // Flags are required along the whole path, arguments only for the command selected last.
  for (const auto& a : line.path.back()->args()) {
    if (!a->required()) continue;
    bool given = std::any_of(line.elements.begin(), line.elements.end(),
                             [&](const Element& e) { return e.arg == a.get(); });
    if (!given) return Error::New("required argument '" + a->name() + "' not provided");
  }
  return Error();
}

}  // namespace

Error Exit(int status) {
  return Error::Typed("exit status " + std::to_string(status), ExitRequest{status});
}

std::optional<int> ExitStatusOf(const Error& err) {
  if (const auto* request = err.As<ExitRequest>()) return request->status;
  return std::nullopt;
}

Application::Application(std::string name, std::string help)
    : Command(std::move(name), std::move(help), nullptr) {
  Command& helpCommand = AddCommand(kHelpCommand, "Show help.");
  // The argument takes every remaining word, so `help redact with` leaves {"redact", "with"} for
  // `HelpOn`.
  helpCommand.Arg("command", "Show help on command.").Bind(&helpWords_);
  helpCommand.Action([this] { return HelpOn(helpWords_); });
  Flag("help", "Show context-sensitive help.").Hidden().Bind(&help_);
  Flag("help-long", "Generate long help.").Hidden().Bind(&helpLong_);
  Flag("help-man", "Generate a man page.").Hidden().Bind(&helpMan_);
  Flag("completion-script-bash", "Generate completion script for bash.")
      .Hidden()
      .Bind(&bashScript_);
  Flag("completion-script-zsh", "Generate completion script for ZSH.").Hidden().Bind(&zshScript_);
  Flag("completion-script-fish", "Generate completion script for fish.")
      .Hidden()
      .Bind(&fishScript_);
}

void Application::SetOutput(std::ostream& out, std::ostream& err) {
  out_ = &out;
  err_ = &err;
}

void Application::SetManPage(ManPageInfo info) { manPage_ = std::move(info); }

Error Application::Run(const std::vector<std::string>& words) {
  auto end = std::find(words.begin(), words.end(), "--");
  // The search stops at "--", so the same word after it is an ordinary argument. From {"read",
  // "--completion-bash", "-"}, `rest` becomes {"read", "-"}.
  auto completion = std::find(words.begin(), end, kCompletionFlag);
  if (completion != end) {
    std::vector<std::string> rest(words.begin(), completion);
    rest.insert(rest.end(), completion + 1, words.end());
    for (const auto& candidate : Completions(*this, rest)) *out_ << candidate << '\n';
    out_->flush();
    return Exit(0);
  }

  ParsedLine line = ParseLine(*this, words);
  std::map<const cli::Flag*, int> counts;
  // Held back rather than returned, so that pre-actions, a parse stop and help all come before it.
  Error setErr = Apply(line, counts);
  if (Error err = RunPreActions(line)) return err;
  if (line.stop) return line.stop;

  if (helpMan_) {
    WriteManPage(*out_, *this, manPage_);
  } else if (bashScript_) {
    *out_ << BashCompletionScript(name());
  } else if (zshScript_) {
    *out_ << ZshCompletionScript(name());
  } else if (fishScript_) {
    *out_ << FishCompletionScript(name());
  } else if (helpLong_) {
    WriteLongHelp(*err_, *this);
  } else if (help_) {
    WriteHelp(*err_, line.path);
  }
  if (helpMan_ || bashScript_ || zshScript_ || fishScript_ || helpLong_ || help_) {
    out_->flush();
    return Exit(0);
  }

  if (setErr) return setErr;
  if (line.surplus) return line.surplus;
  const Command& selected = *line.path.back();
  // Must precede the group test: the application is itself a group and would otherwise be reported
  // as lacking a subcommand.
  if (line.path.size() == 1) {
    WriteHelp(*err_, line.path);
    return Exit(0);
  }
  if (selected.IsGroup()) {
    return Error::New("must select a subcommand of '" + selected.FullCommand() + "'");
  }
  if (Error err = CheckRequired(line, counts)) return err;
  for (const Command* node : line.path) {
    for (const auto& validate : node->validators()) {
      if (Error err = validate()) return err;
    }
  }
  return selected.action() ? selected.action()() : Error();
}

Error Application::HelpOn(const std::vector<std::string>& words) {
  // The path starts at the application, so an empty word list gives the top-level help.
  std::vector<const Command*> path{this};
  for (const auto& word : words) {
    const Command* node = path.back();
    const Command* sub = node->FindCommand(word);
    if (sub == nullptr) {
      std::string message =
          !node->IsGroup() ? "unexpected " + word : "expected command but got " + Quote(word);
      *err_ << name() << ": error: " << message << '\n';
      return Exit(1);
    }
    path.push_back(sub);
  }
  WriteHelp(*err_, path);
  return Exit(0);
}

}  // namespace pelko::cli
