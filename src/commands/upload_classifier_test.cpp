/*
 * Runs Execute on a real temporary file with a fake client, once accepting and once refusing the
 * upload.
 */
#include "commands/upload_classifier.h"

#include <gtest/gtest.h>

#include "testing/fake_resource_clients.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

TEST(UploadClassifierCmd, SendsTheFileAsItIsAndClosesIt) {
  const Error refused = Error::New("the classifier file is damaged");
  TempDir dir;
  // The length is given because the text holds a zero byte: without it the string would end after
  // "clf".
  dir.WriteFile("c.clf", std::string("clf\0bytes\r\n", 11));
  for (const Error& uploadErr : {Error(), refused}) {
    SCOPED_TRACE(uploadErr.Text());
    auto fake = std::make_shared<FakeClassifiers>();
    fake->uploadErr = uploadErr;
    auto file = OpenForReading(dir.Path("c.clf"));
    ASSERT_TRUE(file.ok()) << file.error().Text();
    UploadClassifierCmd cmd;
    cmd.Uploader = fake;
    cmd.ClassifierName = "c";
    cmd.ClassifierContents = *file;
    Error err = cmd.Execute(Context::Background());
    EXPECT_TRUE(err.SameAs(uploadErr)) << err.Text();
    EXPECT_EQ(fake->calls,
              std::vector<std::string>{"Upload c: " + std::string("clf\0bytes\r\n", 11)});
    // The test's own pointer keeps the stream object alive, so its descriptor can still be checked
    // after Execute.
    EXPECT_EQ((*file)->fd(), -1);
  }
}

}  // namespace
}  // namespace pelko
