#include "net/answer_body.h"

namespace pelko {

const Error& ErrAnswerTooLarge() {
  static const Error err = Error::New("the service's answer is larger than 4 GiB");
  return err;
}

Error AnswerBody::Expect(int64_t declaredLength) {
  if (declaredLength <= 0) return Error();
  if (static_cast<uint64_t>(declaredLength) > kMaxAnswerBytes) return ErrAnswerTooLarge();
  // Reserving the declared length saves copying the body at every doubling of the buffer.
  if (static_cast<uint64_t>(declaredLength) <= kSpoolThreshold) {
    received_.reserve(static_cast<size_t>(declaredLength));
  }
  return Error();
}

Error AnswerBody::Append(std::string_view bytes) {
  total_ += bytes.size();
  if (total_ > kMaxAnswerBytes) return ErrAnswerTooLarge();
  if (!spool_ && received_.size() + bytes.size() > kSpoolThreshold) {
    auto spool = place_ != nullptr ? place_->Open() : NewSpoolFile();
    if (!spool.ok()) return spool.error();
    spool_ = std::move(*spool);
    auto moved = spool_->Write(received_);
    std::string().swap(received_);
    if (!moved.ok()) return moved.error();
  }
  if (!spool_) {
    received_.append(bytes);
    return Error();
  }
  return spool_->Write(bytes).error();
}

Result<std::shared_ptr<ReadCloser>> AnswerBody::Take() {
  if (!spool_)
    return std::shared_ptr<ReadCloser>(std::make_shared<BytesReader>(std::move(received_)));
  if (Error err = spool_->Rewind()) return err;
  return std::shared_ptr<ReadCloser>(std::move(spool_));
}

}  // namespace pelko
