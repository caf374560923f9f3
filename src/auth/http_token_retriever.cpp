/*
 * Trades one pair of client credentials for a bearer token in a single HTTP exchange. The
 * credentials are form-encoded and posted, the checker turns error answers away, and the drained
 * body goes to a strict decoder whose nullopt becomes a parse error. The lifetime, given by the
 * service in seconds, ends up as a point on the steady clock, the form in which freshness is later
 * judged.
 */
#include "auth/http_token_retriever.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/json_decode.h"
#include "net/body_bytes.h"

namespace pelko {

// Works byte by byte, so a UTF-8 character of two bytes gives two escapes: C3 A9 becomes %C3%A9.
std::string FormEncode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char byte : s) {
    // char may be signed; unconverted, the byte 0xC3 would be negative and c >> 4 would index
    // before kHex.
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

namespace {

// The defaults stand for members the answer leaves out: an empty token is rejected by
// RetrieveToken, and a lifetime of 0 gives a token that is not fresh even on arrival.
struct tokenResponse {
  std::string AccessToken;
  int64_t ExpiresIn = 0;
};

// Strict decoding: "access_token" a text and "expires_in" an integer when present; other
// members are ignored.
std::optional<tokenResponse> DecodeTokenResponse(const std::string& bytes) {
  Result<nlohmann::json> body = ParseJson(bytes);
  tokenResponse r;
  if (!body.ok() || !body->is_object() ||
      ObjectDecoder(*body, "", "tokenResponse")
          .Member("access_token", r.AccessToken)
          .Member("expires_in", r.ExpiresIn)
          .err()) {
    return std::nullopt;
  }
  // Far beyond any real lifetime, and small enough that the clock arithmetic cannot overflow;
  // a negative lifetime is a token already expired, like none.
  constexpr int64_t kLongest = int64_t{100} * 365 * 24 * 3600;
  // The cap of 3,153,600,000 seconds is about 3.15e18 ns, well under the 9.22e18 a signed 64-bit
  // count holds.
  r.ExpiresIn = std::clamp(r.ExpiresIn, int64_t{0}, kLongest);
  return r;
}

}  // namespace

Result<AccessToken> HttpTokenRetriever::RetrieveToken(const Context& ctx,
                                                      const std::string& clientId,
                                                      const std::string& clientSecret) {
  Request req;
  req.ctx = ctx;
  req.method = "POST";
  req.url = apiUrl_ + "/oauth/token";
  req.header.Set("Content-Type", "application/x-www-form-urlencoded");
  auto form = std::make_shared<BytesReader>("client_id=" + FormEncode(clientId) +
                                            "&client_secret=" + FormEncode(clientSecret) +
                                            "&grant_type=client_credentials");
  // Measured before the move below, which leaves form null.
  req.contentLength = static_cast<int64_t>(form->Unread().size());
  req.body = std::move(form);

  Result<Response> sent = httpDoer_->Do(req);
  if (!sent.ok()) return sent.error();
  Response& resp = *sent;
  Error checked = responseChecker_->CheckForErrors(resp);
  if (checked) {
    TryClose(resp.body);
    return Error::Wrap(checked, "An error occurred when requesting an authentication token");
  }
  auto bytes = DrainClose(resp.body);
  TryClose(resp.body);
  std::optional<tokenResponse> decoded;
  // A failed read leaves decoded empty and so ends in the same error as a malformed body.
  if (bytes.ok()) decoded = DecodeTokenResponse(**bytes);
  if (!decoded) return Error::New("Failed to parse authentication token response");
  if (decoded->AccessToken.empty()) return Error::New("Received empty authentication token");
  return AccessToken{std::move(decoded->AccessToken),
                     std::chrono::steady_clock::now() + std::chrono::seconds(decoded->ExpiresIn)};
}

std::shared_ptr<HttpTokenRetriever> NewHttpTokenRetriever(
    std::shared_ptr<HttpDoer> httpDoer, std::string apiUrl,
    std::shared_ptr<const ResponseChecker> responseChecker) {
  return std::make_shared<HttpTokenRetriever>(std::move(apiUrl), std::move(httpDoer),
                                              std::move(responseChecker));
}

}  // namespace pelko
