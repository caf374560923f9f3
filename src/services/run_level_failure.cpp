/*
 * Sorts a file's error by the HTTP status of its root cause, and consults the resource check only
 * where a 404 leaves the answer open.
 */
#include "services/run_level_failure.h"

#include "net/error_checker.h"

namespace pelko {

namespace {

constexpr int kUnauthorized = 401;
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;

}  // namespace

RunLevelFailures::RunLevelFailures(ResourceCheck resourceMissing)
    : resourceMissing_(std::move(resourceMissing)) {}

bool RunLevelFailures::operator()(const Error& fileErr) {
  const int status = HttpStatusOf(fileErr.RootCause());
  if (status == kUnauthorized || status == kForbidden) return true;
  if (status != kNotFound || !resourceMissing_) return false;
  // Callers that arrive during the check block here until it ends, so missing_ is read without a
  // lock.
  std::call_once(checked_, [this] { missing_ = resourceMissing_(); });
  return missing_;
}

}  // namespace pelko
