/*
 * Tests the sinks and the spool against real temporary directories, looking at what the output
 * name holds at each stage and at how many directory entries remain. Counting entries matters
 * because the temporary files are hidden and have names the tests do not know; a leftover shows up
 * only as one entry too many.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "output/formatters/noop_results_formatter.h"
#include "output/sinks/basic_writer_sink.h"
#include "output/sinks/extension_swapping_file_sink.h"
#include "output/sinks/output_spool.h"
#include "output/writers/individual_results_writer.h"
#include "platform/file_mode.h"
#include "platform/test_system.h"
#include "testing/temp_dir.h"
#include "testing/test_writers.h"

namespace pelko {
namespace {

TEST(BasicWriterSink, PassesBytesAndClosesTheStream) {
  auto stream = std::make_shared<StringWriter>();
  auto sink = NewBasicWriterSink(stream);
  ASSERT_FALSE(sink->Open());
  auto n = sink->Write("abc");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 3u);
  EXPECT_FALSE(sink->Close());
  EXPECT_EQ(stream->Text(), "abc");
  EXPECT_EQ(stream->Closes(), 1);
}

TEST(BasicWriterSink, CloseReportsTheStreamsCloseError) {
  // Writes succeed and only Close fails, so the error seen below can come from nowhere but the
  // stream's own Close.
  struct FailingCloser : WriteCloser {
    Result<size_t> Write(std::string_view b) override { return b.size(); }
    Error Close() override { return Error::New("close out: input/output error"); }
  };
  auto sink = NewBasicWriterSink(std::make_shared<FailingCloser>());
  EXPECT_EQ(sink->Close().Text(), "close out: input/output error");
  auto plain = NewBasicWriterSink(std::make_shared<FailingWriter>());  // cannot be closed at all
  EXPECT_FALSE(plain->Close());
  // The stream's write error must come through the sink with its text unchanged.
  EXPECT_EQ(plain->Write("x").error().Text(), "write out: no space left on device");
}

TEST(ExtensionSwappingFileSink, TheNameHoldsTheOldFileUntilTheNewOneIsWhole) {
  TempDir dir;
  dir.WriteFile("a.json", "old content that is longer");
  auto factory = NewExtensionSwappingFileSinkFactory(".json");
  auto sink = factory->Sink(SinkParams{dir.Path("a.pdf")});
  ASSERT_TRUE(sink.ok());
  // The second sink covers an output with no earlier file, where the name must stay absent until
  // Close instead of keeping old content.
  auto fresh = factory->Sink(SinkParams{dir.Path("b.pdf")});
  ASSERT_TRUE(fresh.ok());
  EXPECT_FALSE(dir.Exists("b.json")) << "the factory touches no file";

  ASSERT_FALSE((*sink)->Open());
  ASSERT_TRUE((*sink)->Write("new").ok());
  // The old content is longer than the new, so writing over it in place would show up here or as a
  // leftover tail after Close.
  EXPECT_EQ(dir.ReadFile("a.json"), "old content that is longer") << "written before Close";
  ASSERT_FALSE((*sink)->Close());
  EXPECT_EQ(dir.ReadFile("a.json"), "new");

  ASSERT_FALSE((*fresh)->Open());
  ASSERT_TRUE((*fresh)->Write("part").ok());
  EXPECT_FALSE(dir.Exists("b.json"));
  ASSERT_FALSE((*fresh)->Close());
  Result<int> mode = FilePermissions(dir.Path("b.json"));
  ASSERT_TRUE(mode.ok()) << mode.error().Text();
  // The expected mode depends on the umask of the process running the test: with 022 it is 0644.
  EXPECT_EQ(*mode & 0777, 0666 & ~FileCreationMask());
  // The two entries are a.json and b.json.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")), {}), 2)
      << "no temporary file is left";
}

TEST(ExtensionSwappingFileSink, AnUnclosedSinkLeavesOnlyWhatWasThere) {
  TempDir dir;
  dir.WriteFile("a.json", "old");
  {
    // The inner scope destroys the sink before the checks, and its destructor is what removes the
    // temporary file.
    auto sink = NewExtensionSwappingFileSink(".json", dir.Path("a.pdf"));
    ASSERT_FALSE(sink->Open());
    ASSERT_TRUE(sink->Write("half a res").ok());
  }
  EXPECT_EQ(dir.ReadFile("a.json"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")), {}), 1);
}

TEST(ExtensionSwappingFileSink, ReportsCreationAndUnopenedUse) {
  TempDir dir;
  // Directory creation is off by default, so the missing parent makes Open fail. The error names
  // the destination, not the temporary file.
  auto sink = NewExtensionSwappingFileSink(".csv", dir.Path("missing/a.pdf"));
  EXPECT_EQ(sink->DestinationFilename(), dir.Path("missing/a.csv"));
  EXPECT_EQ(sink->Open().Text(),
            "open " + dir.Path("missing/a.csv") + ": no such file or directory");
  // After the failed Open the sink has no file, and both calls must report an error instead of
  // passing silently.
  EXPECT_TRUE(sink->Write("x").error());
  EXPECT_TRUE(sink->Close());
}

// A large result that arrived straight into its output's own temporary file (OutputSpool) is
// renamed into place as it is; a stream of another output, a stream in memory or a value of
// another kind is not taken and goes the usual way.
TEST(ExtensionSwappingFileSink, TakesWholeOnlyAResultThatArrivedInItsOwnFile) {
  TempDir dir;
  dir.WriteFile("a.ocr.txt", "old");
  // Plays the part of a download: spools the bytes beside `output`, rewinds so that a reader
  // starts at the first byte, and wraps the stream as a result. The result shares ownership of the
  // file, so the temporary file lasts as long as the result does.
  auto arrive = [&](const std::string& output, const std::string& bytes) {
    auto file = OutputSpool(dir.Path(output), false).Open();
    EXPECT_TRUE(file.ok()) << file.error().Text();
    EXPECT_TRUE((*file)->Write(bytes).ok());
    EXPECT_FALSE((*file)->Rewind());
    return ProcessingResult(std::shared_ptr<ReadCloser>(*file));
  };
  ProcessingResult own = arrive("a.ocr.txt", "the whole result");
  EXPECT_EQ(dir.ReadFile("a.ocr.txt"), "old") << "a result arrives beside its output";

  // This list stays alive to the end of the test and with it b's temporary file, which the last
  // count includes.
  const std::vector<std::pair<std::string, ProcessingResult>> refused = {
      {"another output's file", arrive("b.ocr.txt", "b's result")},
      {"a stream in memory", std::shared_ptr<ReadCloser>(std::make_shared<BytesReader>("bytes"))},
      {"not a stream", ClassificationResult{}},
  };
  for (const auto& [name, result] : refused) {
    SCOPED_TRACE(name);
    // Each case gets a new sink for a.ocr.txt, so one refusal cannot influence the next.
    EXPECT_FALSE(NewExtensionSwappingFileSink(".ocr.txt", dir.Path("a.pdf"))->TakeWhole(result));
  }

  // Through the writer: the pass-through formatter, which would copy from the stream's current
  // place, is not called at all.
  IndividualResultsWriter writer(NewExtensionSwappingFileSinkFactory(".ocr.txt"),
                                 std::make_unique<NoopResultsFormatter>());
  // The writer's factory turns a.pdf into a.ocr.txt, the name `own` was spooled for, so the sink
  // can take it.
  ASSERT_FALSE(writer.WriteResult(dir.Path("a.pdf"), own));
  EXPECT_EQ(dir.ReadFile("a.ocr.txt"), "the whole result");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")), {}), 2)
      << "a.ocr.txt and the untaken b's temporary file, still held";
}

TEST(OutputSpool, MakesTheOutputsDirectoriesWhenAsked) {
  TempDir dir;
  EXPECT_EQ(OutputSpool(dir.Path("out/a.json"), false).Open().error().Text(),
            "open " + dir.Path("out/a.json") + ": no such file or directory");
  // The spool object is gone after this statement; the returned stream alone keeps the temporary
  // file.
  auto file = OutputSpool(dir.Path("out/a.json"), true).Open();
  ASSERT_TRUE(file.ok()) << file.error().Text();
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path("out")));
  EXPECT_FALSE(dir.Exists("out/a.json")) << "nothing under the name until the result is taken";
}

}  // namespace
}  // namespace pelko
