#include "cli/man_page.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "cli/help.h"

namespace pelko::cli {

namespace {

// Text safe in a roff line: backslashes and dashes escaped, no request at a line's start.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (c == '"') {
      // A plain quote would end the quoted argument of .TH or .SS.
      out += "\\(dq";
    } else {
      out += c;
    }
  }
  // \& has no width: it moves a dot or apostrophe away from the line's start, where roff would
  // read a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

void WriteTagged(std::ostream& out, const std::string& tag, const std::string& text) {
  // .TP takes the next line as the tag and what follows as its indented text, so the two need
  // lines of their own.
  out << ".TP\n\\fB" << Roff(tag) << "\\fR\n" << Roff(text) << '\n';
}

void WriteFlags(std::ostream& out, const std::vector<const Flag*>& flags) {
  bool haveShort =
      std::any_of(flags.begin(), flags.end(), [](const Flag* f) { return f->shortName() != 0; });
  for (const Flag* f : flags) {
    std::string column = FlagColumn(*f, haveShort);
    // Drops the blanks FlagColumn adds for alignment. The column always contains "--", so a
    // position is always found.
    column.erase(0, column.find_first_not_of(' '));
    WriteTagged(out, column, f->help());
  }
}

void WriteCommands(std::ostream& out, const Command& node) {
  for (const auto& c : node.commands()) {
    // Commands of every depth get the same kind of heading, so the full path in it tells where one
    // belongs.
    out << ".SS \"\\fB" << Roff(c->FullCommand() + Summary(*c)) << "\\fR\"\n";
    out << Roff(c->help()) << '\n';
    WriteFlags(out, VisibleFlags({c.get()}));
    for (const auto& a : c->args()) {
      WriteTagged(out, a->required() ? "<" + a->name() + ">" : "[<" + a->name() + ">]", a->help());
    }
    WriteCommands(out, *c);
  }
}

}  // namespace

void WriteManPage(std::ostream& out, const Command& app, const ManPageInfo& info) {
  std::string upper = app.name();
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  out << ".TH \"" << Roff(upper) << "\" \"1\"\n";
  out << ".SH \"NAME\"\n" << Roff(app.name());
  if (!info.description.empty()) out << " \\- " << Roff(info.description);
  out << '\n';
  out << ".SH \"SYNOPSIS\"\n.TP\n\\fB" << Roff(app.name() + Summary(app));
  if (app.IsGroup()) out << " <command> [<args> ...]";
  out << "\\fR\n";
  out << ".SH \"DESCRIPTION\"\n" << Roff(app.help()) << '\n';
  out << ".SH \"OPTIONS\"\n";
  WriteFlags(out, VisibleFlags({&app}));
  if (!app.commands().empty()) {
    out << ".SH \"COMMANDS\"\n";
    WriteCommands(out, app);
  }
  for (const ManSection& section : info.sections) {
    out << ".SH \"" << Roff(section.title) << "\"\n";
    for (const auto& [tag, text] : section.entries) WriteTagged(out, tag, text);
  }
}

}  // namespace pelko::cli
