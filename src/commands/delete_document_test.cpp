/*
 * Checks which calls DeleteDocumentCmd::Execute makes, and in what order, using a fake client that
 * records them. The rows cover given ids and the delete-all form, each with success, a failing
 * listing and a deletion that fails partway. The argument check and the command line setup are not
 * exercised here.
 */
#include "commands/delete_document.h"

#include <gtest/gtest.h>

#include "testing/fake_resource_clients.h"

namespace pelko {
namespace {

using Ids = std::vector<std::string>;

// Sets only the id, the one field the command reads.
Document document(std::string id) {
  Document d;
  d.Id = std::move(id);
  return d;
}

TEST(DeleteDocumentCmd, DeletesNothingUnlessEveryIdIsStoredThenEachInTurn) {
  const Error unavailable = Error::New("Get \"/documents\": service unavailable");
  const Error busy = Error::New("document b is busy");
  const struct Case {
    const char* name;
    Ids ids;
    bool all;
    Error getAllErr;
    // Taken in order of the deletions, not by id. {{}, busy} lets the first pass and fails the
    // second: that is b for the ids a, b, c, but a when all are deleted in the list order c, a, b.
    std::vector<Error> deleteErrs;
    std::string err;
    Ids calls;
  } cases[] = {
      {"every id stored", {"c", "a"}, false, {}, {}, "", {"GetAll", "Delete c", "Delete a"}},
      {"missing ones named in command-line order, repeats too, nothing deleted",
       {"x", "a", "A", "x"},
       false,
       {},
       {},
       "the following documents could not be found: x, A, x",
       {"GetAll"}},
      {"a repeat is sent again", {"a", "a"}, false, {}, {}, "", {"GetAll", "Delete a", "Delete a"}},
      {"the first failing deletion ends the run",
       {"a", "b", "c"},
       false,
       {},
       {{}, busy},
       busy.Text(),
       {"GetAll", "Delete a", "Delete b"}},
      {"listing fails", {"a"}, false, unavailable, {}, unavailable.Text(), {"GetAll"}},
      {"all: what the list holds, in its order",
       {},
       true,
       {},
       {},
       "",
       {"GetAll", "Delete c", "Delete a", "Delete b"}},
      {"all stops at a failure too",
       {},
       true,
       {},
       {{}, busy},
       busy.Text(),
       {"GetAll", "Delete c", "Delete a"}},
      {"all, listing fails", {}, true, unavailable, {}, unavailable.Text(), {"GetAll"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakeDocuments>();
    // The order is not alphabetical, so the delete-all rows can tell list order from sorted order.
    fake->list = {document("c"), document("a"), document("b")};
    fake->getAllErr = c.getAllErr;
    fake->deleteErrs = c.deleteErrs;
    DeleteDocumentCmd cmd;
    cmd.Client = fake;
    cmd.DocumentIDs = c.ids;
    cmd.DeleteAll = c.all;
    Error err = cmd.Execute(Context::Background());
    EXPECT_EQ(err.Text(), c.err);
    if (c.getAllErr) {
      EXPECT_TRUE(err.SameAs(c.getAllErr)) << "passed on unchanged";
    }
    // Picks out the rows where a deletion fails by their expected text.
    if (c.err == busy.Text()) {
      EXPECT_TRUE(err.SameAs(busy)) << "passed on unchanged";
    }
    EXPECT_EQ(fake->calls, c.calls);
  }
}

}  // namespace
}  // namespace pelko
