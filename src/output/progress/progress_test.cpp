/*
 * Checks the bar's text, the display's erasing and the handler's ordering by what reaches a
 * stream. StringWriter collects that output in memory, while one test goes through a
 * pseudo-terminal to get a real width. Where the redraw thread runs, the number of drawings
 * depends on timing, so those tests look at the end of the output or wait on a latch instead of
 * expecting one full text. FakeResultsWriter records the calls it gets, which shows what the
 * handler passed on and in what order.
 */
#include <gtest/gtest.h>

#include <latch>

#include "base/context.h"
#include "output/progress/progress_bar.h"
#include "output/progress/progress_display.h"
#include "output/progress/progress_handler.h"
#include "platform/file_stream.h"
#include "platform/test_system.h"
#include "testing/test_writers.h"

namespace pelko {
namespace {

// Builds the expected bar without the code under test. The brackets add two characters, so
// `filled`, `empty` and the head must add up to 68 to match a 70-character bar.
std::string bar(int filled, bool head, int empty) {
  std::string inner(static_cast<size_t>(filled), '=');
  if (head) inner += '>';
  inner.append(static_cast<size_t>(empty), '-');
  return "[" + inner + "]";
}

TEST(ProgressBarLine, Cases) {
  struct Case {
    int count;
    int total;
    std::string want;
  };
  // A full bar has no head, because '>' is drawn only while fewer than 70 cells are filled. With 2
  // of 70 the head sits at index 1, right behind "[", which leaves 67 dashes before "]".
  const Case cases[] = {
      {0, 8, "Processing file [0/8] " + bar(0, false, 68)},
      {3, 8, "Processing file [3/8] [" + std::string(24, '=') + ">" + std::string(43, '-') + "]"},
      {8, 8, "Processing file [8/8] " + bar(68, false, 0)},
      {4, 4, "Processing file [4/4] " + bar(68, false, 0)},
      {1, 70, "Processing file [1/70] " + bar(0, false, 68)},  // the head hides under "["
      {2, 70, "Processing file [2/70] [>" + std::string(67, '-') + "]"},
      {69, 70, "Processing file [69/70] " + bar(67, true, 0)},
      {0, 0, "Processing file [0/0] " + bar(0, false, 68)},  // an empty run: an empty bar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::string line = ProgressBarLine(c.count, c.total);
    EXPECT_EQ(line, c.want);
    // The first "] " closes the counter, so the bar starts two characters after it.
    EXPECT_EQ(line.substr(line.find("] ") + 2).size(), 70u) << "the bar is 70 characters";
  }
}

TEST(ProgressBar, CountNeverPassesTheTotal) {
  ProgressBar bar(4);
  // The fifth call finds the count at 4 of 4 and must leave it there.
  for (int i = 0; i < 5; ++i) bar.Increment();
  EXPECT_EQ(bar.Count(), 4);
  EXPECT_EQ(bar.Line(), ProgressBarLine(4, 4));
}

TEST(ProgressDisplay, EachDrawingErasesThePreviousOne) {
  auto out = std::make_shared<StringWriter>();
  ProgressDisplay display(out, FileHandle());
  display.Draw();
  EXPECT_EQ(out->Text(), "") << "nothing to draw, nothing written";
  auto bar = display.AddBar(2);
  display.Draw();
  bar->Increment();
  display.Draw();
  // The first drawing has nothing to erase; the second erases exactly one line, since without a
  // screen each bar counts as one.
  EXPECT_EQ(out->Text(),
            ProgressBarLine(0, 2) + "\n\x1b[0A\x1b[2K\r" + ProgressBarLine(1, 2) + "\n");
}

// A pseudo-terminal 40 columns wide: a bar line of 92 characters takes three screen lines.
TEST(ProgressDisplay, WrappedLinesAreCountedWithTheTerminalWidth) {
  auto pseudoTerminal = OpenPseudoTerminal(40);
  ASSERT_TRUE(pseudoTerminal.ok()) << pseudoTerminal.error().Text();
  auto [master, slave] = *pseudoTerminal;
  auto out = std::make_shared<FileStream>(slave, "pty");
  {
    // The inner scope destroys the display before its stream is closed. Start is not called here,
    // so the destructor draws nothing and the two Draw calls account for all the output.
    ProgressDisplay display(out, slave);
    display.AddBar(3);
    display.Draw();
    display.Draw();
  }
  EXPECT_FALSE(out->Close());
  std::string seen = ReadAvailable(master);
  CloseFile(master);
  // The terminal turns "\n" into "\r\n" on output.
  const std::string line = ProgressBarLine(0, 3);
  const std::string erase = "\x1b[0A\x1b[2K\r";
  EXPECT_EQ(seen, line + "\r\n" + erase + erase + erase + line + "\r\n");
}

// Counts its calls and what the error stream held when Finish ran.
class FakeResultsWriter : public ResultsWriter {
 public:
  explicit FakeResultsWriter(std::shared_ptr<StringWriter> err) : err_(std::move(err)) {}
  Error Finish() override {
    calls.push_back("finish");
    // Copies the stream's text at this moment, so that a test can tell what was drawn before
    // Finish from what came after it.
    errAtFinish = err_->Text();
    return finishError;
  }
  Error Start() override {
    calls.push_back("start");
    return Error();
  }
  Error WriteResult(const std::string& fileName, const ProcessingResult&) override {
    calls.push_back("write " + fileName);
    return writeError;
  }
  std::vector<std::string> calls;
  std::string errAtFinish;
  // A default Error stands for success; a test sets one of these to see whether the handler hands
  // it back.
  Error writeError;
  Error finishError;

