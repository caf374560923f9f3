#include <openssl/evp.h>

#include <cstdlib>

#include "platform/sha256.h"

namespace pelko {

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
};

namespace {

// libcrypto fails these only when out of memory, which the program does not survive anyway.
void Check(int ok) {
  if (ok != 1) std::abort();
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx == nullptr) std::abort();
  Reset();
}

Sha256::~Sha256() {
  if (state_) EVP_MD_CTX_free(state_->ctx);
}

Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept {
  if (this != &other) {
    if (state_) EVP_MD_CTX_free(state_->ctx);
    state_ = std::move(other.state_);
  }
  return *this;
}

void Sha256::Update(std::string_view bytes) {
  if (!bytes.empty()) Check(EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()));
}

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  Check(EVP_DigestFinal_ex(state_->ctx, digest, &size));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  Reset();
  return hex;
}

void Sha256::Reset() { Check(EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr)); }

}  // namespace pelko
