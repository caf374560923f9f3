/*
 * Renders a command tree as plain-text help in two forms: a compact page for the command a path
 * ends in, and a long page that describes every command under the application. Both start with the
 * same usage and flags blocks, then walk the commands below, with one line or a whole paragraph
 * for each. Summary, FlagColumn and VisibleFlags turn the tree into text and flag lists; Wrap and
 * WriteTwoColumns lay these out within kHelpWidth, measuring in Columns so that accented letters
 * align. Nothing is cached: each call reads the tree again.
 */
#include "cli/help.h"

#include <algorithm>

namespace pelko::cli {

namespace {

// Display columns of `text`: code points, since help texts are plain Latin text.
size_t Columns(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a letter stored as the
    // two bytes c3 a9 counts as one column.
    return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  }));
}

const Command& Root(const Command& node) {
  const Command* c = &node;
  while (c->parent() != nullptr) c = c->parent();
  return *c;
}

std::vector<std::pair<std::string, std::string>> FlagRows(const std::vector<const Flag*>& flags) {
  // One flag with a short form shifts the whole list: FlagColumn then pads the others so that
  // every "--" starts in the same column.
  bool haveShort =
      std::any_of(flags.begin(), flags.end(), [](const Flag* f) { return f->shortName() != 0; });
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Flag* f : flags) rows.emplace_back(FlagColumn(*f, haveShort), f->help());
  return rows;
}

std::vector<std::pair<std::string, std::string>> ArgRows(const Command& node) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& a : node.args()) {
    std::string left = "<" + a->name() + ">";
    // Optional arguments show as [<name>]. Unlike in Summary, a repeatable one gets no dots here.
    if (!a->required()) left = "[" + left + "]";
    rows.emplace_back(left, a->help());
  }
  return rows;
}

void WriteCommandList(std::ostream& out, const Command& node) {
  for (const auto& c : node.commands()) {
    // Depth counts from the application, not from `node`, so a command keeps its indentation in
    // whichever help it appears: depth 3 is six blanks.
    out << std::string(2 * static_cast<size_t>(c->Depth()), ' ') << c->name() << Summary(*c)
        << '\n';
    WriteCommandList(out, *c);
  }
}

void WriteUsageAndHelp(std::ostream& out, const Command& node) {
  out << "usage: " << Root(node).name();
  if (node.parent() != nullptr) out << ' ' << node.FullCommand();
  out << Summary(node);
  if (node.IsGroup()) out << " <command> [<args> ...]";
  out << "\n\n";
  // Wrap turns an empty text into one empty line, so without this test a command with no help
  // would get two extra blank lines.
  if (!node.help().empty()) {
    for (const auto& line : Wrap(node.help(), kHelpWidth)) out << line << '\n';
    out << '\n';
  }
}

void WriteFlagsAndArgs(std::ostream& out, const std::vector<const Command*>& path) {
  // Flags come from the whole path because the parser accepts those of every node on it; arguments
  // belong to the selected command alone.
  auto flags = VisibleFlags(path);
  if (!flags.empty()) {
    out << "Flags:\n";
    WriteTwoColumns(out, FlagRows(flags), 2);
    out << '\n';
  }
  if (!path.back()->args().empty()) {
    out << "Args:\n";
    WriteTwoColumns(out, ArgRows(*path.back()), 2);
    out << '\n';
  }
}

// Every command below `node`, each with its help and its own flags and arguments.
void WriteLongCommandList(std::ostream& out, const Command& node) {
  for (const auto& c : node.commands()) {
    out << "  " << c->FullCommand() << Summary(*c) << '\n';
    for (const auto& line : Wrap(c->help(), kHelpWidth - 4)) out << "    " << line << '\n';
    out << '\n';
    // A path of one node leaves out inherited flags, which are already listed with the command or
    // application that owns them.
    std::vector<const Flag*> own = VisibleFlags({c.get()});
    if (!own.empty()) {
      WriteTwoColumns(out, FlagRows(own), 4);
      out << '\n';
    }
    if (!c->args().empty()) {
      WriteTwoColumns(out, ArgRows(*c), 4);
      out << '\n';
    }
    WriteLongCommandList(out, *c);
  }
}

}  // namespace

