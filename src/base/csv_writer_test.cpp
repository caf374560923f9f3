/*
 * Checks the exact bytes that leave the writer, using in-memory outputs instead of files. Each
 * quoting case is written as a one-field record and compared after Flush, since nothing reaches
 * the output earlier. One output collects the text and counts the writes; the other fails each
 * write.
 */
#include "base/csv_writer.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

struct StringWriter : Writer {
  std::string text;
  int writes = 0;
  Result<size_t> Write(std::string_view bytes) override {
    ++writes;
    text += bytes;
    return bytes.size();
  }
};

// Reports 0 bytes and an error for every write, so that Flush has a failure to pass on.
struct FailingWriter : Writer {
  Result<size_t> Write(std::string_view) override {
    return Result<size_t>(0, Error::New("write out.csv: no space left on device"));
  }
};

TEST(CsvWriter, QuotesOnlyWhereNeeded) {
  struct Case {
    const char* name;
    std::string field;
    std::string want;
  };
  // The field say "hi" grows from 8 to 12 characters: two enclosing quotes plus one more for each
  // inner quote.
  const Case cases[] = {
      {"plain", "Invoice", "Invoice"},
      {"empty is never quoted", "", ""},
      {"comma", "a,b.pdf", "\"a,b.pdf\""},
      {"double quote doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line feed kept", "a\nb", "\"a\nb\""},
      {"carriage return kept", "a\rb", "\"a\rb\""},
      {"leading space", " a", "\" a\""},
      {"leading tab", "\ta", "\"\ta\""},
      {"leading no-break space", "\u00A0a", "\"\u00A0a\""},
      {"leading ideographic space", "\u3000a", "\"\u3000a\""},
      {"trailing space is plain", "a ", "a "},
      {"backslash dot exactly", "\\.", "\"\\.\""},
      {"backslash dot inside is plain", "a\\.", "a\\."},
      {"backslashes in paths are plain", "docs\\a.pdf", "docs\\a.pdf"},
      {"leading zero-width space is not white space", "\u200Ba", "\u200Ba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringWriter out;
    CsvWriter csv(out);
    csv.Record({c.field});
    // An Error converts to true when it holds a failure, so false here means the flush succeeded.
    ASSERT_FALSE(csv.Flush());
    EXPECT_EQ(out.text, c.want + "\n");
  }
}

TEST(CsvWriter, RecordsCollectUntilFlushThenGoInOneWrite) {
  StringWriter out;
  CsvWriter csv(out);
  csv.Record({"File", "Document Type"});
  csv.Field("a.pdf");
  csv.Field("");
  csv.Field("x");
  csv.EndRecord();
  EXPECT_EQ(out.writes, 0);
  ASSERT_FALSE(csv.Flush());
  EXPECT_EQ(out.writes, 1);
  EXPECT_EQ(out.text, "File,Document Type\na.pdf,,x\n");
  ASSERT_FALSE(csv.Flush());
  EXPECT_EQ(out.writes, 1) << "nothing collected, nothing written";
}

TEST(CsvWriter, FlushReturnsTheWriteError) {
  FailingWriter out;
  CsvWriter csv(out);
  csv.Record({"a"});
  EXPECT_EQ(csv.Flush().Text(), "write out.csv: no space left on device");
}

}  // namespace
}  // namespace pelko
