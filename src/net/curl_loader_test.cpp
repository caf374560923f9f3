#include "net/curl_loader.h"

#include <gtest/gtest.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/curl_http_doer.h"
#include "net/curl_url.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

bool LibcurlIsMapped() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* p) {
        if (std::string(info->dlpi_name).find("/libcurl") != std::string::npos) {
          *static_cast<bool*>(p) = true;
        }
        return 0;
      },
      &found);
  return found;
}

// Each test body runs in a fresh copy of this test program (the "threadsafe" death-test style
// re-executes it), so libcurl is not yet loaded there whatever earlier tests did; the child
// reports through its exit status and standard error.

TEST(CurlLoaderDeathTest, LoadsLibcurlOnlyOnFirstUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (LibcurlIsMapped()) {
          std::fputs("libcurl was loaded at start-up\n", stderr);
          std::_Exit(1);
        }
        auto url = CurlUrl::Parse("http://127.0.0.1:9/a/b?c=d");
        if (!url.ok() || url->Target() != "/a/b?c=d" || !LibcurlIsMapped()) {
          std::fputs("libcurl not usable after first use\n", stderr);
          std::_Exit(2);
        }
        std::fputs("loaded on demand\n", stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "loaded on demand");
}

TEST(CurlLoaderDeathTest, UnloadableLibraryFailsTheFirstRequestWithTheLoadersReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A file that is no shared object, found first through LD_LIBRARY_PATH by the child.
  TempDir temp("pelko-curl-loader-");
  fs::path dir = temp.path();
  std::ofstream(dir / "libcurl.so.4") << "not a library\n";
  const char* old = std::getenv("LD_LIBRARY_PATH");
  std::string saved = old != nullptr ? old : "";
  ::setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
  EXPECT_EXIT(
      {
        Error loadErr = CurlLoadError();
        auto url = CurlUrl::Parse("http://127.0.0.1:9/");
        CurlHttpDoer client;
        Request req;
        req.method = "GET";
        req.url = "http://127.0.0.1:9/x";
        auto resp = client.Do(req);
        std::fprintf(stderr, "load: %s\nparse: %s\ndo: %s\n", loadErr.Text().c_str(),
                     url.error().Text().c_str(), resp.error().Text().c_str());
        std::_Exit(loadErr && !url.ok() && !resp.ok() ? 3 : 4);
      },
      ::testing::ExitedWithCode(3),
      "load: cannot load libcurl.so.4: [^\n]*libcurl.so.4: [^\n]+\n"
      "parse: cannot load libcurl.so.4: [^\n]+\n"
      "do: Get \"http://127.0.0.1:9/x\": cannot load libcurl.so.4: [^\n]+\n");
  if (old != nullptr) {
    ::setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  } else {
    ::unsetenv("LD_LIBRARY_PATH");
  }
}

}  // namespace
}  // namespace pelko
