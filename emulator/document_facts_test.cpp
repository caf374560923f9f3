#include "document_facts.h"

#include <gtest/gtest.h>

#include "document_content.h"

namespace pelko::emulator {
namespace {

std::shared_ptr<const StoredBody> Store(const std::string& bytes) {
  std::unique_ptr<StoredBody> body = StoredBody::Create();
  EXPECT_TRUE(body && body->Append(bytes.data(), bytes.size()) && body->Finish());
  return body;
}

// A file on disk is recognised from its first kAnalysedBytes: a character cut there must not
// make a text file look binary. Its text is a whole-character prefix of that head, while size
// and hash are the whole file's.
TEST(AnalyseStored, FindsTheTypeInTheHeadWithoutACutCharacter) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const size_t head = kAnalysedBytes;
  struct Case {
    const char* name;
    std::string bytes;
    std::string type;
    size_t minText;  // the bounds of the text's length
    size_t maxText;
  };
  const Case cases[] = {
      {"cut after the lead byte", std::string(head - 1, 'a') + euro + "tail", "txt", head - 1,
       head - 1},
      {"cut after two bytes", std::string(head - 2, 'a') + euro + "tail", "txt", head - 2,
       head - 2},
      {"whole character at the end of the head", std::string(head - 3, 'a') + euro + "t", "txt",
       head - 3, head},
      {"a file of just the head keeps all of it", std::string(head - 3, 'a') + euro, "txt", head,
       head},
      {"short file", "Invoice Number: 7\n", "txt", 18, 18},
      {"binary head", std::string(head, '\0') + "text", "bin", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<const StoredBody> body = Store(c.bytes);
    ASSERT_TRUE(body);
    std::shared_ptr<const DocumentFacts> facts = AnalyseStored(body);
    EXPECT_EQ(facts->fileType, c.type);
    EXPECT_EQ(facts->size, c.bytes.size());
    EXPECT_EQ(facts->sha256, Sha256Hex(c.bytes));
    EXPECT_EQ(facts->content, body);
    if (c.type != "txt") continue;
    EXPECT_GE(facts->text.size(), c.minText);
    EXPECT_LE(facts->text.size(), c.maxText);
    EXPECT_TRUE(c.bytes.compare(0, facts->text.size(), facts->text) == 0) << "not a prefix";
    EXPECT_TRUE(IsValidUtf8(facts->text));
  }
}

TEST(AnalyseFile, AgreesWithAStoredCopyOfASmallFile) {
  for (const std::string& bytes :
       {std::string("Receipt\nTotal: 3.50\n"), std::string("\x89PNG..")}) {
    SCOPED_TRACE(bytes);
    std::shared_ptr<const DocumentFacts> inMemory = AnalyseFile(bytes);
    std::shared_ptr<const DocumentFacts> onDisk = AnalyseStored(Store(bytes));
    EXPECT_EQ(inMemory->fileType, onDisk->fileType);
    EXPECT_EQ(inMemory->sha256, onDisk->sha256);
    EXPECT_EQ(inMemory->text, onDisk->text);
    EXPECT_EQ(inMemory->size, bytes.size());
    EXPECT_EQ(inMemory->content, nullptr);
  }
}

}  // namespace
}  // namespace pelko::emulator
