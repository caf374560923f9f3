#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "base/streams.h"
#include "pool/pool.h"

namespace pelko {

// The work done on one open file; returns the value to hand on to the progress handler.
using FileOperation = std::function<Result<std::any>(std::shared_ptr<ReadCloser> file)>;

// The job body shared by the parallel services: opens `fileName`, runs `operation` on it and
// closes the file on every way out, also when an exception passes through. Any error, the open
// error included, comes back wrapped in `messageFormat` (a printf form with one %s, filled with
// `fileName` as given), so its text reads "Error reading file a.pdf: cause".
ProcessorFunc NewFileJob(std::string fileName, const char* messageFormat, FileOperation operation);

// Moves a typed result into the std::any form that travels through the pool.
template <class T>
Result<std::any> ToAnyResult(Result<T> result) {
  if (!result.ok()) return result.error();
  return std::any(std::move(*result));
}

}  // namespace pelko
