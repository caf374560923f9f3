#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/streams.h"
#include "platform/file_stream.h"
#include "platform/spool_file.h"

namespace pelko {

// Response bodies larger than this are spooled to disk rather than held in memory.
inline constexpr uint64_t kSpoolThreshold = uint64_t{1} << 20;
// No service answer is longer: a larger one is refused rather than filling the disk.
inline constexpr uint64_t kMaxAnswerBytes = uint64_t{4} << 30;
// "the service's answer is larger than 4 GiB"
const Error& ErrAnswerTooLarge();

// A response body as it arrives, for every platform client: up to kSpoolThreshold bytes are
// held in memory, a larger body goes to a file from `place` (the request context's spool place)
// or, without one, to an unnamed temporary file (platform/spool_file.h), and one that declares or
// delivers more than kMaxAnswerBytes is refused with ErrAnswerTooLarge. One exchange, one thread.
class AnswerBody {
 public:
  explicit AnswerBody(SpoolPlace* place = nullptr) : place_(place) {}

  // The length the response declares, when it declares one (> 0): refused when too large, and
  // memory reserved for it when it fits there. Call before the first Append.
  Error Expect(int64_t declaredLength);
  // Adds the next bytes. Errors: ErrAnswerTooLarge, or the spool file's own.
  Error Append(std::string_view bytes);
  // The whole body, read from its start: the bytes in memory or the spool file.
  Result<std::shared_ptr<ReadCloser>> Take();
  // The bytes appended so far.
  uint64_t Total() const { return total_; }

 private:
  SpoolPlace* place_;
  std::string received_;
  std::shared_ptr<FileStream> spool_;
  uint64_t total_ = 0;
};

}  // namespace pelko
