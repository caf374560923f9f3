/*
 * Streams bytes into a nameless temporary file while hashing them, then serves ranges back. Append
 * feeds the digest and the file together and advances size_, which is also the next write
 * position. Finish must follow the last Append, since it produces the hash and fixes the file
 * length that Read relies on.
 */
#include "stored_body.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace pelko::emulator {

namespace {

bool AllZero(const char* data, size_t size) {
  return std::all_of(data, data + size, [](char c) { return c == 0; });
}

EVP_MD_CTX* Digest(void* p) { return static_cast<EVP_MD_CTX*>(p); }

}  // namespace

std::unique_ptr<StoredBody> StoredBody::Create() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  if (digest == nullptr || EVP_DigestInit_ex(digest, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(digest);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<StoredBody>(new StoredBody(fd, digest));
}

StoredBody::~StoredBody() {
  EVP_MD_CTX_free(Digest(digest_));
  ::close(fd_);
}

bool StoredBody::Append(const char* data, size_t size) {
  if (digest_ == nullptr || EVP_DigestUpdate(Digest(digest_), data, size) != 1) return false;
  // A chunk that is entirely zero is only counted, leaving a hole that reads back as zeros; one
  // nonzero byte makes the whole chunk be written.
  if (!AllZero(data, size)) {
    for (size_t done = 0; done < size;) {
      ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(size_ + done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
  }
  size_ += size;
  return true;
}

bool StoredBody::Finish() {
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (digest_ == nullptr || EVP_DigestFinal_ex(Digest(digest_), hash, &length) != 1) return false;
  EVP_MD_CTX_free(Digest(digest_));
  // Null marks the filling as over: later Append and Finish calls return false, and the destructor
  // does not free the context twice.
  digest_ = nullptr;
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    sha256_.push_back(kHex[hash[i] >> 4]);
    sha256_.push_back(kHex[hash[i] & 15]);
  }
  // Extends the file over trailing zero chunks that were never written, so pread can reach size_.
  return ::ftruncate(fd_, static_cast<off_t>(size_)) == 0;
}

std::string StoredBody::Read(size_t offset, size_t length) const {
  if (offset >= size_) return "";
  std::string out(std::min(length, size_ - offset), '\0');
  for (size_t done = 0; done < out.size();) {
    ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n <= 0) return "";
    done += static_cast<size_t>(n);
  }
  return out;
}

}  // namespace pelko::emulator
