// The token endpoint's answer: any bytes as the body of a 200 answer to POST "/oauth/token".
// A token handed out is never empty and never lives longer than the lifetime cap.

#include <chrono>
#include <string>

#include "answering_doer.h"
#include "auth/http_token_retriever.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelko;
  HttpTokenRetriever retriever("https://api.test",
                               std::make_shared<fuzz::AnsweringDoer>(
                                   200, std::string(reinterpret_cast<const char*>(data), size)),
                               std::make_shared<ErrorChecker>());
  Result<AccessToken> token = retriever.RetrieveToken(Context::Background(), "id", "secret");
  if (token.ok()) {
    FUZZ_CHECK(!token->TokenString.empty());
    // Lifetimes are capped at a century; a token past that came from an overflow.
    FUZZ_CHECK(token->ExpiresAt - std::chrono::steady_clock::now() <
               std::chrono::hours(24 * 366 * 101));
  }
  (void)tokenIsFresh(token.ok() ? std::optional<AccessToken>(*token) : std::nullopt);
  return 0;
}
