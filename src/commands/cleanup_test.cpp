/*
 * Runs the cleanup command against ledgers written to a temporary directory and a fake document
 * client, then compares the error text, the printed line and the recorded delete calls. No
 * credentials are involved, because the test fills the command's fields itself instead of calling
 * initFromArgs.
 */
#include "commands/cleanup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "client/ledger_format.h"
#include "testing/fake_resource_clients.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

// The two accounts differ only in the second field, so the case with both shows that the same
// address is not enough for a ledger to match.
const LedgerAccount kAccount{"http://127.0.0.1:1", "client-1"};
const LedgerAccount kOtherAccount{"http://127.0.0.1:1", "client-2"};

// Builds a ledger's text with the helpers of the ledger format, so the test does not repeat that
// format: the header naming the account, then a line per created id, then a line per deleted id.
std::string ledger(const LedgerAccount& account, const std::vector<std::string>& created,
                   const std::vector<std::string>& deleted = {}) {
  std::string text = LedgerHeader(account);
  for (const auto& id : created) text += LedgerCreatedLine(id);
  for (const auto& id : deleted) text += LedgerDeletedLine(id);
  return text;
}

TEST(CleanupCmd, SaysHowManyDocumentsOfItsAccountWentOrWhyItStopped) {
  const Error busy = Error::New("document 1 is busy");
  const struct Case {
    const char* name;
    std::vector<std::pair<LedgerAccount, std::vector<std::string>>> ledgers;  // created ids
    // Handed to the fake as its scripted deletion errors: the single entry in the last case fails
    // the deletion of document 1, and document 2 still goes through.
    std::vector<Error> deleteErrs;
    std::string out;
    std::string err;
    std::vector<std::string> calls;
  } cases[] = {
      {"no ledgers: none, and said so",
       {},
       {},
       "Deleted 0 temporary documents left by earlier runs.\n",
       "",
       {}},
      {"only its own account's",
       {{kAccount, {"1", "2"}}, {kOtherAccount, {"9"}}},
       {},
       "Deleted 2 temporary documents left by earlier runs.\n",
       "",
       {"Delete 1", "Delete 2"}},
      {"a deletion fails: the others still go, nothing printed",
       {{kAccount, {"1", "2"}}},
       {busy},
       "",
       "cleanup failed: Error deleting document 1: document 1 is busy",
       {"Delete 1", "Delete 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string ledgers = dir.Path("ledgers");
    std::filesystem::create_directories(ledgers);
    int n = 0;
    for (const auto& [account, created] : c.ledgers) {
      // Each ledger gets a file of its own, 1.ledger, 2.ledger and so on, in the order of the
      // case.
      dir.WriteFile("ledgers/" + std::to_string(++n) + ".ledger", ledger(account, created));
    }
    auto fake = std::make_shared<FakeDocuments>();
    fake->deleteErrs = c.deleteErrs;
    CleanupCmd cmd;
    cmd.TemporaryDocuments.Deleter = fake;
    cmd.TemporaryDocuments.Directory = ledgers;
    cmd.TemporaryDocuments.Account = kAccount;
    std::ostringstream out;
    Error err = cmd.Execute(Context::Background(), out);
    EXPECT_EQ(err.Text(), c.err);
    EXPECT_EQ(out.str(), c.out);
    // Checks the order of the calls as well as their number.
    EXPECT_EQ(fake->calls, c.calls);
  }
}

}  // namespace
}  // namespace pelko
