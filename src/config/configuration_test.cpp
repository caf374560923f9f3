/*
 * Pins the exact text that is written and the shapes that are accepted on reading. Everything runs
 * on strings in memory, through NewConfiguration, Serialise and DeserialiseConfiguration. Written
 * values are checked both as text and by reading them back, because a value can survive the round
 * trip here and still be quoted differently from what is intended.
 */
#include "config/configuration.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

// Compares the complete text, so a change to key order, indentation or the final newline shows up
// here.
TEST(Configuration, LoginFileIsFiveLines) {
  auto text = NewConfiguration("my-client", "s3cr3t-value").Serialise();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "credentials:\n"
            "- key: default\n"
            "  url: default\n"
            "  clientId: my-client\n"
            "  clientSecret: s3cr3t-value\n");
}

// Near misses sit beside the real forms: 0x1F is quoted but 0x is not, and 1e9 is quoted but 1e5f
// is not. These mark the edges of the number rules.
TEST(Configuration, ValuesRoundTripAndArePlainOnlyWhereYamlReadsThemBack) {
  const struct Case {
    std::string value;
    std::string written;  // as it stands after "clientId: "
  } cases[] = {
      {"123", "\"123\""},
      {"007", "\"007\""},
      {"0x1F", "\"0x1F\""},
      {"1.5", "\"1.5\""},
      {"1e9", "\"1e9\""},
      {".inf", "\".inf\""},
      {"-12", "\"-12\""},
      {"12:30", "\"12:30\""},
      {"1_000", "\"1_000\""},
      {"0b101", "\"0b101\""},
      {"0o17", "\"0o17\""},
      {"+.inf", "\"+.inf\""},
      {"1.2.3", "\"1.2.3\""},
      {"2001-1-5", "\"2001-1-5\""},
      {"12e", "12e"},
      {"1e5f", "1e5f"},
      {"v1.2", "v1.2"},
      {"0x", "0x"},
      {"true", "\"true\""},
      {"No", "\"No\""},
      {"off", "\"off\""},
      {"null", "\"null\""},
      {"~", "\"~\""},
      {"", "\"\""},
      {"2001-12-14", "\"2001-12-14\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"a: b", "\"a: b\""},
      {"a #b", "\"a #b\""},
      {"key:", "\"key:\""},
      {"-x", "\"-x\""},
      {"#x", "\"#x\""},
      {"@x", "\"@x\""},
      {"*x", "\"*x\""},
      {"say \"hi\"", "say \"hi\""},
      {"back\\slash", "back\\slash"},
      {"two\nlines\t", "\"two\\u000alines\\u0009\""},
      {"caf\u00e9", "\"caf\u00e9\""},
      {"4f3c0e2a-1b2c-4d5e-8f90-a1b2c3d4e5f6", "4f3c0e2a-1b2c-4d5e-8f90-a1b2c3d4e5f6"},
      {"plain_id-42", "plain_id-42"},
      {"a:b", "a:b"},
      {"x#y", "x#y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto text = NewConfiguration(c.value, "secret").Serialise();
    ASSERT_TRUE(text.ok());
    // The key before the value and the newline after it make this a whole-line match, so missing
    // quotes or trailing text cannot slip through.
    EXPECT_NE(text->find("  clientId: " + c.written + "\n"), std::string::npos) << *text;
    auto back = DeserialiseConfiguration(*text);
    ASSERT_TRUE(back.ok()) << back.error().Text();
    // Must stop the test on failure, since the next line indexes the first entry.
    ASSERT_EQ(back->Credentials.size(), 1u);
    EXPECT_EQ(back->Credentials[0].Id, c.value);
  }
}

// The byte 0xff never occurs in UTF-8. It sits in the last field written, which shows that a late
// failure still fails the whole call.
TEST(Configuration, InvalidUtf8CannotBeWritten) {
  auto text = NewConfiguration("id", "bad\xff").Serialise();
  EXPECT_FALSE(text.ok());
}

// The expected credentials are compared in failing cases too: with a bad second entry, the first
// must still be returned beside the error.
TEST(Configuration, Reading) {
  const struct Case {
    const char* name;
    std::string yaml;
    ApiCredentialsList credentials;
    bool fails;
  } cases[] = {
      {"extra keys are ignored",
       "version: 2\ncredentials:\n- key: k\n  url: u\n  clientId: i\n  clientSecret: s\n  "
       "region: eu\n",
       {{"k", "u", "i", "s"}},
       false},
      {"missing keys and nulls are empty",
       "credentials:\n- clientId: 12\n  clientSecret: ~\n",
       {{"", "", "12", ""}},
       false},
      {"entries keep file order",
       "credentials:\n  - clientId: a\n    clientSecret: b\n  - clientId: c\n",
       {{"", "", "a", "b"}, {"", "", "c", ""}},
       false},
      {"empty file", "", {}, false},
      {"no credentials", "other: 1\n", {}, false},
      {"credentials as a single text", "credentials: text\n", {}, true},
      {"a bad entry keeps those before it",
       "credentials:\n- clientId: a\n- clientId: [1, 2]\n",
       {{"", "", "a", ""}},
       true},
      {"not YAML", "credentials: [\n", {}, true},
      {"not a map", "- a\n- b\n", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = DeserialiseConfiguration(c.yaml);
    EXPECT_EQ(!config.ok(), c.fails) << config.error().Text();
    // A value has to be present even when reading failed, and the comparison below dereferences
    // it.
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->Credentials, c.credentials);
  }
}

}  // namespace
}  // namespace pelko
