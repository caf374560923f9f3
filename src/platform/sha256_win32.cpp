// windows.h (through win32_text.h) first: bcrypt.h needs its types.
#include "platform/win32_text.h"
// clang-format off
#include <bcrypt.h>
// clang-format on

#include <cstdlib>

#include "platform/sha256.h"

namespace pelko {

namespace {

// The system's SHA-256 provider, opened once for the whole process; null when it cannot be.
BCRYPT_ALG_HANDLE Provider() {
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      return BCRYPT_ALG_HANDLE{nullptr};
    }
    return h;
  }();
  return provider;
}

// A hash object that fails to take bytes it was made for is a broken system, not an input fault.
void Check(NTSTATUS status) {
  if (!BCRYPT_SUCCESS(status)) std::abort();
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
};

bool Sha256::Available() { return Provider() != nullptr; }

Sha256::Sha256() : state_(std::make_unique<State>()) { Reset(); }

Sha256::~Sha256() {
  if (state_ && state_->hash != nullptr) BCryptDestroyHash(state_->hash);
}

Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept {
  if (this != &other) {
    if (state_ && state_->hash != nullptr) BCryptDestroyHash(state_->hash);
    state_ = std::move(other.state_);
  }
  return *this;
}

void Sha256::Update(std::string_view bytes) {
  if (state_->hash == nullptr) return;
  // BCryptHashData takes at most 4 GiB less one byte at a time.
  constexpr size_t kMaxPiece = 1u << 30;
  while (!bytes.empty()) {
    const size_t n = bytes.size() < kMaxPiece ? bytes.size() : kMaxPiece;
    Check(BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                         static_cast<ULONG>(n), 0));
    bytes.remove_prefix(n);
  }
}

std::string Sha256::HexDigest() {
  if (state_->hash == nullptr) return "";
  unsigned char digest[32];
  Check(BCryptFinishHash(state_->hash, digest, sizeof digest, 0));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(sizeof digest * 2);
  for (unsigned char b : digest) {
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 15]);
  }
  Reset();
  return hex;
}

// A finished hash object takes no more bytes: a new one starts over.
void Sha256::Reset() {
  if (state_->hash != nullptr) {
    BCryptDestroyHash(state_->hash);
    state_->hash = nullptr;
  }
  if (Provider() == nullptr) return;
  Check(BCryptCreateHash(Provider(), &state_->hash, nullptr, 0, nullptr, 0, 0));
}

}  // namespace pelko
