#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace pelko::cli {

// One value taken from the line, for a flag or for an argument (exactly one is set).
struct Element {
  const Flag* flag = nullptr;
  const Arg* arg = nullptr;
  std::string value;
};

// What one walk over the words found. Nothing is stored into bound variables yet.
struct ParsedLine {
  // The application first; the last node is the selected command.
  std::vector<const Command*> path;
  // Flag and argument values in line order.
  std::vector<Element> elements;
  // The error that stopped the walk: an unknown flag or command word, a flag without its
  // value, an "@" file that cannot be used. Help does not win over it.
  Error stop;
  // The first word that no argument took. Help wins over it.
  Error surplus;
  // The value flag that the line ended on, still waiting for its value.
  const Flag* awaitingValue = nullptr;
};

// Walks `words` (without the program name) from `root`. Flags of every node on the path so far
// are recognised, the innermost first; "--" ends flags; before it, "@file" words are replaced
// by the file's words (which are not expanded again).
ParsedLine ParseLine(const Command& root, const std::vector<std::string>& words);

// The flag with this long name among the nodes of `path`, the innermost first, or null.
const Flag* FindFlagInPath(const std::vector<const Command*>& path, const std::string& name);

}  // namespace pelko::cli
