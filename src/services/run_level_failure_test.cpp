/*
 * Feeds RunLevelFailures errors wrapped the way a run wraps them, and counts the resource checks
 * as well as the answers. The counts show that only a 404 costs a lookup, and that workers asking
 * together share one.
 */
#include "services/run_level_failure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "net/error_checker.h"

namespace pelko {
namespace {

// A file's error as the service stack gives it: the service's answer wrapped with the file.
Error FileError(int status) {
  Error answer = Error::Typed("the service says no", basicErrorResponse{"no", status});
  return Error::Wrap(answer, "Error extracting file a.pdf");
}

TEST(RunLevelFailures, TellsFailuresOfEveryFileByStatusAndA404ByLookingTheResourceUp) {
  // The 422, 409 and transport rows set resourceMissing to true, so a lookup made for them by
  // mistake would change both the answer and the count.
  const struct Case {
    const char* name;
    Error err;
    bool resourceMissing;
    bool want;
    int checks;
  } cases[] = {
      {"credentials refused", FileError(401), false, true, 0},
      {"access refused", FileError(403), false, true, 0},
      {"the named resource missing", FileError(404), true, true, 1},
      {"a 404 while the resources are there: the document is gone", FileError(404), false, false,
       1},
      {"a service failure of the file", FileError(422), true, false, 0},
      {"a full account is not for this check", FileError(409), true, false, 0},
      {"a transport error", Error::New("connection refused"), true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int checks = 0;
    // Each case needs its own object, since the first answer to a 404 is kept for good.
    RunLevelFailures failures([&] {
      ++checks;
      return c.resourceMissing;
    });
    EXPECT_EQ(failures(c.err), c.want);
    EXPECT_EQ(checks, c.checks);
  }
}

TEST(RunLevelFailures, LooksTheResourcesUpOnceForAllWorkers) {
  std::atomic<int> checks{0};
  RunLevelFailures failures([&] {
    ++checks;
    return true;
  });
  std::atomic<int> stopping{0};
  {
    // Leaving this scope joins the jthreads, so both counters are final when they are compared
    // below.
    std::vector<std::jthread> workers;
    for (int i = 0; i < 8; ++i) {
      workers.emplace_back([&] {
        if (failures(FileError(404))) ++stopping;
      });
    }
  }
  EXPECT_EQ(checks.load(), 1);
  EXPECT_EQ(stopping.load(), 8);
}

TEST(RunLevelFailures, WithoutACheckA404IsTheFilesOwn) {
  RunLevelFailures failures(nullptr);
  // An empty std::function would throw if called, so the 404 has to be answered before the lookup.
  EXPECT_FALSE(failures(FileError(404)));
  EXPECT_TRUE(failures(FileError(401)));
}

}  // namespace
}  // namespace pelko
