#include "cli/completion.h"

#include <cctype>

#include "cli/help.h"
#include "cli/parse.h"

namespace pelko::cli {

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

void AddMatching(std::vector<std::string>& out, const std::string& candidate,
                 const std::string& prefix) {
  if (StartsWith(candidate, prefix)) out.push_back(candidate);
}

// `lead` is put in front of both sides, so the match is decided by the value while the candidate
// keeps the text already typed: lead "--format=" and prefix "t" give "--format=txt". A flag
// without allowed values yields nothing.
std::vector<std::string> EnumValues(const Flag* flag, const std::string& prefix,
                                    const std::string& lead = "") {
  std::vector<std::string> out;
  for (const auto& v : flag->enumValues()) AddMatching(out, lead + v, lead + prefix);
  return out;
}

// A shell function name made of the application's name.
std::string Identifier(const std::string& appName) {
  std::string id = appName;
  for (char& c : id) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return id;
}

// The command that the words given to `help` so far name, from the top: `help list` names the
// group list. Null when a word names no command there.
const Command* CommandNamedBy(const Command& app, const std::vector<Element>& helpWords) {
  const Command* node = &app;
  for (const Element& word : helpWords) {
    if (word.arg == nullptr) continue;
    node = node->FindCommand(word.value);
    if (node == nullptr) return nullptr;
  }
  return node;
}

}  // namespace

std::vector<std::string> Completions(const Command& app, std::vector<std::string> words) {
  std::string partial;
  if (!words.empty()) {
    partial = words.back();
    words.pop_back();
  }
  // Bash's split of "--format=t": drop the "=" so the line ends waiting for the flag's value.
  if (partial == "=" && !words.empty() && StartsWith(words.back(), "--")) {
    partial.clear();
  } else if (words.size() >= 2 && words.back() == "=" &&
             StartsWith(words[words.size() - 2], "--")) {
    words.pop_back();
  }

  ParsedLine line = ParseLine(app, words);
  if (line.awaitingValue != nullptr) return EnumValues(line.awaitingValue, partial);
  if (line.stop) return {};

  std::vector<std::string> out;
  if (StartsWith(partial, "--") && partial.find('=') != std::string::npos) {
    size_t eq = partial.find('=');
    const Flag* flag = FindFlagInPath(line.path, partial.substr(2, eq - 2));
    if (flag == nullptr) return {};
    return EnumValues(flag, partial.substr(eq + 1), partial.substr(0, eq + 1));
  }
  if (StartsWith(partial, "-")) {
    for (const Flag* f : VisibleFlags(line.path)) AddMatching(out, "--" + f->name(), partial);
    return out;
  }
  const Command* node = line.path.back();
  if (line.path.size() == 2 && node == app.FindCommand(kHelpCommand)) {
    node = CommandNamedBy(app, line.elements);
    if (node == nullptr) return {};
  }
  for (const auto& c : node->commands()) AddMatching(out, c->name(), partial);
  return out;
}

std::string BashCompletionScript(const std::string& appName) {
  const std::string fn = "_" + Identifier(appName) + "_bash_autocomplete";
  // The slice starts at 1 to skip the program and has COMP_CWORD elements, so it ends with the
  // word being completed. IFS is a newline so that candidates are split by line. A lone "=" is
  // cleared from `cur` because the candidates are then bare values.
  return fn + R"(() {
    local cur opts IFS=$'\n'
    COMPREPLY=()
    cur="${COMP_WORDS[COMP_CWORD]}"
    [[ $cur == "=" ]] && cur=""
    opts=$("${COMP_WORDS[0]}" --completion-bash "${COMP_WORDS[@]:1:$COMP_CWORD}" 2>/dev/null)
    COMPREPLY=($(compgen -W "${opts}" -- "${cur}"))
    return 0
}
complete -o default -F )" +
         fn + " " + appName + "\n";
}

std::string ZshCompletionScript(const std::string& appName) {
  const std::string fn = "_" + Identifier(appName);
  // compinit autoloads this file from fpath as the body of the function it is named after, so
  // it must complete at once; sourced, it only registers the function.
  return "#compdef " + appName + "\n" + fn + R"(() {
  local -a opts
  opts=("${(@f)$("${words[1]}" --completion-bash "${(@)words[2,CURRENT]}" 2>/dev/null)}")
  opts=(${opts:#})
  if (( ${#opts} )); then
    compadd -- "${opts[@]}"
  else
    _files
  fi
}
if [[ ${funcstack[1]} == )" +
         fn + R"( ]]; then
  )" + fn +
         R"( "$@"
else
  (( $+functions[compdef] )) || { autoload -U compinit && compinit }
  compdef )" +
         fn + " " + appName + R"(
fi
)";
}

std::string FishCompletionScript(const std::string& appName) {
  const std::string fn = "__" + Identifier(appName) + "_complete";
  // Nothing from the program means "complete file names", which -f (no files by default) would
  // otherwise forbid.
  return "function " + fn + R"(
    set -l words (commandline -opc)
    set -l candidates ($words[1] --completion-bash $words[2..-1] (commandline -ct) 2>/dev/null)
    if set -q candidates[1]
        printf '%s\n' $candidates
    else
        __fish_complete_path (commandline -ct)
    end
end
complete -c )" +
         appName + " -f -k -a '(" + fn + ")'\n";
}

}  // namespace pelko::cli
