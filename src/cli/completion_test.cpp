#include "cli/completion.h"

#include <gtest/gtest.h>

#include "testing/test_application.h"

namespace pelko::cli {
namespace {

using Strings = std::vector<std::string>;

TEST(Completion, Candidates) {
  const struct Case {
    const char* name;
    Strings words;
    Strings candidates;
  } cases[] = {
      {"nothing typed", {""}, {"help", "read", "redact", "create", "login", "upload"}},
      {"no words at all", {}, {"help", "read", "redact", "create", "login", "upload"}},
      {"command prefix", {"re"}, {"read", "redact"}},
      {"sub-commands", {"create", ""}, {"extractor", "read-profile"}},
      {"sub-commands after a global flag and its value", {"-i", "x", "create", "e"}, {"extractor"}},
      {"flags of the path",
       {"redact", "--"},
       {"--client-id", "--client-secret", "--log-http", "--verbose", "--multiple-files",
        "--output-file", "--progress"}},
      {"flag prefix", {"read", "--f"}, {"--format"}},
      {"hidden flags are not offered", {"--help"}, {}},
      {"enum values after the flag", {"read", "--format", ""}, {"pdf", "kldoc", "txt"}},
      {"enum values after the short flag", {"read", "-f", "k"}, {"kldoc"}},
      {"enum values in one word", {"read", "--format=t"}, {"--format=txt"}},
      {"enum values after bash's split", {"read", "--format", "=", "p"}, {"pdf"}},
      {"enum values right after bash's equals", {"read", "--format", "="}, {"pdf", "kldoc", "txt"}},
      {"free value: let the shell complete files", {"read", "-o", ""}, {}},
      {"arguments: let the shell complete files", {"read", ""}, {}},
      {"after an unknown word", {"lst", ""}, {}},
      {"help: commands, not files",
       {"help", ""},
       {"help", "read", "redact", "create", "login", "upload"}},
      {"help: a command prefix", {"help", "re"}, {"read", "redact"}},
      {"help: sub-commands of the named group",
       {"help", "create", ""},
       {"extractor", "read-profile"}},
      {"help: after a global flag", {"-i", "x", "help", "create", "e"}, {"extractor"}},
      {"help: a leaf has nothing below", {"help", "read", ""}, {}},
      {"help: an unknown word", {"help", "lst", ""}, {}},
  };
  TestApplication t;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Completions(t.app, c.words), c.candidates);
  }
}

}  // namespace
}  // namespace pelko::cli
