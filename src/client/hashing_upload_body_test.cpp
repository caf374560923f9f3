/*
 * Checks that a pass read to its end is recorded once, with the hash and size of just that pass,
 * at the read that reports the end. The fixture writes a real file, and its Recorder appends every
 * hash and size the body hands over to `ends_`. ReadThrough watches that same vector while it
 * drains the body, so a record made too early or too late fails there.
 */
#include "client/hashing_upload_body.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/file_stream.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

const std::string kAbcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

struct Ended {
  std::string sha256;
  int64_t size;
};

// Reads `body` to its end in pieces of `piece` bytes, checking at every read whether the end was
// recorded already: it must be exactly when the read that reports the end is made.
std::string ReadThrough(HashingUploadBody& body, const std::vector<Ended>& ends, size_t piece) {
  std::string out(piece, '\0'), all;
  // A count rather than zero, since a test may drain a body more than once and `ends` keeps the
  // earlier records.
  const size_t endsBefore = ends.size();
  for (;;) {
    EXPECT_EQ(ends.size(), endsBefore) << "recorded before the last byte was read";
    Result<size_t> n = body.Read(out.data(), out.size());
    EXPECT_TRUE(n.ok());
    if (!n.ok() || *n == 0) break;
    all.append(out.data(), *n);
  }
  EXPECT_EQ(ends.size(), endsBefore + 1) << "recorded when the end is reported";
  return all;
}

class HashingUploadBodyTest : public ::testing::Test {
 protected:
  std::shared_ptr<FileStream> File(const std::string& content) {
    std::string path = dir_.Path("upload");
    std::ofstream(path, std::ios::binary) << content;
    auto file = OpenForReading(path);
    EXPECT_TRUE(file.ok());
    return *file;
  }

  HashingUploadBody::EndHandler Recorder() {
    return [this](const std::string& sha256, int64_t size) {
      ends_.push_back({sha256, size});
      // Counted after the push, so the first record is number 101 and the second 102.
      return static_cast<uint64_t>(100 + ends_.size());
    };
  }

  TempDir dir_;
  std::vector<Ended> ends_;
};

TEST_F(HashingUploadBodyTest, RecordsHashAndSizeJustBeforeTheEnd) {
  HashingUploadBody body(File("abc"), Recorder());
  EXPECT_FALSE(body.Sequence().has_value());
  EXPECT_EQ(ReadThrough(body, ends_, 1), "abc");
  EXPECT_EQ(ends_.back().sha256, kAbcHash);
  EXPECT_EQ(ends_.back().size, 3);
  EXPECT_EQ(body.Sequence(), 101u);
  // Reading on after the end records nothing more.
  char c;
  EXPECT_EQ(*body.Read(&c, 1), 0u);
  EXPECT_EQ(ends_.size(), 1u);
}

TEST_F(HashingUploadBodyTest, EveryPassAfterARewindIsItsOwnRecord) {
  const std::string content(300000, 'x');
  HashingUploadBody body(File(content), Recorder());
  ASSERT_FALSE(body.Rewind());
  EXPECT_EQ(ReadThrough(body, ends_, 65536), content);
  // An attempt cut short, then a whole one.
  char part[10];
  // The 10 bytes read next do not reach the end, so they leave no record. If the Rewind after them
  // kept their state, the last pass would report 300010 bytes.
  ASSERT_FALSE(body.Rewind());
  ASSERT_EQ(*body.Read(part, sizeof part), sizeof part);
  ASSERT_FALSE(body.Rewind());
  EXPECT_FALSE(body.Sequence().has_value());
  EXPECT_EQ(ReadThrough(body, ends_, 4096), content);
  ASSERT_EQ(ends_.size(), 2u);
  EXPECT_EQ(ends_[0].sha256, ends_[1].sha256);
  EXPECT_EQ(ends_[1].size, 300000);
  EXPECT_EQ(body.Sequence(), 102u);
}

TEST_F(HashingUploadBodyTest, EmptyFileAndSourcesThatCannotGoBack) {
  HashingUploadBody empty(File(""), Recorder());
  EXPECT_EQ(ReadThrough(empty, ends_, 16), "");
  EXPECT_EQ(ends_.back().sha256,
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(ends_.back().size, 0);

  HashingUploadBody memory(std::make_shared<BytesReader>("abc"), Recorder());
  // An Error is true when it holds one: the in-memory reader cannot go back. The failed Rewind
  // leaves the body readable, so one pass still works.
  EXPECT_TRUE(memory.Rewind());
  EXPECT_EQ(memory.File(), nullptr);
  EXPECT_EQ(ReadThrough(memory, ends_, 2), "abc");
  EXPECT_EQ(ends_.back().sha256, kAbcHash);
}

}  // namespace
}  // namespace pelko