 private:
  std::shared_ptr<StringWriter> err_;
};

// Four files end, one of them with an error, and the bar must still reach 4/4: a failed file
// advances it too. The failed b.pdf has no "write" entry, because the handler calls Skip for it
// rather than WriteResult.
TEST(ProgressHandler, WithTheBarDrawsTheFinalCountBeforeTheWriterFinishes) {
  auto err = std::make_shared<StringWriter>();
  auto writer = std::make_shared<FakeResultsWriter>(err);
  auto handler = NewProgressHandler(writer, true, err);
  ASSERT_FALSE(handler->NotifyStart(4));
  ASSERT_FALSE(handler->Notify("a.pdf", ClassificationResult{}));
  ASSERT_FALSE(handler->NotifyErr("b.pdf", Error::New("failed")));
  ASSERT_FALSE(handler->Notify("c.pdf", ClassificationResult{}));
  ASSERT_FALSE(handler->Notify("d.pdf", ClassificationResult{}));
  ASSERT_FALSE(handler->NotifyFinish());
  EXPECT_EQ(writer->calls, (std::vector<std::string>{"start", "write a.pdf", "write c.pdf",
                                                     "write d.pdf", "finish"}));
  const std::string last = ProgressBarLine(4, 4) + "\n";
  EXPECT_TRUE(writer->errAtFinish.ends_with(last)) << writer->errAtFinish;
  EXPECT_EQ(err->Text(), writer->errAtFinish) << "nothing drawn after the writer finished";
  EXPECT_EQ(err->Text().find("failed"), std::string::npos) << "file errors are not printed";
}

TEST(ProgressHandler, RedrawsWhileTheRunGoesOn) {
  // A writer whose stream counts writes lets the test wait for the redraw thread without sleeps.
  class CountdownWriter : public Writer {
   public:
    explicit CountdownWriter(std::latch& drawn) : drawn_(drawn) {}
    Result<size_t> Write(std::string_view bytes) override {
      // The display writes again about every 10 ms, but the latch starts at 1 and must not be
      // counted below zero, so only the first write counts it down.
      if (!done_) {
        done_ = true;
        drawn_.count_down();
      }
      return bytes.size();
    }

   private:
    std::latch& drawn_;
    bool done_ = false;  // only the redraw thread writes
  };
  // Declared before the stream that keeps a reference to it, so it is destroyed after that stream.
  std::latch drawn(1);
  auto out = std::make_shared<CountdownWriter>(drawn);
  auto writer = std::make_shared<FakeResultsWriter>(std::make_shared<StringWriter>());
  auto handler = NewProgressHandler(writer, true, out);
  ASSERT_FALSE(handler->NotifyStart(2));
  // Blocks until the first drawing; were the thread not drawing by itself, the test would hang
  // here rather than fail.
  drawn.wait();  // drawn by the redraw thread, before any stop
  ASSERT_FALSE(handler->NotifyFinish());
}

TEST(ProgressHandler, WithoutTheBarNothingReachesTheStream) {
  auto err = std::make_shared<StringWriter>();
  auto writer = std::make_shared<FakeResultsWriter>(err);
  writer->writeError = Error::New("write a.json: disk full");
  writer->finishError = Error::New("close failed");
  auto handler = NewProgressHandler(writer, false, err);
  ASSERT_FALSE(handler->NotifyStart(2));
  EXPECT_EQ(handler->Notify("a.pdf", ClassificationResult{}).Text(), "write a.json: disk full");
  // The file's own error is not returned: the result is the outcome of the writer's Skip, which
  // succeeds here.
  EXPECT_FALSE(handler->NotifyErr("b.pdf", Error::New("failed")));
  EXPECT_EQ(handler->NotifyFinish().Text(), "close failed");
  EXPECT_EQ(err->Text(), "");
  EXPECT_EQ(err->Writes(), 0);
}

TEST(ProgressHandler, PrintsFileErrorsUntilTheRunStops) {
  auto err = std::make_shared<StringWriter>();
  auto writer = std::make_shared<FakeResultsWriter>(err);
  auto handler = NewProgressHandler(writer, false, err, true);
  ASSERT_FALSE(handler->NotifyStart(4));
  ASSERT_FALSE(handler->NotifyErr("a.pdf", Error::New("Error reading file a.pdf: unreadable")));
  // The cancellation is wrapped in another message, so this passes only if the handler looks at
  // the root cause and not at the outer error.
  ASSERT_FALSE(handler->NotifyErr("b.pdf", Error::Wrap(ErrCanceled(), "Error reading file b.pdf")));
  handler->NotifyStopping();
  ASSERT_FALSE(handler->NotifyErr("c.pdf", Error::New("Error reading file c.pdf: not found")));
  ASSERT_FALSE(handler->NotifyErr("d.pdf", Error::New("Error reading file d.pdf: not found")));
  ASSERT_FALSE(handler->NotifyFinish());
  EXPECT_EQ(err->Text(), "Error reading file a.pdf: unreadable\n")
      << "neither the cancelled file nor any after the stop";
}

TEST(ProgressHandler, EmptyRunWithTheBarShowsAnEmptyBar) {
  auto err = std::make_shared<StringWriter>();
  auto writer = std::make_shared<FakeResultsWriter>(err);
  auto handler = NewProgressHandler(writer, true, err);
  // A total of 0 skips the division and leaves no cell filled. Even if the run finishes before the
  // first timed drawing, Stop still makes its last one, so there is output to check.
  ASSERT_FALSE(handler->NotifyStart(0));
  ASSERT_FALSE(handler->NotifyFinish());
  EXPECT_TRUE(err->Text().ends_with("Processing file [0/0] [" + std::string(68, '-') + "]\n"));
}

TEST(ProgressHandler, NotificationsBeforeStartFail) {
  auto err = std::make_shared<StringWriter>();
  auto writer = std::make_shared<FakeResultsWriter>(err);
  // The bar is switched on but not made until NotifyStart, so the check of `started` has to come
  // before the bar is advanced; otherwise a null pointer would be used.
  auto handler = NewProgressHandler(writer, true, err);
  EXPECT_EQ(handler->Notify("a", ClassificationResult{}).Text(),
            "NotifyStart must be called before Notify");
  EXPECT_EQ(handler->NotifyErr("a", Error::New("x")).Text(),
            "NotifyStart must be called before NotifyErr");
  EXPECT_EQ(handler->NotifyFinish().Text(), "NotifyStart must be called before NotifyFinish");
  EXPECT_TRUE(writer->calls.empty());
  EXPECT_EQ(err->Text(), "");
}

TEST(ProgressHandler, WaitingIsSaidOnceAndMarksTheBarWhileItLasts) {
  for (bool withBar : {false, true}) {
    SCOPED_TRACE(withBar ? "with the bar" : "without the bar");
    auto err = std::make_shared<StringWriter>();
    auto writer = std::make_shared<FakeResultsWriter>(err);
    auto handler = NewProgressHandler(writer, withBar, err);
    // The display has no bars at this point and writes the message as it is, with no erase
    // sequence, so the text can be compared exactly even in the run with the bar.
    handler->NotifyWaiting(true);  // before the run starts: no bar yet
    handler->NotifyWaiting(false);
    EXPECT_EQ(err->Text(), "Waiting for free document slots...\n");
    ASSERT_FALSE(handler->NotifyStart(2));
    // The message has already been said, so this second wait only marks the bar, and without a bar
    // it has no visible effect.
    handler->NotifyWaiting(true);
    ASSERT_FALSE(handler->Notify("a.pdf", ClassificationResult{}));
    handler->NotifyWaiting(false);
    ASSERT_FALSE(handler->NotifyFinish());
    const std::string text = err->Text();
    // The search starts at offset 1 to pass over the one message at offset 0. The mark behind the
    // bar begins with a small "w", so it does not match.
    EXPECT_EQ(text.find("Waiting for free document slots...", 1), std::string::npos)
        << "said once: " << text;
    if (withBar) {
      // One of two files was reported, hence 1/2. The last drawing starts after the mark was taken
      // off, so the line must end right behind the bar.
      EXPECT_TRUE(text.ends_with(ProgressBarLine(1, 2) + "\n")) << "no longer marked: " << text;
    } else {
      EXPECT_EQ(text, "Waiting for free document slots...\n");
    }
  }
}

TEST(ProgressBar, WaitingMarksTheLine) {
  ProgressBar bar(3);
  bar.Increment();
  bar.SetWaiting(true);
  // The mark follows the finished bar and leaves the count and the 70 characters as they were.
  EXPECT_EQ(bar.Line(), ProgressBarLine(1, 3) + " (waiting for free document slots)");
  bar.SetWaiting(false);
  EXPECT_EQ(bar.Line(), ProgressBarLine(1, 3));
}

}  // namespace
}  // namespace pelko
