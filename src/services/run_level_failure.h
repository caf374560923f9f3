#pragma once

#include <functional>
#include <mutex>

#include "base/error.h"

namespace pelko {

// Tells a file's failure that every other file of the run would meet too, so that a run which
// goes on past failing files stops at the first one instead of repeating it for each file: the
// service refusing the credentials (401) or the access (403), or answering 404 for the extractor,
// classifier or read profile the run names. A 404 may as well mean that the file's own document
// is gone, so it counts only when `resourceMissing` confirms that a named resource is absent.
// That check is made at most once per run (the first 404), its answer kept for the later ones.
// Thread-safe: workers ask at once.
class RunLevelFailures {
 public:
  // True when the account positively lacks a resource the run names; false when they are all
  // there or the check itself failed (the failure is then taken as the file's alone).
  using ResourceCheck = std::function<bool()>;

  explicit RunLevelFailures(ResourceCheck resourceMissing);

  bool operator()(const Error& fileErr);

 private:
  ResourceCheck resourceMissing_;
  std::once_flag checked_;
  bool missing_ = false;
};

}  // namespace pelko
