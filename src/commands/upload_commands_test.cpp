// The commands that store a file made elsewhere under a name, its bytes as they are.

#include <gtest/gtest.h>

#include <utility>

#include "commands/upload_classifier.h"
#include "commands/upload_extractor.h"
#include "net/error_checker.h"
#include "testing/fake_resource_clients.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

// What a test needs of one command: its types, a file of its kind, how the command is given the
// client, the name "n" and the file, how the client is made to refuse it and with what, and the
// call the client records before the file's bytes.
struct UploadClassifier {
  static constexpr const char* kTitle = "Classifier";
  using Cmd = UploadClassifierCmd;
  using Fake = FakeClassifiers;
  static std::string Bytes() { return std::string("clf\0bytes\r\n", 11); }
  static void Wire(Cmd& cmd, const std::shared_ptr<Fake>& fake, std::shared_ptr<FileStream> file) {
    cmd.Uploader = fake;
    cmd.ClassifierName = "n";
    cmd.ClassifierContents = std::move(file);
  }
  static void Refuse(Fake& fake, const Error& err) { fake.uploadErr = err; }
  static Error Refusal() { return Error::New("the classifier file is damaged"); }
  static constexpr const char* kCall = "Upload n: ";
};

struct UploadExtractor {
  static constexpr const char* kTitle = "Extractor";
  using Cmd = UploadExtractorCmd;
  using Fake = FakeExtractors;
  static std::string Bytes() { return "<config/>"; }
  static void Wire(Cmd& cmd, const std::shared_ptr<Fake>& fake, std::shared_ptr<FileStream> file) {
    cmd.ExtractorCreator = fake;
    cmd.ExtractorName = "n";
    cmd.ExtractorContent = std::move(file);
  }
  static void Refuse(Fake& fake, const Error& err) { fake.createErr = err; }
  // A rejection by module: passed on as it is, not turned into a report as create does.
  static Error Refusal() {
    DetailedErrorResponse body;
    body.Detail = "the configuration is invalid";
    body.Errors = {{{"Module_ID", "m1"}, {"Messages", {"x"}}}};
    return Error::Typed(body.Text(), body);
  }
  static constexpr const char* kCall = "Create n: ";
};

struct TraitsName {
  template <typename T>
  static std::string GetName(int) {
    return T::kTitle;
  }
};

template <typename T>
class UploadCmd : public ::testing::Test {};
using AllUploads = ::testing::Types<UploadClassifier, UploadExtractor>;
TYPED_TEST_SUITE(UploadCmd, AllUploads, TraitsName);

TYPED_TEST(UploadCmd, SendsTheFileAsItIsPassesARefusalOnUnchangedAndClosesTheFile) {
  using T = TypeParam;
  TempDir dir;
  dir.WriteFile("upload", T::Bytes());
  for (const Error& refusal : {Error(), T::Refusal()}) {
    SCOPED_TRACE(refusal.Text());
    auto fake = std::make_shared<typename T::Fake>();
    T::Refuse(*fake, refusal);
    auto file = OpenForReading(dir.Path("upload"));
    ASSERT_TRUE(file.ok()) << file.error().Text();
    typename T::Cmd cmd;
    T::Wire(cmd, fake, *file);
    Error err = cmd.Execute(Context::Background());
    EXPECT_TRUE(err.SameAs(refusal)) << "passed on unchanged: " << err.Text();
    EXPECT_EQ(fake->calls, std::vector<std::string>{T::kCall + T::Bytes()});
    EXPECT_FALSE((*file)->handle().valid()) << "closed";
  }
}

}  // namespace
}  // namespace pelko
