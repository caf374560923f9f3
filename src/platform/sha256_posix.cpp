/*
 * Computes SHA-256 through libcrypto functions looked up at run time: Crypto fills one table for
 * the process, and each Sha256 keeps a pointer to it beside a digest context of its own. A null
 * context means the functions were not found; Update and Reset then do nothing and HexDigest
 * returns an empty string. Otherwise the context is initialised on construction and again after
 * each digest, so Update can follow at once.
 */
#include <openssl/evp.h>

#include <cstdlib>

#include "platform/sha256.h"
#include "platform/shared_library.h"

namespace pelko {

namespace {

// libcrypto is loaded at run time, like the transport's library (which needs it anyway), so that
// the program starts with the C library alone.
constexpr const char* kLibrary = "libcrypto.so.3";

// The header supplies only the types: decltype names each function without calling it, so the
// program needs no link to libcrypto.
struct CryptoApi {
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new = nullptr;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free = nullptr;
  decltype(&::EVP_sha256) EVP_sha256 = nullptr;
  decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex = nullptr;
  decltype(&::EVP_DigestUpdate) EVP_DigestUpdate = nullptr;
  decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex = nullptr;
};

template <class F>
bool Resolve(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(FindSymbol(lib, name));
  return fn != nullptr;
}

// The functions, or null when the library or one of them cannot be found. Loaded once.
const CryptoApi* Crypto() {
  // A local static is initialised once even when threads race here. A failure is kept as well:
  // later calls return null without trying to load again.
  static const CryptoApi* const api = []() -> const CryptoApi* {
    static CryptoApi loaded;
    void* lib = LoadSharedLibrary(kLibrary);
    bool ok = lib != nullptr && Resolve(lib, "EVP_MD_CTX_new", loaded.EVP_MD_CTX_new) &&
              Resolve(lib, "EVP_MD_CTX_free", loaded.EVP_MD_CTX_free) &&
              Resolve(lib, "EVP_sha256", loaded.EVP_sha256) &&
              Resolve(lib, "EVP_DigestInit_ex", loaded.EVP_DigestInit_ex) &&
              Resolve(lib, "EVP_DigestUpdate", loaded.EVP_DigestUpdate) &&
              Resolve(lib, "EVP_DigestFinal_ex", loaded.EVP_DigestFinal_ex);
    return ok ? &loaded : nullptr;
  }();
  return api;
}

// libcrypto fails these only when out of memory, which the program does not survive anyway.
void Check(int ok) {
  if (ok != 1) std::abort();
}

}  // namespace

struct Sha256::State {
  const CryptoApi* api = nullptr;
  EVP_MD_CTX* ctx = nullptr;
};

bool Sha256::Available() { return Crypto() != nullptr; }

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->api = Crypto();
  if (state_->api == nullptr) return;
  state_->ctx = state_->api->EVP_MD_CTX_new();
  if (state_->ctx == nullptr) std::abort();
  Reset();
}

Sha256::~Sha256() {
  // state_ is null after a move, and ctx is null without libcrypto; in both cases there is nothing
  // to free.
  if (state_ && state_->ctx != nullptr) state_->api->EVP_MD_CTX_free(state_->ctx);
}

Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept {
  if (this != &other) {
    // State does not free its raw context pointer, so the old context must go before state_ is
    // replaced.
    if (state_ && state_->ctx != nullptr) state_->api->EVP_MD_CTX_free(state_->ctx);
    state_ = std::move(other.state_);
  }
  return *this;
}

void Sha256::Update(std::string_view bytes) {
  if (state_->ctx == nullptr || bytes.empty()) return;
  Check(state_->api->EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()));
}

std::string Sha256::HexDigest() {
  if (state_->ctx == nullptr) return "";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  Check(state_->api->EVP_DigestFinal_ex(state_->ctx, digest, &size));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size_t{size} * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // High four bits first: the byte 0xba becomes "ba", and the 32 bytes of a digest become 64
    // digits.
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  // A finalised context takes no more data until it is initialised again.
  Reset();
  return hex;
}

void Sha256::Reset() {
  if (state_->ctx == nullptr) return;
  Check(state_->api->EVP_DigestInit_ex(state_->ctx, state_->api->EVP_sha256(), nullptr));
}

}  // namespace pelko
