/*
 * Runs CheckReportFiles on real files in a temporary directory. The table covers what an existing
 * report may contain, for both kinds, and that the check leaves it unchanged; the last test covers
 * a report that does not exist yet.
 */
#include "commands/report_files.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace pelko {
namespace {

// An existing file is replaced by a report only when its first bytes could begin a report of
// that kind, so that a document the shell put in the place of a forgotten name is kept.
TEST(CheckReportFiles, AnExistingFileMustLookLikeAReportOfItsKind) {
  // The length 10 keeps the NUL in each name. The check reads 65536 bytes, which is 6553 whole
  // names and 6 bytes of the next, so the head ends without a NUL and passes only because it is
  // full.
  std::string longList;
  while (longList.size() < 70000) longList += std::string("name-0000\0", 10);
  const std::string notAList =
      "--failed-list 'r' holds something other than a list of file names; choose another file";
  const std::string notASummary =
      "--summary-json 'r' holds something other than a JSON summary; choose another file";
  // Contents with a NUL give their length, since a plain literal would end at the first one.
  const struct Case {
    const char* name;
    bool summary;  // --summary-json, else --failed-list
    std::string content;
    std::string err;
  } cases[] = {
      {"names, one a line", false, "a.pdf\nb.pdf\n", ""},
      {"empty", false, "", ""},
      {"names each ended by NUL", false, std::string("a\0b\0", 4), ""},
      {"NUL-ended names cut off after 64 KiB mid-name", false, longList, ""},
      {"a NUL first", false, std::string("\0a\0", 3), notAList},
      {"an empty NUL-ended name", false, std::string("a\0\0b\0", 5), notAList},
      {"a last name without its NUL", false, std::string("a\0b", 3), notAList},
      {"a PDF", false, std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n\0\0\0\n", 18), notAList},
      {"a JSON object", true, "{\n  \"command\": \"read\"\n}\n", ""},
      {"an object after white space", true, " \r\n\t{}", ""},
      {"white space only", true, " \n", ""},
      {"a JSON array", true, "[]", notASummary},
      {"a PDF as the summary", true, "%PDF-1.4\n", notASummary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Working inside the directory keeps the path in the messages to a bare 'r'.
    ChangeDir here(dir.path());
    dir.WriteFile("r", c.content);
    BatchFlags batch;
    (c.summary ? batch.summaryJson : batch.failedList) = "r";
    EXPECT_EQ(CheckReportFiles(batch, {}, {"a.pdf"}).Text(), c.err);
    EXPECT_EQ(dir.ReadFile("r"), c.content) << "looked at, never changed";
  }
}

// Neither file has an identity here, and two empty identities compare equal, so the check must
// accept a missing report before it compares inputs.
TEST(CheckReportFiles, AReportNamingAMissingInputIsTakenAsANewFile) {
  TempDir dir;
  ChangeDir here(dir.path());
  BatchFlags batch;
  batch.failedList = "gone.pdf";
  EXPECT_TRUE(CheckReportFiles(batch, {}, {"gone.pdf"}).ok());
}

}  // namespace
}  // namespace pelko
