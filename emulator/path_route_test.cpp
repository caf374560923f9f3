/*
 * Checks how request targets and form bodies are split and decoded, and which counting keys paths
 * give. The two larger tests run tables of cases, with SCOPED_TRACE naming the row that failed.
 */
#include "path_route.h"

#include <gtest/gtest.h>

namespace pelko::emulator {
namespace {

// Splitting has to come before decoding, or "a%2Fsamples" would become two segments. "%252F" shows
// the single pass: "%25" gives "%", and the "2F" behind it is left alone.
TEST(ParseTarget, SplitsOnRawSlashesAndDecodesEachSegmentOnce) {
  struct Case {
    const char* name;
    const char* target;
    std::vector<std::string> segments;
    std::map<std::string, std::string> query;
  };
  // A "+" stays a plus in the path but becomes a blank in the query, and a parameter without "=",
  // such as "x", has an empty value.
  const Case cases[] = {
      {"plain", "/documents", {"documents"}, {}},
      {"encoded slash stays in its segment",
       "/classifiers/a%2Fsamples",
       {"classifiers", "a/samples"},
       {}},
      {"decoded once only", "/extractors/%252F", {"extractors", "%2F"}, {}},
      {"blank and plus in a path", "/read-profiles/a%20b+c", {"read-profiles", "a b+c"}, {}},
      {"broken escapes kept", "/x/%zz%4", {"x", "%zz%4"}, {}},
      {"trailing slash gives an empty id", "/documents/", {"documents", ""}, {}},
      {"root", "/", {""}, {}},
      {"query decoded like a form",
       "/documents/d/reads?read-profile=my+profile%21&x",
       {"documents", "d", "reads"},
       {{"read-profile", "my profile!"}, {"x", ""}}},
      {"encoded question mark is part of the name",
       "/extractors/a%3Fb?c=1",
       {"extractors", "a?b"},
       {{"c", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathRoute route = ParseTarget(c.target);
    EXPECT_EQ(route.segments, c.segments);
    EXPECT_EQ(route.query, c.query);
  }
}

TEST(ParseTarget, KeepsTheRawPathWithoutTheQuery) {
  EXPECT_EQ(ParseTarget("/classifiers/a%2Fb?x=1").rawPath, "/classifiers/a%2Fb");
}

// Separators are encoded inside the values: "%26" must not end client_secret early, and "%2B"
// gives a plus where a bare "+" gives a blank.
TEST(ParseForm, DecodesTokenRequestBodies) {
  auto form = ParseForm("client_id=id%2B1&client_secret=a+b%26c&grant_type=client_credentials");
  EXPECT_EQ(form["client_id"], "id+1");
  EXPECT_EQ(form["client_secret"], "a b&c");
  EXPECT_EQ(form["grant_type"], "client_credentials");
}

TEST(RouteKey, ReplacesIdsAndNames) {
  struct Case {
    std::string method;
    std::vector<std::string> segments;
    std::string key;
  };
  // The segments are already decoded here, so "a/b" is one name and is replaced as a whole.
  const Case cases[] = {
      {"POST", {"oauth", "token"}, "POST /oauth/token"},
      {"GET", {"documents"}, "GET /documents"},
      {"DELETE", {"documents", "abc"}, "DELETE /documents/{id}"},
      {"POST", {"documents", "abc", "classify", "c"}, "POST /documents/{id}/classify/{name}"},
      {"PUT", {"documents", "abc", "reads"}, "PUT /documents/{id}/reads"},
      {"POST", {"classifiers", "a/b", "samples"}, "POST /classifiers/{name}/samples"},
      {"DELETE", {"read-profiles", "p"}, "DELETE /read-profiles/{name}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(RouteKey(c.method, c.segments), c.key);
  }
}

}  // namespace
}  // namespace pelko::emulator
