/*
 * Declares the format flag shared by the list commands and writes listed items in the formats
 * other than the table. CSV is built from each item's cells, JSON from its raw object, so the two
 * can carry different fields.
 */
#include "commands/list_format.h"

#include "base/csv_writer.h"
#include "base/json_writer.h"

namespace pelko {

namespace {

// Collects what the CSV writer hands on, for the one write to the stream.
class TextSink : public Writer {
 public:
  Result<size_t> Write(std::string_view bytes) override {
    text.append(bytes);
    // Reporting the full length tells the writer that nothing is left to send again.
    return bytes.size();
  }
  std::string text;
};

std::string csvOf(const std::vector<std::string>& headers, const std::vector<ListedItem>& items) {
  TextSink sink;
  CsvWriter csv(sink);
  for (const std::string& header : headers) csv.Field(header);
  csv.EndRecord();
  for (const ListedItem& item : items) {
    // Cells are written as they come, with no check against the headers, so callers must supply
    // them in the same number and order.
    for (const std::string& cell : item.cells) csv.Field(cell);
    csv.EndRecord();
  }
  (void)csv.Flush();  // a string cannot fail to take the bytes
  return std::move(sink.text);
}

}  // namespace

void addListFormatFlagTo(cli::Command& cmd, std::string& format) {
  cmd.Flag("format", "The output format. Allowed values: table, json, jsonl, csv [default: table].")
      .Short('f')
      .Enum({kListTableFormat, "json", "jsonl", "csv"})
      .Default(kListTableFormat)
      .Bind(&format);
}

void WriteListedItems(std::ostream& out, const std::string& format,
                      const std::vector<std::string>& headers,
                      const std::vector<ListedItem>& items) {
  if (format == "csv") {
    out << csvOf(headers, items);
    return;
  }
  if (format == "jsonl") {
    for (const ListedItem& item : items) {
      // A new writer per item keeps each line a separate JSON document.
      JsonWriter json(false);
      json.Value(item.raw);
      out << json.str() << '\n';
    }
    return;
  }
  // Any format not handled above ends here, so "json" needs no test of its own and the table must
  // be handled by the caller.
  JsonWriter json(true);
  json.BeginArray();
  for (const ListedItem& item : items) json.Value(item.raw);
  json.EndArray();
  out << json.str() << '\n';
}

}  // namespace pelko
