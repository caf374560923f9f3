/*
 * Tests the combined and the individual writer at two levels. The first tests put a recording
 * formatter and recording sinks below a writer and let them share one log, so the order of calls
 * across them can be compared. The NewResultsWriter tests use real formatters and files in a
 * temporary directory and compare names, contents and error texts. Raw pointers that a test keeps
 * to a formatter or sink are good only while the writer that took ownership lives.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "client/results/results.h"
#include "output/formatters/classify_formatters.h"
#include "output/formatters/extraction_formatters.h"
#include "output/formatters/file_name_forms.h"
#include "output/formatters/noop_results_formatter.h"
#include "output/sinks/basic_writer_sink.h"
#include "output/writers/combined_results_writer.h"
#include "output/writers/individual_results_writer.h"
#include "output/writers/new_results_writer.h"
#include "platform/file_stream.h"
#include "platform/test_system.h"
#include "testing/temp_dir.h"
#include "testing/test_writers.h"

namespace pelko {
namespace {

// Records every call; fails WriteResult or Flush on request.
class RecordingFormatter : public ResultsFormatter {
 public:
  explicit RecordingFormatter(std::vector<std::string>* log) : log_(log) {}
  Error Flush(Writer& out) override {
    log_->push_back("flush");
    (void)out.Write("|end");
    return failFlush ? Error::New("flush failed") : Error();
  }
  Error WriteResult(Writer& out, const std::string& fileName, const ProcessingResult&,
                    FormatOption options) override {
    // The option is logged as a number: in the expected logs "write a 1" is a write with the
    // header and "write b 0" one without.
    log_->push_back("write " + fileName + " " + std::to_string(options));
    (void)out.Write("|" + fileName);
    // The text has gone out by now, so a failed write still leaves its bytes in the sink.
    return failWrite ? Error::New("format failed") : Error();
  }
  bool failWrite = false;
  bool failFlush = false;

 private:
  std::vector<std::string>* log_;
};

// A sink that logs its calls into the same log as the formatter.
class RecordingSink : public Sink {
 public:
  // `log` is borrowed and must outlive the sink; `name` tells the sinks apart in the shared log.
  RecordingSink(std::vector<std::string>* log, std::string name)
      : log_(log), name_(std::move(name)) {}
  Error Open() override {
    log_->push_back("open " + name_);
    return failOpen ? Error::New("open " + name_ + ": permission denied") : Error();
  }
  Result<size_t> Write(std::string_view bytes) override {
    // Collected but not logged, so the log holds only opening and closing, next to the formatter's
    // own entries.
    text += bytes;
    return bytes.size();
  }
  Error Close() override {
    log_->push_back("close " + name_);
    return Error();
  }
  bool failOpen = false;
  std::string text;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class RecordingFactory : public SinkFactory {
 public:
  explicit RecordingFactory(std::vector<std::string>* log) : log_(log) {}
  // The return type is spelled pelko::Sink because inside this class plain Sink names the method.
  Result<std::unique_ptr<pelko::Sink>> Sink(const SinkParams& params) override {
    auto sink = std::make_unique<RecordingSink>(log_, params.InputFilename);
    // Decided by input name, so one factory can give working and failing sinks in the same test.
    sink->failOpen = params.InputFilename == failOpenFor;
    return std::unique_ptr<pelko::Sink>(std::move(sink));
  }
  std::string failOpenFor;

 private:
  std::vector<std::string>* log_;
};

// The header goes with the first call even if that call fails: a is logged with 1 and b with 0.
// The sink's text has both names, since the formatter writes before it reports its failure.
TEST(CombinedResultsWriter, HeaderOnceThenFlushThenClose) {
  std::vector<std::string> log;
  auto formatter = std::make_unique<RecordingFormatter>(&log);
  formatter->failWrite = true;  // a failing first result still counts as the first
  // Taken before the moves below; afterwards the test can reach the formatter and the sink only
  // through these pointers.
  auto* f = formatter.get();
  auto sink = std::make_unique<RecordingSink>(&log, "out");
  auto* s = sink.get();
  auto writer = NewCombinedResultsWriter(std::move(sink), std::move(formatter));
  ASSERT_FALSE(writer->Start());
  EXPECT_EQ(writer->WriteResult("a", ClassificationResult{}).Text(), "format failed");
  f->failWrite = false;
  ASSERT_FALSE(writer->WriteResult("b", ClassificationResult{}));
  ASSERT_FALSE(writer->Finish());
  EXPECT_EQ(log,
            (std::vector<std::string>{"open out", "write a 1", "write b 0", "flush", "close out"}));
  EXPECT_EQ(s->text, "|a|b|end");
}

// Finish is called without Start, so no "open out" is expected. The log ends at "flush": the error
// returns before the sink is closed.
TEST(CombinedResultsWriter, FailedFlushLeavesTheSinkOpen) {
  std::vector<std::string> log;
  auto formatter = std::make_unique<RecordingFormatter>(&log);
  formatter->failFlush = true;
  auto writer =
      NewCombinedResultsWriter(std::make_unique<RecordingSink>(&log, "out"), std::move(formatter));
  EXPECT_EQ(writer->Finish().Text(), "flush failed");
  EXPECT_EQ(log, (std::vector<std::string>{"flush"}));
}

// Three results end at different steps: a runs through to its close, c stops at opening, and d
// opens but fails in the formatter, so neither flush nor close follows. Both writes carry 1, as
// each output gets its own header.
TEST(IndividualResultsWriter, EachResultInItsOwnSink) {
  std::vector<std::string> log;
  auto factory = std::make_unique<RecordingFactory>(&log);
  factory->failOpenFor = "c";
  auto formatter = std::make_unique<RecordingFormatter>(&log);
  auto* f = formatter.get();
  auto writer = NewIndividualResultsWriter(std::move(factory), std::move(formatter));
  ASSERT_FALSE(writer->Start());
  ASSERT_FALSE(writer->WriteResult("a", ClassificationResult{}));
  EXPECT_EQ(writer->WriteResult("c", ClassificationResult{}).Text(), "open c: permission denied");
  // Switched on only now, after a has been written and c has failed for its own reason.
  f->failWrite = true;
  EXPECT_EQ(writer->WriteResult("d", ClassificationResult{}).Text(), "format failed");
  ASSERT_FALSE(writer->Finish());
  EXPECT_EQ(log, (std::vector<std::string>{"open a", "write a 1", "flush", "close a", "open c",
                                           "open d", "write d 1"}));
}

// Shared sample result; the CSV formatter shows it as "Letter,false,0.250".
ClassificationResult letter() { return ClassificationResult{"Letter", false, 0.25, {}}; }

// One named file exists beforehand and the other does not, so the test would notice both a
// truncation and a creation. The only new output is a.json, named after the input.
TEST(NewResultsWriter, MultipleFilesTouchNoNamedFile) {
  TempDir dir;
  dir.WriteFile("named.json", "keep");
  dir.WriteFile("a.pdf", "%PDF");
  auto writer =
      NewResultsWriter(true, dir.Path("named.json"), ".json", NewJsonClassifyResultsFormatter());
  ASSERT_TRUE(writer.ok());
  auto other =
      NewResultsWriter(true, dir.Path("absent.json"), ".json", NewJsonClassifyResultsFormatter());
  ASSERT_TRUE(other.ok());
  ASSERT_FALSE((*writer)->Start());
  ASSERT_FALSE((*writer)->WriteResult(dir.Path("a.pdf"), letter()));
  ASSERT_FALSE((*writer)->Finish());
  EXPECT_EQ(dir.ReadFile("named.json"), "keep");
  EXPECT_FALSE(dir.Exists("absent.json"));
  EXPECT_TRUE(dir.Exists("a.json"));
}

TEST(NewResultsWriter, PerInputJsonFilesEachHoldOneObject) {
  TempDir dir;
  // Made by the test because the writer does not create missing directories; a result for an input
  // in one ends in an open error.
  std::filesystem::create_directory(dir.Path("docs"));
  // With the temporary directory as the working directory, relative inputs can be used, and the
  // "filename" values in the output stay short and predictable.
  ChangeDir cd(dir.path());
  auto writer = NewResultsWriter(true, "", ".json", NewJsonClassifyResultsFormatter());
  ASSERT_TRUE(writer.ok());
  ASSERT_FALSE((*writer)->Start());
  ASSERT_FALSE((*writer)->WriteResult("docs/x.pdf", letter()));
  ASSERT_FALSE((*writer)->WriteResult("y.pdf", ClassificationResult{"Invoice", true, 1, {}}));
  ASSERT_FALSE((*writer)->Finish());
  const std::string x = dir.ReadFile("docs/x.json");
  const std::string y = dir.ReadFile("y.json");
  EXPECT_TRUE(x.starts_with("[{\n  \"filename\": \"docs/x.pdf\"")) << x;
  // One formatter serves both files, so state left over from x would show here as a separator or a
  // missing opening bracket.
  EXPECT_TRUE(y.starts_with("[{\n  \"filename\": \"y.pdf\"")) << y;
  for (const std::string& text : {x, y}) {
    EXPECT_TRUE(text.ends_with("}\n}]")) << text;
    EXPECT_EQ(text.find(",\n{"), std::string::npos) << "one object per file";
  }
}

// a.pdf and a.png both become a.csv once the extension is swapped. The second write starts the
// file afresh, with its own header, so only the row for a.png remains.
TEST(NewResultsWriter, SecondResultForTheSameOutputReplacesTheFirst) {
  TempDir dir;
  auto writer = NewResultsWriter(true, "", ".csv", NewCSVClassifyResultsFormatter());
  ASSERT_TRUE(writer.ok());
  ASSERT_FALSE((*writer)->WriteResult(dir.Path("a.pdf"), letter()));
  ASSERT_FALSE(
      (*writer)->WriteResult(dir.Path("a.png"), ClassificationResult{"Photo", true, 2, {}}));
  EXPECT_EQ(dir.ReadFile("a.csv"), "File,Document Type,Confident,Relative Confidence\n" +
                                       dir.Path("a.png") + ",Photo,true,2.000\n");
}

// Finish flushes a formatter that has seen no result. It must then write nothing at all: no table
// or CSV header, and no empty array for JSON.
TEST(NewResultsWriter, CombinedOutputWithoutResultsIsEmpty) {
  TempDir dir;
  struct Case {
    const char* format;
    std::unique_ptr<ResultsFormatter> formatter;
  };
  Case cases[] = {{"table", NewTableExtractionResultsFormatter()},
                  {"csv", NewCSVExtractionResultsFormatter()},
                  {"json", NewJsonExtractionResultsFormatter()}};
  for (Case& c : cases) {
    const char* format = c.format;
    SCOPED_TRACE(format);
    // The formatter is moved out of the case, so a case can be run only once.
    auto writer =
        NewResultsWriter(false, dir.Path("out"), std::string(".") + format, std::move(c.formatter));
    ASSERT_TRUE(writer.ok());
    ASSERT_FALSE((*writer)->Start());
    ASSERT_FALSE((*writer)->Finish());
    // The file exists although nothing was written, because building the writer opens it.
    EXPECT_TRUE(dir.Exists("out"));
    EXPECT_EQ(dir.ReadFile("out"), "");
  }
}

TEST(NewResultsWriter, CombinedOutputIsCreatedNowAndTruncated) {
  TempDir dir;
  dir.WriteFile("out.json", "previous run");
  auto writer =
      NewResultsWriter(false, dir.Path("out.json"), ".json", NewJsonClassifyResultsFormatter());
  ASSERT_TRUE(writer.ok());
  EXPECT_EQ(dir.ReadFile("out.json"), "") << "created or emptied when the writer is built";
  ASSERT_FALSE((*writer)->Start());
  ASSERT_FALSE((*writer)->WriteResult("a.pdf", letter()));
  // Read while the writer is still open, so the bytes must have reached the file and not be
  // waiting in a buffer of the program.
  EXPECT_EQ(dir.ReadFile("out.json").substr(0, 2), "[{") << "written before WriteResult returns";
  ASSERT_FALSE((*writer)->WriteResult("b.pdf", letter()));
  ASSERT_FALSE((*writer)->Finish());
  const std::string text = dir.ReadFile("out.json");
  // The separator joins both objects into one array. The closing bracket can come only at Finish,
  // since until then another result may follow, so the file is not complete JSON before that.
  EXPECT_NE(text.find("},\n{"), std::string::npos);
  EXPECT_TRUE(text.ends_with("}]"));
}

// Each text starts with the UTF-8 byte order mark. The formatter copies streams unchanged and adds
// no separator, so the marks of the second and third text stay in the middle of the combined file.
TEST(NewResultsWriter, CombinedReadResultsFollowOneAnother) {
  TempDir dir;
  auto writer = NewResultsWriter(false, dir.Path("all.txt"), ".ocr.txt",
                                 std::make_unique<NoopResultsFormatter>());
  ASSERT_TRUE(writer.ok());
  ASSERT_FALSE((*writer)->Start());
  for (const char* text : {"\xEF\xBB\xBF"
                           "one",
                           "\xEF\xBB\xBF"
                           "two",
                           "\xEF\xBB\xBF"
                           "three"}) {
    // A new stream for each write, as the writer reads a stream to its end and closes it.
    std::shared_ptr<ReadCloser> stream = std::make_shared<BytesReader>(std::string(text));
    ASSERT_FALSE((*writer)->WriteResult("x.txt", stream));
  }
  ASSERT_FALSE((*writer)->Finish());
  EXPECT_EQ(dir.ReadFile("all.txt"),
            "\xEF\xBB\xBF"
            "one\xEF\xBB\xBF"
            "two\xEF\xBB\xBF"
            "three");
}

// Only the input's last extension is swapped: in.pdf with ".ocr.pdf" gives in.ocr.pdf, a name that
// differs from the input's, so the input is not overwritten.
TEST(NewResultsWriter, EachInputsFileTakesTheGivenExtension) {
  TempDir dir;
  struct Case {
    Result<std::unique_ptr<ResultsWriter>> writer;
    ProcessingResult result;
    const char* output;
  };
  auto stream = [] { return std::shared_ptr<ReadCloser>(std::make_shared<BytesReader>("x")); };
  // All writers are built before the first result is written. They can exist side by side because
  // a writer for separate files opens nothing until a result arrives.
  Case cases[] = {
      {NewResultsWriter(true, "", ".table", NewTableExtractionResultsFormatter()),
       ExtractionResult{}, "in.table"},
      {NewResultsWriter(true, "", ".csv", NewCSVClassifyResultsFormatter()), letter(), "in.csv"},
      {NewResultsWriter(true, "", ".ocr.pdf", std::make_unique<NoopResultsFormatter>()), stream(),
       "in.ocr.pdf"},
      {NewResultsWriter(true, "", ".ocr.kldoc", std::make_unique<NoopResultsFormatter>()), stream(),
       "in.ocr.kldoc"},
      {NewResultsWriter(true, "", ".ocr.txt", std::make_unique<NoopResultsFormatter>()), stream(),
       "in.ocr.txt"},
      {NewResultsWriter(true, "", ".redacted.pdf", std::make_unique<NoopResultsFormatter>()),
       stream(), "in.redacted.pdf"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.output);
    ASSERT_TRUE(c.writer.ok());
    // The inputs themselves are never created: the output's name is derived from the input's name
    // alone.
    ASSERT_FALSE((*c.writer)->WriteResult(dir.Path("in.pdf"), c.result));
    EXPECT_TRUE(dir.Exists(c.output));
  }
}

TEST(NewResultsWriter, DashAndNoNameMeanStandardOutput) {
  TempDir dir;
  for (const char* name : {"", "-"}) {
    SCOPED_TRACE(name);
    // Standard output is pointed at a file for the length of the writer's run.
    auto file = CreateFile(dir.Path("stdout"), 0600);
    ASSERT_TRUE(file.ok()) << file.error().Text();
    {
      // The inner block ends the writer first and then the swap, in reverse order of declaration,
      // so standard output is back in place before the file is read and any failure is printed.
      StandardOutputSwap swap((*file)->handle());
      auto writer = NewResultsWriter(false, name, ".csv", NewCSVClassifyResultsFormatter());
      ASSERT_TRUE(writer.ok());
      EXPECT_FALSE((*writer)->Start());
      EXPECT_FALSE((*writer)->WriteResult("a.pdf", letter()));
      EXPECT_FALSE((*writer)->Finish());
    }
    EXPECT_EQ(dir.ReadFile("stdout"),
              "File,Document Type,Confident,Relative Confidence\na.pdf,Letter,false,0.250\n");
    EXPECT_FALSE(dir.Exists("-"));
  }
}

// The same kind of error shows up at different times: the combined output fails while the writer
// is being built, the separate one only when a result is written.
TEST(NewResultsWriter, ErrorsOfOutputFiles) {
  TempDir dir;
  auto combined = NewResultsWriter(false, dir.Path("no/such/out.pdf"), ".redacted.pdf",
                                   std::make_unique<NoopResultsFormatter>());
  ASSERT_FALSE(combined.ok());
  EXPECT_EQ(combined.error().Text(),
            "open " + dir.Path("no/such/out.pdf") + ": no such file or directory");

  auto individual =
      NewResultsWriter(true, "", ".redacted.pdf", std::make_unique<NoopResultsFormatter>());
  // Building succeeds because no output path is known yet.
  ASSERT_TRUE(individual.ok());
  std::shared_ptr<ReadCloser> stream = std::make_shared<BytesReader>("x");
  // The error names the output, not the input: gone/a.pdf was turned into gone/a.redacted.pdf
  // before opening.
  EXPECT_EQ((*individual)->WriteResult(dir.Path("gone/a.pdf"), stream).Text(),
            "open " + dir.Path("gone/a.redacted.pdf") + ": no such file or directory");
}

}  // namespace
}  // namespace pelko