std::string Summary(const Command& node) {
  std::string out;
  // Every flag but "help" counts, required ones too, so a command can show both " [<flags>]" and "
  // --token=token".
  bool anyFlag = std::any_of(node.flags().begin(), node.flags().end(),
                             [](const auto& f) { return f->name() != "help"; });
  if (anyFlag) out += " [<flags>]";
  for (const auto& f : node.flags()) {
    if (!f->required()) continue;
    out += " --" + f->name();
    if (!f->isBool()) out += "=" + f->placeHolder();
  }
  for (const auto& a : node.args()) {
    std::string arg = "<" + a->name() + ">";
    // The dots go inside the brackets: a repeatable argument is "<files>..." if required and
    // "[<command>...]" if not.
    if (a->repeatable()) arg += "...";
    out += " " + (a->required() ? arg : "[" + arg + "]");
  }
  return out;
}

std::string FlagColumn(const Flag& flag, bool haveShort) {
  std::string out;
  if (flag.shortName() != 0) {
    out = std::string("-") + flag.shortName() + ", ";
  } else if (haveShort) {
    out = "    ";
  }
  out += "--" + flag.name();
  if (!flag.isBool()) out += "=" + flag.placeHolder();
  return out;
}

std::vector<const Flag*> VisibleFlags(const std::vector<const Command*>& path) {
  std::vector<const Flag*> flags;
  for (const Command* node : path) {
    for (const auto& f : node->flags()) {
      // The pointers are borrowed from the commands, so the list must not outlive the tree.
      if (!f->hidden()) flags.push_back(f.get());
    }
  }
  return flags;
}

std::vector<std::string> Wrap(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  size_t start = 0;
  // `<=` lets the part after the last line feed through even when it is empty: "a\n" gives "a" and
  // "". The last part sets start to size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view paragraph = text.substr(start, end - start);
    std::string line;
    size_t pos = 0;
    while (pos < paragraph.size()) {
      size_t wordStart = paragraph.find_first_not_of(' ', pos);
      if (wordStart == std::string_view::npos) break;
      size_t wordEnd = paragraph.find(' ', wordStart);
      if (wordEnd == std::string_view::npos) wordEnd = paragraph.size();
      std::string_view word = paragraph.substr(wordStart, wordEnd - wordStart);
      // The 1 is the blank between words: "aaa" and "bbb" need 3 + 1 + 3 = 7 columns. A word wider
      // than `width` goes onto an empty line unbroken, without an empty line being pushed first.
      if (!line.empty() && Columns(line) + 1 + Columns(word) > width) {
        lines.push_back(std::move(line));
        // A moved-from string has unspecified contents, so it is emptied before reuse.
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += word;
      pos = wordEnd;
    }
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

void WriteTwoColumns(std::ostream& out,
                     const std::vector<std::pair<std::string, std::string>>& rows, size_t indent) {
  constexpr size_t kLongEntry = 30;
  size_t column = 0;
  for (const auto& [left, right] : rows) {
    size_t w = Columns(left);
    // `column` is therefore at most 29, and stays 0 when every entry is long.
    if (w < kLongEntry) column = std::max(column, w);
  }
  const std::string margin(indent, ' ');
  const std::string helpMargin(indent + column + 2, ' ');
  // The sizes are unsigned, so a margin over 80 would wrap around to a huge width; a width of 1
  // puts each word on its own line instead. With indent 2 and a 26-column entry the margin is 30
  // and the help width 50.
  const size_t helpWidth = kHelpWidth > helpMargin.size() ? kHelpWidth - helpMargin.size() : 1;
  for (const auto& [left, right] : rows) {
    std::vector<std::string> lines =
        right.empty() ? std::vector<std::string>{} : Wrap(right, helpWidth);
    size_t w = Columns(left);
    out << margin << left;
    size_t first = 0;
    if (w < kLongEntry && !lines.empty()) {
      // A short entry took part in the maximum above, so w is at most `column` and the subtraction
      // cannot wrap around.
      out << std::string(column - w + 2, ' ') << lines[0];
      first = 1;
    }
    out << '\n';
    for (size_t i = first; i < lines.size(); ++i) out << helpMargin << lines[i] << '\n';
  }
}

void WriteHelp(std::ostream& out, const std::vector<const Command*>& path) {
  const Command& node = *path.back();
  WriteUsageAndHelp(out, node);
  WriteFlagsAndArgs(out, path);
  if (!node.IsGroup()) return;
  out << "Commands:\n";
  // The list below shows single words at their depth, so a group inside the application first
  // names its full path.
  if (node.parent() != nullptr) out << "  " << node.FullCommand() << '\n';
  WriteCommandList(out, node);
  out << '\n';
}

void WriteLongHelp(std::ostream& out, const Command& app) {
  WriteUsageAndHelp(out, app);
  WriteFlagsAndArgs(out, {&app});
  if (app.commands().empty()) return;
  out << "Commands:\n";
  WriteLongCommandList(out, app);
}

}  // namespace pelko::cli
