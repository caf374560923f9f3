#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command.h"

namespace pelko {

// The -f values of the list commands: the text table of each command (the default), a JSON array
// of the items as the service gave them, one compact JSON object per item and line, or CSV with
// the table's columns.
inline constexpr char kListTableFormat[] = "table";

// Declares -f/--format on a list command, bound to `format` (which must outlive the parse).
void addListFormatFlagTo(cli::Command& cmd, std::string& format);

// One listed item: its cells in the table's columns, and the object the service gave.
struct ListedItem {
  std::vector<std::string> cells;
  nlohmann::json raw;
};

// Writes `items` on `out` in `format`, one of the -f values other than the table: "json" an
// indented array, [] when empty; "jsonl" one object per line, nothing when empty; "csv" a header
// record of `headers`, then one record per item. JSON is written as the results are (same
// escaping, numbers in their shortest form), CSV with the results' CSV writer.
void WriteListedItems(std::ostream& out, const std::string& format,
                      const std::vector<std::string>& headers,
                      const std::vector<ListedItem>& items);

}  // namespace pelko
