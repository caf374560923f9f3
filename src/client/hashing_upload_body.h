#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/streams.h"
#include "platform/file_stream.h"
#include "platform/sha256.h"

namespace pelko {

// A file's bytes as the body of an upload, hashed (SHA-256) as the transport reads them. Every
// pass over the bytes is one attempt to send them (the retry layer rewinds the body for each), so
// at the end of each pass, before the transport is told that the body has ended, `onEnd` is given
// the pass's hash and size and answers the sequence number it recorded them under. A service
// cannot have stored the document before that call has returned; its answer may still be lost.
// Where no hash can be computed (Sha256::Available), `onEnd` is never called.
//
// Reads go straight to the file, so a large file is never held in memory. Rewinding rewinds the
// file; a file that cannot go back (a pipe) gives an error, and the transport then reads it
// once. Closing closes the file. One object serves one upload, on one thread at a time.
class HashingUploadBody : public ReadCloser, public Rewinder {
 public:
  using EndHandler = std::function<uint64_t(const std::string& sha256, int64_t size)>;

  HashingUploadBody(std::shared_ptr<ReadCloser> file, EndHandler onEnd);

  Result<size_t> Read(char* buf, size_t n) override;
  Error Rewind() override;
  Error Close() override;

  // The number `onEnd` gave to the current pass, once it has reached its end; none before, and
  // none again after a rewind.
  std::optional<uint64_t> Sequence() const { return sequence_; }
  // The file itself, when it is one, for the traffic log, which reads a file body for itself and
  // leaves it rewound.
  FileStream* File() const { return dynamic_cast<FileStream*>(file_.get()); }

 private:
  const std::shared_ptr<ReadCloser> file_;
  const EndHandler onEnd_;
  Sha256 hash_;
  int64_t size_ = 0;
  bool ended_ = false;
  std::optional<uint64_t> sequence_;
};

}  // namespace pelko
