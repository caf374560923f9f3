/*
 * Checks that the pass-through formatter copies a stream byte for byte, closes it once whether or
 * not the copy works, and refuses what it can't copy. The tests keep their own pointer to a
 * CountingReader, so its close count can still be read after WriteResult returns.
 */
#include "output/formatters/noop_results_formatter.h"

#include <gtest/gtest.h>

#include "client/results/results.h"
#include "testing/test_writers.h"

namespace pelko {
namespace {

// A stream that counts its closes and can fail its reads.
class CountingReader : public ReadCloser {
 public:
  CountingReader(std::string bytes, bool failRead) : bytes_(std::move(bytes)), fail_(failRead) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (fail_) return Error::New("read a.pdf: input/output error");
    return bytes_.Read(buf, n);
  }
  Error Close() override {
    ++closes;
    return Error();
  }
  // A count rather than a flag, so that a second close would show as well as a missing one.
  int closes = 0;

 private:
  BytesReader bytes_;
  bool fail_;
};

TEST(NoopResultsFormatter, CopiesTheStreamUnchangedAndClosesIt) {
  NoopResultsFormatter f;
  StringWriter out;
  // The length is given because the text holds a zero byte, where a plain C string would end: 3 +
  // 4 + 1 + 4 = 12 bytes.
  auto stream = std::make_shared<CountingReader>(std::string("\xEF\xBB\xBFtext\0more", 12), false);
  ASSERT_FALSE(f.WriteResult(out, "a.txt", std::shared_ptr<ReadCloser>(stream), IncludeHeader));
  ASSERT_FALSE(f.Flush(out));
  EXPECT_EQ(out.Text(), std::string("\xEF\xBB\xBFtext\0more", 12));
  EXPECT_EQ(stream->closes, 1);
}

TEST(NoopResultsFormatter, ClosesAlsoWhenTheCopyFails) {
  NoopResultsFormatter f;
  StringWriter out;
  auto stream = std::make_shared<CountingReader>("x", true);
  EXPECT_EQ(f.WriteResult(out, "a", std::shared_ptr<ReadCloser>(stream), 0).Text(),
            "read a.pdf: input/output error");
  EXPECT_EQ(stream->closes, 1);

  // Here reading works and writing fails, so the close is checked for both sides of the copy.
  auto good = std::make_shared<CountingReader>("x", false);
  FailingWriter failing;
  EXPECT_EQ(f.WriteResult(failing, "a", std::shared_ptr<ReadCloser>(good), 0).Text(),
            "write out: no space left on device");
  EXPECT_EQ(good->closes, 1);
}

TEST(NoopResultsFormatter, RefusesOtherValuesNamingTheirType) {
  struct Case {
    ProcessingResult value;
    const char* want;
  };
  const Case cases[] = {
      {ClassificationResult{}, "Unexpected type: ClassificationResult"},
      {ExtractionResult{}, "Unexpected type: ExtractionResult"},
      {std::shared_ptr<ReadCloser>(), "Unexpected type: <nil>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    NoopResultsFormatter f;
    StringWriter out;
    EXPECT_EQ(f.WriteResult(out, "a", c.value, 0).Text(), c.want);
    EXPECT_EQ(out.Text(), "");
  }
}

}  // namespace
}  // namespace pelko
