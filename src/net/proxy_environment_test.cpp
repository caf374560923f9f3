#include "net/proxy_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace pelko {
namespace {

// Saving, clearing and restoring all go by this list. A variable that ProxyFor starts to read must
// be added here, or the developer's own setting would leak into the results.
const char* const kVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                  "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                  "no_proxy",    "NO_PROXY",   "REQUEST_METHOD"};

// Clears every variable ProxyFor reads and puts the test process's values back at the end.
class ProxyEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      // The value is copied at once, because later setenv and unsetenv calls may invalidate the
      // pointer. A variable that was not set gets no entry.
      if (const char* v = std::getenv(name)) saved_[name] = v;
    }
  }
  void TearDown() override {
    for (const char* name : kVariables) {
      auto it = saved_.find(name);
      // A missing entry means the variable was not set before, so it is removed; setting it to an
      // empty string would not be the same, as UpperCaseHttpProxy tells the two apart.
      it != saved_.end() ? ::setenv(name, it->second.c_str(), 1) : ::unsetenv(name);
    }
  }
  void Set(const std::map<std::string, std::string>& vars) {
    // Everything is cleared first, so that a row sees neither the previous row's variables nor
    // those of the machine it runs on.
    for (const char* name : kVariables) ::unsetenv(name);
    for (const auto& [name, value] : vars) ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::map<std::string, std::string> saved_;
};

TEST_F(ProxyEnvironment, NamesTheProxyTheEnvironmentGives) {
  const std::string p = "http://proxy.test:3128";
  const struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string url;
    std::string want;
  } cases[] = {
      {"none set", {}, "https://api.pelko.example", ""},
      {"https_proxy", {{"https_proxy", p}}, "https://api.pelko.example", p},
      {"HTTPS_PROXY", {{"HTTPS_PROXY", p}}, "https://api.pelko.example", p},
      {"https_proxy does not serve http", {{"https_proxy", p}}, "http://127.0.0.1:9", ""},
      {"http_proxy", {{"http_proxy", p}}, "http://127.0.0.1:9/x", p},
      {"HTTP_PROXY", {{"HTTP_PROXY", p}}, "http://127.0.0.1:9", p},
      {"HTTP_PROXY in a CGI program",
       {{"HTTP_PROXY", p}, {"REQUEST_METHOD", "GET"}},
       "http://127.0.0.1:9",
       ""},
      {"all_proxy after the scheme's own",
       {{"all_proxy", "http://all:1"}, {"https_proxy", p}},
       "https://api.pelko.example",
       p},
      {"ALL_PROXY alone", {{"ALL_PROXY", p}}, "https://api.pelko.example", p},
      {"no_proxy names the host",
       {{"https_proxy", p}, {"no_proxy", "x, api.pelko.example"}},
       "https://api.pelko.example",
       ""},
      {"NO_PROXY names a parent domain",
       {{"https_proxy", p}, {"NO_PROXY", ".pelko.example"}},
       "https://api.pelko.example:443/",
       ""},
      {"no_proxy matches whole labels only",
       {{"https_proxy", p}, {"no_proxy", "ko.example"}},
       "https://api.pelko.example",
       p},
      {"no_proxy star", {{"http_proxy", p}, {"no_proxy", "*"}}, "http://localhost:1", ""},
      {"no_proxy an IP", {{"http_proxy", p}, {"no_proxy", "127.0.0.1"}}, "http://127.0.0.1:9", ""},
      {"user and password left out",
       {{"https_proxy", "http://me:pw@proxy.test:3128/"}},
       "https://api.pelko.example",
       "http://proxy.test:3128/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(c.env);
    EXPECT_EQ(ProxyFor(c.url), c.want);
  }
}

}  // namespace
}  // namespace pelko
