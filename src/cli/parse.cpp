/*
 * Walks a command line once, from left to right, and records which command it selects, which
 * values it gives and what stopped it. Run takes words from the front of a queue and hands each to
 * Long, Shorts or Positional; a flag may take one more word through Value. Both ways of taking a
 * word pass ExpandFront, so "@file" works for plain words and flag values alike. A command word
 * extends the path along which flags are looked up, so order matters. Repeats, missing arguments
 * and value formats are not checked here.
 */
#include "cli/parse.h"

#include <deque>
#include <optional>

#include "cli/args_file.h"
#include "cli/quote.h"

namespace pelko::cli {

const Flag* FindFlagInPath(const std::vector<const Command*>& path, const std::string& name) {
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (const Flag* f = (*it)->FindFlag(name)) return f;
  }
  return nullptr;
}

namespace {

const Flag* FindShortInPath(const std::vector<const Command*>& path, char letter) {
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (const Flag* f = (*it)->FindShort(letter)) return f;
  }
  return nullptr;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A word that would be read as a flag; "-" alone is a plain word (standard output).
bool LooksLikeFlag(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// The length of the UTF-8 sequence starting with `lead`, so messages show whole characters.
size_t SequenceLength(unsigned char lead) {
  // The first byte tells the length: c3 gives 2, for example. A stray continuation byte counts as
  // 1.
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  if (lead >= 0xc0) return 2;
  return 1;
}

class Walker {
 public:
  Walker(const Command& root, const std::vector<std::string>& words) {
    line_.path.push_back(&root);
    for (const auto& w : words) words_.push_back({w, false});
  }

  ParsedLine Run() {
    while (!line_.stop) {
      auto word = Next();
      // Empty means the end of the words or a failed expansion, which has already set stop.
      if (!word) break;
      // The tests go from narrow to wide, since "--" also starts with "--" and "--name" also looks
      // like a flag word. Once argsOnly_ is set every word goes to Positional, which still accepts
      // command words.
      if (!argsOnly_ && *word == "--") {
        argsOnly_ = true;
      } else if (!argsOnly_ && StartsWith(*word, "--")) {
        Long(word->substr(2));
      } else if (!argsOnly_ && LooksLikeFlag(*word)) {
        Shorts(*word);
      } else {
        Positional(*word);
      }
    }
    // A member is not moved implicitly on return. Run is good for one call, as this gives the
    // result away.
    return std::move(line_);
  }

 private:
  struct Word {
    std::string text;
    bool fromFile;
  };

  // Replaces a leading "@file" word by the file's words. False when that failed.
  bool ExpandFront() {
    // A loop, since a file that yields no words leaves the next word in front, and that may be
    // another "@file". Words from a file carry fromFile and end it.
    while (!words_.empty() && !argsOnly_ && !words_.front().fromFile &&
           StartsWith(words_.front().text, "@")) {
      std::string path = words_.front().text.substr(1);
      words_.pop_front();
      if (path.empty()) {
        line_.stop = Error::New("expected @ file to expand arguments from");
        return false;
      }
      auto expanded = ReadArgsFile(path);
      if (!expanded.ok()) {
        line_.stop = expanded.error();
        return false;
      }
      // Pushed to the front in reverse, so words a, b of the file end up as a, b before the rest
      // of the line.
      for (auto it = expanded->rbegin(); it != expanded->rend(); ++it) {
        words_.push_front({std::move(*it), true});
      }
    }
    return true;
  }

  std::optional<std::string> Next() {
    if (!ExpandFront() || words_.empty()) return std::nullopt;
    std::string text = std::move(words_.front().text);
    words_.pop_front();
    return text;
  }

  // The next word as the value of `flag`, or a stop error naming the flag as typed.
  std::optional<std::string> Value(const Flag* flag, const std::string& typed) {
    if (!ExpandFront()) return std::nullopt;
    // A separate value may be "-" but nothing longer that starts with a dash; such a value must be
    // attached, as in "--name=-5". awaitingValue is set only if the words ran out, not if another
    // flag follows.
    if (words_.empty() || (!argsOnly_ && LooksLikeFlag(words_.front().text))) {
      if (words_.empty()) line_.awaitingValue = flag;
      line_.stop = Error::New("expected argument for flag '" + typed + "'");
      return std::nullopt;
    }
    return Next();
  }

  void Long(const std::string& body) {
    size_t eq = body.find('=');
    // Only the first equals sign splits: "client-id=a=b" gives the value "a=b".
    std::string name = body.substr(0, eq);
    std::optional<std::string> inlineValue;
    if (eq != std::string::npos) inlineValue = body.substr(eq + 1);

    const Flag* flag = FindFlagInPath(line_.path, name);
    bool negated = false;
    // The name as typed is tried first, so a flag really called "no-..." wins over a negation. For
    // a value flag the prefix means nothing and the name stays unknown.
    if (flag == nullptr && StartsWith(name, "no-")) {
      const Flag* positive = FindFlagInPath(line_.path, name.substr(3));
      if (positive != nullptr && positive->isBool()) {
        flag = positive;
        negated = true;
      }
    }
    if (flag == nullptr) {
      line_.stop = Error::New("unknown long flag '--" + name + "'");
      return;
    }
    if (flag->isBool()) {
      if (negated && inlineValue) {
        line_.stop = Error::New("flag '--" + name + "' does not take a value");
        return;
      }
      // A boolean does not take the next word: in "--color false" the second word is left for
      // Positional.
      Add(flag, negated ? "false" : inlineValue.value_or("true"));
      return;
    }
    if (inlineValue) {
      Add(flag, *inlineValue);
      return;
    }
    if (auto value = Value(flag, "--" + name)) Add(flag, *value);
  }

  // "-abc": booleans may be joined; a value flag takes the rest of the word or the next word.
  void Shorts(const std::string& word) {
    size_t i = 1;
    while (i < word.size()) {
      const Flag* flag = FindShortInPath(line_.path, word[i]);
      if (flag == nullptr) {
        size_t n = SequenceLength(static_cast<unsigned char>(word[i]));
        line_.stop = Error::New("unknown short flag '-" + word.substr(i, n) + "'");
        return;
      }
      if (flag->isBool()) {
        Add(flag, "true");
        ++i;
        continue;
      }
      // In "-mpoout" the loop reaches `o` at index 3 and takes "out". The rest is used as it is,
      // so "-o=x" gives the value "=x".
      if (i + 1 < word.size()) {
        Add(flag, word.substr(i + 1));
      } else if (auto value = Value(flag, std::string("-") + word[i])) {
        Add(flag, *value);
      }
      return;
    }
  }

  void Positional(const std::string& word) {
    const Command* node = line_.path.back();
    if (node->IsGroup()) {
      const Command* sub = node->FindCommand(word);
      if (sub == nullptr) {
        line_.stop = Error::New("expected command but got " + Quote(word));
        return;
      }
      // From here on the flags of `sub` are found too, ahead of those of its parents.
      line_.path.push_back(sub);
      return;
    }
    if (argIndex_ < node->args().size()) {
      const Arg* arg = node->args()[argIndex_].get();
      line_.elements.push_back({nullptr, arg, word});
      // A repeatable argument keeps the index and so takes every further plain word. The index
      // needs no reset, because the path does not grow past a node that takes arguments.
      if (!arg->repeatable()) ++argIndex_;
      return;
    }
    // The walk goes on, so later flags are still recorded and a later error can still set stop.
    if (!line_.surplus) line_.surplus = Error::New("unexpected " + word);
  }

  void Add(const Flag* flag, std::string value) {
    line_.elements.push_back({flag, nullptr, std::move(value)});
  }

  ParsedLine line_;
  std::deque<Word> words_;
  bool argsOnly_ = false;
  size_t argIndex_ = 0;
};

}  // namespace

// The result points into the tree under `root`, which must outlive it.
ParsedLine ParseLine(const Command& root, const std::vector<std::string>& words) {
  return Walker(root, words).Run();
}

}  // namespace pelko::cli
