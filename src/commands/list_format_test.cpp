#include "commands/list_format.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pelko {
namespace {

TEST(ListFormat, WritesTheItemsInEachFormat) {
  const std::vector<ListedItem> items = {
      {{"a", "1"}, {{"name", "a"}, {"size", 1}}},
      {{"line\nbreak", "2.5"}, {{"name", "line\nbreak"}, {"size", 2.5}, {"extra", nullptr}}},
  };
  const struct Case {
    const char* format;
    std::vector<ListedItem> items;
    std::string out;
  } cases[] = {
      {"json", items,
       "[\n  {\n    \"name\": \"a\",\n    \"size\": 1\n  },\n  {\n    \"extra\": null,\n"
       "    \"name\": \"line\\nbreak\",\n    \"size\": 2.5\n  }\n]\n"},
      {"json", {}, "[]\n"},
      {"jsonl", items,
       "{\"name\":\"a\",\"size\":1}\n{\"extra\":null,\"name\":\"line\\nbreak\",\"size\":2.5}\n"},
      {"jsonl", {}, ""},
      {"csv", items, "Name,Size\na,1\n\"line\nbreak\",2.5\n"},
      {"csv", {}, "Name,Size\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " of " + std::to_string(c.items.size()));
    std::ostringstream out;
    WriteListedItems(out, c.format, {"Name", "Size"}, c.items);
    EXPECT_EQ(out.str(), c.out);
  }
}

}  // namespace
}  // namespace pelko
