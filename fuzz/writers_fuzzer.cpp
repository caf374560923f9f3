// The CSV, JSON and table writers fed records derived from the input: a header row and a few
// rows of arbitrary strings, and arbitrary numbers. CSV read back gives the same fields; JSON
// parses, and gives back every valid UTF-8 string and every finite number as written.

#include <utf8proc.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/csv_writer.h"
#include "base/json_decode.h"
#include "base/json_writer.h"
#include "byte_source.h"
#include "fuzz_target.h"
#include "output/table.h"
#include "testing/test_writers.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A plain reader of the one CSV layout: quoted fields with doubled quotes, records ending
// in "\n". Returns false for text that layout cannot produce.
bool ReadCsv(const std::string& text, Rows& rows) {
  // Makes one pass with `i` at the next unread byte: "a""b",c plus a line break gives one record,
  // a"b and c. Empty text returns true with no rows; on false, `rows` may already hold earlier
  // records.
  size_t i = 0;
  while (i < text.size()) {
    std::vector<std::string> record;
    for (;;) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        for (++i;; ++i) {
          if (i >= text.size()) return false;
          if (text[i] == '"') {
            // This step and the loop's own step together pass both quotes of a pair; a lone quote
            // closes the field.
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              ++i;
              continue;
            }
            ++i;
            break;
          }
          field += text[i];
        }
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\n') {
          if (text[i] == '"' || text[i] == '\r') return false;
          field += text[i++];
        }
      }
      record.push_back(std::move(field));
      // A field must be followed by a comma or a line break, so a last record without its line
      // break is refused.
      if (i >= text.size() || (text[i] != ',' && text[i] != '\n')) return false;
      if (text[i++] == '\n') break;
    }
    rows.push_back(std::move(record));
  }
  return true;
}

bool IsUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  for (size_t i = 0; i < s.size();) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    // Zero or a negative count means no valid character starts here; going on with zero would loop
    // forever.
    if (n <= 0) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

void CheckCsv(const Rows& rows) {
  pelko::StringWriter out;
  pelko::CsvWriter csv(out);
  for (const auto& row : rows) {
    for (const std::string& cell : row) csv.Field(cell);
    csv.EndRecord();
  }
  FUZZ_CHECK(!csv.Flush());
  Rows back;
  FUZZ_CHECK(ReadCsv(out.Text(), back));
  FUZZ_CHECK(back == rows);
}

void CheckJson(const Rows& rows, pelko::fuzz::ByteSource& in) {
  // Separate statements fix the order in which the input is consumed: eight bytes for each number,
  // the float keeping the low 32 bits, then one for the writer's flag.
  const double number = in.Double();
  const float single = in.Float();
  const auto integer = static_cast<int64_t>(in.Bits64());

  pelko::JsonWriter w(in.Bool());
  w.BeginArray();
  for (const auto& row : rows) {
    w.BeginArray();
    for (const std::string& cell : row) w.String(cell);
    w.EndArray();
  }
  w.Number(number);
  w.Float32(single);
  w.Int(integer);
  w.EndArray();

  pelko::Result<nlohmann::json> parsed = pelko::ParseJson(w.str());
  FUZZ_CHECK(parsed.ok());
  const nlohmann::json& v = *parsed;
  FUZZ_CHECK(v.is_array() && v.size() == rows.size() + 3);
  for (size_t r = 0; r < rows.size(); ++r) {
    FUZZ_CHECK(v[r].size() == rows[r].size());
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // A string that is not UTF-8 is held only to leaving the output parseable and the cell count
      // right.
      if (IsUtf8(rows[r][c])) FUZZ_CHECK(v[r][c].get<std::string>() == rows[r][c]);
    }
  }
  // The numbers follow the rows: with two rows the double is element 2, the float 3 and the
  // integer 4. NaN and infinities must take up an element too, but their value is not compared.
  const nlohmann::json& n = v[rows.size()];
  const nlohmann::json& f = v[rows.size() + 1];
  if (std::isfinite(number)) FUZZ_CHECK(n.get<double>() == number);
  if (std::isfinite(single)) FUZZ_CHECK(static_cast<float>(f.get<double>()) == single);
  FUZZ_CHECK(v[rows.size() + 2].get<int64_t>() == integer);
}

void RenderTable(const Rows& rows, pelko::fuzz::ByteSource& in) {
  std::ostringstream out;
  pelko::Table table = pelko::NewTable(out, rows.front());
  for (size_t r = 1; r < rows.size(); ++r) {
    std::vector<std::string> row = rows[r];
    // With three columns this leaves 0 to 4 cells.
    row.resize(in.Below(row.size() + 2));  // missing and surplus cells
    table.Append(std::move(row));
  }
  table.Render();
  FUZZ_CHECK(!out.str().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pelko::fuzz::ByteSource in(data, size);
  // One to five columns, then one to six rows: bytes 7 and 7 give 3 columns and 2 rows. Never
  // having zero rows is what lets RenderTable take the front row as its header.
  const size_t columns = 1 + in.Below(5);
  Rows rows(1 + in.Below(6), std::vector<std::string>(columns));
  for (auto& row : rows) {
    for (std::string& cell : row) cell = in.String(48);
  }
  CheckCsv(rows);
  // Both calls draw on the same source, so swapping them would change what a kept input means.
  CheckJson(rows, in);
  RenderTable(rows, in);
  return 0;
}
