#include "commands/create_classifier.h"

#include <gtest/gtest.h>

#include "testing/fake_resource_clients.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

using Calls = std::vector<std::string>;

TEST(CreateClassifierCmd, TrainsTheNewClassifierAndDeletesItWhenTrainingFails) {
  const Error taken = Error::New("a classifier named c exists");
  const Error badZip = Error::New("the samples are not a zip archive");
  const Error gone = Error::New("Delete \"/classifiers/c\": connection reset");
  const struct Case {
    const char* name;
    Error createErr, trainErr, deleteErr;
    Error err;
    Calls calls;
  } cases[] = {
      {"created and trained", {}, {}, {}, {}, {"Create c", "Train c: PK samples"}},
      {"creation fails: nothing else sent", taken, {}, {}, taken, {"Create c"}},
      {"training fails: deleted again",
       {},
       badZip,
       {},
       badZip,
       {"Create c", "Train c: PK samples", "Delete c"}},
      {"training and the clean-up fail: the training error",
       {},
       badZip,
       gone,
       badZip,
       {"Create c", "Train c: PK samples", "Delete c"}},
  };
  TempDir dir;
  dir.WriteFile("samples.zip", "PK samples");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakeClassifiers>();
    fake->createErr = c.createErr;
    fake->trainErr = c.trainErr;
    fake->deleteErrs = {c.deleteErr};
    auto archive = OpenForReading(dir.Path("samples.zip"));
    ASSERT_TRUE(archive.ok()) << archive.error().Text();
    CreateClassifierCmd cmd;
    cmd.Creator = fake;
    cmd.Trainer = fake;
    cmd.Deleter = fake;
    cmd.ClassifierName = "c";
    cmd.SamplesArchive = *archive;
    Error err = cmd.Execute(Context::Background());
    EXPECT_TRUE(err.SameAs(c.err)) << err.Text();
    EXPECT_EQ(fake->calls, c.calls);
    EXPECT_FALSE((*archive)->handle().valid()) << "the archive is closed on every way out";
  }
}

}  // namespace
}  // namespace pelko
