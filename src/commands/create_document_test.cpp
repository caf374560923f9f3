#include "commands/create_document.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/fake_resource_clients.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

using Calls = std::vector<std::string>;

class CreateDocumentCmdTest : public ::testing::Test {
 protected:
  CreateDocumentCmdTest() : here_(dir_.path()) {
    dir_.WriteFile("a.pdf", "aaa");
    dir_.WriteFile("b.pdf", "bbbbb");
    cmd_.Creator = fake_;
  }

  Error Execute() { return cmd_.Execute(Context::Background(), out_); }

  TempDir dir_;
  ChangeDir here_;
  std::shared_ptr<FakeDocuments> fake_ = std::make_shared<FakeDocuments>();
  CreateDocumentCmd cmd_;
  std::ostringstream out_;
};

TEST_F(CreateDocumentCmdTest, PrintsOneRowPerStoredFileOnceAllAreStored) {
  cmd_.DocumentPaths = {"b.pdf", "a.pdf"};
  fake_->created = {Document{"7", 5, "f00d", "pdf"}};
  Error err = Execute();
  ASSERT_TRUE(err.ok()) << err.Text();
  EXPECT_EQ(out_.str(), "  File   ID     Size  Type  SHA256  \n" + std::string(40, '-') +
                            "\n"
                            "  b.pdf      7     5  pdf   f00d    \n"
                            "  a.pdf  doc-2     3  pdf   sha-2   \n");
  EXPECT_EQ(fake_->calls, (Calls{"Create: bbbbb", "Create: aaa"}));
  for (const auto& stream : fake_->createdFrom) {
    EXPECT_FALSE(dynamic_cast<FileStream&>(*stream).handle().valid()) << "each file closed";
  }
}

TEST_F(CreateDocumentCmdTest, NoFilesGiveTheHeaderAlone) {
  Error err = Execute();
  ASSERT_TRUE(err.ok()) << err.Text();
  EXPECT_EQ(out_.str(), "  File  ID  Size  Type  SHA256  \n" + std::string(36, '-') + "\n");
  EXPECT_TRUE(fake_->calls.empty());
}

TEST_F(CreateDocumentCmdTest, TheFirstFailureEndsTheRunWithoutATable) {
  const Error full = Error::New("all document slots are full");
  const struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::vector<Result<Document>> created;
    std::string err;
    Calls calls;
  } cases[] = {
      {"a file that cannot be opened; the third not tried",
       {"a.pdf", "gone.pdf", "b.pdf"},
       {},
       "unable to create document from file 'gone.pdf': no such file or directory",
       {"Create: aaa"}},
      {"a file the service does not store",
       {"a.pdf", "b.pdf", "a.pdf"},
       {Document{"1", 3, "sha-1", "pdf"}, full},
       "unable to create document from file 'b.pdf': all document slots are full",
       {"Create: aaa", "Create: bbbbb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_ = std::make_shared<FakeDocuments>();
    fake_->created = c.created;
    cmd_.Creator = fake_;
    cmd_.DocumentPaths = c.paths;
    out_.str("");
    Error err = Execute();
    EXPECT_EQ(err.Text(), c.err);
    EXPECT_EQ(fake_->calls, c.calls);
    EXPECT_EQ(out_.str(), "");
    for (const auto& stream : fake_->createdFrom) {
      EXPECT_FALSE(dynamic_cast<FileStream&>(*stream).handle().valid()) << "closed on failure too";
    }
  }
}

TEST(ShortenDocumentPath, WholeUpToFortyBytes) {
  const std::string forty = "dir/" + std::string(32, 'x') + ".pdf";
  ASSERT_EQ(forty.size(), 40u);
  EXPECT_EQ(ShortenDocumentPath(forty), forty);
  EXPECT_EQ(ShortenDocumentPath("d" + forty), "..." + forty.substr(3));
  EXPECT_EQ(ShortenDocumentPath("d" + forty).size(), 40u);
  EXPECT_EQ(ShortenDocumentPath(""), "");
}

}  // namespace
}  // namespace pelko
