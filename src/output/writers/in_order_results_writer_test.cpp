/*
 * Checks the in-order writer through a recording writer placed below it, whose log shows what was
 * passed on and when. Each test names the inputs in the constructor, delivers outcomes in an order
 * of its own and compares the log with the expected sequence. The log belongs to the test and is
 * declared before the writer, because the recorder inside the writer keeps only a pointer to it.
 */
#include "output/writers/in_order_results_writer.h"

#include <gtest/gtest.h>

#include <variant>

namespace pelko {
namespace {

// A result that shows which one it is: a classification named `label`.
ProcessingResult labelled(std::string label) {
  ClassificationResult r;
  r.DocumentType = std::move(label);
  return r;
}

// Records the results it is given, as "name=label"; fails the write of `failOn`.
class RecordingWriter : public ResultsWriter {
 public:
  explicit RecordingWriter(std::vector<std::string>* log) : log_(log) {}
  Error Start() override { return Error(); }
  Error Finish() override {
    log_->push_back("finish");
    return Error();
  }
  Error WriteResult(const std::string& fileName, const ProcessingResult& result) override {
    // Logged before the outcome is decided, so a write that fails shows in the log too. std::get
    // throws for another kind of result, so the tests here pass classifications.
    log_->push_back(fileName + "=" + std::get<ClassificationResult>(result).DocumentType);
    return fileName == failOn ? Error::New("write failed") : Error();
  }
  std::string failOn;

 private:
  std::vector<std::string>* log_;
};

using Log = std::vector<std::string>;

TEST(InOrderResultsWriter, HoldsResultsUntilEveryEarlierInputHasEnded) {
  Log log;
  InOrderResultsWriter writer(std::make_unique<RecordingWriter>(&log), {"a", "b", "c", "d"});
  EXPECT_FALSE(writer.WriteResult("c", labelled("3")));
  EXPECT_FALSE(writer.WriteResult("b", labelled("2")));
  EXPECT_EQ(log, Log{}) << "a has not ended yet";
  // Skipping place 0 releases places 1 and 2 within this one call, b before c although c arrived
  // first.
  EXPECT_FALSE(writer.Skip("a"));
  EXPECT_EQ(log, (Log{"b=2", "c=3"}));
  EXPECT_FALSE(writer.WriteResult("d", labelled("4")));
  EXPECT_FALSE(writer.Finish());
  EXPECT_EQ(log, (Log{"b=2", "c=3", "d=4", "finish"}));
}

TEST(InOrderResultsWriter, AnInputNamedTwiceTakesItsPlacesInTurn) {
  Log log;
  InOrderResultsWriter writer(std::make_unique<RecordingWriter>(&log), {"x", "y", "x"});
  EXPECT_FALSE(writer.WriteResult("x", labelled("first")));
  // x holds places 0 and 2: the first result takes 0 and is written at once, the second takes 2
  // and waits for y at place 1.
  EXPECT_FALSE(writer.WriteResult("x", labelled("second")));
  EXPECT_EQ(log, (Log{"x=first"}));
  EXPECT_FALSE(writer.WriteResult("y", labelled("y")));
  EXPECT_EQ(log, (Log{"x=first", "y=y", "x=second"}));
}

TEST(InOrderResultsWriter, AWriteFailureIsReturnedAndStopsTheWriting) {
  Log log;
  auto inner = std::make_unique<RecordingWriter>(&log);
  inner->failOn = "a";
  InOrderResultsWriter writer(std::move(inner), {"a", "b", "c"});
  EXPECT_FALSE(writer.WriteResult("b", labelled("2")));
  // b is already held at place 1, so this call would write a and then b; the failure at a ends it
  // before b is reached.
  Error err = writer.WriteResult("a", labelled("1"));
  EXPECT_EQ(err.Text(), "write failed");
  // A skip writes nothing itself, yet it returns the error kept from the earlier write.
  EXPECT_EQ(writer.Skip("c").Text(), "write failed");
  EXPECT_EQ(log, (Log{"a=1"})) << "nothing after the failure";
  EXPECT_EQ(writer.PlacesPassedOn(), 0u) << "the failed result was not written";
}

// What a run's records rely on: a result still held when the run stops counts as not written.
TEST(InOrderResultsWriter, PlacesPassedOnTellsWhichResultsWereWritten) {
  Log log;
  InOrderResultsWriter writer(std::make_unique<RecordingWriter>(&log), {"a", "b", "c", "d"});
  EXPECT_FALSE(writer.WriteResult("a", labelled("1")));
  EXPECT_FALSE(writer.WriteResult("c", labelled("3")));
  EXPECT_FALSE(writer.WriteResult("d", labelled("4")));
  EXPECT_FALSE(writer.Finish());  // b never ended: c and d are dropped
  // Only place 0 was passed on. Place 1 has no outcome, so the count stays at 1 although places 2
  // and 3 have results.
  EXPECT_EQ(writer.PlacesPassedOn(), 1u);
  EXPECT_EQ(log, (Log{"a=1", "finish"}));
}

}  // namespace
}  // namespace pelko
