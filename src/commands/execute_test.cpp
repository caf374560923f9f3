/*
 * Fixes the exact text that ExecuteWithMessage and ReportError write, and the error or status they
 * return. Both tests are tables that write to a string stream in place of standard error, so every
 * blank, full stop and line feed counts.
 */
#include "commands/execute.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/context.h"

namespace pelko {
namespace {

TEST(ExecuteWithMessage, FramesTheOperation) {
  const struct Case {
    const char* name;
    std::string message;
    bool fails;
    std::string printed;
  } cases[] = {
      {"blank added", "Deleting extractor 'x'...", false, "Deleting extractor 'x'... [OK]\n"},
      {"no second blank", "Deleting all documents... ", false, "Deleting all documents... [OK]\n"},
      {"empty message", "", false, " [OK]\n"},
      {"failure", "Creating classifier 'c'... ", true, "Creating classifier 'c'... [FAILED]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream err;
    Error failure = Error::New("boom");
    // Captured inside the operation, because once ExecuteWithMessage returns the stream also holds
    // the status. Adding the expected status to it must give the whole line, which proves that
    // nothing but the message was written beforehand.
    std::string seenBeforeRun;
    Error result = ExecuteWithMessage(
        c.message,
        [&] {
          seenBeforeRun = err.str();
          return c.fails ? failure : Error();
        },
        err);
    EXPECT_EQ(err.str(), c.printed);
    EXPECT_EQ(seenBeforeRun + (c.fails ? "[FAILED]\n" : "[OK]\n"), c.printed)
        << "the message comes first, without a line feed";
    EXPECT_TRUE(c.fails ? result.SameAs(failure) : result.ok());
  }
}

// The full stop depends on the last character alone: "report\n" ends in a line feed, so the stop
// lands on a line of its own. Cancellation is recognised by identity through two layers of
// wrapping, while a new error with the same text is reported with status 1.
TEST(ReportError, LinesAndStatuses) {
  const struct Case {
    const char* name;
    Error err;
    int status;
    std::string printed;
  } cases[] = {
      {"no error", Error(), 0, ""},
      {"full stop added", Error::New("must select a subcommand of 'list'"), 1,
       "Error: must select a subcommand of 'list'.\n"},
      {"no second full stop", Error::New("Please specify either --all or the IDs."), 1,
       "Error: Please specify either --all or the IDs.\n"},
      {"wrapped text", Error::Wrap(Error::New("file does not exist"), "redaction failed"), 1,
       "Error: redaction failed: file does not exist.\n"},
      {"report ending in a line feed", Error::New("report\n"), 1, "Error: report\n.\n"},
      {"cancellation is quiet", ErrCanceled(), 0, ""},
      {"wrapped cancellation is quiet",
       Error::Wrap(Error::Wrap(ErrCanceled(), "Post \"x\""), "extraction failed"), 0, ""},
      {"same text, other identity", Error::New(ErrCanceled().Text()), 1,
       "Error: context canceled.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    EXPECT_EQ(ReportError(c.err, out), c.status);
    EXPECT_EQ(out.str(), c.printed);
  }
}

}  // namespace
}  // namespace pelko
