/*
 * Runs ParseUrl over two tables of literal URLs. One compares the parsed fields with expected
 * values, the other checks that the error text quotes the refused input.
 */
#include "net/url.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

// The same table for each platform's parser: what pelko sends must not depend on the platform.
TEST(ParseUrl, GivesThePartsOfTheRequestLine) {
  // Only `text` goes in. `hostPort` leaves out the scheme's default port, as in the first row, and
  // `target` is "/" when the URL has no path.
  struct Case {
    std::string text, scheme, host;
    int port;
    std::string hostPort, target;
  } cases[] = {
      {"https://api.pelko.example/documents", "https", "api.pelko.example", 443,
       "api.pelko.example", "/documents"},
      {"http://127.0.0.1:19072/documents/a%2Fb/extract/x?read-profile=de", "http", "127.0.0.1",
       19072, "127.0.0.1:19072", "/documents/a%2Fb/extract/x?read-profile=de"},
      {"https://localhost:8443", "https", "localhost", 8443, "localhost:8443", "/"},
      {"http://[::1]:8080/x", "http", "::1", 8080, "[::1]:8080", "/x"},
      {"https://host/caf\xc3\xa9", "https", "host", 443, "host", "/caf%c3%a9"},
      {"HTTP://host/x#fragment", "http", "host", 80, "host", "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = ParseUrl(c.text);
    // ASSERT ends the test here, because the result holds no Url to read after a failure.
    ASSERT_TRUE(url.ok()) << url.error().Text();
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->hostPort, c.hostPort);
    EXPECT_EQ(url->target, c.target);
  }
}

TEST(ParseUrl, RefusesWhatCannotBeSent) {
  for (const char* text : {"not a url", "https://:443/x", "https://host:99999/x",
                           "https://host:port/x", "https://host/a b"}) {
    SCOPED_TRACE(text);
    auto url = ParseUrl(text);
    ASSERT_FALSE(url.ok());
    // Just the prefix is compared, which leaves the wording of the reason to each parser.
    EXPECT_TRUE(url.error().Text().starts_with("parse \"" + std::string(text) + "\": "))
        << url.error().Text();
  }
}

}  // namespace
}  // namespace pelko
