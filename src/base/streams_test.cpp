/*
 * Exercises the stream helpers on memory, on a counting stub and on real files in a temporary
 * directory.
 */
#include "base/streams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/file_stream.h"

namespace pelko {
namespace {

// Close returns an error on purpose, to show that TryClose carries on regardless.
class CountingCloser : public ReadCloser {
 public:
  Result<size_t> Read(char*, size_t) override { return size_t{0}; }
  Error Close() override {
    ++closes;
    return Error::New("ignored");
  }
  int closes = 0;
};

TEST(Streams, BytesReaderSharesAndReadsToEnd) {
  auto bytes = std::make_shared<const std::string>("hello world");
  // The readers share one buffer but have separate offsets: after a takes 5 of 11 bytes, b still
  // starts at the first.
  BytesReader a(bytes), b(bytes);
  char buf[5];
  ASSERT_EQ(*a.Read(buf, 5), 5u);
  EXPECT_EQ(a.Unread(), " world");
  EXPECT_EQ(*ReadAll(b), "hello world");
  EXPECT_EQ(*ReadAll(a), " world");
  EXPECT_EQ(a.Shared().get(), bytes.get());
}

TEST(Streams, TryCloseClosesWhatCanBeClosedAndSkipsNulls) {
  auto c = std::make_shared<CountingCloser>();
  std::shared_ptr<CountingCloser> none;
  int notClosable = 3;
  // The shared pointer and the raw pointer to the same object close it once each, giving 2; the
  // int pointer compiles to no action.
  TryClose(c, none, &notClosable, c.get());
  EXPECT_EQ(c->closes, 2);
}

TEST(Streams, OpenErrorsReadLikeTheSystemsOwn) {
  auto r = OpenForReading("/nonexistent-dir/x.pdf");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(), "open /nonexistent-dir/x.pdf: no such file or directory");
}

TEST(Streams, CreateTruncatesAndCopyRoundTrips) {
  auto dir = std::filesystem::temp_directory_path() / ("streams_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "f.txt").string();
  {
    // Leaving this scope drops the last pointer, which closes the file before it is created again.
    auto f = CreateFile(path);
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE((*f)->Write("a long first content").ok());
  }
  auto f = CreateFile(path);
  ASSERT_TRUE(f.ok());
  // Without truncation, 15 of the first 20 bytes would remain after "short".
  BytesReader src(std::string("short"));
  EXPECT_EQ(*Copy(**f, src), 5u);
  ASSERT_TRUE((*f)->Close().ok());
  auto in = OpenForReading(path);
  ASSERT_TRUE(in.ok());
  EXPECT_EQ((*in)->Size(), 5);
  EXPECT_EQ(*ReadAll(**in), "short");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pelko
