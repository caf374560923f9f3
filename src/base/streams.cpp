#include "base/streams.h"

#include <cstring>

namespace pelko {

// Clamping to the bytes left makes a read at the end return 0, which the loops in ReadAll and Copy
// take as the end.
Result<size_t> BytesReader::Read(char* buf, size_t n) {
  size_t left = bytes_->size() - offset_;
  size_t k = n < left ? n : left;
  std::memcpy(buf, bytes_->data() + offset_, k);
  offset_ += k;
  return k;
}

std::string SystemReason(int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return reason;
}

Error SystemError(const std::string& op, const std::string& path, int err) {
  return Error::Wrap(Error::New(SystemReason(err)), op + " " + path);
}

Result<std::string> ReadAll(Reader& r) {
  std::string out;
  // A file's bytes fit at once: growing by doubling would briefly hold the old and the new
  // buffer, which for many large uploads in parallel nearly doubles the peak memory.
  if (auto* file = dynamic_cast<SizedReader*>(&r); file != nullptr && file->Size() > 0) {
    out.reserve(static_cast<size_t>(file->Size()));
  }
  char buf[64 * 1024];
  for (;;) {
    auto n = r.Read(buf, sizeof buf);
    if (!n.ok()) return n.error();
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

Result<size_t> Copy(Writer& w, Reader& r) {
  size_t total = 0;
  char buf[64 * 1024];
  for (;;) {
    auto n = r.Read(buf, sizeof buf);
    if (!n.ok()) return Result<size_t>(total, n.error());
    if (*n == 0) return total;
    auto written = w.Write(std::string_view(buf, *n));
    // Counted before the error check, because a failed write may still have written part of the
    // block.
    if (written.has_value()) total += *written;
    if (!written.ok()) return Result<size_t>(total, written.error());
  }
}

}  // namespace pelko
