/*
 * Feeds outcomes to the ordering writer out of order and reads back what reached the writer below
 * it. That inner writer logs its calls into a vector owned by the test, so the log stays readable
 * after the ordering writer has taken ownership. Looking at the log between calls shows when a
 * held result goes out, and not just in which order.
 */
#include "output/writers/in_order_results_writer.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

// Records the results it is given, as "name=value"; fails the write of `failOn`.
class RecordingWriter : public ResultsWriter {
 public:
  // The log is borrowed and must outlive the writer, so each test declares it first.
  explicit RecordingWriter(std::vector<std::string>* log) : log_(log) {}
  Error Start() override { return Error(); }
  Error Finish() override {
    log_->push_back("finish");
    return Error();
  }
  Error WriteResult(const std::string& fileName, const std::any& result) override {
    // The cast throws unless the result holds exactly a std::string, which is why the tests wrap
    // their literals. Logging comes before the failure is decided, so a failed write shows in the
    // log too.
    log_->push_back(fileName + "=" + std::any_cast<std::string>(result));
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
  EXPECT_FALSE(writer.WriteResult("c", std::string("3")));
  EXPECT_FALSE(writer.WriteResult("b", std::string("2")));
  EXPECT_EQ(log, Log{}) << "a has not ended yet";
  // Fills place 0 while places 1 and 2 are already done, so this single call writes two results.
  EXPECT_FALSE(writer.Skip("a"));
  EXPECT_EQ(log, (Log{"b=2", "c=3"}));
  EXPECT_FALSE(writer.WriteResult("d", std::string("4")));
  EXPECT_FALSE(writer.Finish());
  EXPECT_EQ(log, (Log{"b=2", "c=3", "d=4", "finish"}));
}

TEST(InOrderResultsWriter, AnInputNamedTwiceTakesItsPlacesInTurn) {
  Log log;
  InOrderResultsWriter writer(std::make_unique<RecordingWriter>(&log), {"x", "y", "x"});
  EXPECT_FALSE(writer.WriteResult("x", std::string("first")));
  // Takes place 2, the second one of x, and has to wait for y at place 1.
  EXPECT_FALSE(writer.WriteResult("x", std::string("second")));
  EXPECT_EQ(log, (Log{"x=first"}));
  EXPECT_FALSE(writer.WriteResult("y", std::string("y")));
  EXPECT_EQ(log, (Log{"x=first", "y=y", "x=second"}));
}

TEST(InOrderResultsWriter, AWriteFailureIsReturnedAndStopsTheWriting) {
  Log log;
  auto inner = std::make_unique<RecordingWriter>(&log);
  // Set before the move, while the test still holds the writer.
  inner->failOn = "a";
  InOrderResultsWriter writer(std::move(inner), {"a", "b", "c"});
  EXPECT_FALSE(writer.WriteResult("b", std::string("2")));
  Error err = writer.WriteResult("a", std::string("1"));
  EXPECT_EQ(err.Text(), "write failed");
  // The skip itself cannot fail; it returns the kept error, and the waiting result of b stays
  // unwritten.
  EXPECT_EQ(writer.Skip("c").Text(), "write failed");
  EXPECT_EQ(log, (Log{"a=1"})) << "nothing after the failure";
  EXPECT_EQ(writer.PlacesPassedOn(), 0u) << "the failed result was not written";
}

// What a run's records rely on: a result still held when the run stops counts as not written.
TEST(InOrderResultsWriter, PlacesPassedOnTellsWhichResultsWereWritten) {
  Log log;
  InOrderResultsWriter writer(std::make_unique<RecordingWriter>(&log), {"a", "b", "c", "d"});
  EXPECT_FALSE(writer.WriteResult("a", std::string("1")));
  EXPECT_FALSE(writer.WriteResult("c", std::string("3")));
  EXPECT_FALSE(writer.WriteResult("d", std::string("4")));
  EXPECT_FALSE(writer.Finish());  // b never ended: c and d are dropped
  // Just a's place counts: `next_` stopped at index 1, where b has no outcome.
  EXPECT_EQ(writer.PlacesPassedOn(), 1u);
  EXPECT_EQ(log, (Log{"a=1", "finish"}));
}

}  // namespace
}  // namespace pelko
