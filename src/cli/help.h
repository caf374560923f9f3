#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command.h"

namespace pelko::cli {

// Help is laid out for this many columns, whatever the terminal's width.
inline constexpr size_t kHelpWidth = 80;
// The name of the built-in command that shows the help of the commands named after it.
inline constexpr char kHelpCommand[] = "help";

// The compact help of the command selected through `path` (the application first, the
// selected command last): usage line, help text, Flags, Args and Commands blocks.
void WriteHelp(std::ostream& out, const std::vector<const Command*>& path);
// The application's help followed by every command with its help, flags and arguments.
void WriteLongHelp(std::ostream& out, const Command& app);

// The pieces help, the man page and completion share.
// " [<flags>]", the required flags and the arguments, as they follow a command in a usage line.
std::string Summary(const Command& node);
// "-i, --client-id=id", or "    --log-http=file" when other flags of the list have a short form.
std::string FlagColumn(const Flag& flag, bool haveShort);
// The visible flags of every node of `path`, the application's first.
std::vector<const Flag*> VisibleFlags(const std::vector<const Command*>& path);
// `text` wrapped greedily into lines of at most `width` columns; line feeds in `text` are kept.
std::vector<std::string> Wrap(std::string_view text, size_t width);
// Rows of two columns, indented: the left column as wide as its longest entry under 30
// columns; a longer entry puts its right text on the next line. Right texts are wrapped.
void WriteTwoColumns(std::ostream& out,
                     const std::vector<std::pair<std::string, std::string>>& rows, size_t indent);

}  // namespace pelko::cli
