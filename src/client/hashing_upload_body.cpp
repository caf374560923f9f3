/*
 * Passes a file's bytes through to the transport while hashing and counting them, and hands both
 * results over when the file runs out; Rewind clears them for another pass.
 */
#include "client/hashing_upload_body.h"

#include <string_view>

namespace pelko {

HashingUploadBody::HashingUploadBody(std::shared_ptr<ReadCloser> file, EndHandler onEnd)
    : file_(std::move(file)), onEnd_(std::move(onEnd)) {}

Result<size_t> HashingUploadBody::Read(char* buf, size_t n) {
  // A request for zero bytes must not go on to the file, since a read of 0 is taken for the end.
  if (ended_ || n == 0) return size_t{0};
  Result<size_t> got = file_->Read(buf, n);
  if (!got.ok()) return got;
  if (*got > 0) {
    hash_.Update(std::string_view(buf, *got));
    size_ += static_cast<int64_t>(*got);
    return got;
  }
  ended_ = true;
  // Without a hash (no libcrypto) the upload goes unrecorded, as in versions before the hash.
  if (std::string digest = hash_.HexDigest(); !digest.empty()) sequence_ = onEnd_(digest, size_);
  return size_t{0};
}

Error HashingUploadBody::Rewind() {
  auto* file = dynamic_cast<Rewinder*>(file_.get());
  if (file == nullptr) return Error::New("the upload's source cannot be read again");
  // The state is cleared only once the source has gone back, so a failed rewind leaves it matching
  // the bytes read.
  if (Error err = file->Rewind()) return err;
  hash_.Reset();
  size_ = 0;
  ended_ = false;
  sequence_.reset();
  return Error();
}

Error HashingUploadBody::Close() { return file_->Close(); }

}  // namespace pelko
