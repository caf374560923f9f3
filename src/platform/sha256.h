#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pelko {

// A SHA-256 computed over bytes that arrive in pieces, for recognising an uploaded file among the
// documents the service lists (it reports each one's SHA-256). Platform code: sha256_posix.cpp
// uses libcrypto, loaded at run time, whose implementation uses the processor's SHA instructions
// where they exist; a Windows port would use BCrypt. Move-only; one object is not thread-safe.
class Sha256 {
 public:
  // Whether hashes can be computed here; without (libcrypto cannot be loaded), every digest is
  // empty.
  static bool Available();

  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  // The digest of everything given since construction or the last Reset, as 64 lower-case hex
  // digits; starts over afterwards.
  std::string HexDigest();
  void Reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pelko
