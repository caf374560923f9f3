/*
 * Drives a fully built ApiClient against a scripted platform sender, so the real stack in between
 * is exercised: the token request, the headers it sets and the typing of error answers. The
 * scripted answers stand in the order in which the requests are expected.
 */
#include "client/api_client.h"

#include <gtest/gtest.h>

#include "base/version.h"
#include "net/error_checker.h"
#include "testing/fake_http_doer.h"

namespace pelko {
namespace {

TEST(NewApiClient, EveryClientSendsThroughTheAuthorisedStack) {
  // The first answer feeds the token request that the stack makes by itself ahead of the first
  // resource call; the other five serve the GetAll calls below.
  auto platform = std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{
      {200, R"({"access_token":"tok","expires_in":3600})", {}, {}},
      {200, R"({"classifiers":[{"name":"c"}]})", {}, {}},
      {200, R"({"documents":[]})", {}, {}},
      {200, R"({"extractors":[]})", {}, {}},
      {200, R"({"modules":[]})", {}, {}},
      {200, R"({"read-profiles":[]})", {}, {}},
  });
  ApiClient api = NewApiClient(platform, "https://api.test", "id", "secret", nullptr);
  Context ctx = Context::Background();
  Result<ClassifierList> classifiers = api.Classifiers->GetAll(ctx);
  ASSERT_TRUE(classifiers.ok()) << classifiers.error().Text();
  EXPECT_TRUE(classifiers->Contains("c"));
  ASSERT_TRUE(api.Documents->GetAll(ctx).ok());
  ASSERT_TRUE(api.Extractors->GetAll(ctx).ok());
  ASSERT_TRUE(api.Modules->GetAll(ctx).ok());
  ASSERT_TRUE(api.ReadProfiles->GetAll(ctx).ok());

  std::vector<RecordedRequest> reqs = platform->Requests();
  // Five calls make six requests: the token is fetched once and then reused.
  ASSERT_EQ(reqs.size(), 6u);
  EXPECT_EQ(reqs[0].url, "https://api.test/oauth/token");
  const char* paths[] = {"/classifiers", "/documents", "/extractors", "/modules", "/read-profiles"};
  // Request 0 is the token request, so the paths are shifted by one: reqs[1] belongs to paths[0].
  for (size_t i = 1; i < reqs.size(); ++i) {
    SCOPED_TRACE(reqs[i].url);
    EXPECT_EQ(reqs[i].url, std::string("https://api.test") + paths[i - 1]);
    EXPECT_EQ(reqs[i].header.Get("Authorization"), "Bearer tok");
    EXPECT_EQ(reqs[i].header.Get("User-Agent"), std::string("pelko-cli/") + Version);
  }
}

// A 400 must come through the stack still typed as DetailedErrorResponse, since
// buildDetailedErrorMessage depends on that type.
TEST(NewApiClient, RejectedDefinitionStaysRecognisable) {
  auto platform = std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{
      {200, R"({"access_token":"tok","expires_in":3600})", {}, {}},
      {400,
       R"({"title":"Bad Request","status":400,"detail":"invalid modules","errors":[{}]})",
       {},
       {}},
  });
  ApiClient api = NewApiClient(platform, "https://api.test", "id", "secret", nullptr);
  ExtractorTemplate t;
  t.Modules.push_back(ModuleTemplate{"m", {}, {}});
  Error err = api.Extractors->CreateFromModules(Context::Background(), "ex", t);
  const DetailedErrorResponse* detailed = err.As<DetailedErrorResponse>();
  ASSERT_NE(detailed, nullptr) << err.Text();
  EXPECT_EQ(detailed->Detail, "invalid modules");
  EXPECT_EQ(err.Text(), "invalid modules");
}

}  // namespace
}  // namespace pelko
