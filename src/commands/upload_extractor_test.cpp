/*
 * Runs Execute against a fake extractors client, with and without a rejection, and checks the
 * returned error, the bytes sent and the closed file.
 */
#include "commands/upload_extractor.h"

#include <gtest/gtest.h>

#include "net/error_checker.h"
#include "testing/fake_resource_clients.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

TEST(UploadExtractorCmd, SendsTheFileAsItIsAndPassesARejectionOnUnchanged) {
  DetailedErrorResponse body;
  body.Detail = "the configuration is invalid";
  body.Errors = {{{"Module_ID", "m1"}, {"Messages", {"x"}}}};
  // A typed error carrying the module details, the kind that could be turned into a report; a
  // plain error would not show that Execute leaves it alone.
  const Error rejection = Error::Typed(body.Text(), body);
  TempDir dir;
  dir.WriteFile("x.fpxlc", "<config/>");
  for (const Error& createErr : {Error(), rejection}) {
    SCOPED_TRACE(createErr.Text());
    auto fake = std::make_shared<FakeExtractors>();
    fake->createErr = createErr;
    auto file = OpenForReading(dir.Path("x.fpxlc"));
    ASSERT_TRUE(file.ok()) << file.error().Text();
    UploadExtractorCmd cmd;
    cmd.ExtractorCreator = fake;
    cmd.ExtractorName = "x";
    cmd.ExtractorContent = *file;
    Error err = cmd.Execute(Context::Background());
    EXPECT_TRUE(err.SameAs(createErr)) << "not turned into a report: " << err.Text();
    // The same single call is expected in both rounds, so a rejection leads to no second attempt.
    EXPECT_EQ(fake->calls, std::vector<std::string>{"Create x: <config/>"});
    EXPECT_EQ((*file)->fd(), -1);
  }
}

}  // namespace
}  // namespace pelko
